#include "core/io/import_item.h"

namespace io {

// Packs and espanso files are read once the YAML record reader is in.
ImportReading read_pack(std::string_view) { return {{}, {"not a quillmar pack: YAML reading is not available yet"}}; }
ImportReading read_espanso(std::string_view) { return {{}, {"Espanso file: YAML reading is not available yet"}}; }

}  // namespace io
