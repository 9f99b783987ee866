// Chords with `contexts:`: each branch compiled as a chord of its own with the parent's keys, and
// warnings for branches that can never fire or repeat an earlier branch's condition.
#include <fmt/format.h>

#include "core/config/compile.h"
#include "core/text/utf8.h"

namespace config {
namespace {

// Whether two conditions count as the same for the duplicate warning. App and title patterns
// ignore ASCII case, so `Mail` equals `mail`. A site's host and path must match exactly, and
// conditions of different kinds are never the same.
bool same_condition(const when::When& a, const when::When& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case when::When::Kind::App:
    case when::When::Kind::Title: return utf8::ascii_lower(a.pattern) == utf8::ascii_lower(b.pattern);
    case when::When::Kind::Site: return a.host == b.host && a.path == b.path;
  }
  return false;
}

std::string condition_text(const when::When& w) {
  switch (w.kind) {
    case when::When::Kind::App: return w.pattern;
    case when::When::Kind::Site: return fmt::format("site {}{}", w.host, w.path);
    case when::When::Kind::Title: return fmt::format("title \"{}\"", w.pattern);
  }
  return w.pattern;
}

bool has_body_field(const RawChord& raw) {
  return raw.text || raw.md || raw.table || raw.diagram || raw.shape || raw.image || raw.action || raw.run ||
         raw.file || raw.pipe;
}

// Adds warnings without changing or rejecting a branch. Each branch is compared with those before
// it, because the first match wins.
void warn_about_branches(const std::vector<ChordContext>& branches, const std::string& keys,
                         const std::string& source_path, std::vector<std::string>& warnings) {
  for (std::size_t j = 0; j < branches.size(); ++j) {
    const ChordContext& branch = branches[j];
    // Built only for a warning: nearly every chord has none.
    auto at = [&] { return file_line(source_path, branch.line); };
    const ChordContext* first_default = nullptr;
    for (std::size_t k = 0; k < j && first_default == nullptr; ++k) {
      if (branches[k].is_default) first_default = &branches[k];
    }
    if (first_default != nullptr) {
      warnings.push_back(fmt::format(
          "{}: chord '{}': context {} never fires: the default context at line {} comes first (put `default: true` last)",
          at(), keys, j + 1, first_default->line));
      // A branch behind a default is reported once, without further warnings about its conditions.
      continue;
    }
    for (const when::When& c : branch.when) {
      for (std::size_t m = 0; m < j; ++m) {
        bool found = false;
        for (const when::When& earlier : branches[m].when) found = found || same_condition(c, earlier);
        if (!found) continue;
        warnings.push_back(fmt::format("{}: chord '{}': context {} `when: {}` duplicates context {} (line {}); the first match wins",
                                       at(), keys, j + 1, condition_text(c), m + 1, branches[m].line));
        // One warning per condition, for the earliest branch that has it: a condition in contexts
        // 1, 2 and 3 makes context 3 point to context 1.
        break;
      }
    }
  }
}

}  // namespace

// compile_chord calls this with at least one context, which branches.front() below relies on. The
// branches are built aside, and `out` is filled after the last one has compiled.
qm::Result<void, ConfigError> compile_with_contexts(RawChord&& raw, const SharedText& shared_path,
                                                   const ContextLines* lines, std::vector<when::When>&& conditions,
                                                   CompileContext& context, Chord& out) {
  const std::string& source_path = shared_path;
  const std::string keys = raw.keys;
  if (has_body_field(raw)) {
    return qm::fail(chord_problem(keys, "has both `contexts:` and a body; put the fallback in a `default: true` context"));
  }
  std::size_t chord_line = 0;
  const std::vector<std::size_t>* item_lines = nullptr;
  if (lines != nullptr) {
    chord_line = lines->first;
    item_lines = &lines->second;
  }

  std::vector<ChordContext> branches;
  // With the room taken up front, adding a branch does not move the chords already made.
  branches.reserve(raw.contexts.size());
  for (std::size_t i = 0; i < raw.contexts.size(); ++i) {
    RawContext& item = raw.contexts[i];
    std::size_t number = i + 1;
    std::size_t line = item_lines == nullptr ? 0 : i < item_lines->size() ? (*item_lines)[i] : chord_line;
    auto problem = [&](std::string_view message) { return context_error(keys, source_path, number, line, message); };

    RawChord& body = item.body;
    // Keys and apps belong to the parent, and refusing contexts inside a context stops
    // compile_chord from nesting further.
    if (!body.keys.empty() || !body.apps.empty() || body.when || !body.contexts.empty()) {
      return qm::fail(problem("only `when:`/`default:` and one body go in a context"));
    }
    std::vector<when::When> branch_when;
    if (item.when) {
      auto parsed = when::parse(*item.when);
      if (!parsed) return qm::fail(problem(parsed.error()));
      branch_when = std::move(parsed).value();
    }
    // A `when:` that parses to no conditions counts as missing here.
    if (branch_when.empty() && !item.is_default) return qm::fail(problem("needs `when:` or `default: true`"));
    if (!branch_when.empty() && item.is_default) return qm::fail(problem("a `default: true` context takes no `when:`"));

    // Has to precede compile_chord, which rejects empty keys and turns a missing `submit:` into
    // true: a parent's `submit: false` would otherwise be lost on its branches.
    body.keys = keys;
    if (!body.submit) body.submit = raw.submit;
    if (!body.group) body.group = raw.group;
    ChordContext& branch = branches.emplace_back();
    // A branch's body has no lines of its own: its `file:` or `pipe:` is not looked for.
    auto compiled = compile_chord(std::move(body), shared_path, ChordPlace{}, context, branch.chord);
    if (!compiled) {
      ConfigError error = std::move(compiled).error();
      // A ChordError is rebuilt so that its message names the context and line; other kinds pass
      // through as they are.
      if (error.kind == ConfigError::Kind::ChordError) return qm::fail(problem(error.b));
      return qm::fail(std::move(error));
    }
    branch.when = std::move(branch_when);
    branch.line = line;
    branch.is_default = item.is_default;
  }

  warn_about_branches(branches, keys, source_path, context.loader.warnings);

  out.body = body::Contexts{};
  out.keys = keys;
  // The first branch stands for the whole chord in text and kind, but one sensitive branch is
  // enough to make the whole chord sensitive.
  out.body_text = branches.front().chord.body_text;
  out.kind = branches.front().chord.kind;
  out.apps = std::move(raw.apps);
  out.source_path = shared_path;
  out.when = std::move(conditions);
  out.group = std::move(raw.group);
  out.submit = raw.submit.value_or(true);
  for (const ChordContext& branch : branches) out.sensitive = out.sensitive || branch.chord.sensitive;
  out.contexts = std::move(branches);
  return {};
}

}  // namespace config
