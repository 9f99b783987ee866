/*
 * Tests a chord's conditions as alternatives: one match in a list is enough. subject_needs gathers
 * what the chord's list and its branches' lists ask about, and choose_branch applies the chord's
 * own list as a gate before it looks at any branch.
 */
#include "core/config/branch.h"

#include "core/when/when.h"

namespace config {

namespace {

void note_needs(const std::vector<when::When>& conditions, SubjectNeeds& needs) {
  for (const auto& w : conditions) {
    needs.url = needs.url || w.kind == when::When::Kind::Site;
    needs.title = needs.title || w.kind == when::When::Kind::Title;
  }
}

bool any_matches(const std::vector<when::When>& conditions, const subject::Subject* subject) {
  if (subject == nullptr) return false;
  for (const auto& w : conditions)
    if (when::matches(w, *subject)) return true;
  return false;
}

}  // namespace

SubjectNeeds subject_needs(const Chord& chord) {
  SubjectNeeds needs;
  note_needs(chord.when, needs);
  for (const auto& context : chord.contexts) note_needs(context.when, needs);
  return needs;
}

const Chord* choose_branch(const Chord& chord, const subject::Subject* subject) {
  if (subject != nullptr && !chord.when.empty() && !any_matches(chord.when, subject)) return nullptr;
  if (chord.contexts.empty()) return &chord;
  // The list order decides: a default branch ends the search, so a matching branch listed after it
  // is not reached.
  for (const auto& context : chord.contexts)
    if (context.is_default || any_matches(context.when, subject)) return &context.chord;
  return nullptr;
}

}  // namespace config
