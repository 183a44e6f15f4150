// The process-wide compression settings.
#include "datafiles/compression_settings.h"

namespace {
// Holds the two values that DataFile::ShouldCompress reads at each call; the setters hand back the
// old value so that a caller can restore it.
uint32_t compressionLimit = kDefaultCompressionLimit;
int32_t compressionLevel = kDefaultCompressionLevel;
} // namespace

uint32_t SetCompressionLimit(uint32_t bytes) {
    const uint32_t previous = compressionLimit;
    compressionLimit = bytes;
    return previous;
}

int32_t SetCompressionLevel(int32_t level) {
    const int32_t previous = compressionLevel;
    // Clamps instead of refusing: 12 becomes 9, -5 becomes -1.
    compressionLevel = level > 9 ? 9 : (level < -1 ? -1 : level);
    return previous;
}

uint32_t CompressionLimit() {
    return compressionLimit;
}
int32_t CompressionLevel() {
    return compressionLevel;
}
