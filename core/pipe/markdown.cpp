#include "core/pipe/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <mutex>

#include "core/pipe/html.h"
#include "core/pipe/rtf.h"

namespace pipe_ {

namespace {

// Raw HTML passes through: the `md` stage writes <br> inside table cells.
constexpr int OPTIONS = CMARK_OPT_UNSAFE;

// The parser's nodes, buffers and rendered text come from a per-thread arena that is emptied when
// the document goes: a configuration renders every markdown body as it loads, and a document of a
// few dozen small blocks costs more in malloc and free than in parsing. cmark's allocator hooks
// carry no context, hence one arena per thread; documents never nest on a thread.
class Arena {
 public:
  static void* calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > (SIZE_MAX - kHeader) / size) return nullptr;
    return local().allocate(count * size);
  }
  static void* realloc(void* old, std::size_t size) {
    if (old == nullptr) return local().allocate(size);
    std::size_t had = size_of(old);
    if (size <= had) return old;
    void* grown = local().allocate(size);
    if (grown != nullptr) std::memcpy(grown, old, had);
    return grown;
  }
  static void release(void*) {}  // all at once, when the document goes

  // Called when a document goes: the first block is kept for the next one.
  static void reset() {
    Arena& arena = local();
    if (arena.blocks_.size() > 1) arena.blocks_.resize(1);
    arena.used_ = 0;
  }

 private:
  static constexpr std::size_t kHeader = 16;  // the size of the allocation, keeping 16-byte alignment
  static constexpr std::size_t kBlock = 64 * 1024;

  struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
  };

  static Arena& local() {
    thread_local Arena arena;
    return arena;
  }
  static std::size_t size_of(void* p) {
    std::size_t size;
    std::memcpy(&size, static_cast<unsigned char*>(p) - kHeader, sizeof size);
    return size;
  }

  void* allocate(std::size_t size) {
    std::size_t need = kHeader + ((size + 15) & ~std::size_t{15});
    if (blocks_.empty() || used_ + need > blocks_.back().size) {
      std::size_t block = std::max(kBlock, need);
      // An oversized request gets a block of its own, placed before the current one so that the
      // current block's room is not lost.
      Block fresh{std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[block]), block};
      if (!fresh.bytes) return nullptr;
      if (!blocks_.empty() && need > kBlock) {
        blocks_.insert(blocks_.end() - 1, std::move(fresh));
        return place(blocks_[blocks_.size() - 2].bytes.get(), size);
      }
      blocks_.push_back(std::move(fresh));
      used_ = 0;
    }
    void* p = place(blocks_.back().bytes.get() + used_, size);
    used_ += need;
    return p;
  }
  static void* place(unsigned char* at, std::size_t size) {
    std::memcpy(at, &size, sizeof size);
    std::memset(at + kHeader, 0, size);
    return at + kHeader;
  }

  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // bytes taken from the last block
};

cmark_mem ARENA_MEM{Arena::calloc, Arena::realloc, Arena::release};

// A parsed document with the parser whose extension list the HTML writer needs.
class Document {
 public:
  explicit Document(std::string_view markdown) {
    // Registration fills a process-wide list that is never torn down.
    static std::once_flag registered;
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
    parser_ = cmark_parser_new_with_mem(OPTIONS, &ARENA_MEM);
    for (const char* name : {"table", "strikethrough"}) {
      if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser_, ext);
    }
    cmark_parser_feed(parser_, markdown.data(), markdown.size());
    root_ = cmark_parser_finish(parser_);
  }
  ~Document() {
    // Nothing to free one by one: the arena lets everything go at once.
    Arena::reset();
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::string html() const {
    char* rendered = cmark_render_html_with_mem(root_, OPTIONS, cmark_parser_get_syntax_extensions(parser_), &ARENA_MEM);
    std::string_view body(rendered);
    std::string html;
    html.reserve(HTML_WRAP_OPEN.size() + body.size() + body.size() / 4 + HTML_WRAP_CLOSE.size());
    html += HTML_WRAP_OPEN;
    constexpr std::string_view TABLE = "<table>";
    for (std::size_t pos = 0;;) {
      std::size_t at = body.find(TABLE, pos);
      if (at == std::string_view::npos) {
        html += body.substr(pos);
        break;
      }
      html += body.substr(pos, at - pos);
      html += HTML_TABLE_TAG;
      pos = at + TABLE.size();
    }
    html += HTML_WRAP_CLOSE;
    return html;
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
