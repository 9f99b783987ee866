/*
 * Checks what a click on a menu item leads to, given the item's id and whether the vault is open:
 * a message for the worker, one of two pages to open, or nothing. outcome() turns each answer into
 * text, so one table can hold them all.
 */
#include "daemon/ui/menu_action.h"

#include <gtest/gtest.h>

namespace {

using worker::UiAction;

// The kind and argument sent to the worker, or a word for what else happens.
std::string outcome(const ui::MenuClick& click) {
  if (std::holds_alternative<ui::Ignore>(click)) return "ignored";
  if (std::holds_alternative<ui::OpenDoctor>(click)) return "doctor";
  if (std::holds_alternative<ui::OpenSite>(click)) return "site";
  const auto& sent = std::get<worker::msg::Ui>(click);
  // The kind is compared as a number, so renumbering the kinds breaks the table.
  return std::to_string(sent.kind) + "|" + sent.arg;
}

TEST(MenuClick, EveryIdAndWhatItSends) {
  struct Case {
    const char* id;
    bool unlocked;
    const char* expected;
  };
  // After "pack:" and "super:" the rest of the id is the argument, even when empty; without the
  // colon, "packs" and "super" do nothing. The vault's state matters for "secrets", which sends 10
  // while locked and 11 while open.
  const Case cases[] = {
      {"pause", false, "0|"},
      {"edit", false, "1|"},
      {"reload", false, "2|"},
      {"errors", false, "3|"},
      {"log", false, "4|"},
      {"packs-open", false, "5|"},
      {"pack:packs/a.yml", false, "6|packs/a.yml"},
      {"pack:", false, "6|"},
      {"perms", false, "7|"},
      {"perms2", false, "7|"},
      {"super:ctrl+alt", false, "8|ctrl+alt"},
      {"super:", false, "8|"},
      {"cfgdir", false, "9|"},
      {"secrets", false, "10|"},
      {"secrets", true, "11|"},
      {"quit", false, "12|"},
      {"doctor", false, "doctor"},
      {"site", false, "site"},
      {"Pause", false, "ignored"},
      {"status", false, "ignored"},
      {"tip", false, "ignored"},
      {"packs", false, "ignored"},
      {"settings", false, "ignored"},
      {"settings-header", false, "ignored"},
      {"packs-none", false, "ignored"},
      {"super", false, "ignored"},
      {"", false, "ignored"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(ui::menu_click(c.id, c.unlocked)), c.expected) << c.id;
}

}  // namespace
