#pragma once

namespace vesk::ui {

// The manager role: loads the settings, chooses the secret store and runs the full-screen
// manager until the user quits. Returns the process exit code (0 after quitting, 1 on failure,
// with the error printed on standard error).
int RunManager();

}  // namespace vesk::ui
