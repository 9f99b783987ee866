// `file:` bodies: what a file's contents become, the 1 MiB cap and the cache slot.
#include "core/config/file_body.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/template/parse.h"
#include "tests/support/daemon.h"

namespace {

using config::FileKind;
using template_::ExpandError;

class FileBody : public ::testing::Test {
 protected:
  // Gives the body a cache slot of its own, so a load through it cannot be served from another
  // body's entry. A test of the cache must keep one body and load it repeatedly.
  config::body::File file(const std::string& name, FileKind kind) {
    return {dir / name, vars, std::make_shared<config::FileCacheSlot>(), kind};
  }
  // Works only for a body with nothing left open: `std::get` throws if it is not Static. The
  // reference points into the loaded body and lasts as long as that is held.
  static const output::Output& ready(const config::LoadedFileBody& loaded) {
    return std::get<config::body::Static>(*loaded.body).output;
  }
  // Writing a file stamps it with the current time, so the cache test pins the time itself to
  // decide whether it changes.
  void set_mtime(const std::string& name, long seconds) {
    struct timespec times[2] = {{seconds, 5}, {seconds, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
  }

  qmtest::TempDir dir;
  std::shared_ptr<const template_::VarSegments> vars = std::make_shared<const template_::VarSegments>(
      template_::VarSegments{{"who", {template_::Text{"world"}}}, {"nl", {template_::Key{output::KeyCode::Enter}}}});
};

// One line ending is taken off the end, CR LF or LF, so a text closing with two line feeds keeps
// the first; a lone CR stays. A leading byte order mark goes, keys and variables become pieces,
// and an empty file gives no pieces.
TEST_F(FileBody, TextContents) {
  struct Case {
    std::string contents;
    FileKind kind;
    output::Output out;
  };
  auto text = [](std::string t) { return output::Output{{std::move(t)}, false}; };
  auto rich_plain = [](const config::LoadedFileBody& l) {
    return std::get<output::Rich>(std::get<config::body::Static>(*l.body).output.pieces[0])->plain;
  };
  const Case cases[] = {
      {"hello\r\n", FileKind::Text, text("hello")},
      {"hello\n\n", FileKind::Text, text("hello\n")},
      {"hello\r", FileKind::Text, text("hello\r")},
      {"\xef\xbb\xbfhi ${who}", FileKind::Text, text("hi world")},
      {"a{tab}b${nl}", FileKind::Text, {{std::string("a"), output::KeyCode::Tab, std::string("b"), output::KeyCode::Enter}, false}},
      {"", FileKind::Text, {{}, false}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "t" + std::to_string(n++) + ".txt";
    dir.write(name, c.contents);
    auto loaded = config::load_file_body(file(name, c.kind), "k");
    ASSERT_TRUE(loaded.ok()) << c.contents << ": " << loaded.error().message();
    EXPECT_EQ(ready(*loaded), c.out) << c.contents;
    EXPECT_FALSE(loaded->has_secret);
  }

  // As Markdown, both `{enter}` and the Enter in `nl` become line feeds and `{esc}` adds nothing.
  // In a table `{tab}` stays literal text, since braces are not read as keys there.
  dir.write("m.md", "a{enter}b{esc}${nl}c\n");
  auto md = config::load_file_body(file("m.md", FileKind::Md), "k");
  ASSERT_TRUE(md.ok());
  EXPECT_EQ(rich_plain(*md), "a\nb\nc");
  dir.write("t.csv", "a,{tab}\n");
  auto table = config::load_file_body(file("t.csv", FileKind::Table), "k");
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(rich_plain(*table), "a\t{tab}\n");

  // Secrets and the selection are not resolved here: the body comes back as Text with open
  // segments, and `has_secret` tells the caller about the secret.
  dir.write("s.txt", "pw ${secret:x} ${selection}");
  auto secret = config::load_file_body(file("s.txt", FileKind::Text), "k");
  ASSERT_TRUE(secret.ok());
  EXPECT_TRUE(secret->has_secret);
  EXPECT_EQ(std::get<config::body::Text>(*secret->body).segments,
            (template_::Segments{template_::Text{"pw "}, template_::Provider{"secret", "x"}, template_::Text{" "},
                                 template_::Capture{false}}));
}

// An `svg` extension, in any case, makes an image svg; the bare name `.svg` has no extension and
// `x.svgz` has another, so both are png. Png bytes pass unchanged, while svg must be UTF-8, where
// the byte 0xFF cannot occur.
TEST_F(FileBody, ImagesAndDiagrams) {
  dir.write("logo.SVG", "<svg/>");
  dir.write("bad.svg", "\xff<svg/>");
  for (const char* name : {"photo.png", "photo", ".svg", "x.svgz"}) dir.write(name, "\x89PNG\xff");
  auto svg = config::load_file_body(file("logo.SVG", FileKind::Image), "k");
  ASSERT_TRUE(svg.ok());
  EXPECT_EQ(ready(*svg).pieces[0], output::Piece(output::RichPayload{.svg = "<svg/>"}));
  for (const char* name : {"photo.png", "photo", ".svg", "x.svgz"}) {
    auto png = config::load_file_body(file(name, FileKind::Image), "k");
    ASSERT_TRUE(png.ok()) << name;
    EXPECT_EQ(ready(*png).pieces[0], output::Piece(output::RichPayload{.png = "\x89PNG\xff"})) << name;
  }
  auto bad = config::load_file_body(file("bad.svg", FileKind::Image), "k");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "chord 'k': " + dir / "bad.svg" + ": svg is not UTF-8");

  dir.write("f.mmd", "graph TD\n  A-->B\n");
  auto drawn = config::load_file_body(file("f.mmd", FileKind::Diagram), "k");
  ASSERT_TRUE(drawn.ok());
  const auto& payload = *std::get<output::Rich>(ready(*drawn).pieces[0]);
  EXPECT_TRUE(payload.svg && payload.excalidraw && !payload.plain);
}

// Each message names the file, and `ExpandError::chord` ties it to the chord's key. The cap lets
// 1048576 bytes through and refuses one more.
TEST_F(FileBody, Failures) {
  dir.write("exact.txt", std::string(1048576, 'a'));
  dir.write("over.txt", std::string(1048577, 'a'));
  dir.write("latin1.txt", "caf\xe9");
  dir.write("open.txt", "a ${b");
  dir.write("prov.txt", "${env:HOME}");
  dir.write("flow.mmd", "flowchart XY\n");
  dir.write("table.csv", "a,${selection}");
  dir.write("wait.txt", "a{delay:60001}b");
  // Opening a FIFO that has no writer can block for ever, so it must be refused as not regular
  // instead of being read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  dir.mkdir("folder");
  EXPECT_TRUE(config::load_file_body(file("exact.txt", FileKind::Text), "k").ok());
  struct Case {
    std::string name;
    FileKind kind;
    std::string message;
  };
  const std::string at = dir.path() + "/";
  const Case cases[] = {
      {"over.txt", FileKind::Text, at + "over.txt is 1048577 bytes; file: chords are capped at 1 MB"},
      {"missing.txt", FileKind::Text, at + "missing.txt: No such file or directory"},
      {"latin1.txt", FileKind::Md, at + "latin1.txt: not UTF-8 text"},
      {"open.txt", FileKind::Text, at + "open.txt: unterminated ${\u2026} in a ${b"},
      {"prov.txt", FileKind::Text, at + "prov.txt: unknown provider 'env' in ${env:\u2026}"},
      {"flow.mmd", FileKind::Diagram, at + "flow.mmd: diagram: unknown direction `XY`"},
      {"fifo", FileKind::Text, at + "fifo: not a regular file"},
      {"folder", FileKind::Text, at + "folder: Is a directory"},
      {"wait.txt", FileKind::Text, at + "wait.txt: delay of 60001 ms is too long (at most 60000 ms)"},
  };
  for (const Case& c : cases) {
    auto loaded = config::load_file_body(file(c.name, c.kind), "k");
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error(), ExpandError::chord("k", c.message)) << c.name;
  }
}

// The slot is judged by size and modification time together, and a change in either one forces a
// new read. One body is used throughout, because the slot belongs to it.
TEST_F(FileBody, CacheFollowsSizeAndModificationTime) {
  dir.write("n.txt", "one");
  set_mtime("n.txt", 1000);
  config::body::File body = file("n.txt", FileKind::Text);
  auto first = config::load_file_body(body, "k");
  ASSERT_TRUE(first.ok());
  auto again = config::load_file_body(body, "k");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->body.get(), first->body.get());  // served from the slot, not rebuilt

