// The block chain, its reader, the string pool and the raw memory helpers.
#include "core/containers/block_chain.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    last->bytes = new unsigned char[n];
    last->size = n;
    return last->bytes;
}

unsigned char* BlockChain::Prepend(size_t n) {
    if (bytes) {
        auto* moved = new BlockChain;
        moved->bytes = bytes;
        moved->size = size;
        moved->next = next;
        next = moved;
    }
    bytes = new unsigned char[n];
    size = n;
    return bytes;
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
        const size_t take = std::min<size_t>(n - done, node->Size() - offset);
        if (out) std::memcpy(out + done, node->Bytes() + offset, take);
        done += take;
        offset += take;
    }
    return done;
}

void StrPool::Add(const char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    chars.Reserve(used + length);
    std::memcpy(chars.Data() + used, text, length + 1);
    lastStart = used;
    used += length + 1;
}

bool StrPool::Contains(const char* text) const {
    if (!text || used == 0) return false;
    const char* data = chars.Data();
    if (std::strcmp(data + lastStart, text) == 0) return true;
    for (size_t pos = 0; pos < used; pos += std::strlen(data + pos) + 1) {
        if (pos != lastStart && std::strcmp(data + pos, text) == 0) return true;
    }
    return false;
}

void FillPattern(void* buffer, size_t n, const void* pattern, size_t s) {
    auto* out = static_cast<unsigned char*>(buffer);
    const auto* p = static_cast<const unsigned char*>(pattern);
    if (s == 0 || n == 0) return;
    if (std::all_of(p, p + s, [&](unsigned char b) { return b == p[0]; })) {
        std::memset(out, p[0], n);
        return;
    }
    for (size_t i = 0; i + s <= n; i += s)
        std::memcpy(out + i, p, s);
}

void SwapBytes(void* a, void* b, size_t n) {
    auto* pa = static_cast<unsigned char*>(a);
    auto* pb = static_cast<unsigned char*>(b);
    unsigned char piece[128];
    while (n > 0) {
        const size_t k = std::min<size_t>(n, sizeof piece);
        std::memcpy(piece, pa, k);
        std::memcpy(pa, pb, k);
        std::memcpy(pb, piece, k);
        pa += k;
        pb += k;
        n -= k;
    }
}

int32_t BitCount(uint32_t value) {
    return std::popcount(value);
}
