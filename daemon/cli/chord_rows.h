// What the configuration commands make of the agent's rows: their JSON form, the first one in a
// given file, and whether any chord runs a program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/json/write.h"
#include "daemon/agent/rows.h"

namespace cli {

// One row as a JSON object, its texts moved in; `contexts` only when the row has them.
json::Object row_to_json(agent::ListRow row);

// The rows as JSON objects, as row_to_json makes each.
json::Array rows_to_json(std::vector<agent::ListRow> rows);

// The first row written in the file `path` names, if any.
std::optional<agent::ListRow> first_row_in_file(const std::vector<agent::ListRow>& rows, const std::string& path);

// True when any of the configuration's chords is a `run:` action.
bool has_run_chords(const config::Config& config);

}  // namespace cli
