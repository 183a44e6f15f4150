// Small services of the application shell that many windows use: the message
// boxes of the program, the settings root, the identity texts and the first two
// data sets of a new session.
#pragma once

#include <cstdint>

namespace win {
class Window;
}
class Velquo;

// An error box captioned "Fehler:" owned by the window (none for null); nothing
// for an empty text.
void AppError(win::Window* window, const char* text);
void AppErrorTitled(win::Window* window, const char* text, const char* caption);
int AppMessage(win::Window* window, const char* text, const char* caption, uint32_t type);

// A data set could not be made: the error box with the text, or the out-of-memory
// text when none is given.
void DataSetCreationError(win::Window* window, const char* text);
const char* OutOfMemoryText(); // "Nicht ausreichend Speicher verfügbar!"

// "Software\Halvorn\Velquo".
const char* SettingsRoot();
const char* AppName();        // "Velquo"
const char* AppFrameName();   // "VelquoApp"
const char* AppVersionText(); // "Version 0.9.7 (64-Bit)"
const char* OldIniName();     // "velquo.ini"

// Data set 0 (a drawn word) and 1 (five points of sin x); set 0 becomes active.
// False after the error box when the sets cannot be made.
bool InitialDataSets(Velquo& client);
