/*
 * Puts a charset declaration and a font-setting div around an HTML fragment copied unchanged,
 * reserving the exact total so the appends never reallocate.
 */
#include "core/pipe/html.h"

namespace pipe_ {

namespace {

constexpr std::string_view WRAP_OPEN =
    "<meta charset=\"utf-8\"><div style=\"font-family:Helvetica,Arial,sans-serif\">";
constexpr std::string_view WRAP_CLOSE = "</div>";

}  // namespace

std::string wrap_html(std::string_view fragment) {
  std::string out;
  out.reserve(WRAP_OPEN.size() + fragment.size() + WRAP_CLOSE.size());
  out += WRAP_OPEN;
  out += fragment;
  out += WRAP_CLOSE;
  return out;
}

}  // namespace pipe_
