// OptionalText: an optional text one pointer wide. A chord item has sixteen optional text fields
// of which one or two are set, so a full std::optional<std::string> for each would make every
// chord record several times the size of what it holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace config {

// The text is held on the heap, and a null pointer is the unset state. An empty string is
// therefore still a value: it owns an allocated, empty text and is not equal to nullopt.
class OptionalText {
 public:
  OptionalText() = default;
  OptionalText(std::nullopt_t) {}
  OptionalText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
  // The pointer must not be null, because a std::string is built from it straight away.
  OptionalText(const char* text) : OptionalText(std::string(text)) {}
  OptionalText(std::optional<std::string> text) {
    if (text) text_ = std::make_unique<std::string>(std::move(*text));
  }
  OptionalText(const OptionalText& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
  OptionalText(OptionalText&&) noexcept = default;
  OptionalText& operator=(const OptionalText& other) {
    // The new copy is made before the old text is released, so an allocation that throws leaves
    // this value as it was.
    if (this != &other) text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
    return *this;
  }
  OptionalText& operator=(OptionalText&&) noexcept = default;
  OptionalText& operator=(std::nullopt_t) {
    text_.reset();
    return *this;
  }
  ~OptionalText() = default;

  bool has_value() const { return text_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // Requires has_value(): on an unset value this dereferences a null pointer, and nothing checks
  // for it.
  std::string& operator*() { return *text_; }
  const std::string& operator*() const { return *text_; }
  std::string* operator->() { return text_.get(); }
  const std::string* operator->() const { return text_.get(); }
  std::string value_or(std::string_view fallback) const { return text_ ? *text_ : std::string(fallback); }

  operator std::optional<std::string>() const& { return text_ ? std::optional<std::string>(*text_) : std::nullopt; }
  // Moves the characters out but keeps the pointer, so the source still reports has_value() with
  // an unspecified text until it is assigned or reset.
  operator std::optional<std::string>() && {
    return text_ ? std::optional<std::string>(std::move(*text_)) : std::nullopt;
  }

  friend bool operator==(const OptionalText& a, const OptionalText& b) {
    // Presence is compared first, so neither side is dereferenced when unset. Two unset values are
    // equal.
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const OptionalText& a, std::string_view b) { return a.has_value() && *a == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a == std::string_view(b); }
  friend bool operator==(const OptionalText& a, const std::string& b) { return a == std::string_view(b); }
  friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }

 private:
  std::unique_ptr<std::string> text_;
};

}  // namespace config
