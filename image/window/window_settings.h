// The image window's settings of the section "BmpView": the directories of its
// file selectors, the JPEG quality of exports, the list's automatic use, the
// pixel information only with Shift, and the program-wide FITS options (row
// order of files not marked top-down, compression of written files) and the
// compatibility with earlier RAW image sizes; the options commands that change
// them ("JPEG-Qualität einstellen", "FITS-Optionen"; the RAW sizes' command is
// in raw_size_command.h).
#pragma once

#include <cstdint>

class ImageWindow;
struct FitsWriteOptions;
namespace win {
struct CommandEnabler;
}

enum : int {
    CM_BV_JPEGQUALITY = 17922,
    CM_BV_FITSOPTIONS = 17924,
};

// Bits of SaveImageWindowSettings; a negative mask writes all. A positive mask
// with 0x80 in its low byte is a directory: (mask & 0xF) = 1 the flat
// directory, any other value the correction directory.
enum : int32_t {
    kSaveWorkDir = 0x01,
    kSaveRecentDir = 0x02,
    kSaveCorrDir = 0x04,
    kSaveJpegQuality = 0x08,
    kSaveAutoApplyList = 0x10,
    kSaveFlatDir = 0x20,
    kSaveRawCompatibility = 0x40,
    kSavePixelInfo = 0x80,
    kSaveFits = 0x100,
};

// The program-wide options every image window shares.
struct ImageProgramOptions {
    bool fitsFlip = false;        // FITS rows not marked top-down are turned over
    int32_t fitsCompression = 0;  // 0 none, 1 GZIP1, 2 GZIP2, 3 RICE, 4 HCOMPRESS
    bool oddCompatibility = true; // RAW images sized as earlier versions read them
};
ImageProgramOptions& ProgramImageOptions();
// The options as the FITS writer and the image readers take them.
FitsWriteOptions ProgramFitsWriteOptions();

// Reads the section at the window's set-up (no image path given: the image
// selector starts in the recent directory).
void ReadImageWindowSettings(ImageWindow& view);
// Writes every setting but the menu type, which is stored whenever it changes.
void SaveImageWindowSettings(ImageWindow& view, int32_t mask);
void SaveImageMenuType(ImageWindow& view, int32_t menuType);

// The options commands; false for another id.
bool WindowSettingsCommand(ImageWindow& view, int32_t id);
bool WindowSettingsEnabler(win::CommandEnabler& ce);
