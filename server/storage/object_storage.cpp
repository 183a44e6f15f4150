// Storage files: compound files read and written through libgsf, and the
// earlier format of named streams, each read whole with every length checked
// against what the file holds; saves go through a replacement file.
#include "server/storage/object_storage.h"

#include "datafiles/data_file.h"
#include "platform/text/codepage.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>

// Load turns a whole file into a tree of nodes held in memory, choosing the parser by the
// signature at the front, and Save turns that tree back into one compound image before it touches
// the disk. Between the two, OpenStream hands out streams that live inside the tree, so what
// callers write there is what the next Save stores. Parsers fill a separate root that replaces the
// current one only on success. Failures travel as pointers to the texts below, null meaning
// success.
const char* const kNotAStorageText = "Die Datei ist keine Objektdatei des Plot-Servers.";
const char* const kDamagedStorageText = "Die Objektdatei ist beschädigt oder unvollständig.";
const char* const kStorageVersionText = "Die Objektdatei hat eine unbekannte Version.";
const char* const kStorageProblemText = "Internes Speicherproblem";

// One entry of a storage: a stream with its bytes or a storage with its class id
// and children. Names are kept in the compound file's own spelling (UTF-8), so
// entries the program does not know are written back under the same names.
struct ObjectStorage::Node {
    // A node uses either `stream` or `children`, told apart by `storage`: a storage's `stream`
    // stays null, so test the flag before following the pointer. The stream has its own
    // allocation, so its address survives when the vector of siblings grows and moves its nodes.
    std::string name;
    bool storage = false;
    std::array<uint8_t, 16> classId{};
    std::unique_ptr<StorageStream> stream;
    std::vector<Node> children;
};

namespace {

constexpr char kMagic[8] = {'V', 'Q', 'S', 'T', 'O', 'R', 'E', '\x1A'};
constexpr unsigned char kCompoundMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kVersion = 1;
// Magic (8 bytes), version (4) and stream count (4); the first stream entry starts at offset 16.
constexpr uint32_t kHeaderSize = 16;

// Builds the number from its highest byte down, so the result doesn't depend on the machine's byte
// order or on the alignment of `p`. Bytes 01 02 00 00 give 0x0201 = 513. The caller must have
// checked that four bytes are there.
uint32_t Get32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(p[i]);
    return v;
}

} // namespace

// StorageStream ---------------------------------------------------------------------------

int64_t StorageStream::Seek(int64_t position) {
    if (position < 0) return -1;
    position_ = uint64_t(position);
    return position;
}

int64_t StorageStream::SeekRelative(int64_t distance) {
    // Seek does the range check: from position 5 a distance of -8 gives -3, which is refused, and
    // the position stays 5.
    const int64_t target = int64_t(position_) + distance;
    return Seek(target);
}

uint32_t StorageStream::Read(void* buffer, uint32_t count) {
    // A position past the end is legal after a Seek, and the subtraction below would wrap around
    // for it. With 10 bytes, position 7 and count 8, the read copies 3 bytes and returns 3.
    if (position_ >= bytes_.size() || count == 0) return 0;
    const uint64_t n = std::min<uint64_t>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, size_t(n));
    position_ += n;
    return uint32_t(n);
}

bool StorageStream::Write(const void* buffer, uint32_t count) {
    // Leaving here keeps an empty write from growing the stream when the position lies beyond its
    // end.
    if (count == 0) return true;
    const uint64_t end = position_ + count;
    if (end > ObjectStorage::kMaxFileSize) return false;
    try {
        // Only growth resizes; a write inside the stream overwrites in place. With 4 bytes held
        // and position 10, writing 3 bytes makes the size 13 and leaves bytes 4 to 9 zero. The
        // position moves only after the copy, so a failed allocation changes nothing.
        if (end > bytes_.size()) bytes_.resize(size_t(end), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ = end;
    return true;
}

// ObjectStorage ---------------------------------------------------------------------------

namespace {

using Node = ObjectStorage::Node;

bool IsCompound(const void* bytes, uint64_t size) {
    return size >= sizeof kCompoundMagic &&
           std::memcmp(bytes, kCompoundMagic, sizeof kCompoundMagic) == 0;
}

// Set when the compound-file reader complained while a file was read: a file it
// had to repair or skip parts of is refused as damaged, so that saving it again
// can never drop a stream the reader passed over.
thread_local bool g_readerComplained = false;

// Runs its body once per process however many loads and saves call it; both ReadCompound and Save
// must call it before their first libgsf object.
void InitGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged file reaches the person as the storage's error text; the
        // reader's own messages about it would only fill the terminal.
        const auto levels =
            GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                           G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(
                domain, levels,
                [](const gchar*, GLogLevelFlags level, const gchar*, gpointer) {
                    // Messages of the lower levels are swallowed without marking the file as
                    // damaged. The flag is per thread, so a complaint counts only against the load
                    // running on the thread that raised it.
                    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
                        g_readerComplained = true;
                },
                nullptr);
    });
}

