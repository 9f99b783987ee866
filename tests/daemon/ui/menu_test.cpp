/*
 * Builds the status menu as plain data and compares it with literal lists, so these tests need no
 * desktop. The describe functions flatten a menu tree to one string a row, which puts order,
 * nesting, labels and flags into one comparison. Three layers are checked: the menu as built, the
 * status line and icon worked out from MenuInputs alone, and the items that refresh and set_packs
 * change in an existing menu. The last two find their items by id, so the ids in these lists are
 * what updates depend on, not only text for display.
 */
#include "daemon/ui/menu.h"

#include <gtest/gtest.h>

namespace {

// One line a item: "id|label|flags" with e (enabled), c (checked); separators as "--";
// submenus indented by two blanks.
void describe(const std::vector<ui::MenuNode>& menu, const std::string& indent, std::vector<std::string>& out) {
  // Goes depth first: a parent is written before its submenu, and recursion ends at nodes whose
  // submenu is empty.
  for (const ui::MenuNode& node : menu) {
    if (node.separator) {
      out.push_back(indent + "--");
      continue;
    }
    // The flags are letters put together, so an enabled and checked item ends in "ec", and a
    // disabled, unchecked one ends in a bare "|".
    out.push_back(indent + node.id + "|" + node.label + "|" + (node.enabled ? "e" : "") + (node.checked ? "c" : ""));
    describe(node.submenu, indent + "  ", out);
  }
}

std::vector<std::string> describe(const std::vector<ui::MenuNode>& menu) {
  std::vector<std::string> out;
  describe(menu, "", out);
  return out;
}

// The menu before a refresh. The rows that depend on live state (status, perms, errors, secrets)
// start disabled, and "packs" has no children until set_packs fills it.
TEST(StatusMenu, AsBuilt) {
  const std::vector<std::string> expected{
      "status|\u25cf Active|",
      "perms|Grant keyboard access\u2026|",
      "--",
      "pause|Pause|e",
      "edit|Edit config\u2026|e",
      "reload|Reload|e",
      "errors|Show errors|",
      "secrets|Unlock secrets\u2026|",
      "packs|Packs|e",
      "settings|Settings|e",
      "  settings-header|Super key (hold, type, release)|",
      "  super:cmd+alt|\u2318\u2325  (cmd+alt)|e",
      "  super:ctrl+alt|\u2303\u2325  (ctrl+alt)|e",
      "  super:cmd+ctrl|\u2318\u2303  (cmd+ctrl)|e",
      "  --",
      "  cfgdir|Config folder\u2026|e",
      "  perms2|Keyboard access\u2026|e",
      "doctor|Doctor\u2026|e",
      "log|Open log|e",
      "tip|Tip: fire login chords in the username field \u2014 {tab} moves to the password|",
      "--",
      "site|quillmar by halvern \u00b7 halvern.com|e",
      "quit|Quit quillmar|e",
  };
  // Compares the whole list, so an added, moved or re-indented item fails here and needs its row
  // changed with it.
  EXPECT_EQ(describe(ui::built_menu()), expected);
}

// The order is cmd, alt, ctrl, shift, as the named combinations in LivePartsAfterARefresh show:
// {false, true, true, false} is ctrl+alt.
const config::Mods CMD_ALT{true, true, false, false};

// The rows pin the precedence: a tap error beats an automatic pause, that beats a passing text,
// and the passing text beats both the user's pause and a config error. The icon is judged apart
// from the line: a tap error, an automatic pause or a config error turns it to a warning even
// where the line says something else, while a user's pause does not.
TEST(StatusMenu, StatusLineAndIconByTheFirstRuleThatApplies) {
  struct Case {
    const char* name;
    ui::MenuInputs in;
    // Null in the row whose expected line is put together in the loop.
    const char* line;
    bool warning_icon;
  };
  const std::string hundred(100, 'e');
  const Case cases[] = {
      {"active", {.config_state = std::size_t{12}}, "\u25cf Active \u00b7 12 chords", false},
      {"config error", {.config_state = std::string("bad")}, "\u26a0 Config error \u2014 using last good", true},
      {"paused", {.paused = true, .config_state = std::size_t{3}}, "\u23f8 Paused", false},
      {"passing text over pause", {.status_text = "Reloaded \u00b7 3 chords", .paused = true},
       "Reloaded \u00b7 3 chords", false},
      // The passing text shows, but the icon stays orange while the configuration has an error.
      {"passing text over config error", {.status_text = "Secrets locked", .config_state = std::string("bad")},
       "Secrets locked", true},
      {"auto-paused over a passing text", {.auto_paused = true, .status_text = "x", .paused = true},
       "\u26a0 Paused: keyboard hook stalled \u2014 Resume to retry", true},
      {"tap error over everything", {.tap_error = "no access", .auto_paused = true, .config_state = std::string("bad")},
       "\u26a0 no access", true},
      {"tap error of 100 characters", {.tap_error = hundred}, nullptr, true},
      {"tap error with a newline", {.tap_error = "no\naccess"}, "\u26a0 no \u23ce access", true},
  };
  for (const Case& c : cases) {
    // The error text is cut at 60 characters and the warning sign is not counted: 100 letters give
    // the sign, a blank, 60 letters and the ellipsis. The null check matters, since a string must
    // not be made from a null pointer.
    std::string expected = c.line ? c.line : "\u26a0 " + std::string(60, 'e') + "\u2026";
    EXPECT_EQ(ui::status_line(c.in).text, expected) << c.name;
    EXPECT_EQ(ui::icon_warning(c.in), c.warning_icon) << c.name;
  }
}

// The live items after a refresh: "pause", "errors", "perms", "secrets" and the checked super ids.
std::vector<std::string> live(const ui::MenuInputs& in) {
  // A new menu for each call, so a label or check mark set by one row cannot leak into the next.
  std::vector<ui::MenuNode> menu = ui::built_menu();
  ui::refresh(menu, in);
  std::vector<std::string> out;
  // This fixes the order of the expected lines. The found node is used without a null check, so an
  // id listed here must exist in the built menu.
  for (const char* id : {"status", "pause", "errors", "perms", "perms2", "secrets"}) {
    const ui::MenuNode* node = ui::find(menu, id);
    out.push_back(node->label + (node->enabled ? " (on)" : " (off)"));
  }
  // Unchecked combinations add no line. A super key that matches none of the choices therefore
  // gives a list of just the six items above.
  for (std::string_view combination : ui::SUPER_CHOICES)
    if (ui::find(menu, "super:" + std::string(combination))->checked) out.push_back("\u2713 " + std::string(combination));
  return out;
}

// A tap error enables "perms" and a config error enables "errors", independently, so one row has
// both. "secrets" has three forms: disabled without a vault file, Unlock with a closed vault, Lock
// with an open one.
TEST(StatusMenu, LivePartsAfterARefresh) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    ui::MenuInputs in;
    Lines expected;
  };
  const Case cases[] = {
      {"running, no vault",
       {.config_state = std::size_t{2}, .super = CMD_ALT},
       {"\u25cf Active \u00b7 2 chords (off)", "Pause (on)", "Show errors (off)", "Grant keyboard access\u2026 (off)",
        "Keyboard access\u2026 (on)", "Secrets: none (secrets.qmv) (off)", "\u2713 cmd+alt"}},
      {"tap error and config error at once",
       {.tap_error = "denied", .config_state = std::string("bad"), .super = {false, true, true, false},
        .vault_file = true},
       {"\u26a0 denied (off)", "Pause (on)", "Show errors (on)", "Grant keyboard access\u2026 (on)",
        "Keyboard access\u2026 (on)", "Unlock secrets\u2026 (on)", "\u2713 ctrl+alt"}},
      {"paused from the menu while auto-paused, vault open",
       {.auto_paused = true, .paused = true, .super = {true, false, true, false}, .vault_file = true,
        .vault_unlocked = true},
       {"\u26a0 Paused: keyboard hook stalled \u2014 Resume to retry (off)", "Resume (on)", "Show errors (off)",
        "Grant keyboard access\u2026 (off)", "Keyboard access\u2026 (on)", "Lock secrets (on)", "\u2713 cmd+ctrl"}},
      {"cmd+alt+shift checks nothing",
       {.super = {true, true, false, true}},
       {"\u25cf Active \u00b7 0 chords (off)", "Pause (on)", "Show errors (off)", "Grant keyboard access\u2026 (off)",
        "Keyboard access\u2026 (on)", "Secrets: none (secrets.qmv) (off)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(live(c.in), c.expected) << c.name;
}

// An entry's flag becomes the check mark, and the item can be clicked either way. The id keeps the
// full path while the label is shortened. When no entry is left, also because the only one was
// skipped, a disabled placeholder takes its place.
TEST(StatusMenu, PacksSubmenu) {
  struct Case {
    const char* name;
    std::vector<state::PackEntry> packs;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"none", {}, {"packs-none|No packs yet|", "--", "packs-open|Open packs folder|e"}},
      {"entries",
       {{"packs/work.yml", true}, {"notes.yaml", false}, {"a/b/x.yml.yml", false}, {"y.yaml.yml", true}},
       {"pack:packs/work.yml|work|ec", "pack:notes.yaml|notes|e", "pack:a/b/x.yml.yml|x|e", "pack:y.yaml.yml|y|ec",
        "--", "packs-open|Open packs folder|e"}},
      {"a name with a line break is skipped",
       {{"packs/a\nb.yml", true}},
       {"packs-none|No packs yet|", "--", "packs-open|Open packs folder|e"}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(ui::packs_submenu(c.packs)), c.expected) << c.name;

  std::vector<ui::MenuNode> menu = ui::built_menu();
  ui::set_packs(menu, {{"packs/work.yml", false}});
  EXPECT_EQ(ui::find(menu, "pack:packs/work.yml")->label, "work");
  // One pack, the separator and the item that opens the folder.
  EXPECT_EQ(ui::find(menu, "packs")->submenu.size(), 3u);
}

// The label is what follows the last slash, less its ending, and case counts, so "x.YML" stays
// whole. The order of endings shows against PacksSubmenu: "y.yaml.yml" loses both and gives "y",
// but "x.yml.yaml" loses only the last and gives "x.yml".
TEST(StatusMenu, PackLabels) {
  struct Case {
    const char* text;
    const char* label;
  };
  const Case cases[] = {
      {"packs/work.yml", "work"}, {"notes.yaml", "notes"}, {"x.yml.yaml", "x.yml"},
      {"a/b/c", "c"},             {"dir/", ""},            {"x.YML", "x.YML"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::pack_label(c.text), c.label) << c.text;
}

}  // namespace
