/*
 * Turns one template segment into text by visiting the variant with a function object that has an
 * overload for each segment type. Values come from the caller's context or the secret provider,
 * and a source without one gives an ExpandError rather than empty text. Nothing is kept between
 * calls, so a repeated placeholder asks its source again.
 */
#include "core/template/expand.h"

#include "core/template/date.h"

namespace template_ {
namespace {

using Expanded = qm::Result<std::string, ExpandError>;

struct Expander {
  const SecretProvider* secrets;
  Context& context;

  Expanded operator()(const Text& s) const { return s.text; }
  Expanded operator()(const Key&) const { return std::string(); }
  Expanded operator()(const Delay&) const { return std::string(); }
  Expanded operator()(const Var&) const { return std::string(); }

  Expanded operator()(const Env& s) const {
    // A variable set to the empty string still counts as a value and expands to nothing; only an
    // absent one fails.
    if (auto value = context.env(s.name)) return std::move(*value);
    return qm::fail(ExpandError::env_not_set(s.name));
  }

  Expanded operator()(const Provider& s) const {
    // Variable expansion lets only `secret` through, so every provider here is the vault.
    if (secrets == nullptr) return qm::fail(ExpandError::vault_locked());
    auto value = secrets->lookup_secret(s.arg);
    if (!value) return qm::fail(ExpandError::provider_failed("secret", value.error()));
    return std::move(value).value();
  }

  Expanded operator()(const Date& s) const { return format_date(s.pattern, context.now()); }

  Expanded operator()(const Clipboard&) const {
    if (auto text = context.clipboard()) return std::move(*text);
    return qm::fail(ExpandError::clipboard_empty());
  }

  Expanded operator()(const Capture& s) const {
    if (auto captured = context.capture(s.last)) return std::move(captured->text);
    return qm::fail(ExpandError::nothing_captured());
  }

  Expanded operator()(const Input& s) const {
    if (auto answer = context.input(s.prompt)) return std::move(*answer);
    return qm::fail(ExpandError::input_cancelled());
  }
};

}  // namespace

qm::Result<std::string, ExpandError> expand_segment(const SecretProvider* secrets, const Segment& segment,
                                                    Context& context) {
  // Expander has no catch-all overload, so a segment type added to the variant must get its own
  // there.
  return std::visit(Expander{secrets, context}, segment);
}

}  // namespace template_