// Drops a GObject reference when it leaves scope.
struct Unref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T> using GsfRef = std::unique_ptr<T, Unref>;

// Reads one storage's children. Every stream's declared size is checked against
// the bytes of the whole file before anything is allocated for it: no stream can
// hold more than the file it comes from, and a chain of sectors that loops or
// leaves the file fails the read.
const char* ReadChildren(GsfInfile* storage, Node& into, uint64_t fileSize, int depth,
                         uint32_t& entries) {
    // The root is read at depth 0, so storages down to depth 32 pass and the next level fails.
    // This bounds the recursion for a file whose storages nest without end.
    if (depth > ObjectStorage::kMaxDepth) return kStorageProblemText;
    const int count = gsf_infile_num_children(storage);
    if (count < 0) return kStorageProblemText;
    for (int i = 0; i < count; ++i) {
        // `entries` is shared by the whole recursion, so the limit holds for the file and not per
        // storage.
        if (++entries > ObjectStorage::kMaxEntries) return kStorageProblemText;
        const char* name = gsf_infile_name_by_index(storage, i);
        GsfRef<GsfInput> child(gsf_infile_child_by_index(storage, i));
        if (!name || !child) return kStorageProblemText;
        Node node;
        node.name = name;
        // libgsf can present a plain stream as an infile too, so the type alone doesn't decide: a
        // child count of -1 marks a stream, while 0 is an empty storage that must be kept as one.
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            node.storage = true;
            if (GSF_IS_INFILE_MSOLE(child.get()))
                gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), node.classId.data());
            if (const char* error =
                    ReadChildren(GSF_INFILE(child.get()), node, fileSize, depth + 1, entries))
                return error;
        } else {
            const gsf_off_t size = gsf_input_size(child.get());
            if (size < 0 || uint64_t(size) > fileSize) return kStorageProblemText;
            node.stream = std::make_unique<StorageStream>();
            gsf_off_t left = size;
            while (left > 0) {
                const size_t chunk = size_t(std::min<gsf_off_t>(left, 1 << 16));
                // Without a buffer of the caller's, libgsf returns a pointer into its own memory
                // that holds only until the next read, so each chunk is copied at once. A stream
                // of 150000 bytes arrives as 65536, 65536 and 18928.
                const guint8* data = gsf_input_read(child.get(), chunk, nullptr);
                if (!data || !node.stream->Write(data, uint32_t(chunk))) return kStorageProblemText;
                left -= gsf_off_t(chunk);
            }
            // Writing left the position at the end; the first reader expects to start at byte 0.
            node.stream->Seek(0);
        }
        into.children.push_back(std::move(node));
    }
    return nullptr;
}

const char* ReadCompound(const std::vector<char>& bytes, Node& root) {
    InitGsf();
    // Cleared for each file, otherwise one damaged file would make later loads on this thread fail
    // as well.
    g_readerComplained = false;
    // FALSE leaves the bytes with the caller: libgsf reads directly from the vector, which must
    // outlive both objects here.
    GsfRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                gsf_off_t(bytes.size()), FALSE));
    if (!input) return kStorageProblemText;
    GError* error = nullptr;
    GsfRef<GsfInfile> file(gsf_infile_msole_new(input.get(), &error));
    if (error) g_error_free(error);
    if (!file) return kStorageProblemText;
    root.storage = true;
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(file.get()), root.classId.data());
    uint32_t entries = 0;
    if (const char* failed = ReadChildren(file.get(), root, bytes.size(), 0, entries))
        return failed;
    // Tested last because the reader can also complain while children are being read, after the
    // file itself opened without error.
    return g_readerComplained ? kStorageProblemText : nullptr;
}

