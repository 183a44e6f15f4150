// UnknownFile, the probe that every opening path asks first: it reads the first
// 128 bytes of a file and decides, with the file's name, which kind of file it is.
#pragma once

#include "datafiles/ascii_file.h"

#include <cstdint>

// Kind codes of a probe. Codes 64 to 127 are images, whose codes the image
// layer's table of formats gives (ImageKind), 128 to 191 texts.
enum FileKind : int16_t {
    kKindNotOpened = 0,
    kKindUnknown = 1,
    kKindXdf = 2,
    kKindAsyst = 3,
    kKindSpectrometer = 4,
    kKindSpectrometer2 = 5,
    kKindSpreadsheet = 6,
    kKindDataHeader = 7,
    kKindShortcut = 8,
    kKindImages = 64,
    kKindText = 128,
    kKindUvText = 129,
    kKindImageList = 130,
};

// The group of a kind code: the code masked with 0xC0 when that is not 0, else
// the code itself.
inline int32_t FileKindGroup(int32_t code) {
    return (code & 0xC0) ? (code & 0xC0) : code;
}

struct FileKindInfo {
    int16_t kind = kKindNotOpened;
    // Code 2: the XDF file-kind word (offset 4); codes 4 and 5: the first 16-bit
    // word; otherwise 0.
    int32_t value = 0;
    // Code 3 (ASYST): the 16-bit words at offsets 0 and 6.
    uint16_t word0 = 0;
    uint16_t word6 = 0;
};

// What a probe read, as the detectors of other layers see it.
struct FileProbe {
    const uint8_t* bytes = nullptr; // the probe's 128 bytes, zero beyond `count`
    uint32_t count = 0;
    const char* name = nullptr; // may be null
    int64_t length = -1;        // the file's length, -1 when unknown
};

// The points of the probe at which the image layer is asked, in this order:
// after the signatures of data files (binary signatures and sizes), among the
// texts' signatures (text files only), and after the names of spreadsheets
// (names, then the weak signatures that only count when no name does).
enum class ProbeStage { kSignature, kText, kName };

// The image layer's part of the probe. `detect` gives the kind code for a
// stage or 0; `namesFormat` tells whether a file name's extension belongs to
// the format of that name ("TIFF", "RAW"). Either may be null.
struct ImageProbeHooks {
    int16_t (*detect)(const FileProbe& probe, ProbeStage stage) = nullptr;
    bool (*namesFormat)(const char* fileName, const char* format) = nullptr;
};
void SetImageProbeHooks(const ImageProbeHooks& hooks);
const ImageProbeHooks& ImageProbe();

class UnknownFile : public AsciiFile {
public:
    static constexpr uint32_t kProbeSize = 128;

    // Adopts the open handle, probes, rewinds it to 0 and gives it back unclosed.
    FileKindInfo Detect(int32_t handle, const char* name);
    // Opens by name, probes and closes.
    FileKindInfo DetectFile(const char* name);
    // Kind 0 when the open failed, else DetectFileKind; fills the kind record.
    int16_t Probe(const char* name);
    // Reads up to 128 bytes at the current position and returns the kind code.
    int16_t DetectFileKind(const char* name);

    const FileKindInfo& Info() const { return info; }
    const char* OpenError() const { return openError; }
    // The bytes read by the last probe (128, zero beyond what was read).
    const uint8_t* ProbeBytes() const { return reinterpret_cast<const uint8_t*>(token); }

private:
    FileKindInfo info;
    const char* openError = nullptr;
    uint32_t probeCount = 0;
};
