#include "core/io/import_item.h"

namespace io {

// Packs are read once the configuration's chord reader is in.
ImportReading read_pack(std::string_view) { return {{}, {"not a quillmar pack: YAML reading is not available yet"}}; }

}  // namespace io
