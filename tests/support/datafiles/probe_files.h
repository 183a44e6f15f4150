// Files for the tests of the file-kind probe: the first bytes of a file made
// from text or a few bytes with padding, and the kind the probe gives for them.
#pragma once

#include "datafiles/unknown_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline Bytes FromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Padded(Bytes bytes, size_t size, uint8_t fill) {
    bytes.resize(size, fill);
    return bytes;
}

// The bytes, padded to `size` with 0x01 (which makes no text).
inline Bytes Binary(std::initializer_list<uint8_t> start, size_t size = 64) {
    return Padded(Bytes(start), size, 0x01);
}

// The kind the probe gives for a file of that name and content in the folder.
inline int16_t ProbedKind(TempFolder& folder, const std::string& name, const Bytes& bytes) {
    const std::string path = folder.File(name);
    WriteWholeFile(path, bytes);
    UnknownFile probe;
    return probe.DetectFile(path.c_str()).kind;
}

// An image layer for the probe of binaries without one: it knows PNG and
// JPEG files by their signatures (kinds 66 and 67), as the program's does.
inline void InstallPictureSignatures() {
    ImageProbeHooks hooks;
    hooks.detect = [](const FileProbe& p, ProbeStage stage) -> int16_t {
        if (stage != ProbeStage::kSignature) return 0;
        if (p.count >= 8 && p.bytes[0] == 0x89 && p.bytes[1] == 'P') return kKindImages + 2;
        if (p.count >= 3 && p.bytes[0] == 0xFF && p.bytes[1] == 0xD8) return kKindImages + 3;
        return 0;
    };
    SetImageProbeHooks(hooks);
}

} // namespace testsupport
