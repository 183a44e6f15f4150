// File-kind detection: magic numbers first, then the text test with the texts'
// own signatures, then the extensions of binary files; the image layer's
// formats are asked at each of these stages through its hooks.
#include "datafiles/unknown_file.h"

#include "datafiles/path_names.h"
#include "datafiles/xdf_layout.h"

#include <cstring>

namespace {

// Builds the word low byte first, so the result depends neither on the host's byte order nor on
// alignment: the bytes BE DA give 0xDABE.
uint16_t Word16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Word32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool StartsWith(const uint8_t* bytes, const char* pattern, size_t length) {
    return std::memcmp(bytes, pattern, length) == 0;
}
bool StartsWith(const uint8_t* bytes, const char* pattern) {
    return StartsWith(bytes, pattern, std::strlen(pattern));
}

// One control byte other than tab, LF, CR or 26 rules text out. Bytes above 126 must stay below n
// / 4 in integer division: a full probe of 128 may hold 31 of them, and with n below 4 the limit
// is 0, so such short data is never text.
bool IsTextData(const uint8_t* bytes, uint32_t n) {
    uint32_t high = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != 26) return false;
        if (c > 126) ++high;
    }
    return high < n / 4;
}

// The local static is constructed on first use, so hooks can be set even while other globals are
// being initialised.
ImageProbeHooks& Hooks() {
    static ImageProbeHooks hooks;
    return hooks;
}

int16_t AskImageLayer(const FileProbe& probe, ProbeStage stage) {
    const auto detect = Hooks().detect;
    return detect ? detect(probe, stage) : int16_t(0);
}

} // namespace

void SetImageProbeHooks(const ImageProbeHooks& hooks) {
    Hooks() = hooks;
}

const ImageProbeHooks& ImageProbe() {
    return Hooks();
}

int16_t UnknownFile::DetectFileKind(const char* name) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(token);
    // Clears what an earlier probe left, so after a short read the comparisons below meet zeros
    // instead of stale bytes.
    std::memset(bytes, 0, kProbeSize);
    const uint32_t n = ReadBytes(token, kProbeSize);
    probeCount = n;

    // These two tests need a full probe; a file shorter than 128 bytes is never taken for either
    // kind.
    if (n == kProbeSize && XdfMagicVersion(Word32(bytes)) != 0) return kKindXdf;
    if (n == kProbeSize && Word16(bytes + 8) == 0xA6A6 && Word16(bytes + 10) == 0xA6A6)
        return kKindAsyst;
    if (n < 2) return kKindUnknown;
    if (Word16(bytes) == 0xDABE) return kKindSpectrometer;
    if (Word16(bytes) == 0x0353) return kKindSpectrometer2;
    if (StartsWith(bytes, "DATA          \xff\xff\xff\xff", 18)) return kKindDataHeader;
    FileProbe probe;
    probe.bytes = bytes;
    probe.count = n;
    probe.name = name;
    probe.length = IsOpen() ? Length() : -1;
    if (const int16_t kind = AskImageLayer(probe, ProbeStage::kSignature)) return kind;
    // This branch always returns, so the name tests below see only data that failed the text test:
    // a text file with a spreadsheet's name stays a text.
    if (IsTextData(bytes, n)) {
        if (StartsWith(bytes, "##Zorbin_Image_List")) return kKindImageList;
        if (const int16_t kind = AskImageLayer(probe, ProbeStage::kText)) return kind;
        if (StartsWith(bytes, "PE UV  ")) return kKindUvText;
        return kKindText;
    }
    if (name && IsSpreadsheetFileName(name)) return kKindSpreadsheet;
    if (const int16_t kind = AskImageLayer(probe, ProbeStage::kName)) return kind;
    if (name && HasExtension(name, "lnk")) return kKindShortcut;
    return kKindUnknown;
}

int16_t UnknownFile::Probe(const char* name) {
    info = FileKindInfo{};
    probeCount = 0;
    if (openError) return info.kind;
    info.kind = DetectFileKind(name);
    const uint8_t* bytes = ProbeBytes();
    switch (info.kind) {
    case kKindXdf:
        info.value = static_cast<int32_t>(Word32(bytes + 4));
        break;
    case kKindAsyst:
        info.word0 = Word16(bytes);
        info.word6 = Word16(bytes + 6);
        break;
    case kKindSpectrometer:
    case kKindSpectrometer2:
        // The signature itself is the value: 0xDABE gives 55998, 0x0353 gives 851.
        info.value = Word16(bytes);
        break;
    default:
        break;
    }
    return info.kind;
}

FileKindInfo UnknownFile::Detect(int32_t newHandle, const char* name) {
    // Must be set before Probe, which reads nothing and leaves kind 0 when it is not null.
    openError = OpenHandle(newHandle);
    Probe(name);
    if (!openError) {
        // The caller's importer reads the same handle from its start.
        DataFile::Seek(0);
        Detach();
    }
    return info;
}

FileKindInfo UnknownFile::DetectFile(const char* name) {
    openError = OpenFile(name, false);
    Probe(name);
    Close(false);
    return info;
}
