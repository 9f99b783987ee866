/*
 * Keeps the alerts and folder panels of the desktop and the answers meant for them. Where
 * broker::client() gives a client, the functions that consult it forward the call; otherwise they
 * work on one shared Dialogs state in this process. A dialog first takes an answer queued
 * beforehand, and failing that is marked as showing and blocks its thread until an answer is given
 * for it or its caller's flag is set. Queued answers serve later dialogs, while the answer_showing
 * functions reach only the one on show.
 */
#include "desktop/broker/client.h"
#include "desktop/dialogs.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "desktop/apps.h"

namespace desktop {

namespace {

// The mutex guards all the other members. Alerts and panels wait on the same condition variable,
// so wake-ups must use notify_all: notify_one could wake a waiter whose own condition is still
// false.
struct Dialogs {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<AlertAnswer> answers;
  std::deque<std::optional<std::string>> folders;
  std::optional<Alert> showing;
  std::optional<std::string> panel_showing;  // its message
  // Answers given while a dialog shows, for that dialog only (queued ones are for later dialogs).
  std::optional<AlertAnswer> showing_answer;
  // Two levels: the outer is empty until someone answers, the inner is empty when the answer is
  // that no folder was chosen.
  std::optional<std::optional<std::string>> panel_answer;
  std::vector<Alert> shown;
};

Dialogs& dialogs() {
  // Made on first use and never destroyed, so a thread still waiting at exit does not lose the
  // mutex under it.
  static auto* d = new Dialogs();
  return *d;
}

}  // namespace

// Gives the index of the button an answer means, or none. A label takes precedence over the number
// and must match exactly one button: with OK and Cancel, the label Cancel gives 1 and the number 2
// gives none; with two buttons reading OK, that label gives none.
std::optional<int> answer_button(const Alert& alert, const AlertAnswer& answer) {
  if (!answer.label) {
    if (answer.button < 0 || static_cast<std::size_t>(answer.button) >= alert.buttons.size()) return std::nullopt;
    return answer.button;
  }
  std::optional<int> found;
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    if (alert.buttons[i] != *answer.label) continue;
    if (found) return std::nullopt;  // several buttons read so
    found = static_cast<int>(i);
  }
  return found;
}

namespace {

// An answer as it travels on the wire.
wire::Json answer_json(const AlertAnswer& answer) {
  wire::Json j{{"button", answer.button}, {"field_text", answer.field_text}};
  if (answer.label) j["label"] = *answer.label;
  return j;
}

AlertAnswer answer_from(const wire::Json& j) {
  AlertAnswer answer{broker::get<int>(j.value("button", wire::Json())), broker::get<std::string>(j.value("field_text", wire::Json()))};
  if (j.contains("label") && j["label"].is_string()) answer.label = j["label"].get<std::string>();
  return answer;
}

// The flag for callers that cannot abandon a dialog: it stays false, so their wait ends only with
// an answer.
const std::atomic<bool>& never() {
  static const auto* flag = new std::atomic<bool>(false);
  return *flag;
}

}  // namespace

// Blocks until the alert is answered. Button -1 stands for no button: the broker's reply could not
// be decoded, or the wait was abandoned.
AlertAnswer run_alert(const Alert& alert) {
  if (auto* c = broker::client()) {
    auto j = c->call("run_alert", {{"alert", wire::to_json(alert)}});
    return broker::decode(j, [](const wire::Json& a) {
             return AlertAnswer{wire::field(a, "button", 0), wire::field(a, "field_text", "")};
           }).value_or(AlertAnswer{-1, ""});
  }
  AlertAnswer answer = run_alert_for(alert, never());
  resign_if_windowless(own_app().pid);
  return answer;
}

AlertAnswer run_alert_for(const Alert& alert, const std::atomic<bool>& abandoned) {
  auto& d = dialogs();
  std::unique_lock lock(d.mutex);
  Alert kept = alert;
  // Cleared before the copy is stored, because showing_alert and shown_alerts hand these copies
  // out; the text of a secure field must not be in them.
  if (kept.field == Alert::Field::Secure) kept.field_text.clear();
  d.shown.push_back(kept);
  if (!d.answers.empty()) {  // answered beforehand: it shows only for a moment
    AlertAnswer answer = std::move(d.answers.front());
    d.answers.pop_front();
    // A label is resolved to its index here, so that the caller needs to look only at `button`.
    // One queued answer is used up per alert, whether it fits or not.
    if (auto button = answer_button(kept, answer)) {
      answer.button = *button;
      answer.label.reset();
      return answer;
    }
    // An answer for a button this dialog does not have is dropped: it waits to be answered.
  }
  d.showing = kept;
  d.showing_answer.reset();
  // The wait releases the mutex, which lets answer_showing_alert in. A newly queued answer also
  // wakes this thread, but does not meet the condition, so the alert stays.
  d.cv.wait(lock, [&] { return d.showing_answer || abandoned.load(); });
  d.showing.reset();
  // If an answer and the abandonment come together, the answer wins.
  auto answer = std::exchange(d.showing_answer, std::nullopt);
  return answer ? std::move(*answer) : AlertAnswer{-1, ""};
}

