// Storage files of named streams: reading them whole with every length checked
// against what the file holds, and writing them through a replacement file.
#include "server/object_storage.h"

#include "datafiles/data_file.h"

#include <algorithm>
#include <cstring>
#include <new>

// Keeps a container of named byte streams whole in memory and converts it to and from one file
// image. Load parses into a separate list and takes it over only when every check has passed, so a
// failed load changes nothing; Save builds the complete image before it opens the target. The
// storage owns its streams: a pointer from OpenStream ends with Clear or a successful Load.
// Functions that return text use null for success.
const char* const kNotAStorageText = "Die Datei ist keine Objektdatei des Plot-Servers.";
const char* const kDamagedStorageText = "Die Objektdatei ist beschädigt oder unvollständig.";
const char* const kStorageVersionText = "Die Objektdatei hat eine unbekannte Version.";

namespace {

constexpr char kMagic[8] = {'V', 'Q', 'S', 'T', 'O', 'R', 'E', '\x1A'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 16;

// Reads the lowest byte first whatever the host's byte order: 01 02 00 00 gives 513. The cast to
// uint8_t keeps bytes above 127 from being sign-extended.
uint32_t Get32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(p[i]);
    return v;
}

void Put(std::vector<char>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

} // namespace

// StorageStream ---------------------------------------------------------------------------

int64_t StorageStream::Seek(int64_t position) {
    if (position < 0) return -1;
    position_ = uint64_t(position);
    return position;
}

int64_t StorageStream::SeekRelative(int64_t distance) {
    const int64_t target = int64_t(position_) + distance;
    return Seek(target);
}

uint32_t StorageStream::Read(void* buffer, uint32_t count) {
    // A position at or beyond the end reads nothing. The test also keeps the subtraction below
    // from wrapping around.
    if (position_ >= bytes_.size() || count == 0) return 0;
    const uint64_t n = std::min<uint64_t>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, size_t(n));
    position_ += n;
    return uint32_t(n);
}