  // Same size and time: not noticed.
  dir.write("n.txt", "two");
  // `two` is three bytes like `one`, and with the time put back nothing tells them apart.
  set_mtime("n.txt", 1000);
  EXPECT_EQ(ready(*config::load_file_body(body, "k")), (output::Output{{std::string("one")}, false}));
  // A new time, then a new size, is read again.
  set_mtime("n.txt", 2000);
  EXPECT_EQ(ready(*config::load_file_body(body, "k")), (output::Output{{std::string("two")}, false}));
  dir.write("n.txt", "three");
  // The time stays at 2000 so that the size alone, five bytes against three, causes the read.
  set_mtime("n.txt", 2000);
  auto third = config::load_file_body(body, "k");
  EXPECT_EQ(ready(*third), (output::Output{{std::string("three")}, false}));
  // The earlier body stays valid for whoever still holds it.
  EXPECT_EQ(ready(*first), (output::Output{{std::string("one")}, false}));

  // A failure leaves the slot as it was; the fix is picked up without a reload.
  dir.write("n.txt", "bad ${");
  auto broken = config::load_file_body(body, "k");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(body.cache_slot->entry->body.get(), third->body.get());
  dir.write("n.txt", "fixed");
  // `fixed` has five bytes like the cached `three`, so the new time is what makes it count as
  // changed.
  EXPECT_EQ(ready(*config::load_file_body(body, "k")), (output::Output{{std::string("fixed")}, false}));
}

}  // namespace
