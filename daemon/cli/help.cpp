/*
 * Holds the program's help as data and lays it out as text. The long help is built from a table of
 * groups on the first call to help_text and kept for the life of the process, while the two usage
 * lines are plain literals. A new command is added to the table and, where it belongs, to the
 * usage lines by hand, since nothing here derives one from the other.
 */
#include "daemon/cli/help.h"

#include <vector>

namespace main_ {
namespace {

// Descriptions start at this column (counting from 0); a longer command pushes its description
// to the next line.
constexpr std::size_t DESCRIPTION_COLUMN = 35;

// Both pointers refer to string literals and are not owned. Neither may be null: build_help
// appends the command and reads the first character of the description.
struct Entry {
  const char* command;
  const char* description;  // empty: none
};

struct Group {
  const char* heading;
  std::vector<Entry> entries;
};

// Groups and their entries are printed in table order, with a blank line before each heading.
std::string build_help() {
  const Group groups[] = {
      {"Chords",
       {{"list [--app APP]", "every chord, where it fires, file:line"},
        {"explain KEYS", "what super+KEYS does here"},
        {"set KEYS --text|--md|--table|--file|--run BODY [--when APP] [--in packs/x.yml]",
         "add or update one chord in place (comments kept)"},
        {"rm KEYS", "comment the chord out (# removed <date>)"},
        {"rename OLD NEW", "change a chord's keys"},
        {"add --keys K --text BODY", "append only (agents); import FMT FILE; pack new NAME"}}},
      {"Variables and passwords",
       {{"vars | var set NAME VALUE | var rm NAME", ""},
        {"password set|ls|rm NAME", "vault secrets (values prompted hidden, never logged)"},
        {"unlock | lock", ""}}},
      {"History (every change is recorded in <config dir>/.history)",
       {{"history [--file F] [-n 50] [--json]", ""},
        {"show ID", "the diff of one change"},
        {"restore ID [--file F]", "write that version back as a NEW change"},
        {"undo", "restore the version before the last change"}}},
      {"App",
       {{"run | check [--json] | doctor | autostart on|off|status | --version", ""},
        {"help agent", "the one-line agent usage"}}},
  };
  std::string out = "quillmar: hold super, type keys, release.\n";
  for (const Group& group : groups) {
    out += "\n";
    out += group.heading;
    out += "\n";
    for (const Entry& e : group.entries) {
      std::string line = std::string("  ") + e.command;
      if (*e.description) {
        // The comparison is strict so that at least one space separates the columns. `list [--app
        // APP]` with its indent is 18 characters and gets 17 spaces; a line of exactly 35 wraps.
        // The size is in bytes, so the columns line up only while commands are ASCII.
        if (line.size() < DESCRIPTION_COLUMN) {
          line.append(DESCRIPTION_COLUMN - line.size(), ' ');
        } else {
          line += "\n";
          line.append(DESCRIPTION_COLUMN, ' ');
        }
        line += e.description;
      }
      out += line + "\n";
    }
  }
  out +=
      "\n"
      "Every write is checked by loading the whole config and rolled back if it fails.\n"
      "History snapshots are capped at QUILLMAR_HISTORY_MAX_MB (default 50): the oldest\n"
      "hand-edit snapshots are thinned first; log lines are never removed.\n";
  return out;
}

}  // namespace

// The string is allocated once and not freed, so the reference stays valid even while other static
// objects are destroyed at exit. Initialising a function's static is thread-safe.
const std::string& help_text() {
  static const std::string* const text = new std::string(build_help());
  return *text;
}

// A const pointer at namespace scope would be local to this source file; the `extern` declaration
// in the included header is what lets others link to it. Adjacent literals join into one line, so
// each piece but the last ends with its own space.
const char* const AGENT_USAGE =
    "quillmar list [--app APP] | add --keys K (--text|--md|--table) BODY [--when APP]... [--file PACK.yml] | "
    "set KEYS (--text|--md|--table|--file|--run) BODY [--when APP]... [--in PACK.yml] | rm KEYS | "
    "rename OLD NEW | var set NAME VALUE | var rm NAME | check [--json] | explain KEYS | "
    "import csv|tsv|json|yaml|md|espanso FILE [--prefix P] [--file PACK.yml] | pack new NAME | vars | "
    "history [--file F] [-n 50] | show ID | restore ID [--file F] | undo   (add --json for JSON output)";

const char* const USAGE_LINE =
    "quillmar-daemon [run] [--config PATH] | check [PATH] | bench [N] | chord KEYS | list | add | explain | "
    "import | pack new | vars (see `quillmar help agent`) | selftest [DIR] (macOS, Windows) | "
    "doctor [--json] [--fix] (macOS) | unlock | lock | secret|password set|rm|ls NAME | set | rm | rename | "
    "var | history | show | restore | undo | help | autostart on|off|status | --version";

}  // namespace main_
