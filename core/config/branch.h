// Which body of a chord fires into the front application: the chord's own `when:` conditions must
// let it fire there, and with `contexts:` the first branch that is the default or matches wins.
// The daemon, the evaluation tool and evaluation without a front application all choose here.
// Also what the conditions need to know of the front application, so nothing more is asked.
#pragma once

#include "core/config/chord.h"
#include "core/subject.h"

namespace config {

struct SubjectNeeds {
  bool url = false;    // a site condition anywhere
  bool title = false;  // a window-title condition anywhere
};

SubjectNeeds subject_needs(const Chord& chord);

// The chord to perform (the chord itself, or the chosen branch's), or null when it does not fire
// here. With no subject nothing is known of the front application: the chord's own conditions are
// not asked and only the default branch fits.
const Chord* choose_branch(const Chord& chord, const subject::Subject* subject);

}  // namespace config
