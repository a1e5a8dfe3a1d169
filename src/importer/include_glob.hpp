#pragma once

#include <string>
#include <vector>

namespace vesk::importer {

// The regular files whose paths match `pattern`, whose parts may hold "*" and "?"; sorted, as
// glob(3) gives them. Names starting with "." match only a part that starts with ".". A
// pattern without wildcards gives itself when that file exists.
std::vector<std::string> GlobFiles(const std::string& pattern);

}  // namespace vesk::importer
