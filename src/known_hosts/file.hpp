#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::known_hosts {

// Creates an empty file with permission bits 0600 when nothing exists at the path. A failed
// existence query other than "missing" is left for the following read to report.
Result<void> CreateIfMissing(const std::string& path);

// Appends one line (ending in a line feed) to an existing file in one write, starting a new
// line first when the file's last line has no line feed; never creates the file.
Result<void> AppendLine(const std::string& path, std::string_view line);

}  // namespace vesk::known_hosts
