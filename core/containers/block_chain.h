// BlockChain, a chain of byte blocks written piece by piece and read back in order
// by BlockChainReader; StrPool, terminated strings stored back to back.
#pragma once

#include "core/containers/nmmgr.h"

#include <cstddef>
#include <cstdint>

class BlockChain {
public:
    BlockChain() = default;
    ~BlockChain();
    BlockChain(const BlockChain&) = delete;
    BlockChain& operator=(const BlockChain&) = delete;

    // Adds a block of n bytes behind the last node and returns it; an empty last
    // node takes the block itself.
    unsigned char* Append(size_t n);
    // Moves the first node's block into a new node right behind the first and gives
    // the first node a new block of n bytes, which it returns.
    unsigned char* Prepend(size_t n);
    // The sum of the sizes of the nodes that hold bytes.
    size_t TotalSize() const;
    // Frees every block and linked node, leaving an empty first node.
    void Free();

    unsigned char* Bytes() const { return bytes; }
    size_t Size() const { return size; }
    BlockChain* Next() const { return next; }

private:
    unsigned char* bytes = nullptr;
    size_t size = 0;
    BlockChain* next = nullptr;
};

class BlockChainReader {
public:
    explicit BlockChainReader(const BlockChain* chain) : node(chain) {}

    // Transfers up to n bytes onwards, across blocks, into the buffer (skips them
    // when the buffer is null); returns the number transferred.
    size_t Read(void* buffer, size_t n);

    uint64_t Offset() const { return offset; }
    const BlockChain* Node() const { return node; }

private:
    uint64_t offset = 0;
    const BlockChain* node = nullptr;
};

class StrPool {
public:
    // Appends the text with its terminator; a null text changes nothing.
    void Add(const char* text);
    // True when an equal string is stored; the latest addition is compared first.
    bool Contains(const char* text) const;

    size_t Used() const { return used; }
    const char* Data() const { return chars.Data(); }

private:
    NewMem<char> chars;
    size_t used = 0;
    size_t lastStart = 0;
};

// Fills n bytes with copies of an s-byte pattern (n a multiple of s).
void FillPattern(void* buffer, size_t n, const void* pattern, size_t s);
// Exchanges two non-overlapping ranges of n bytes.
void SwapBytes(void* a, void* b, size_t n);
int32_t BitCount(uint32_t value);
