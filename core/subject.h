// What a chord is about to fire into: the front application, the page it shows and its focused
// window's title. The keyboard layer builds one when a chord fires; `when` conditions match it.
#pragma once

#include <optional>
#include <string>

namespace subject {

struct Subject {
  // The front application's bundle identifier; empty when there is none. The command line's
  // application filter may pass several identities joined by "|".
  std::string app;
  // The page address in the front browser window, as the browser reports it; looked up only for
  // chords with a site condition.
  std::optional<std::string> url;
  // The focused window's title; looked up only for chords with a title or site condition.
  std::optional<std::string> title;
};

}  // namespace subject
