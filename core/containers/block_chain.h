// BlockChain, a chain of byte blocks written piece by piece and read back in order
// by BlockChainReader.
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