bool StorageStream::Write(const void* buffer, uint32_t count) {
    if (count == 0) return true;
    // Computed in 64 bits and checked before anything changes. Writing 2 bytes at position 10 of a
    // 4-byte stream gives end 12; the resize fills bytes 4 to 9 with zeros. Existing bytes past
    // the end of a write stay.
    const uint64_t end = position_ + count;
    if (end > ObjectStorage::kMaxFileSize) return false;
    try {
        if (end > bytes_.size()) bytes_.resize(size_t(end), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ = end;
    return true;
}

// ObjectStorage ---------------------------------------------------------------------------

bool ObjectStorage::HasMagic(const void* bytes, uint64_t size) {
    return size >= sizeof kMagic && std::memcmp(bytes, kMagic, sizeof kMagic) == 0;
}

bool ObjectStorage::IsStorageFile(const char* path) {
    DataFile file;
    // A file that cannot be opened simply counts as no storage file; the error text is dropped.
    if (file.OpenRead(path, false)) return false;
    char start[sizeof kMagic] = {};
    const bool magic = file.ReadRawCode(start, sizeof start) == 0 && HasMagic(start, sizeof start);
    file.Close(false);
    return magic;
}

StorageStream* ObjectStorage::OpenStream(const char* name, bool create) {
    if (!name || !*name || std::strlen(name) > kMaxNameLength) return nullptr;
    for (Named& s : streams_)
        if (s.name == name) return s.stream.get();
    // The limit is the one Load enforces, so a storage filled here does not become unreadable
    // through its stream count.
    if (!create || streams_.size() >= kMaxStreams) return nullptr;
    // Each stream lives in its own allocation, so pointers handed out earlier stay valid when the
    // vector grows.
    streams_.push_back(Named{name, std::make_unique<StorageStream>()});
    return streams_.back().stream.get();
}

const char* ObjectStorage::Load(const char* path) {
    DataFile file;
    if (const char* error = file.OpenRead(path, false)) return error;
    const int64_t length = file.Length();
    if (length < int64_t(kHeaderSize)) {
        // Too short for a header: a foreign file unless it starts like one.
        char start[sizeof kMagic] = {};
        const bool magic = length >= int64_t(sizeof kMagic) &&
                           file.ReadRawCode(start, sizeof start) == 0 &&
                           HasMagic(start, sizeof start);
        file.Close(false);
        return magic ? kDamagedStorageText : kNotAStorageText;
    }
    // Tested before the allocation, so a huge file does not claim its size in memory. It also
    // guarantees that the length fits the 32-bit count of the read below.
    if (uint64_t(length) > kMaxFileSize) {
        file.Close(false);
        return kDamagedStorageText;
    }
    std::vector<char> bytes;
    try {
        bytes.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        file.Close(false);
        return kDamagedStorageText;
    }
    const int32_t code = file.ReadRawCode(bytes.data(), uint32_t(length));
    file.Close(false);
    if (code != 0) return kDamagedStorageText;
    if (!HasMagic(bytes.data(), bytes.size())) return kNotAStorageText;
    if (Get32(bytes.data() + 8) != kVersion) return kStorageVersionText;
    const uint32_t count = Get32(bytes.data() + 12);
    if (count > kMaxStreams) return kDamagedStorageText;

    std::vector<Named> read;
    uint64_t at = kHeaderSize;
    const uint64_t end = bytes.size();
    for (uint32_t i = 0; i < count; ++i) {
        // The position never passes the end, so end - at cannot wrap; each length is compared with
        // what is left before it is used.
        if (end - at < 2) return kDamagedStorageText;
        const uint32_t nameLength = uint8_t(bytes[at]) | (uint32_t(uint8_t(bytes[at + 1])) << 8);
        at += 2;
        // The 8 covers the data length field behind the name, which is read without a further
        // test.
        if (nameLength == 0 || nameLength > kMaxNameLength || end - at < nameLength + 8)
            return kDamagedStorageText;
        std::string name(bytes.data() + at, nameLength);
        at += nameLength;
        const uint64_t size =
            uint64_t(Get32(bytes.data() + at)) | (uint64_t(Get32(bytes.data() + at + 4)) << 32);
        at += 8;
        // Comparing with the rest, rather than adding size to the position, avoids an overflow for
        // sizes near the 64-bit limit. A name with a zero byte inside is refused, as OpenStream
        // compares with C strings and could not find it.
        if (size > end - at || name.find('\0') != std::string::npos) return kDamagedStorageText;
        // OpenStream returns the first match, so a second stream of the same name could not be
        // reached.
        for (const Named& n : read)
            if (n.name == name) return kDamagedStorageText;
        auto stream = std::make_unique<StorageStream>();
        if (size > 0 && !stream->Write(bytes.data() + at, uint32_t(size)))
            return kDamagedStorageText;
        // Writing left the position at the end; without this the first reader would get no bytes.
        stream->Seek(0);
        at += size;
        read.push_back(Named{std::move(name), std::move(stream)});
    }
    // Bytes left over after the last stream mean that the count or a length does not fit the file.
    if (at != end) return kDamagedStorageText;
    streams_ = std::move(read);
    return nullptr;
}

const char* ObjectStorage::Save(const char* path) const {
    std::vector<char> out;
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    Put(out, kVersion, 4);
    Put(out, streams_.size(), 4);
    for (const Named& s : streams_) {
        // Two bytes are enough, because neither OpenStream nor Load accepts a name longer than 31
        // bytes.
        Put(out, s.name.size(), 2);
        out.insert(out.end(), s.name.begin(), s.name.end());
        Put(out, s.stream->Size(), 8);
        out.insert(out.end(), s.stream->Bytes().begin(), s.stream->Bytes().end());
    }
    // Checked before the file is opened, so an oversized storage does not touch the existing file;
    // it also keeps the size within the 32-bit count passed to WriteRaw.
    if (out.size() > kMaxFileSize) return kDamagedStorageText;
    DataFile file;
    // Mode 1: a temporary file in the same folder replaces the old one at the close.
    if (const char* error = file.OpenWrite(path, 1)) return error;
    const char* error = file.WriteRaw(out.data(), uint32_t(out.size()));
    // The replacement has to be given up before the close, since the close is what puts the new
    // file in place of the old one. The write error takes precedence over one from the close.
    if (error) file.AbandonReplacement();
    const char* closeError = file.Close(false);
    return error ? error : closeError;
}
