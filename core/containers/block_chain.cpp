// The block chain and its reader.
#include "core/containers/block_chain.h"

#include <algorithm>
#include <cstring>

// Builds a chain of byte blocks and reads it back as one stream. A reader holds just a node
// pointer and an offset into it, so the chain has to outlive the reader.
BlockChain::~BlockChain() {
    Free();
}

unsigned char* BlockChain::Append(size_t n) {
    BlockChain* last = this;
    while (last->next)
        last = last->next;
    if (last->bytes) {
        last->next = new BlockChain;
        last = last->next;
    }
    // If this allocation throws, a node linked just above stays without bytes; TotalSize and Read
    // skip it, and the next Append fills it.
    last->bytes = new unsigned char[n];
    last->size = n;
    return last->bytes;
}

size_t BlockChain::TotalSize() const {
    size_t total = 0;
    for (const BlockChain* node = this; node; node = node->next) {
        if (node->bytes) total += node->size;
    }
    return total;
}

void BlockChain::Free() {
    BlockChain* node = next;
    next = nullptr;
    while (node) {
        BlockChain* following = node->next;
        // Without this, the node's destructor would delete the rest of the chain, including the
        // node saved in following.
        node->next = nullptr;
        delete node; // its own Free has nothing linked any more
        node = following;
    }
    delete[] bytes;
    bytes = nullptr;
    size = 0;
}

size_t BlockChainReader::Read(void* buffer, size_t n) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (node && done < n) {
        if (!node->Bytes() || offset >= node->Size()) {
            node = node->Next();
            offset = 0;
            continue;
        }
        // With blocks of 4 and 6 bytes, a read of 7 takes 4, then 3, and leaves offset at 3.
        const size_t take = std::min<size_t>(n - done, node->Size() - offset);
        if (out) std::memcpy(out + done, node->Bytes() + offset, take);
        done += take;
        offset += take;
    }
    return done;
}
