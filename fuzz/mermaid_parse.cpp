// Any source text either fails with a message or gives a graph that both writers can draw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/diagram/excalidraw.h"
#include "core/diagram/mermaid.h"
#include "core/diagram/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  auto g = diagram::parse_mermaid("mermaid", source);
  if (!g.ok()) return 0;
  if (g->nodes.empty()) __builtin_trap();
  for (const auto& e : g->edges)
    if (e.from >= g->nodes.size() || e.to >= g->nodes.size()) __builtin_trap();
  (void)diagram::to_svg(*g);
  (void)diagram::to_excalidraw(*g);
  return 0;
}