// The earlier format: a flat list of named streams.
const char* ReadEarlierFormat(const std::vector<char>& bytes, Node& root) {
    // Load has already made sure of 16 bytes and the signature, so both header fields can be read
    // without a further length check.
    if (Get32(bytes.data() + 8) != kVersion) return kStorageVersionText;
    const uint32_t count = Get32(bytes.data() + 12);
    if (count > ObjectStorage::kMaxStreams) return kDamagedStorageText;
    root.storage = true;
    uint64_t at = kHeaderSize;
    const uint64_t end = bytes.size();
    for (uint32_t i = 0; i < count; ++i) {
        // `at` never passes `end`, so `end - at` can't wrap. Comparing with what is left, instead
        // of adding to `at`, also keeps a huge 64-bit size from overflowing. A stream "Diagramm"
        // with 100 data bytes takes 2 + 8 + 8 + 100 = 118 bytes, so a file holding just that is
        // 134 long.
        if (end - at < 2) return kDamagedStorageText;
        const uint32_t nameLength = uint8_t(bytes[at]) | (uint32_t(uint8_t(bytes[at + 1])) << 8);
        at += 2;
        if (nameLength == 0 || nameLength > ObjectStorage::kMaxNameLength ||
            end - at < nameLength + 8)
            return kDamagedStorageText;
        std::string name(bytes.data() + at, nameLength);
        at += nameLength;
        const uint64_t size =
            uint64_t(Get32(bytes.data() + at)) | (uint64_t(Get32(bytes.data() + at + 4)) << 32);
        at += 8;
        // A zero byte inside a name would cut it short when WriteChildren passes it on as a C
        // string.
        if (size > end - at || name.find('\0') != std::string::npos) return kDamagedStorageText;
        Node node;
        node.name = win::Cp1252ToUtf8(name);
        // Lookup by name stops at the first match, so a second stream of the same name could never
        // be reached.
        for (const Node& n : root.children)
            if (n.name == node.name) return kDamagedStorageText;
        node.stream = std::make_unique<StorageStream>();
        if (size > 0 && !node.stream->Write(bytes.data() + at, uint32_t(size)))
            return kDamagedStorageText;
        node.stream->Seek(0);
        at += size;
        root.children.push_back(std::move(node));
    }
    // Leftover bytes mean the count and the contents disagree.
    if (at != end) return kDamagedStorageText;
    return nullptr;
}

bool WriteChildren(GsfOutfile* storage, const Node& node) {
    for (const Node& child : node.children) {
        GsfRef<GsfOutput> out(gsf_outfile_new_child(storage, child.name.c_str(), child.storage));
        if (!out) return false;
        bool ok = true;
        if (child.storage) {
            if (GSF_IS_OUTFILE_MSOLE(out.get()))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), child.classId.data());
            ok = WriteChildren(GSF_OUTFILE(out.get()), child);
        } else if (!child.stream->Bytes().empty()) {
            // Empty streams skip this write but are still created and closed, so they stay in the
            // file as entries of length 0.
            const std::vector<char>& bytes = child.stream->Bytes();
            ok = gsf_output_write(out.get(), bytes.size(),
                                  reinterpret_cast<const guint8*>(bytes.data()));
        }
        // Each child is closed before its next sibling is created and before its parent closes,
        // even after a failed write.
        if (!gsf_output_close(out.get())) ok = false;
        if (!ok) return false;
    }
    return true;
}

} // namespace

ObjectStorage::ObjectStorage() : root_(std::make_unique<Node>()) {
    root_->storage = true;
}
ObjectStorage::~ObjectStorage() = default;
// Delegating first gives this object an empty root, which the swap passes to `other`: a moved-from
// storage stays usable and empty.
ObjectStorage::ObjectStorage(ObjectStorage&& other) noexcept : ObjectStorage() {
    std::swap(root_, other.root_);
}
ObjectStorage& ObjectStorage::operator=(ObjectStorage&& other) noexcept {
    // `other` receives the tree held here until now, so streams opened from it live on until
    // `other` is destroyed or loaded anew.
    std::swap(root_, other.root_);
    return *this;
}

bool ObjectStorage::HasMagic(const void* bytes, uint64_t size) {
    return IsCompound(bytes, size) ||
           (size >= sizeof kMagic && std::memcmp(bytes, kMagic, sizeof kMagic) == 0);
}

