/*
 * Checks the filter table itself: its order, help texts and final stages, and the error each
 * listed filter gives for a kind of value it does not take. Filters are found in the table by name
 * and called through their run member, so the link between a name and its function is tested as
 * well.
 */
#include "core/pipe/filter.h"

#include <gtest/gtest.h>

#include "tests/core/pipe/support.h"

namespace {

using namespace pipe_test;

TEST(Filters, TableOrderHelpAndFinalStages) {
  std::string names, finals;
  for (const auto& f : pipe_::FILTERS) {
    names += names.empty() ? "" : ", ";
    names += f.name;
    // The last flag marks the stages that end a pipe. Each name adds a space, hence the one at the
    // end of the expected text.
    if (f.last) finals += std::string(f.name) + " ";
  }
  EXPECT_EQ(names, "csv, tsv, json, md, table, upper, lower, trim, lines, sort, uniq");
  EXPECT_EQ(finals, "md table ");
  // Indexes 4 and 10 are table and uniq in the order checked above; a filter inserted before them
  // shifts both.
  EXPECT_EQ(pipe_::FILTERS[4].help, "render rows as a real table (CSV/TSV/JSON auto-detected)");
  EXPECT_EQ(pipe_::FILTERS[10].help, "drop repeated lines / rows, keep the first");
}

// Which variants each filter refuses, and with which text.
TEST(Filters, RefusedVariants) {
  struct Case {
    const char* filter;
    Value in;
    const char* error;
  };
  const Case cases[] = {
      {"csv", rows({{"a"}}), "expects text"},
      {"csv", markdown("a"), "expects text"},
      {"csv", table({{"a"}}), "expects text"},
      {"tsv", rows({{"a"}}), "expects text"},
      {"tsv", markdown("a"), "expects text"},
      {"tsv", table({{"a"}}), "expects text"},
      {"lines", rows({{"a"}}), "expects text"},
      {"lines", markdown("a"), "expects text"},
      {"json", lines({"[]"}), "expects text"},
      {"json", rows({{"a"}}), "expects text"},
      {"json", markdown("[]"), "expects text"},
      {"json", table({{"a"}}), "expects text"},
      {"upper", markdown("a"), "comes after a final stage"},
      {"upper", table({{"a"}}), "comes after a final stage"},
      {"lower", table({{"a"}}), "comes after a final stage"},
      {"trim", markdown(" a "), "comes after a final stage"},
      {"sort", markdown("b\na"), "expects text"},
      {"sort", table({{"a"}}), "expects text"},
      {"uniq", markdown("a"), "expects text"},
      {"uniq", table({{"a"}}), "expects text"},
  };
  for (const auto& c : cases) {
    // Stays null if no row has the name, so a renamed filter fails the assertion below instead of
    // being called through a null pointer.
    const pipe_::Filter* f = nullptr;
    for (const auto& row : pipe_::FILTERS)
      if (row.name == c.filter) f = &row;
    ASSERT_NE(f, nullptr) << c.filter;
    auto out = f->run(c.in);
    ASSERT_FALSE(out.ok()) << c.filter << " " << c.in.v.index();
    // The same filter occurs with several kinds of value, so the variant index tells which case
    // failed.
    EXPECT_EQ(out.error(), c.error) << c.filter << " " << c.in.v.index();
  }
}

}  // namespace
