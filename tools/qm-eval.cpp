// qm-eval: evaluates one chord of a configuration the way a firing would, for tests.
//   qm-eval CONFIG KEYS [--clipboard TEXT] [--selection TEXT | --typed TEXT] [--answer PROMPT=TEXT]...
//           [--env NAME=VALUE]... [--secret NAME=VALUE]... [--now YYYY-MM-DDTHH:MM:SS]
//           [--app BUNDLE_ID] [--url URL] [--title TITLE]
// Prints {"ok":true,"pieces":[…],"sensitive":B} or {"error":TEXT,"ok":false} (exit 1); a usage
// error exits 2. The context answers only what the options give: no environment, no vault, no
// clipboard unless named.
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/config/branch.h"
#include "core/config/config.h"
#include "core/config/render.h"
#include "core/json/write.h"
#include "core/template/context.h"
#include "core/when/when.h"
#include "daemon/config/config_file.h"

namespace {

using Map = std::map<std::string, std::string, std::less<>>;

// The optional members keep "not given" apart from "given but empty": `--selection ""` captures an
// empty text, while leaving the option out captures nothing.
struct Options {
  std::string config;
  std::string keys;
  std::optional<std::string> clipboard;
  std::optional<std::string> selection;
  std::optional<std::string> typed;
  Map answers;
  Map env;
  // Empty means a locked vault. The first `--secret` creates the map, and from then on an unknown
  // name is reported as missing from the vault instead.
  std::optional<Map> secrets;
  std::optional<std::tm> now;
  subject::Subject subject;
};

// Answers the renderer's questions from the options. It keeps a reference, so the Options must
// outlive it. An empty answer means the value was not given, and rendering turns that into an
// error such as "clipboard has no text".
class EvalContext : public template_::Context {
 public:
  explicit EvalContext(const Options& o) : o_(o) {}
  std::optional<std::string> env(const std::string& name) override { return find(o_.env, name); }
  std::optional<std::string> clipboard() override { return o_.clipboard; }
  template_::LocalTime now() override {
    // Without `--now` the real local time is used, so a test of dates has to pass the option.
    if (!o_.now) return template_::local_now();
    std::tm fields = *o_.now;
    // Lets mktime work out whether daylight saving applies on that date; the zero left by parsing
    // would claim standard time and could move the hour in summer.
    fields.tm_isdst = -1;
    return template_::local_time(std::mktime(&fields));
  }
  std::optional<std::string> input(const std::string& prompt) override { return find(o_.answers, prompt); }
  // The selection, falling back to the typed text; `last` asks for the typed text only.
  std::optional<template_::Captured> capture(bool last) override {
    // The flag is false for a selection and true for typed text; rendering needs the difference to
    // know how many keys remove the captured text.
    if (!last && o_.selection) return template_::Captured{false, *o_.selection};
    if (o_.typed) return template_::Captured{true, *o_.typed};
    return std::nullopt;
  }

 private:
  static std::optional<std::string> find(const Map& map, const std::string& name) {
    auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
  const Options& o_;
};

// Exists only when at least one `--secret` was given; main passes a null provider otherwise.
class Vault : public template_::SecretProvider {
 public:
  explicit Vault(Map secrets) : secrets_(std::move(secrets)) {}
  qm::Result<std::string> lookup_secret(const std::string& name) const override {
    auto it = secrets_.find(name);
    if (it == secrets_.end()) return qm::fail(fmt::format("secret {} is not in the vault", name));
    return it->second;
  }

