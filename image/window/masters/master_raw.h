// RAW reading in the master computation: which RAW options its source offers,
// the RAW boxes of the option dialogs, the readers of the job and the
// description of a master computed as a RAW frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ImageSettings;
class ImageFileIter;
struct MasterRunOptions;

// Capabilities of the source of a master computation.
enum : uint32_t {
    kCapRawOptions = 0x01, // the frames are raw sensor data
    kCapAutoBlack = 0x02,  // camera RAW or MLV frames
    kCapRawData = 0x04,    // RAW data
    kCapAutoSaturation = 0x08,
    kCapWhiteBalance = 0x10, // camera RAW frames not read as monochrome
    kCapBiasField = 0x20,    // raw data that is neither camera RAW nor MLV
};

// What the image on display is, as its document tells (all false when no image
// read from a file is on display).
struct DisplayedRawKind {
    bool rawData = false;        // raw sensor data
    bool cameraRawOrMlv = false; // a camera RAW or MLV frame
    bool cameraRaw = false;      // a camera RAW frame
    bool otherRaw = false;       // raw data that is neither camera RAW nor MLV
};

// The capabilities of the frames: of the first file of a file list (read with
// the settings), else of the image on display.
uint32_t MasterSourceCapabilities(ImageSettings& settings, const DisplayedRawKind& shown,
                                  const std::vector<std::string>& files);

// The RAW master box's last state for the program run: -1 never chosen, 0, 1.
int32_t& RememberedRawChoice();

// Bit positions of the RAW boxes in a dialog's flag word (-1: no such box).
struct RawBoxBits {
    int whiteBalance, autoBlack, rawMaster, autoSaturation;
};

// Before a dialog runs: the RAW boxes checked from the settings' RAW flags and
// enabled by the capabilities, the RAW master box from the remembered choice
// (checked with auto-black available: the other boxes unchecked, gain 1 and
// offset 0); the gain and offset edits start from the settings.
void PresetRawOptions(const ImageSettings& settings, uint32_t caps, RawBoxBits bits,
                      uint32_t& flags, uint32_t& enabled, double& gain, double& offset);
// After OK: the RAW reading the job hands to its readers.
// For sources with the bias field the black level `bias` is taken instead of the offset.
void TakeRawOptions(const ImageSettings& settings, uint32_t caps, RawBoxBits bits, uint32_t flags,
                    uint32_t enabled, double gain, double offset, MasterRunOptions& out,
                    int32_t bias = 0);
// The job's reader with the dialog's RAW reading; a RAW master is read undecoded.
void ApplyRawOptionsToReader(const MasterRunOptions& options, ImageFileIter& reader);
// " RAW (auto-black&saturation, white, gain=…, offset=…)" for a master computed as RAW.
void AppendRawDescription(const MasterRunOptions& options, std::string& suffix);
