/*
 * Turns the loader's raw records into a finished Config in a fixed sequence. Variables are
 * expanded first, because the file-name template and the chords are compiled against them;
 * built-in chords come last, because they take only keys that no chord claimed. The loader is
 * taken by value and emptied on the way, each part moved out only after its last use. The first
 * error ends the build, except that a failing chord from an imported file becomes a warning.
 */
#include "core/config/build.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/config/compile.h"
#include "core/template/parse.h"
#include "core/text/utf8.h"

namespace config {
namespace {

constexpr std::string_view NOT_ONE_OF = "{}: '{}' is not one of {}";

// The value whose word matches `text` trimmed, ignoring ASCII case; the words in value order.
template <class E, std::size_t N>
qm::Result<E, ConfigError> setting(const std::string& path, std::string_view name,
                                   const std::optional<std::string>& text, const std::array<std::string_view, N>& words) {
  // An absent setting gives the enumerator of value 0, which is the first word of its list: "auto"
  // for inject, "on" for feedback.
  if (!text) return E{};
  std::string word = utf8::ascii_lower(utf8::trim(*text));
  for (std::size_t i = 0; i < N; ++i) {
    // The position is the value: " Paste " is trimmed and lowered to "paste", found at index 2 of
    // kInjectWords, and becomes the InjectMode of value 2.
    if (words[i] == word) return static_cast<E>(i);
  }
  // The message quotes the setting as written and lists the choices in order, such as "auto | type
  // | paste".
  std::string joined;
  for (std::string_view w : words) {
    if (!joined.empty()) joined += " | ";
    joined += w;
  }
  return qm::fail(path_message(path, fmt::format(NOT_ONE_OF, name, *text, joined)));
}

// Adding or moving a word here needs the same change in the enum, and the array size must match
// the word count: a surplus element would be an empty word, which a blank setting would match.
constexpr std::array<std::string_view, 3> kInjectWords{"auto", "type", "paste"};
constexpr std::array<std::string_view, 3> kFeedbackWords{"on", "minimal", "off"};
constexpr std::array<std::string_view, 3> kLogWords{"info", "debug", "off"};
constexpr std::array<std::string_view, 5> kEscapeWords{"auto", "posix", "powershell", "cmd", "none"};
constexpr std::array<std::string_view, 2> kMultiWords{"space", "newline"};

// No value and "auto" both give nullopt, which parse_super turns into its default modifiers.
std::optional<std::vector<std::string>> super_names(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view text = utf8::trim(*value);
  if (text == "auto") return std::nullopt;
  std::vector<std::string> names;
  // "Ctrl + Shift" splits at index 5 into "ctrl" and then, from the rest, "shift". Without a
  // further plus, substr takes all that is left and the loop ends, so there is at least one name,
  // possibly empty.
  for (;;) {
    std::size_t plus = text.find('+');
    names.push_back(utf8::to_lower(utf8::trim(text.substr(0, plus))));
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  return names;
}

void add_builtins(Config& config, const ConfigLoader& loader) {
  ShapeColours found;
  // shape_color serves twice, as stroke and as color; a variable that is not defined leaves its
  // field unset.
  found.stroke = find_var(loader.vars, "shape_color");
  found.fill = find_var(loader.vars, "shape_fill");
  found.color = find_var(loader.vars, "shape_color");
  auto colours = std::make_shared<const ShapeColours>(std::move(found));  // one for every built-in chord
  const SharedText built_in("<built-in>");
  auto add = [&](std::string keys, std::size_t count, char letter) {
    // A user's chord with the same keys wins, so config.chords must be complete before this runs.
    if (config.chords.count(keys) != 0) return;
    diagram::NodeShape shape = letter == 'c'   ? diagram::NodeShape::Circle
                               : letter == 'r' ? diagram::NodeShape::Rect
                                               : diagram::NodeShape::Diamond;
    Chord chord;
    chord.body = body::ShapeRow{colours, count, shape};
    // The chord takes its own copy of the keys here, because the original is moved into the map at
    // the end.
    chord.keys = keys;
    chord.body_text = "${selection}";
    chord.source_path = built_in;
    chord.submit = false;
    chord.kind = ChordKind::Other;
    config.builtins.insert_or_assign(std::move(keys), std::move(chord));
  };
  // A single-letter chord is a row of one shape, the letter being the key itself.
  for (const std::string& keys : builtin_keys()) add(keys, 1, keys[0]);
  for (std::size_t n = 2; n <= 9; ++n) {
    // Here the keys are count, letter and "a": "3ra" makes a row of three rectangles. With counts
    // 2 to 9 and three letters that is up to 24 more chords.
    for (char letter : {'c', 'r', 'd'}) add(fmt::format("{}{}a", n, letter), n, letter);
  }
}

// Each text field that is set, for fetching what it points at.
template <class F>
void for_each_text(const RawChord& raw, F f) {
  // The list serves prefetching alone: a field missing from it costs time but does not change what
  // is compiled.
  for (const OptionalText* text : {&raw.text, &raw.md, &raw.table, &raw.diagram, &raw.source, &raw.shape, &raw.color,
                                   &raw.fill, &raw.stroke, &raw.image, &raw.action, &raw.file, &raw.kind, &raw.run,
                                   &raw.pipe, &raw.group}) {
    if (*text) f(**text);
  }
}

// Starts fetching the cache lines of `size` bytes at `record`.
void fetch_bytes(const void* record, std::size_t size) {
  const char* at = static_cast<const char*>(record);
  // One prefetch per 64-byte step, so 200 bytes take four, at offsets 0, 64, 128 and 192. A
  // prefetch is only a hint and changes no data.
  for (std::size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(at + offset);
}

void fetch_record(const LoadedChord& item) { fetch_bytes(&item, sizeof item); }

// What a record's fields point at: the texts' own records, the contexts, the conditions, the apps.
void fetch_fields(const RawChord& raw) {
  // Finding these addresses reads the record itself, so fetch_record should have run for it some
  // steps before, or this would wait on memory.
  for_each_text(raw, [](const std::string& text) { __builtin_prefetch(&text); });
  if (!raw.contexts.empty()) fetch_bytes(raw.contexts.data(), raw.contexts.size() * sizeof(RawContext));
  if (raw.when && !raw.when->items.empty()) __builtin_prefetch(raw.when->items.data());
  if (!raw.apps.empty()) __builtin_prefetch(raw.apps.data());
}

// The characters of a record's texts (their records fetched a step before).
void fetch_texts(const RawChord& raw) {
  for_each_text(raw, [](const std::string& text) { __builtin_prefetch(text.data()); });
}

}  // namespace

std::string default_file_name() { return "shot-${date:%Y%m%d-%H%M%S}.png"; }

std::optional<std::string> find_var(const std::vector<std::pair<std::string, std::string>>& pairs,
                                    std::string_view name) {
  for (const auto& [n, value] : pairs) {
    if (n == name) return value;
  }
  return std::nullopt;
}

std::vector<std::string> builtin_keys() { return {"c", "r", "d"}; }

Mods parse_super(const std::optional<std::vector<std::string>>& names) {
  Mods mods;
  // No names at all means the default, cmd and alt.
  if (!names) return Mods{true, true, false, false};
  for (const std::string& name : *names) {
    if (name == "cmd" || name == "command" || name == "win" || name == "meta" || name == "super") {
      mods.cmd = true;
    } else if (name == "alt" || name == "opt" || name == "option") {
      mods.alt = true;
    } else if (name == "ctrl" || name == "control") {
      mods.ctrl = true;
    } else if (name == "shift") {
      mods.shift = true;
    }
  }
  // Shift alone is not enough: "shift" falls through to cmd and alt without shift, while
  // "ctrl+shift" keeps both. Names not known above are passed over.
  if (mods.cmd || mods.alt || mods.ctrl) return mods;
  return Mods{true, true, false, false};
}

const Chord* find_chord(const Config& config, const std::string& keys) {
  // User chords are asked before built-ins. The pointer leads into the config's own map, so it
  // must not outlive the config.
  if (auto it = config.chords.find(keys); it != config.chords.end()) return &it->second;
  if (auto it = config.builtins.find(keys); it != config.builtins.end()) return &it->second;
  return nullptr;
}

qm::Result<Config, ConfigError> build(ConfigLoader loader, const std::string& path) {
  // Without a main file the settings are read from this empty record, so the same code below
  // yields the defaults.
  static const RawFile kNoSettings;
  const RawFile& main = loader.main ? *loader.main : kNoSettings;
  Config config;

  // All values are parsed before any is expanded, so a variable can refer to one defined after it.
  VarSegments vars;
  for (const auto& [name, value] : loader.vars) {
    auto parsed = template_::parse(value, true);
    if (!parsed) return qm::fail(std::move(parsed).error());
    vars.insert_or_assign(name, std::move(parsed).value());
  }
  VarSegments cache;
  for (const auto& [name, value] : loader.vars) {
    // The stack starts with the variable's own name, marking it as already being expanded should
    // its value lead back to it.
    std::vector<std::string> stack{name};
    auto expanded = template_::expand_vars(vars.find(name)->second, vars, stack, cache);
    if (!expanded) return qm::fail(std::move(expanded).error());
    // Kept for the later variables, the file-name template and the chords, which all expand
    // against this cache.
    template_::cache_expanded_var(cache, name, std::move(expanded).value());
  }

  config.super = super_names(main.super_keys);
  auto inject = setting<InjectMode>(path, "inject", main.inject, kInjectWords);
  if (!inject) return qm::fail(std::move(inject).error());
  config.inject = *inject;
  auto feedback = setting<Feedback>(path, "feedback", main.feedback, kFeedbackWords);
  if (!feedback) return qm::fail(std::move(feedback).error());
  config.feedback = *feedback;
  auto log = setting<LogLevel>(path, "log", main.log, kLogWords);
  if (!log) return qm::fail(std::move(log).error());
  config.log = *log;

  if (main.save_key) {
    const std::string& key = *main.save_key;
    std::size_t pos = 0;
    // Validity is checked before counting, so only well-formed text is counted. "é" passes as one
    // character although it has two bytes; "ab" is refused.
    if (key.empty() || !utf8::is_valid(key) || utf8::count(key) != 1) {
      return qm::fail(path_message(path, fmt::format("save_key: '{}' must be one character", key)));
    }
    config.save_key = utf8::next(key, pos);
  }

  const std::optional<RawClipPath>& clip = main.clipboard_path;
  if (clip) {
    auto escape = setting<EscapeMode>(path, "clipboard_path.escape", clip->escape, kEscapeWords);
    if (!escape) return qm::fail(std::move(escape).error());
    config.clipboard_path.escape = *escape;
    auto multi = setting<MultiMode>(path, "clipboard_path.multi", clip->multi, kMultiWords);
    if (!multi) return qm::fail(std::move(multi).error());
    config.clipboard_path.multi = *multi;
  }
  std::string name_text = clip && clip->name ? *clip->name : default_file_name();
  auto name = template_::parse(name_text, false);
  if (!name) return qm::fail(std::move(name).error());
  // The file name is not a variable, so its stack starts empty.
  std::vector<std::string> stack;
  auto name_expanded = template_::expand_vars(*name, vars, stack, cache);
  if (!name_expanded) return qm::fail(std::move(name_expanded).error());
  config.clipboard_path.name = std::move(name_expanded).value();
  config.clipboard_path.folder =
      expand_home(clip && clip->folder ? *clip->folder : std::string("~/Pictures/quillmar"), loader.home);

  // Copied only once every variable is in the cache. `cache` ends with this function, while
  // `file:` bodies hold a shared pointer to the variables and need them when they fire.
  auto shared_vars = std::make_shared<const VarSegments>(cache);
  CompileContext context{vars, cache, shared_vars, loader};
  // Each chord is compiled where it is kept and indexed once all are there.
  std::vector<KeyMap<Chord>::value_type> chords;
  // No more chords than loaded records are added, so the vector never regrows and no compiled
  // chord is moved while the loop runs.
  chords.reserve(loader.chords.size());
  config.order.reserve(loader.chords.size());
  // Moved out first: the compiler appends to the loader's warnings while it runs.
  auto loaded = std::move(loader.chords);
  for (; !loaded.empty(); loaded.pop_front()) {
    // The records were written over the whole read and have long left the cache: what the next
    // ones hold is fetched while this one compiles, a step further each (the record, then the
    // texts it points at, then their characters).
    if (loaded.size() > 3) fetch_record(loaded[3]);
    // Seen from record 5: its own bytes are fetched while record 2 compiles, its fields during 3
    // and its characters during 4. The size checks stop this near the end of the queue.
    if (loaded.size() > 2) fetch_fields(loaded[2].raw);
    if (loaded.size() > 1) fetch_texts(loaded[1].raw);
    LoadedChord& item = loaded.front();
    const SharedText& source_path = loader.sources[item.source].path;
    // The keys are copied before the raw record is moved into the compiler, which fills the chord
    // in place through the reference.
    auto& [keys, chord] = chords.emplace_back(std::piecewise_construct, std::forward_as_tuple(item.raw.keys),
                                              std::forward_as_tuple());
    auto compiled = compile_chord(std::move(item.raw), source_path, ChordPlace{item.body_line, item.context_lines.get()},
                                  context, chord);
    if (!compiled) {
      // Removes the partly filled entry; as the order list is extended only on success, both keep
      // the same chords in the same order.
      chords.pop_back();
      // A snippet file of another tool never stops the load: its chord is left out.
      if (loader.sources[item.source].imported) {
        loader.warnings.push_back(
            fmt::format("import {}: {}: {}", source_path.str(), item.origin, compiled.error().message()));
        continue;
      }
      return qm::fail(std::move(compiled).error());
    }
    // A disabled chord is still kept: its keys stay taken, so no built-in replaces it, and the
    // load goes on with a warning.
    if (const auto* disabled = std::get_if<body::Disabled>(&chord.body)) {
      loader.warnings.push_back(fmt::format("chord '{}' disabled: {}", chord.keys, disabled->reason));
    }
    // Branches are chords of their own, so one can be disabled while the others work; the warning
    // gives the branch's line to tell them apart.
    for (const ChordContext& branch : chord.contexts) {
      if (const auto* disabled = std::get_if<body::Disabled>(&branch.chord.body)) {
        loader.warnings.push_back(fmt::format("{}:{}: chord '{}' context disabled: {}", chord.source_path.str(), branch.line,
                                              chord.keys, disabled->reason));
      }
    }
    // The order list holds the loaded chords only; built-ins are added later and do not appear in
    // it.
    config.order.push_back(keys);
  }
  // The loader gives every keys text once.
  config.chords = KeyMap<Chord>::from_distinct(std::move(chords));

  // Must come after config.chords is filled, which it checks for taken keys, and before
  // loader.vars is moved away, which it reads for the colours.
  add_builtins(config, loader);
  // Compiling adds warnings too, so they are taken over only after the last chord.
  config.warnings = std::move(loader.warnings);
  config.files = std::move(loader.files);
  config.config_files = std::move(loader.config_files);
  config.vars = std::move(loader.vars);
  return config;
}

}  // namespace config
