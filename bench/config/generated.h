// Generated configurations that look like real ones: plain and templated text, markdown, tables,
// `file:` bodies, pipes, contexts, conditions, groups and a `vars:` block, written either as one
// text or split into a main file and include packs in a temporary folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bench_config {

inline std::string vars_block() {
  std::string text = "vars:\n  name: Ann Example\n  company: Example Ltd\n";
  for (int i = 0; i < 50; ++i) text += "  v" + std::to_string(i) + ": \"value " + std::to_string(i) + " of ${company}\"\n";
  return text;
}

// Chords [first, first + count) as a `chords:` list; `file:` bodies name snippets/s<N>.txt.
inline std::string chords_block(int first, int count) {
  std::string text = "chords:\n";
  for (int i = first; i < first + count; ++i) {
    std::string n = std::to_string(i);
    text += "  - keys: k" + n + "\n";
    switch (i % 10) {
      case 0: text += "    text: \"Best regards,{enter}" + n + "\"\n    group: Mail\n"; break;
      case 1: text += "    text: \"Hi ${name},{enter}order ${v" + std::to_string(i % 50) + "} on ${date:%Y-%m-%d}\"\n"; break;
      case 2: text += "    md: \"**Release " + n + "** with _notes_ and [a link](https://example.com/" + n + ")\"\n"; break;
      case 3: text += "    table: \"name,role\\nann,dev " + n + "\\nbob,ops\"\n    group: Tables\n"; break;
      case 4: text += "    file: snippets/s" + std::to_string(i % 20) + ".txt\n"; break;
      case 5: text += "    pipe: clipboard | lines | sort | md\n"; break;
      case 6:
        text += "    contexts:\n      - when: Mail\n        text: \"Dear ${name}\"\n"
                "      - when: {title: \"*Slack*\"}\n        text: \"hey " + n + "\"\n      - default: true\n        text: \"Hello\"\n";
        break;
      case 7: text += "    text: \"see ${clipboard} " + n + "\"\n    when: [Safari, {title: \"*report*\"}, example.com/docs]\n"; break;
      case 8: text += "    text: \"${selection} {tab}" + n + "\"\n    apps: [Mail, Notes]\n    group: Edit\n"; break;
      default: text += "    text: \"plain snippet number " + n + " for the team\"\n"; break;
    }
  }
  return text;
}

inline std::string realistic_config(int chords) { return vars_block() + chords_block(0, chords); }

// A folder holding quillmar.yml and the snippet files it names; removed when it goes.
class ConfigFolder {
 public:
  ConfigFolder() {
    char pattern[] = "/tmp/qm-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/snippets");
    for (int i = 0; i < 20; ++i) write("snippets/s" + std::to_string(i) + ".txt", "snippet " + std::to_string(i) + " for ${name}\n");
  }
  ~ConfigFolder() { std::filesystem::remove_all(dir_); }
  ConfigFolder(const ConfigFolder&) = delete;
  ConfigFolder& operator=(const ConfigFolder&) = delete;

  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The chords in one main file with the variables, or spread evenly over `packs` include files.
  std::string write_config(int chords, int packs) {
    if (packs <= 1) return write("quillmar.yml", realistic_config(chords));
    std::string main = vars_block() + "include:\n";
    int per = chords / packs;
    for (int p = 0; p < packs; ++p) {
      std::string name = "pack" + std::to_string(p) + ".yml";
      int count = p == packs - 1 ? chords - per * p : per;
      write(name, chords_block(per * p, count));
      main += "  - " + name + "\n";
    }
    return write("quillmar.yml", main);
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace bench_config
