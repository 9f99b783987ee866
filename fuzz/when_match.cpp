// `when:` conditions against window titles and page addresses, which other applications choose.
// The input is the condition, a NUL, the title, a NUL and the address; the first byte picks how
// the condition is written (shorthand, app, site, title).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/when/when.h"

namespace {

std::string_view take_until_nul(std::string_view& rest) {
  std::size_t nul = rest.find('\0');
  std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view pattern = take_until_nul(rest);
  std::string_view title = take_until_nul(rest);
  std::string_view url = rest;

  subject::Subject subject;
  subject.app = std::string(title.substr(0, 64));
  subject.title = std::string(title);
  subject.url = std::string(url);

  qm::Result<std::vector<when::When>> conditions = qm::fail("none");
  switch (data[0] % 4) {
    case 0: {
      when::WhenSpec spec;
      spec.items.push_back(when::WhenItem{when::WhenItem::Kind::Text, std::string(pattern), {}});
      conditions = when::parse(spec);
      break;
    }
    case 1:
    case 2:
    case 3: {
      static constexpr std::string_view kKeys[] = {"app", "site", "title"};
      auto one = when::parse_item(kKeys[data[0] % 4 - 1], pattern);
      if (one) conditions = std::vector<when::When>{*one};
      break;
    }
  }
  if (conditions) {
    for (const when::When& w : *conditions) (void)when::matches(w, subject);
  }
  when::normalize_site(url);
  // A title pattern of one "*" matches every title.
  auto any = when::parse_item("title", "*");
  if (!any || !when::matches(*any, subject)) std::abort();
  return 0;
}
