// Modal alerts and the open panel. A modal run holds the main queue until it is answered: by an
// answer queued beforehand (tests, the control tool), or by one given while it shows.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

struct Alert {
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;  // the first is the default
  enum class Field { None, Text, Secure } field = Field::None;
  std::string field_text;            // the field's initial text
};

struct AlertAnswer {
  int button = 0;          // index into Alert::buttons
  std::string field_text;  // what was typed into the field
  // When set, the answer presses the dialog's one button with exactly this label instead (looked
  // up when the answer meets its dialog).
  std::optional<std::string> label;
};

// The index of the button an answer presses in this alert; none when its label names no button or
// more than one, or its index is not one of the alert's buttons. Such an answer is refused: given
// while a dialog shows it is not taken, queued it is dropped when its dialog begins (which then
// waits for an answer given while it shows).
std::optional<int> answer_button(const Alert& alert, const AlertAnswer& answer);

// Main thread only: shows the alert modally and gives the answer. Closing it gives the front back
// when the program has no window of its own (resign_if_windowless).
AlertAnswer run_alert(const Alert& alert);
// Main thread only: the folder panel; gives the chosen folder, or none when cancelled.
std::optional<std::string> run_open_panel(const std::string& message);

// The broker's way to show another process's dialog: it ends, unanswered (button -1, no folder),
// once `abandoned` is set and abandon_dialogs() called, so a process that left takes no answer
// meant for the next dialog.
AlertAnswer run_alert_for(const Alert& alert, const std::atomic<bool>& abandoned);
std::optional<std::string> run_open_panel_for(const std::string& message, const std::atomic<bool>& abandoned);
void abandon_dialogs();

// Any thread: answers the alert (or folder panel) showing now; false when none shows or the one
// showing has its answer already. An answer given so never waits for a later dialog.
bool answer_showing_alert(AlertAnswer answer);
bool answer_showing_open_panel(std::optional<std::string> folder);
// Any thread: the answers queued for dialogs still to come, oldest first.
std::vector<AlertAnswer> queued_alert_answers();
std::vector<std::optional<std::string>> queued_open_panel_answers();

// Any thread: queues the answer to the next alert, or the next open panel's choice, for a dialog
// that begins later (the one showing now takes only answers given while it shows).
void queue_alert_answer(AlertAnswer answer);
void queue_open_panel_answer(std::optional<std::string> folder);
// Any thread: the alert showing now, if any, and every alert shown so far (secure fields' texts
// are never kept).
std::optional<Alert> showing_alert();
// Any thread: the message of the folder panel showing now, if any.
std::optional<std::string> showing_open_panel();
std::vector<Alert> shown_alerts();

}  // namespace desktop
