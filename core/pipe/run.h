// Running a pipe: the input text through each stage in order, the final value turned into the one
// piece the chord types or pastes.
#pragma once

#include <span>
#include <string_view>

#include "core/output.h"
#include "core/pipe/filter.h"
#include "core/result.h"

namespace pipe_ {

// Each stage refers to a row of FILTERS. A failing stage ends the pipe with "{stage}: {error}".
qm::Result<output::Piece> run(std::string_view input, std::span<const Filter* const> stages);

// The piece of a final value: one line of text is typed, more is pasted as plain text, markdown and
// rows are pasted as rich text (rows with a drawing up to MAX_DRAWN_CELLS cells).
output::Piece final_piece(Value value);

}  // namespace pipe_
