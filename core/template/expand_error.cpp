/*
 * Gives the sentence for a failed expansion, picked by kind and filled from the two stored
 * strings.
 */
#include "core/template/expand_error.h"

#include <fmt/format.h>

namespace template_ {

std::string ExpandError::message() const {
  switch (kind) {
    case Kind::EnvNotSet: return fmt::format("environment variable {} is not set", a);
    case Kind::ClipboardEmpty: return "clipboard has no text";
    case Kind::InputCancelled: return "input cancelled";
    case Kind::NothingCaptured: return "nothing selected or typed";
    case Kind::ProviderFailed: return fmt::format("secret provider '{}' failed: {}", a, b);
    case Kind::VaultLocked: return "secret vault is locked";
    case Kind::ChordDisabled: return fmt::format("chord '{}' is disabled: {}", a, b);
    case Kind::ActionChord: return fmt::format("chord '{}' is an action handled by the daemon", a);
    // Here b is itself a finished message: keys K with "input cancelled" read as chord 'K': input
    // cancelled.
    case Kind::Chord: return fmt::format("chord '{}': {}", a, b);
    case Kind::Pipe: return fmt::format("chord '{}': pipe {}", a, b);
  }
  // Only a kind outside the enumeration gets here.
  return b;
}

}  // namespace template_
