/*
 * The outcome text is worked out once per finished run, so that the tooltip, the overlay and the
 * log record all carry the same words.
 */
#include "daemon/worker/run_finished.h"

#include <fmt/format.h>

#include "daemon/log/send.h"
#include "daemon/mac/ui.h"
#include "daemon/state/overlay_show.h"
#include "daemon/worker/handle.h"

namespace worker {

std::string run_outcome_text(const runner::RunOutcome& outcome) {
  if (const auto* exited = std::get_if<runner::Exited>(&outcome))
    return exited->code ? fmt::format("exit {}", *exited->code) : "killed";
  if (std::holds_alternative<runner::TimedOut>(outcome)) return "timed out";
  return std::get<runner::RunError>(outcome).text;
}

void on_run_finished(Frame& frame, const msg::RunFinished& message) {
  const runner::RunResult& result = message.result;
  std::string text = run_outcome_text(result.outcome);
  const auto* exited = std::get_if<runner::Exited>(&result.outcome);
  // `code` is optional, so a run that ended without one compares unequal to 0 and counts as
  // failed, just as a time-out or a run error does.
  bool ok = exited && exited->code == 0;
  if (!ok) mac::ui::set_tooltip(fmt::format("{} {}: {}", frame.symbols, result.keys, text));
  overlay::show(overlay::msg::RunDone{result.keys, text, ok});
  log_::send(log_::Run{result.elapsed_ms, exited ? exited->code : std::nullopt, result.keys, text,
                       result.stderr_text});
}

}  // namespace worker
