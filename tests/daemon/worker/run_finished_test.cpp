/*
 * Pins the wording for each way a run can end: an exit with or without a status, a time-out, or an
 * error.
 */
#include "daemon/worker/run_finished.h"

#include <gtest/gtest.h>

namespace {

TEST(RunOutcomeText, EachOutcome) {
  struct Case {
    runner::RunOutcome outcome;
    std::string text;
  };
  // Only a missing status reads "killed"; -1 still prints.
  const Case cases[] = {
      {runner::Exited{0}, "exit 0"},
      {runner::Exited{2}, "exit 2"},
      {runner::Exited{-1}, "exit -1"},
      {runner::Exited{std::nullopt}, "killed"},
      {runner::TimedOut{}, "timed out"},
      {runner::RunError{"cannot start ulk: Permission denied"}, "cannot start ulk: Permission denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(worker::run_outcome_text(c.outcome), c.text);
}

}  // namespace
