/*
 * Tells whether a file is still the one seen earlier. An identity is a snapshot of device, inode,
 * size and modification time, taken by name or from an open descriptor; the latter also digests
 * the contents while handing them on to the caller. ChangedSince compares a stored snapshot with a
 * fresh one. The digest key lives as long as the process, so digests from different runs cannot be
 * compared.
 */
#include "datafiles/file_identity.h"

#include "platform/files/native_path.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity found;
    found.exists = true;
    found.device = uint64_t(st.st_dev);
    found.inode = uint64_t(st.st_ino);
    found.size = int64_t(st.st_size);
    // Widened before multiplying; 2 s and 5 ns become 2000000005.
    found.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return found;
}

// SipHash-2-4 (Aumasson and Bernstein), a keyed function whose values no one
// without the key can predict, fed a part at a time: the message's 8-byte
// words, little-endian, each mixed in by two rounds; at the end its last bytes
// with its length in the top byte, and four rounds.
class SipDigest {
public:
    SipDigest(uint64_t k0, uint64_t k1)
        : v0_(k0 ^ 0x736f6d6570736575ull), v1_(k1 ^ 0x646f72616e646f6dull),
          v2_(k0 ^ 0x6c7967656e657261ull), v3_(k1 ^ 0x7465646279746573ull) {}

    // The value does not depend on how the message is split: after 5 bytes, a part of 6 gives 3 to
    // complete the held word and leaves 3 in tail_.
    void Add(const unsigned char* bytes, size_t n) {
        length_ += n;
        // A word begun by the last part first.
        while (held_ > 0 && held_ < 8 && n > 0) {
            tail_[held_++] = *bytes++;
            --n;
        }
        // The part ended before the word was full. Going on would set held_ to 0 and lose the
        // bytes kept so far.
        if (held_ < 8 && held_ > 0) return;
        if (held_ == 8) {
            Word(Load(tail_));
            held_ = 0;
        }
        for (; n >= 8; bytes += 8, n -= 8)
            Word(Load(bytes));
        std::memcpy(tail_, bytes, n);
        held_ = n;
    }

    // Changes the state, so it is called once, after the last Add.
    uint64_t Value() {
        unsigned char last[8] = {};
        std::memcpy(last, tail_, held_);
        // Only the length modulo 256 counts: 300 bytes give 44. Add leaves at most 7 bytes held,
        // so this one is free.
        last[7] = static_cast<unsigned char>(length_);
        Word(Load(last));
        v2_ ^= 0xFF;
        for (int i = 0; i < 4; ++i)
            Round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    static uint64_t Load(const unsigned char* p) {
        uint64_t w = 0;
        // Starts at the highest byte, which makes the result the same on any host byte order.
        for (int i = 7; i >= 0; --i)
            w = (w << 8) | p[i];
        return w;
    }
    void Round() {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13) ^ v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17) ^ v2_;
        v2_ = std::rotl(v2_, 32);
    }
    void Word(uint64_t m) {
        v3_ ^= m;
        Round();
        Round();
        v0_ ^= m;
    }

    uint64_t v0_, v1_, v2_, v3_;
    uint64_t length_ = 0;
    unsigned char tail_[8] = {};
    size_t held_ = 0;
};

// The process's key, drawn once.
struct DigestKey {
    uint64_t k0, k1;
};
const DigestKey& ProcessKey() {
    static const DigestKey key = [] {
        std::random_device random;
        const auto draw = [&] { return uint64_t(random()) << 32 | uint64_t(random()); };
        return DigestKey{draw(), draw()};
    }();
    return key;
}

} // namespace

FileIdentity IdentityOf(const std::string& name) {
    struct stat st {};
    if (name.empty() || ::stat(win::PathToNative(name).c_str(), &st) != 0) return {};
    return IdentityOfStat(st);
}

// Reads with pread, so the descriptor's own position stays where it was. `take` receives its parts
// before the final check; when an empty identity comes back, the caller must discard them.
FileIdentity DigestedIdentityOf(int fd,
                                const std::function<void(const unsigned char*, size_t)>& take) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    FileIdentity before = IdentityOfStat(st);
    const DigestKey& key = ProcessKey();
    SipDigest digest(key.k0, key.k1);
    std::vector<unsigned char> part(size_t{1} << 20);
    for (off_t at = 0; at < st.st_size;) {
        const ssize_t got = ::pread(fd, part.data(), part.size(), at);
        if (got < 0 && errno == EINTR) continue;
        // End of file before the size first seen: the file was shortened meanwhile.
        if (got <= 0) return {};
        digest.Add(part.data(), size_t(got));
        if (take) take(part.data(), size_t(got));
        at += got;
    }
    struct stat after {};
    // A write during the reading shows up as another size or time, and the digest might then mix
    // old and new contents.
    if (::fstat(fd, &after) != 0 || !(IdentityOfStat(after) == before)) return {};
    before.digest = digest.Value();
    return before;
}

// A file that was not there before, or is gone now, does not count as changed.
bool ChangedSince(const FileIdentity& known, const std::string& name) {
    if (!known.exists) return false;
    const FileIdentity now = IdentityOf(name);
    return now.exists && !(now == known);
}
