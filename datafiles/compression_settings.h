// The process-wide compression settings of array data written to containers: the
// byte count from which a block is deflated and the zlib level.
#pragma once

#include <cstdint>

constexpr uint32_t kDefaultCompressionLimit = 1024;
constexpr int32_t kDefaultCompressionLevel = 1;

// Set the values and return the previous ones. The level is kept in -1 (zlib's
// default level) to 9; 0 switches compression off.
uint32_t SetCompressionLimit(uint32_t bytes);
int32_t SetCompressionLevel(int32_t level);

uint32_t CompressionLimit();
int32_t CompressionLevel();
