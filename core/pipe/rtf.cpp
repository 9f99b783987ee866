#include "core/pipe/rtf.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "core/text/utf8.h"

namespace pipe_ {

namespace {

constexpr std::string_view PAR = "\\par ";

// Deeper lists are indented as if at this depth: an indent per level would make the document grow
// with the square of the nesting.
constexpr std::size_t MAX_LIST_INDENT = 127;

void append_unit(std::string& out, std::uint16_t unit) {
  char buf[8];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int>(static_cast<std::int16_t>(unit)));
  out += "\\u";
  out.append(buf, res.ptr);
  out.push_back('?');
}

void append_number(std::string& out, long long n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

void append_literal(std::string& out, cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  if (literal != nullptr) rtf_escape(out, literal);
}

// One entry per open list: the next number of an ordered list, or none for a bullet list.
struct OpenList {
  bool ordered;
  long long next;
};

}  // namespace

void rtf_escape(std::string& out, std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Runs of ASCII that need no escape are copied at once.
    std::size_t run = pos;
    while (run < text.size()) {
      unsigned char b = static_cast<unsigned char>(text[run]);
      if (b >= 128 || b == '\\' || b == '{' || b == '}' || b == '\t' || b == '\n') break;
      ++run;
    }
    out.append(text, pos, run - pos);
    pos = run;
    if (pos == text.size()) break;
    char32_t cp = utf8::next(text, pos);
    if (cp < 128) {
      switch (cp) {
        case '\\': out += "\\\\"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '\t': out += "\\tab "; break;
        case '\n': out += "\\line "; break;
        default: out.push_back(static_cast<char>(cp));
      }
    } else if (cp <= 0xFFFF) {
      append_unit(out, static_cast<std::uint16_t>(cp));
    } else {
      char32_t v = cp - 0x10000;
      append_unit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      append_unit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
}

std::string markdown_rtf(cmark_node* document) {
  // The room the text would have grown to by doubling from the header's size, taken at once: a
  // short body (a chord's, say) then fits without moving, and a longer one grows as before.
  std::string out;
  out.reserve(4 * RTF_HEADER.size());
  out += RTF_HEADER;
  std::vector<OpenList> lists;
  // The extension's node type is not in the installed headers; its nodes are known by their origin.
  cmark_syntax_extension* strikethrough = cmark_find_syntax_extension("strikethrough");
  cmark_iter* iter = cmark_iter_new(document);
  for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    bool enter = ev == CMARK_EVENT_ENTER;
    cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
      case CMARK_NODE_HEADING:
        if (enter) {
          out += "{\\b\\fs";
          append_number(out, 40 - 4 * cmark_node_get_heading_level(node));
          out.push_back(' ');
        } else {
          out += "}\\par ";
        }
        break;
      case CMARK_NODE_PARAGRAPH:
        // Tight list items hold paragraphs too; ending them here puts a nested list or quote on a
        // line of its own, and the item's end adds no second \par.
        if (!enter) out += PAR;
        break;
      case CMARK_NODE_CODE_BLOCK:
        out += "{\\f0 ";
        append_literal(out, node);
        out += "}";
        break;
      case CMARK_NODE_LIST:
        if (enter) {
          bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
          lists.push_back({ordered, cmark_node_get_list_start(node)});
        } else if (!lists.empty()) {
          lists.pop_back();
        }
        break;
      case CMARK_NODE_ITEM:
        if (enter) {
          std::size_t indent = lists.empty() ? 0 : std::min(lists.size() - 1, MAX_LIST_INDENT);
          for (std::size_t i = 0; i < indent; ++i) out += "\\tab ";
          if (!lists.empty() && lists.back().ordered) {
            append_number(out, lists.back().next++);
            out += ". ";
          } else {
            out += "\\bullet  ";
          }
        } else if (!out.ends_with(PAR)) {
          out += PAR;
        }
        break;
      case CMARK_NODE_EMPH:
        out += enter ? "{\\i " : "}";
        break;
      case CMARK_NODE_STRONG:
        out += enter ? "{\\b " : "}";
        break;
      case CMARK_NODE_LINK:
        if (enter) {
          out += "{\\field{\\*\\fldinst{HYPERLINK \"";
          const char* url = cmark_node_get_url(node);
          if (url != nullptr) rtf_escape(out, url);
          out += "\"}}{\\fldrslt{\\ul ";
        } else {
          out += "}}}";
        }
        break;
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        append_literal(out, node);
        break;
      case CMARK_NODE_SOFTBREAK:
        out.push_back(' ');
        break;
      case CMARK_NODE_LINEBREAK:
        out += "\\line ";
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        out += PAR;
        break;
      default:
        if (strikethrough != nullptr && cmark_node_get_syntax_extension(node) == strikethrough)
          out += enter ? "{\\strike " : "}";
        // Block quotes, HTML, images and table parts add nothing; their text arrives as text.
        break;
    }
  }
  cmark_iter_free(iter);
  out.push_back('}');
  return out;
}

std::string rows_rtf(const Rows& rows, std::size_t columns) {
  std::string out(RTF_HEADER);
  std::string cell_defs = "\\trowd";
  for (std::size_t c = 1; c <= columns; ++c) {
    cell_defs += "\\cellx";
    append_number(cell_defs, static_cast<long long>(2000 * c));
  }
  cell_defs.push_back(' ');
  // Each row: its cell definitions, "\cell " after each cell, "\row "; the header's cells in
  // "{\b …}"; escapes beyond that grow the text as they come.
  out.reserve(out.size() + rows.size() * (cell_defs.size() + 5 + columns * 6) + columns * 5 + cell_bytes(rows) + 1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += cell_defs;
    for (std::size_t c = 0; c < columns; ++c) {
      std::string_view text = c < rows[r].size() ? std::string_view(rows[r][c]) : std::string_view();
      if (r == 0) {
        out += "{\\b ";
        rtf_escape(out, text);
        out += "}";
      } else {
        rtf_escape(out, text);
      }
      out += "\\cell ";
    }
    out += "\\row ";
  }
  out.push_back('}');
  return out;
}

}  // namespace pipe_
