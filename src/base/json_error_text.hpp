#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The JSON library's parse error (its exception's what(), "[json.exception.parse_error.101]
// parse error at line 4, column 16: syntax error while parsing object key - unexpected ',';
// expected string literal") told in Chinese: "第 4 行第 16 列: 解析对象的键时不应出现 ',',应为字符串".
// What the tables do not know keeps the library's words in parentheses.
std::string JsonSyntaxErrorText(std::string_view what);

}  // namespace vesk
