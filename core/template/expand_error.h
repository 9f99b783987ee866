// ExpandError: why a fired chord produced nothing. Each kind carries the text the user sees; the
// placeholders are filled from `a` and `b` in order.
#pragma once

#include <string>

namespace template_ {

struct ExpandError {
  enum class Kind {
    EnvNotSet,        // a = name
    ClipboardEmpty,
    InputCancelled,
    NothingCaptured,
    ProviderFailed,   // a = provider name, b = message
    VaultLocked,
    ChordDisabled,    // a = keys, b = reason
    ActionChord,      // a = keys
    Chord,            // a = keys, b = message
    Pipe,             // a = keys, b = message
  };
  Kind kind = Kind::EnvNotSet;
  std::string a;
  std::string b;

  static ExpandError env_not_set(std::string name) { return {Kind::EnvNotSet, std::move(name), {}}; }
  static ExpandError clipboard_empty() { return {Kind::ClipboardEmpty, {}, {}}; }
  static ExpandError input_cancelled() { return {Kind::InputCancelled, {}, {}}; }
  static ExpandError nothing_captured() { return {Kind::NothingCaptured, {}, {}}; }
  static ExpandError provider_failed(std::string provider, std::string message) {
    return {Kind::ProviderFailed, std::move(provider), std::move(message)};
  }
  static ExpandError vault_locked() { return {Kind::VaultLocked, {}, {}}; }
  static ExpandError chord_disabled(std::string keys, std::string reason) {
    return {Kind::ChordDisabled, std::move(keys), std::move(reason)};
  }
  static ExpandError action_chord(std::string keys) { return {Kind::ActionChord, std::move(keys), {}}; }
  static ExpandError chord(std::string keys, std::string message) { return {Kind::Chord, std::move(keys), std::move(message)}; }
  static ExpandError pipe(std::string keys, std::string message) { return {Kind::Pipe, std::move(keys), std::move(message)}; }

  // The text shown to the user.
  std::string message() const;

  bool operator==(const ExpandError&) const = default;
};

}  // namespace template_
