// Expansion at firing time: each placeholder left after the configuration build becomes text,
// from the expansion context or, for `${secret:NAME}`, from the secret provider.
#pragma once

#include <string>

#include "core/result.h"
#include "core/template/context.h"
#include "core/template/expand_error.h"
#include "core/template/secret_provider.h"
#include "core/template/segment.h"

namespace template_ {

// The segment's text: literal text as is, a placeholder's value, nothing for keys, delays and
// variables (which never reach this stage). `secrets` is null while the vault is locked.
qm::Result<std::string, ExpandError> expand_segment(const SecretProvider* secrets, const Segment& segment,
                                                    Context& context);

}  // namespace template_
