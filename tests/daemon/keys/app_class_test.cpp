/*
 * Table tests for two decisions: classify_app turns a bundle identifier into an AppKind, a class
 * with a number, and choose_delivery picks typing, plain pasting or playing piece by piece from
 * the output, the inject mode and the app class. Every row is an independent call, and
 * SCOPED_TRACE names the row in a failure. text_output builds the outputs that consist of one text
 * piece.
 */
#include "daemon/keys/app_class.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace keys;
using config::InjectMode;

TEST(AppClass, ByExactBundleIdentifier) {
  struct Case {
    const char* id;
    AppKind kind;
  };
  // An identifier that isn't known gives Other with 20, the same as the empty one. The number does
  // not follow from the class alone: dev.zed.Zed is Other with 1, while com.apple.TextEdit is
  // Other with 20.
  const Case cases[] = {
      {"com.apple.Terminal", {AppClass::Terminal, 20}},     {"com.googlecode.iterm2", {AppClass::Terminal, 20}},
      {"com.mitchellh.ghostty", {AppClass::Terminal, 20}},  {"com.github.wez.wezterm", {AppClass::Terminal, 20}},
      {"org.alacritty", {AppClass::Terminal, 20}},          {"io.alacritty", {AppClass::Terminal, 20}},
      {"net.kovidgoyal.kitty", {AppClass::Terminal, 20}},   {"dev.warp.Warp-Stable", {AppClass::Terminal, 20}},
      {"co.zeit.hyper", {AppClass::Terminal, 20}},          {"com.microsoft.VSCode", {AppClass::Terminal, 20}},
      {"com.microsoft.Word", {AppClass::Office, 20}},       {"com.microsoft.Powerpoint", {AppClass::Office, 20}},
      {"com.microsoft.Outlook", {AppClass::Office, 20}},    {"com.microsoft.Excel", {AppClass::Excel, 1}},
      {"dev.zed.Zed", {AppClass::Other, 1}},                {"dev.zed.Zed-Preview", {AppClass::Other, 1}},
      {"com.apple.TextEdit", {AppClass::Other, 20}},        {"", {AppClass::Other, 20}},
      {"com.apple.terminal", {AppClass::Other, 20}},  // case-sensitive
      {"com.microsoft.excel", {AppClass::Other, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(classify_app(c.id), c.kind);
  }
}

output::Output text_output(std::string text, bool sensitive = false) {
  return output::Output{{output::Piece(std::move(text))}, sensitive};
}

TEST(AppClass, TypeOrPaste) {
  // The lengths lie on both sides of the two Auto limits: 64 is typed into a terminal and 65
  // pasted, 200 is typed into Office and 201 pasted.
  std::string s64(64, 'x'), s65(65, 'x'), s200(200, 'x'), s201(201, 'x');
  // The first 128 bytes of this string are 64 whole characters. They are typed into a terminal,
  // whereas a count of bytes would give 128 and paste them.
  std::string e65;
  for (int i = 0; i < 65; ++i) e65 += "\u00e9";  // 65 characters, 130 bytes
  struct Case {
    const char* name;
    output::Output out;
    InjectMode mode;
    AppClass app;
    Delivery expected;
  };
  // The rows fix an order of precedence. A sensitive output, or one with a key or rich piece,
  // gives Pieces even where the mode says Paste or Type. After that the mode decides, and only
  // Auto looks at class, length and line feeds. In the last row two pieces of 64 and 1 characters
  // add up to 65, which is over the terminal limit.
  const Case cases[] = {
      {"short text into a terminal is typed", text_output("ls"), InjectMode::Auto, AppClass::Terminal, Delivery::Type},
      {"64 characters into a terminal are typed", text_output(s64), InjectMode::Auto, AppClass::Terminal, Delivery::Type},
      {"65 characters into a terminal are pasted", text_output(s65), InjectMode::Auto, AppClass::Terminal,
       Delivery::PastePlain},
      {"characters are counted, not bytes", text_output(e65.substr(0, 128)), InjectMode::Auto, AppClass::Terminal,
       Delivery::Type},
      {"a line feed into a terminal is pasted", text_output("a\nb"), InjectMode::Auto, AppClass::Terminal,
       Delivery::PastePlain},
      {"200 characters into Office are typed", text_output(s200), InjectMode::Auto, AppClass::Office, Delivery::Type},
      {"201 characters into Office are pasted", text_output(s201), InjectMode::Auto, AppClass::Office,
       Delivery::PastePlain},
      {"a line feed into Office is typed", text_output("a\nb"), InjectMode::Auto, AppClass::Office, Delivery::Type},
      {"Excel is always typed", text_output(s201 + "\n"), InjectMode::Auto, AppClass::Excel, Delivery::Type},
      {"Other is always typed", text_output(s201 + "\n"), InjectMode::Auto, AppClass::Other, Delivery::Type},
      {"the type mode types", text_output(s201), InjectMode::Type, AppClass::Office, Delivery::Type},
      {"the paste mode pastes", text_output("a"), InjectMode::Paste, AppClass::Other, Delivery::PastePlain},
      {"a secret is never pasted, whatever the mode", text_output(s201, true), InjectMode::Paste, AppClass::Office,
       Delivery::Pieces},
      {"a secret into a terminal with a line feed", text_output("pw\n", true), InjectMode::Auto, AppClass::Terminal,
       Delivery::Pieces},
      {"a key piece plays piece by piece", output::Output{{output::Piece(std::string("a")), output::KeyCode::Tab}},
       InjectMode::Paste, AppClass::Other, Delivery::Pieces},
      {"a rich piece plays piece by piece", output::Output{{output::RichPayload{}}}, InjectMode::Type, AppClass::Other,
       Delivery::Pieces},
      {"text split over pieces is counted whole", output::Output{{output::Piece(s64), output::Piece(std::string("y"))}},
       InjectMode::Auto, AppClass::Terminal, Delivery::PastePlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_delivery(c.out, c.mode, c.app), c.expected);
  }
}

}  // namespace
