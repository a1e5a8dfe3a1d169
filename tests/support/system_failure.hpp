#pragma once

#include <string>
#include <system_error>

namespace vesk::test {

// Expects an error text that is `context` followed by the system's own words for `reason`, as
// the program's failed file operations read ("open PATH: " + "Is a directory"). On POSIX that
// is strerror's text, exactly. Windows words the error code of each failing call, which differs
// from call to call, so there any non-empty text after `context` is accepted.
void ExpectSystemFailure(const std::string& text, const std::string& context, std::errc reason);

// The operation that fails when a directory is read as a file: POSIX opens it and fails to read
// ("read"); Windows refuses to open it ("open").
extern const char* const kReadingADirectoryFails;

}  // namespace vesk::test
