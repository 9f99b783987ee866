// The end of a `run:` action: shown on the overlay (and in the tooltip when it failed) and written
// to the event log with the tail of the sidecar's error output.
#include <fmt/format.h>

#include "daemon/log/send.h"
#include "daemon/mac/ui.h"
#include "daemon/overlay/show.h"
#include "daemon/worker/handle.h"
#include "daemon/worker/run_outcome_text.h"

namespace worker {

void on_run_finished(Frame& frame, const msg::RunFinished& message) {
  const runner::RunResult& r = message.result;
  std::string outcome = run_outcome_text(r.outcome);
  const auto* exited = std::get_if<runner::Exited>(&r.outcome);
  bool ok = exited && exited->code == 0;
  if (!ok) mac::ui::set_tooltip(fmt::format("{} {}: {}", frame.symbols, r.keys, outcome));
  overlay::show(overlay::msg::RunDone{r.keys, outcome, ok});
  log_::send(log_::Run{r.elapsed_ms, exited ? exited->code : std::nullopt, r.keys, outcome, r.stderr_text});
}

}  // namespace worker