bool ObjectStorage::IsStorageFile(const char* path) {
    DataFile file;
    if (file.OpenRead(path, false)) return false;
    char start[sizeof kMagic] = {};
    // HasMagic looks at the buffer only if all 8 bytes were read.
    const bool magic = file.ReadRawCode(start, sizeof start) == 0 && HasMagic(start, sizeof start);
    file.Close(false);
    return magic;
}

int32_t ObjectStorage::StreamCount() const {
    return int32_t(std::count_if(root_->children.begin(), root_->children.end(),
                                 [](const Node& n) { return !n.storage; }));
}

// The pointer leads into the current root and doesn't outlast a successful Load.
const uint8_t* ObjectStorage::ClassId() const {
    return root_->classId.data();
}

void ObjectStorage::SetClassId(const uint8_t (&id)[16]) {
    std::memcpy(root_->classId.data(), id, sizeof id);
}

StorageStream* ObjectStorage::OpenStream(const char* name, bool create) {
    if (!name || !*name || std::strlen(name) > kMaxNameLength) return nullptr;
    const std::string spelled = win::Cp1252ToUtf8(name);
    // Names are compared in UTF-8, the spelling the nodes keep. A storage of the same name yields
    // null even with `create`, so no second entry appears beside it.
    for (Node& n : root_->children)
        if (n.name == spelled) return n.storage ? nullptr : n.stream.get();
    if (!create || root_->children.size() >= kMaxEntries) return nullptr;
    Node node;
    node.name = spelled;
    node.stream = std::make_unique<StorageStream>();
    root_->children.push_back(std::move(node));
    // The stream remains the storage's. The pointer survives later OpenStream calls, but a
    // successful Load destroys it along with the old tree.
    return root_->children.back().stream.get();
}

const char* ObjectStorage::Load(const char* path) {
    DataFile file;
    if (const char* error = file.OpenRead(path, false)) return error;
    const int64_t length = file.Length();
    if (length < int64_t(kHeaderSize)) {
        // Too short for a header: a foreign file unless it starts like one.
        char start[sizeof kMagic] = {};
        // A 12-byte file that starts with a signature is reported as damaged, one of 5 bytes as
        // foreign.
        const bool magic = length >= int64_t(sizeof kMagic) &&
                           file.ReadRawCode(start, sizeof start) == 0 &&
                           HasMagic(start, sizeof start);
        file.Close(false);
        return magic ? kDamagedStorageText : kNotAStorageText;
    }
    // Checked before the allocation; it also keeps the length within the 32 bits that the read
    // below takes.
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

    auto read = std::make_unique<Node>();
    try {
        const char* error = IsCompound(bytes.data(), bytes.size())
                                ? ReadCompound(bytes, *read)
                                : ReadEarlierFormat(bytes, *read);
        if (error) return error;
    } catch (const std::bad_alloc&) {
        return kStorageProblemText;
    }
    // Reached only after a complete parse; until here an error leaves the old tree and its open
    // streams as they were.
    root_ = std::move(read);
    return nullptr;
}

const char* ObjectStorage::Save(const char* path) const {
    InitGsf();
    std::vector<char> out;
    {
        GsfRef<GsfOutput> memory(gsf_output_memory_new());
        GsfRef<GsfOutfile> file(memory ? gsf_outfile_msole_new(memory.get()) : nullptr);
        if (!file) return kStorageProblemText;
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file.get()), root_->classId.data());
        const bool written = WriteChildren(file.get(), *root_);
        // The close comes first in the condition so that it runs even after a failed write. It
        // also has to precede the size query, since libgsf completes the compound file's tables
        // when closing.
        if (!gsf_output_close(GSF_OUTPUT(file.get())) || !written) return kStorageProblemText;
        const gsf_off_t size = gsf_output_size(memory.get());
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
        if (size <= 0 || !data || uint64_t(size) > kMaxFileSize) return kDamagedStorageText;
        // The bytes belong to `memory`, which is released at the end of this block, hence the
        // copy.
        out.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    }
    DataFile file;
    // Mode 1: a temporary file in the same folder replaces the old one at the close.
    if (const char* error = file.OpenWrite(path, 1)) return error;
    const char* error = file.WriteRaw(out.data(), uint32_t(out.size()));
    // Must come before Close, which would otherwise put the incomplete temporary file in the old
    // one's place. The write error is reported ahead of an error from the close.
    if (error) file.AbandonReplacement();
    const char* closeError = file.Close(false);
    return error ? error : closeError;
}
