/*
 * Moves one value through the stages in turn, each result replacing the last, until the stages run
 * out or one fails. A final value that holds rows has its padded size checked before it is
 * rendered. That check sits in run, so a direct call of final_piece goes without it.
 */
#include "core/pipe/run.h"

#include <fmt/format.h>

#include "core/diagram/excalidraw.h"
#include "core/pipe/markdown.h"
#include "core/pipe/table.h"
#include "core/pipe/table_drawing.h"

namespace pipe_ {

namespace {

constexpr std::string_view STAGE_FAILED = "{}: {}";

// A single CR or LF is enough for a payload, even at the very end: "a" stays a plain string, "a\n"
// does not.
output::Piece text_piece(std::string text) {
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  output::RichPayload payload;
  payload.plain = std::move(text);
  return payload;
}

output::Piece rows_piece(const Rows& rows) {
  output::RichPayload payload = render_rows(rows);
  if (drawn(rows))
    payload.excalidraw = diagram::to_excalidraw(table_graph(rows));
  return payload;
}

}  // namespace

output::Piece final_piece(Value value) {
  return std::visit(
      [](auto& v) -> output::Piece {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Value::Text>) {
          return text_piece(std::move(v.text));
        } else if constexpr (std::is_same_v<T, Value::Lines>) {
          return text_piece(join_lines(v.items));
        } else if constexpr (std::is_same_v<T, Value::Markdown>) {
          return render_markdown(v.text);
        } else {
          // Takes both Rows and Table, since each has a `rows` member; a new alternative without
          // one would not compile here.
          return rows_piece(v.rows);
        }
      },
      value.v);
}

qm::Result<output::Piece> run(std::string_view input, std::span<const Filter* const> stages) {
  Value value{Value::Text{std::string(input)}};
  for (const Filter* stage : stages) {
    auto next = stage->run(std::move(value));
    if (!next) return qm::fail(fmt::format(STAGE_FAILED, stage->name, next.error()));
    value = std::move(*next);
  }
  // Rows are rendered as a padded grid; one too large is refused in the name of the last stage.
  const Rows* rows = nullptr;
  // The pointer looks into `value`, so it must not be used after the move in the return below.
  if (auto* r = std::get_if<Value::Rows>(&value.v)) rows = &r->rows;
  if (auto* t = std::get_if<Value::Table>(&value.v)) rows = &t->rows;
  if (rows != nullptr && !stages.empty()) {
    if (auto too_large = grid_too_large(*rows))
      return qm::fail(fmt::format(STAGE_FAILED, stages.back()->name, *too_large));
  }
  return final_piece(std::move(value));
}

}  // namespace pipe_
