// The reference-counted data block that arrays share: an 8-byte header (reference
// count, byte size) followed by the elements, addressed by a pointer to the first
// element.
#pragma once

#include <cstdint>

class ArryBuf {
public:
    // Header in front of the elements. Reference counts are plain integers: arrays
    // live on the user-interface thread only.
    struct Header {
        int32_t refCount;
        uint32_t size;
    };
    static_assert(sizeof(Header) == 8, "8-byte block header");

    // A surplus below this many bytes (or below an eighth of the new size) lets an
    // unshared block be kept when it shrinks.
    static constexpr uint32_t kKeepSurplus = 100;

    // Allocates a block of n bytes with reference count 1 into `holder` (which must
    // be empty). ArryError 4 (value 0) when n is 0, 3 when memory runs out.
    static void Alloc(char*& holder, uint32_t n);
    // Makes a block of n bytes available in `holder`: an unshared block that is at
    // least n bytes with a surplus below 100 bytes or below n / 8 stays with its
    // bytes; otherwise the old reference is dropped and a new block allocated.
    static void Realloc(char*& holder, uint32_t n);
    // Drops the holder's reference (freeing the block at the last one), clears it.
    static void Release(char*& holder);
    // Drops one reference of a block without a holder; null is ignored.
    static void ReleaseData(char* data);
    // Releases the holder's block, then takes a reference to `data` (null: empty).
    static void Share(char*& holder, char* data);
    // Points the holder at `data` and raises its count, releasing nothing.
    static void AddRef(char*& holder, char* data);
    // Byte size of the block's element area; 0 for null.
    static uint32_t Size(const char* data);
    // Reference count of the block; 0 for null.
    static int32_t RefCount(const char* data);

private:
    static Header* HeaderOf(const char* data) {
        return reinterpret_cast<Header*>(const_cast<char*>(data) - sizeof(Header));
    }
};