std::optional<std::string> run_open_panel(const std::string& message) {
  if (auto* c = broker::client()) {
    auto j = c->call("run_open_panel", {{"message", message}});
    if (!j.is_string()) return std::nullopt;
    return j.get<std::string>();
  }
  auto folder = run_open_panel_for(message, never());
  resign_if_windowless(own_app().pid);
  return folder;
}

// Works like run_alert_for, except that a queued answer always fits, as there are no buttons to
// match.
std::optional<std::string> run_open_panel_for(const std::string& message, const std::atomic<bool>& abandoned) {
  auto& d = dialogs();
  std::unique_lock lock(d.mutex);
  if (!d.folders.empty()) {
    auto folder = std::move(d.folders.front());
    d.folders.pop_front();
    return folder;
  }
  d.panel_showing = message;
  d.panel_answer.reset();
  d.cv.wait(lock, [&] { return d.panel_answer || abandoned.load(); });
  d.panel_showing.reset();
  auto folder = std::exchange(d.panel_answer, std::nullopt);
  // Removes the outer level: a panel answered without a folder and an abandoned one both come back
  // as none.
  return folder ? std::move(*folder) : std::nullopt;
}

// Sets no flag itself: the caller must set its own first. Waiters whose flag is still false go
// back to sleep.
void abandon_dialogs() {
  { std::lock_guard lock(dialogs().mutex); }  // a waiter between its test and its sleep sees the flag
  dialogs().cv.notify_all();
}

// The answer is not checked here, since its alert does not exist yet; run_alert_for matches it to
// the buttons when it takes it.
void queue_alert_answer(AlertAnswer answer) {
  if (auto* c = broker::client()) {
    c->call("queue_alert_answer", answer_json(answer));
    return;
  }
  {
    std::lock_guard lock(dialogs().mutex);
    dialogs().answers.push_back(std::move(answer));
  }
  dialogs().cv.notify_all();
}

void queue_open_panel_answer(std::optional<std::string> folder) {
  if (auto* c = broker::client()) {
    // No folder is sent as an object without the "folder" member.
    c->call("queue_open_panel_answer", folder ? wire::Json{{"folder", *folder}} : wire::Json::object());
    return;
  }
  {
    std::lock_guard lock(dialogs().mutex);
    dialogs().folders.push_back(std::move(folder));
  }
  dialogs().cv.notify_all();
}

bool answer_showing_alert(AlertAnswer answer) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("answer_showing_alert", answer_json(answer)));
  }
  auto& d = dialogs();
  {
    std::lock_guard lock(d.mutex);
    // The second test covers the moment between an answer and the waiter waking to take it: the
    // first answer stands and a later one gets false.
    if (!d.showing || d.showing_answer) return false;
    auto button = answer_button(*d.showing, answer);
    if (!button) return false;
    answer.button = *button;
    answer.label.reset();
    d.showing_answer = std::move(answer);
  }
  d.cv.notify_all();
  return true;
}

bool answer_showing_open_panel(std::optional<std::string> folder) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("answer_showing_open_panel", folder ? wire::Json{{"folder", *folder}} : wire::Json::object()));
  }
  auto& d = dialogs();
  {
    std::lock_guard lock(d.mutex);
    // panel_answer counts as given even when it holds no folder, so a refusal to choose cannot be
    // overwritten either.
    if (!d.panel_showing || d.panel_answer) return false;
    d.panel_answer = std::move(folder);
  }
  d.cv.notify_all();
  return true;
}

std::vector<AlertAnswer> queued_alert_answers() {
  if (auto* c = broker::client()) {
    std::vector<AlertAnswer> out;
    for (const auto& j : c->call("queued_alert_answers")) out.push_back(answer_from(j));
    return out;
  }
  // Copies the queue under the lock; the answers stay queued for their dialogs.
  std::lock_guard lock(dialogs().mutex);
  return {dialogs().answers.begin(), dialogs().answers.end()};
}

std::vector<std::optional<std::string>> queued_open_panel_answers() {
  if (auto* c = broker::client()) {
    std::vector<std::optional<std::string>> out;
    for (const auto& j : c->call("queued_open_panel_answers"))
      out.push_back(j.is_string() ? std::optional<std::string>(j.get<std::string>()) : std::nullopt);
    return out;
  }
  std::lock_guard lock(dialogs().mutex);
  return {dialogs().folders.begin(), dialogs().folders.end()};
}

std::optional<Alert> showing_alert() {
  if (auto* c = broker::client()) {
    return broker::decode(c->call("showing_alert"), wire::alert_from);
  }
  std::lock_guard lock(dialogs().mutex);
  return dialogs().showing;
}

std::optional<std::string> showing_open_panel() {
  if (auto* c = broker::client()) {
    auto j = c->call("showing_open_panel");
    if (!j.is_string()) return std::nullopt;
    return j.get<std::string>();
  }
  std::lock_guard lock(dialogs().mutex);
  return dialogs().panel_showing;
}

std::vector<Alert> shown_alerts() {
  if (auto* c = broker::client()) {
    std::vector<Alert> out;
    for (auto& a : broker::decode_list(c->call("shown_alerts"), wire::alert_from)) out.push_back(std::move(a));
    return out;
  }
  std::lock_guard lock(dialogs().mutex);
  // Holds each alert given to run_alert_for, including those answered beforehand that were never
  // in `showing`.
  return dialogs().shown;
}

}  // namespace desktop
