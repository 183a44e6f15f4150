// File-kind detection: magic numbers first, then the text test with the texts'
// own signatures, then the extensions of binary files.
#include "datafiles/unknown_file.h"

#include "datafiles/path_names.h"
#include "datafiles/xdf_layout.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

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

bool IsTextData(const uint8_t* bytes, uint32_t n) {
    uint32_t high = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != 26) return false;
        if (c > 126) ++high;
    }
    return high < n / 4;
}

bool HasExt(const char* name, const char* ext) {
    return name && HasExtension(name, ext);
}

// An extension chunk of an MLV recording: "name.M00" to "name.M99".
bool IsMlvChunkName(const char* name) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    if (n < 4 || name[n - 4] != '.' || (name[n - 3] != 'M' && name[n - 3] != 'm')) return false;
    return std::isdigit(static_cast<unsigned char>(name[n - 2])) &&
           std::isdigit(static_cast<unsigned char>(name[n - 1]));
}

// A FITS name with ".gz" behind it ("m31.fits.gz").
bool IsGzippedFitsFileName(const char* name) {
    if (!HasExt(name, "gz")) return false;
    const std::string inner(name, std::strlen(name) - 3);
    return IsFitsFileName(inner.c_str());
}

} // namespace

int16_t UnknownFile::DetectFileKind(const char* name) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(token);
    std::memset(bytes, 0, kProbeSize);
    const uint32_t n = ReadBytes(token, kProbeSize);
    probeCount = n;

    if (n == kProbeSize && XdfMagicVersion(Word32(bytes)) != 0) return kKindXdf;
    if (n == kProbeSize && Word16(bytes + 8) == 0xA6A6 && Word16(bytes + 10) == 0xA6A6)
        return kKindAsyst;
    if (n < 2) return kKindUnknown;
    if (Word16(bytes) == 0xDABE) return kKindSpectrometer;
    if (Word16(bytes) == 0x0353) return kKindSpectrometer2;
    if (n >= 8 && StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return kKindPng;
    if (n >= 3 && StartsWith(bytes, "\xff\xd8\xff", 3)) return kKindJpeg;
    if (StartsWith(bytes, "DATA          \xff\xff\xff\xff", 18)) return kKindDataHeader;
    if (StartsWith(bytes, "MLVI")) return kKindMlv;
    if (StartsWith(bytes, "#TSG Lock-In data")) return kKindLockIn;
    if (StartsWith(bytes, "Andor Technology Multi-Channel File")) return kKindAndor;
    if (IsOpen()) {
        const int64_t length = Length();
        if (length == 2888952 || length == 712320) return kKindRawFrame;
    }
    if (IsTextData(bytes, n)) {
        if (StartsWith(bytes, "##Zorbin_Image_List")) return kKindImageList;
        if (StartsWith(bytes, "SIMPLE  =") &&
            ((name && IsFitsFileName(name)) ||
             StartsWith(bytes, "SIMPLE  =                    T", 30)))
            return kKindFits;
        if (StartsWith(bytes, "PE UV  ")) return kKindUvText;
        return kKindText;
    }
    if (name && IsSpreadsheetFileName(name)) return kKindSpreadsheet;
    if (HasExt(name, "tif") || HasExt(name, "tiff")) return kKindTiff;
    if (HasExt(name, "avi")) return kKindAvi;
    if (HasExt(name, "mlv") || IsMlvChunkName(name)) return kKindMlv;
    if (name && IsFitsFileName(name)) return kKindFits;
    // A gzipped FITS file, which the FITS reader opens as it is.
    if (n >= 2 && StartsWith(bytes, "\x1f\x8b", 2) && name && IsGzippedFitsFileName(name))
        return kKindFits;
    if (StartsWith(bytes, "BM") || HasExt(name, "bmp")) return kKindBmp;
    if (HasExt(name, "lnk")) return kKindShortcut;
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
        info.value = Word16(bytes);
        break;
    default:
        break;
    }
    return info.kind;
}

FileKindInfo UnknownFile::Detect(int32_t newHandle, const char* name) {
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