 private:
  Map secrets_;
};

[[noreturn]] void usage() {
  std::fputs("usage: qm-eval CONFIG KEYS [--clipboard TEXT] [--selection TEXT | --typed TEXT] "
             "[--answer PROMPT=TEXT]... [--env NAME=VALUE]... [--secret NAME=VALUE]... "
             "[--now YYYY-MM-DDTHH:MM:SS] [--app BUNDLE_ID] [--url URL] [--title TITLE]\n",
             stderr);
  std::exit(2);
}

// Splits at the first `=`, so `A=b=c` sets A to "b=c". A name given twice keeps its last value.
void put_pair(Map& map, const std::string& text) {
  std::size_t eq = text.find('=');
  if (eq == std::string::npos) usage();
  map.insert_or_assign(text.substr(0, eq), text.substr(eq + 1));
}

Options parse(int argc, char** argv) {
  if (argc < 3) usage();
  Options o;
  o.config = argv[1];
  o.keys = argv[2];
  // Options come as name and value, hence the step of two; a value is taken as it stands even when
  // it begins with dashes.
  for (int i = 3; i < argc; i += 2) {
    std::string name = argv[i];
    if (i + 1 >= argc) usage();
    std::string value = argv[i + 1];
    if (name == "--clipboard") {
      o.clipboard = value;
    } else if (name == "--selection") {
      o.selection = value;
    } else if (name == "--typed") {
      o.typed = value;
    } else if (name == "--answer") {
      put_pair(o.answers, value);
    } else if (name == "--env") {
      put_pair(o.env, value);
    } else if (name == "--secret") {
      if (!o.secrets) o.secrets.emplace();
      put_pair(*o.secrets, value);
    } else if (name == "--now") {
      std::tm fields{};
      if (strptime(value.c_str(), "%Y-%m-%dT%H:%M:%S", &fields) == nullptr) usage();
      o.now = fields;
    } else if (name == "--app") {
      o.subject.app = value;
    } else if (name == "--url") {
      o.subject.url = value;
    } else if (name == "--title") {
      o.subject.title = value;
    } else {
      usage();
    }
  }
  // Checks presence and not content, so an empty selection beside `--typed` is refused too.
  if (o.selection && o.typed) usage();
  return o;
}

// Turns a piece into an object with a single member whose name tells its kind. Keys are written as
// their numeric codes, which is what the tests compare.
json::Value piece_json(const output::Piece& piece) {
  json::Object o;
  if (const auto* text = std::get_if<std::string>(&piece)) {
    o["text"] = *text;
  } else if (const auto* key = std::get_if<output::KeyCode>(&piece)) {
    o["key"] = static_cast<unsigned>(*key);
  } else if (const auto* delay = std::get_if<output::Delay>(&piece)) {
    o["delay"] = delay->ms;
  } else if (const auto* run = std::get_if<output::RunArgs>(&piece)) {
    json::Array args(run->args.begin(), run->args.end());
    o["run"] = json::Object{{"args", std::move(args)}, {"timeout_ms", run->timeout_ms}};
  } else {
    const auto& rich = *std::get<output::Rich>(piece);
    json::Object r;
    // Only the representations that are present become members, so a reader can tell a missing one
    // from an empty one.
    if (rich.plain) r["plain"] = *rich.plain;
    if (rich.html) r["html"] = *rich.html;
    if (rich.rtf) r["rtf"] = *rich.rtf;
    if (rich.tsv) r["tsv"] = *rich.tsv;
    // Raw image bytes do not fit in a JSON string, so only their count is given.
    if (rich.png) r["png"] = rich.png->size();
    if (rich.svg) r["svg"] = *rich.svg;
    if (rich.excalidraw) r["excalidraw"] = *rich.excalidraw;
    o["rich"] = std::move(r);
  }
  return o;
}

// Errors go to standard output like results do, so a caller parses one JSON line either way and
// the exit code tells them apart.
int failed(const std::string& error) {
  std::fputs((json::write(json::Object{{"error", error}, {"ok", false}}) + "\n").c_str(), stdout);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  auto config = state::load_config_file(o.config);
  if (!config) return failed(config.error());
  const config::Chord* chord = config::find_chord(**config, o.keys);
  if (chord == nullptr) return failed(fmt::format("no chord '{}'", o.keys));
  // Null when neither the chord's apps nor its contexts fit the subject: `nd` knows only Safari,
  // so with Terminal it ends here, while `cx` gets its default branch.
  const config::Chord* chosen = config::choose_branch(*chord, &o.subject);
  if (chosen == nullptr) return failed(fmt::format("{} (not in this app)", chord->keys));

  std::optional<Vault> vault;
  if (o.secrets) vault.emplace(*o.secrets);
  EvalContext context(o);
  // A null provider is what makes a chord with `${secret:k}` fail as locked; chords without
  // secrets render the same either way.
  auto out = config::render_chord(vault ? &*vault : nullptr, *chosen, context);
  if (!out) return failed(out.error().message());
  json::Array pieces;
  for (const output::Piece& piece : out->pieces) pieces.push_back(piece_json(piece));
  // Built only after the whole chord has rendered, so a failure halfway never prints some of the
  // pieces.
  json::Object result{{"ok", true}, {"pieces", std::move(pieces)}, {"sensitive", out->sensitive}};
  std::fputs((json::write(result) + "\n").c_str(), stdout);
  return 0;
}
