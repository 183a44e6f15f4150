// Start-up files and file links: the handlers that open a file by the link code
// its extension has in the settings section "Links", and the start-up stages.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>

class Velquo;
struct ImportTarget;

// Link codes (character codes, stored as integers in "Links").
inline constexpr int32_t kLinkSkip = -1;
inline constexpr int32_t kLinkPlot = '(';
inline constexpr int32_t kLinkFit = '2';
inline constexpr int32_t kLinkCommand = '<';
inline constexpr int32_t kLinkCommandToo = '=';
inline constexpr int32_t kLinkImage = 'F';
inline constexpr int32_t kLinkImageList = 'P';

// The openers of the window kinds, installed by their subsystems; a missing one
// leaves its files unopened. `window` of the image opener receives the new
// window for later files of the same call (null: make a new one, else add to it).
struct StartupFileHandlers {
    void (*plot)(Velquo& client, const char* path, const win::POINT* drop) = nullptr;
    void (*fit)(Velquo& client, const char* path) = nullptr;
    void (*commandFile)(Velquo& client, const char* path) = nullptr;
    // A command file another window asks the client to run (null: the user
    // chooses one); false without a command window.
    bool (*commandText)(Velquo& client, const char* path) = nullptr;
    void (*image)(Velquo& client, const char* path, const win::POINT* drop) = nullptr;
    void (*imageList)(Velquo& client, const char* path, void*& window,
                      const win::POINT* drop) = nullptr;
    void (*optics)(Velquo& client, const char* path, int32_t code) = nullptr;
    // Reads a data file with the code as import mode into the shared target;
    // false ends the list. Without one, project files are opened as projects and
    // XDF containers are read into data sets.
    bool (*import)(Velquo& client, const char* path, int32_t mode, ImportTarget& target) = nullptr;
};
StartupFileHandlers& FileLinkHandlers();

// The import used when none is installed: projects (*.dpr and containers of the
// project kind) are opened, other XDF containers give their data sets.
bool ImportXdfFile(Velquo& client, const char* path, int32_t mode, ImportTarget& target);
