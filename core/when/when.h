// `when:` conditions: a chord or one of its contexts fires only into certain applications, web
// sites or window titles. A condition list matches when any member does. Everything here is pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/subject.h"
#include "core/when/when_spec.h"

namespace when {

struct When {
  enum class Kind { App, Site, Title };
  Kind kind = Kind::App;
  std::string pattern;  // App and Title: letter case as written
  std::string host;     // Site: lower-case, never empty, one leading "www." removed
  std::string path;     // Site: letter case as written, empty or starting with "/", no final "/"
};

// A site or page address reduced to what `Site` conditions compare.
struct SiteParts {
  std::string host;
  std::string path;
};

// The conditions of a `when:` value in order, or the first item's failure text.
qm::Result<std::vector<When>> parse(const WhenSpec& spec);

// One condition from a key ("app", "site", "url" or "title") and its value.
qm::Result<When> parse_item(std::string_view key, std::string_view value);

// Host and path of a site or URL text; the host may come out empty.
SiteParts normalize_site(std::string_view text);

bool matches(const When& condition, const subject::Subject& subject);

// True when the pattern equals one of the "|"-joined identities or is part of its last
// dot-separated segment, ignoring ASCII letter case and a trailing ".exe".
bool app_matches(std::string_view pattern, std::string_view identities);

}  // namespace when
