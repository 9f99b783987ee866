// Performing a chord: the chosen body becomes input in the front application. Everything the
// evaluation may ask for (the clipboard's text, prompt answers, the selection or typed text) is
// gathered first; the output is then typed as key events or pasted through the pasteboard, `run:`
// pieces start the sidecar, and `submit` presses Return in a terminal. Nothing is shown or logged
// here: the firing reports the result.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/config/config.h"
#include "core/config/render.h"
#include "core/output.h"
#include "core/result.h"
#include "core/template/secret_provider.h"
#include "daemon/keys/app_class.h"
#include "daemon/fire/fire.h"
#include "daemon/fire/inject_output.h"

namespace worker {

// The open vault for a body about to be evaluated that reads a secret (none while locked, and
// none for a body that reads none). The vault is first brought in line with the kept key, so a
// lock made anywhere holds from the next such body on.
std::shared_ptr<const template_::SecretProvider> chord_secrets(bool reads_secret);

// On the worker thread only; blocks until the output is in the application (or a prompt is
// answered). `env` is the configuration folder's `env` file; `ready` is the chosen chord's body as
// this firing read it.
qm::Result<Performed> perform_chord(const std::map<std::string, std::string>& env, const config::Config& config,
                                    const config::ReadyBody& ready, keys::AppClass app_class);

}  // namespace worker
