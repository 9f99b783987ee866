// The top-level `vars:` block of a configuration file as lines, and one variable's line in it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "daemon/edit/structure.h"

namespace edit {

struct VarsBlock {
  std::size_t start = 0;  // the `vars:` line
  std::size_t end = 0;    // one past the block's last non-blank line

  bool operator==(const VarsBlock&) const = default;
};

// The first `vars:` line at column 0 and the indented lines below it. None when the file has no
// such line; fails with "vars: is written inline ({…}); edit it by hand" when a value follows the
// colon on that line (a comment may).
// Only a line where `structure` says the top-level key `vars` stands is taken.
qm::Result<std::optional<VarsBlock>> find_vars_block(const std::vector<std::string>& lines,
                                                     const Structure& structure = {});

// The first line inside the block, at any depth and not commented out, whose key (before its
// first ":", cleaned) is exactly `name`; only lines where `structure` says a variable starts.
std::optional<std::size_t> find_var_line(const std::vector<std::string>& lines, const VarsBlock& block,
                                         std::string_view name, const Structure& structure = {});

}  // namespace edit
