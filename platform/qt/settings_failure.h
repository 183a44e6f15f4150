// What the program does when its settings cannot be written: the settings
// store (win::RegKey) calls the handler with the settings file the first time
// a change cannot be written to it, once per process, so that the person is
// told then and not at every change.
#pragma once

#include <functional>
#include <string>

namespace win {

// Null removes the handler.
void SetSettingsWriteFailureHandler(std::function<void(const std::string& file)> handler);

} // namespace win
