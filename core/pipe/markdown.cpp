#include "core/pipe/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <mutex>

#include "core/pipe/html.h"
#include "core/pipe/rtf.h"

namespace pipe_ {

namespace {

// Raw HTML passes through: the `md` stage writes <br> inside table cells.
constexpr int OPTIONS = CMARK_OPT_UNSAFE;

// A parsed document with the parser whose extension list the HTML writer needs.
class Document {
 public:
  explicit Document(std::string_view markdown) {
    // Registration fills a process-wide list that is never torn down.
    static std::once_flag registered;
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
    parser_ = cmark_parser_new(OPTIONS);
    for (const char* name : {"table", "strikethrough"}) {
      if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser_, ext);
    }
    cmark_parser_feed(parser_, markdown.data(), markdown.size());
    root_ = cmark_parser_finish(parser_);
  }
  ~Document() {
    cmark_node_free(root_);
    cmark_parser_free(parser_);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::string html() const {
    char* rendered = cmark_render_html(root_, OPTIONS, cmark_parser_get_syntax_extensions(parser_));
    std::string_view body(rendered);
    std::string fragment;
    fragment.reserve(body.size() + body.size() / 4);
    constexpr std::string_view TABLE = "<table>";
    for (std::size_t pos = 0;;) {
      std::size_t at = body.find(TABLE, pos);
      if (at == std::string_view::npos) {
        fragment += body.substr(pos);
        break;
      }
      fragment += body.substr(pos, at - pos);
      fragment += HTML_TABLE_TAG;
      pos = at + TABLE.size();
    }
    std::free(rendered);
    return wrap_html(fragment);
  }

  std::string rtf() const { return markdown_rtf(root_); }

 private:
  cmark_parser* parser_ = nullptr;
  cmark_node* root_ = nullptr;
};

}  // namespace

output::RichPayload render_markdown(std::string_view markdown) {
  Document doc(markdown);
  output::RichPayload payload;
  payload.plain = std::string(markdown);
  payload.html = doc.html();
  payload.rtf = doc.rtf();
  return payload;
}

}  // namespace pipe_
