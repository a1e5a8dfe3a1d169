#pragma once

#include <string_view>

namespace vesk::console {

// Every line of the program's own text goes through these. Progress lines go to standard
// output, questions and errors to standard error; both are written at once, since the session
// bridge writes to the same descriptors directly. A Windows console gets the text whatever its
// code page.
void PrintOut(std::string_view text);
void PrintErr(std::string_view text);
// The same for the console (or file) behind `fd`.
void PrintTo(int fd, std::string_view text);

}  // namespace vesk::console
