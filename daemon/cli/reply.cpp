/*
 * Prints a command's outcome and gives back its exit status. In JSON mode a reply or a failure is
 * one document on stdout; otherwise failures and warnings go to stderr.
 */
#include "daemon/cli/reply.h"

#include <cstdio>

#include "core/text/utf8.h"

namespace cli {
namespace {

void put(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

int print_reply(const CommandReply& reply, bool json_mode) {
  if (json_mode && !reply.json_text.empty()) {
    put(stdout, reply.json_text);
  } else if (json_mode && reply.warning) {
    // Works on a copy because `reply` is const.
    json::Object object = reply.json;
    object["warning"] = *reply.warning;
    put(stdout, json::write_pretty(object));
  } else {
    put(stdout, json_mode ? json::write_pretty(reply.json) : reply.text);
  }
  if (reply.warning && !json_mode) put(stderr, "quillmar: " + *reply.warning);
  return 0;
}

int print_failure(const std::string& message, bool json_mode) {
  if (json_mode) {
    put(stdout, json::write_pretty(json::Object{{"error", message}, {"ok", false}}));
  } else {
    // Lets earlier output appear ahead of the message when both streams share a terminal.
    std::fflush(stdout);
    put(stderr, "quillmar: " + message);
  }
  return 1;
}

}  // namespace cli
