// AsystDataFile: reading the header, fields and comments of ASYST data files and
// writing new ones. Every size and position taken from a header is checked against
// the header and the file's length before anything is allocated or read.
#include "datafiles/asyst_file.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "datafiles/file_errors.h"

#include <algorithm>
#include <cstring>

namespace {

// Element size in the file and array element type of a type code; false for an
// unknown code.
bool AsystTypeInfo(uint16_t code, int32_t* fileSize, int32_t* arrayType) {
    // Integers widen to int32 and reals to double in memory, so the 2-byte integer and the
    // single-precision codes have a file size smaller than the array element; ReadField relies on
    // that difference when it widens.
    switch (code) {
    case kAsystInt16:
        *fileSize = 2;
        *arrayType = kArryInt32;
        return true;
    case kAsystInt32:
        *fileSize = 4;
        *arrayType = kArryInt32;
        return true;
    case kAsystFloat:
        *fileSize = 4;
        *arrayType = kArryDouble;
        return true;
    case kAsystDouble:
        *fileSize = 8;
        *arrayType = kArryDouble;
        return true;
    case kAsystComplexFloat:
        *fileSize = 8;
        *arrayType = kArryComplex;
        return true;
    case kAsystComplexDouble:
        *fileSize = 16;
        *arrayType = kArryComplex;
        return true;
    default:
        return false;
    }
}

// Copies through memcpy because the offset need not be aligned for a uint16_t. The bytes are taken
// in the machine's own order, and the caller must have checked that offset + 2 lies inside the
// buffer.
uint16_t Word(const uint8_t* bytes, int32_t offset) {
    uint16_t value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

void PutWord(uint8_t* bytes, int32_t offset, uint16_t value) {
    std::memcpy(bytes + offset, &value, sizeof(value));
}

// Widens n elements in place from the last one backwards (the wider element of a
// later index never overwrites a narrower one not yet read).
template <class From, class To> void WidenInPlace(char* data, int64_t n) {
    // With three int16 values going to int32, element 2 moves from bytes 4-5 to 8-11, then element
    // 1 from 2-3 to 4-7, then element 0 from 0-1 to 0-3. Going forwards, element 0 would overwrite
    // element 1 before it was read. The buffer must already have room for n wide elements.
    for (int64_t i = n - 1; i >= 0; --i) {
        From narrow;
        std::memcpy(&narrow, data + i * int64_t(sizeof(From)), sizeof(From));
        const To wide = static_cast<To>(narrow);
        std::memcpy(data + i * int64_t(sizeof(To)), &wide, sizeof(To));
    }
}

} // namespace

AsystDataFile::AsystDataFile() = default;

// The flag passed to Close is set once WriteComment or WriteFields has succeeded.
AsystDataFile::~AsystDataFile() {
    Close(written != 0);
}

const char* AsystDataFile::OpenHandle(int32_t newHandle) {
    if (const char* error = Attach(newHandle)) return error;
    const char* error = ReadHeader();
    if (error) {
        // Reading the header moved the file position, so the handle goes back standing at the
        // start of the file, not where it stood before the call.
        DataFile::Seek(0);
        Detach(); // the caller keeps its handle
    }
    return error;
}

const char* AsystDataFile::OpenFile(const char* name, bool readWrite) {
    if (const char* error = OpenRead(name, readWrite)) return error;
    const char* error = ReadHeader();
    // Unlike in OpenHandle, the file was opened here, so a failed header check closes it.
    if (error) Close(false);
    return error;
}

const char* AsystDataFile::ReadHeader() {
    if (!IsOpen()) return FileErrorText(kFileNotOpenForRead);
    std::memset(&header, 0, sizeof(header));
    const int64_t length = Length();
    // A file shorter than a header is read as far as it goes and the rest of the struct stays
    // zero. An empty file therefore fails the test of size and magic words below.
    const uint32_t n = static_cast<uint32_t>(std::clamp<int64_t>(length, 0, kAsystHeaderSize));
    if (Seek(0) < 0) return FileErrorText(kFileUnexpectedEnd);
    if (n > 0) {
        if (const char* error = ReadRaw(&header, n)) return error;
    }
    // Tested before the length, so that a short file of another kind is reported as not ASYST,
    // while one that starts as ASYST but breaks off inside the header gives an unexpected end.
    if (header.headerSize != kAsystHeaderSize || header.magic1 != kAsystMagic ||
        header.magic2 != kAsystMagic)
        return FileErrorText(kFileNotAsyst);
    if (n < static_cast<uint32_t>(kAsystHeaderSize)) return FileErrorText(kFileUnexpectedEnd);
    // Two comments share a block, and an odd one takes a block of its own. With 3 comments and 5
    // data blocks in use, the next free block is 8 + 2 + 5 = 15.
    nextFreeBlock = static_cast<uint16_t>(8 + (header.commentCount + 1) / 2 + header.blocksInUse);
    return nullptr;
}

// Fields are numbered through all descriptors in directory order, and one descriptor can stand for
// several fields of the same type and shape. The result is built in a local array and moved to out
// at the very end, so out keeps its content on every error return.
const char* AsystDataFile::ReadField(int32_t index, Arry& out) {
    if (!IsOpen()) return FileErrorText(kFileNotOpenForRead);
    if (index < 0 || index >= header.fieldCount) return FileErrorText(kFileUnknownObject);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&header);
    // Find the descriptor that holds the field; a descriptor must lie inside the
    // header and be at least as long as its dimensions need.
    int32_t offset = offsetof(AsystHeader, directory);
    // Number of the first field the current descriptor covers. If two descriptors hold 2 and 3
    // fields, index 3 passes the first, first becomes 2, and the second matches because 3 < 5; the
    // field is then the one at place 1 within it.
    int32_t first = 0;
    AsystFieldDescriptor desc{};
    for (;;) {
        if (offset + int32_t(sizeof(desc)) > kAsystHeaderSize)
            return FileErrorText(kFileUnknownObject);
        std::memcpy(&desc, bytes + offset, sizeof(desc));
        // The minimum of 12 also makes each step move forward, so a size of 0 cannot keep the loop
        // going for ever.
        if (desc.size < 12 || offset + desc.size > kAsystHeaderSize)
            return FileErrorText(kFileUnknownObject);
        if (index < first + desc.fieldCount) break;
        first += desc.fieldCount;
        offset += desc.size;
    }
    const int32_t k = desc.numDims;
    // The dimension sizes start at byte 10 of the descriptor, 2 bytes each, and the first block
    // number follows them, which makes 12 + 2 * k bytes.
    if (k < 1 || 12 + 2 * k > desc.size) return FileErrorText(kFileUnknownObject);
    if (k > Arry::kMaxDims) return FileErrorText(kFileTooManyDimensions);

    int32_t fileSize = 0, arrayType = 0;
    if (!AsystTypeInfo(desc.typeCode, &fileSize, &arrayType))
        return FileErrorText(kFileUnknownDataType);
    // The data are read into the array's own storage and widened there, so a file element must not
    // be larger than an array element.
    if (fileSize > kArryElemSize[arrayType]) return FileErrorText(kFileIncompatibleType);

    int32_t sizes[Arry::kMaxDims];
    int64_t count = 1;
    for (int32_t m = 0; m < k; ++m) {
        const uint16_t size = Word(bytes, offset + 10 + 2 * m);
        if (size == 0) return FileErrorText(kFileUnknownObject);
        // The file lists the dimensions in the opposite order to Arry: sizes stored as 2, 3, 4
        // become 4, 3, 2. WriteFields reverses them in the same way.
        sizes[k - 1 - m] = size;
        count *= size;
    }
    const uint16_t firstBlock = Word(bytes, offset + 10 + 2 * k);
    const int64_t fileBytes = count * fileSize;
    const int64_t arrayBytes = count * kArryElemSize[arrayType];
    // The limit applies to the size in memory, not in the file: 600 million int16 values take 1.2
    // GB in the file but 2.4 GB as int32, and are refused.
    if (arrayBytes > int64_t{INT32_MAX}) return FileErrorText(kFileArrayTooLarge);
    const int64_t position =
        int64_t{kAsystBlockSize} *
        (8 + int64_t{firstBlock} + int64_t{index - first} * desc.blocksPerField);
    // A corrupt header must not make us allocate for data the file does not hold.
    if (position + fileBytes > Length()) return FileErrorText(kFileUnexpectedEnd);

    Arry field;
    try {
        field.ConstructN(arrayType, k, sizes);
    } catch (const AnyError& e) {
        return ExceptionErrorText(e);
    }
    if (Seek(position) < 0) return FileErrorText(kFileUnexpectedEnd);
    // Narrow elements fill just the front of the storage at first; the switch below spreads them
    // over the whole of it.
    if (const char* error = ReadRaw(field.Data(), static_cast<uint32_t>(fileBytes))) return error;
    switch (desc.typeCode) {
    case kAsystInt16:
        WidenInPlace<int16_t, int32_t>(field.Data(), count);
        break;
    case kAsystFloat:
        WidenInPlace<float, double>(field.Data(), count);
        break;
    case kAsystComplexFloat:
        // A complex element is a pair of floats, so twice as many numbers are widened.
        WidenInPlace<float, double>(field.Data(), 2 * count);
        break;
    default:
        break;
    }
    out = std::move(field);
    return nullptr;
}

// A text buffer must hold kAsystCommentSize + 1 bytes, since a comment without trailing blanks
// fills the full width and the terminator follows it. It is emptied first, so a failed read leaves
// an empty string. With a null text the comment is read but not handed over.
const char* AsystDataFile::ReadComment(int32_t index, char* text) {
    if (text) text[0] = 0;
    if (!IsOpen()) return FileErrorText(kFileNotOpenForRead);
    if (index < 0 || index >= header.commentCount) return FileErrorText(kFileBadCommentIndex);
    char line[kAsystCommentSize];
    if (Seek(kAsystHeaderSize + int64_t{kAsystCommentSize} * index) < 0)
        return FileErrorText(kFileUnexpectedEnd);
    if (const char* error = ReadRaw(line, sizeof(line))) return error;
    int32_t n = kAsystCommentSize;
    while (n > 0 && line[n - 1] == ' ')
        --n;
    if (text) {
        std::memcpy(text, line, static_cast<size_t>(n));
        text[n] = 0;
    }
    return nullptr;
}

// --- Writing ------------------------------------------------------------------------

const char* AsystDataFile::Create(const char* name, int32_t writeMode) {
    // An error kept from an earlier file would make WriteFields refuse at once. Zeroing the header
    // sets the comment count to 0, so WriteComment accepts no index before InitHeader has run.
    writeError = nullptr;
    std::memset(&header, 0, sizeof(header));
    if (const char* error = OpenWrite(name, writeMode)) return error;
    // Not an ASYST file until InitHeader has run.
    header.magic1 = 0xA6A7;
    return nullptr;
}

// Must run before any comment or field is written: it empties the directory and fixes the number
// of comments, behind which the data blocks begin. Counts outside 0 to 65535 are brought into that
// range.
void AsystDataFile::InitHeader(int32_t comments) {
    std::memset(&header, 0, sizeof(header));
    comments = std::clamp(comments, 0, 65535);
    header.headerSize = kAsystHeaderSize;
    header.commentCount = static_cast<uint16_t>(comments);
    header.magic1 = kAsystMagic;
    header.magic2 = kAsystMagic;
    header.directoryEnd = offsetof(AsystHeader, directory);
    directoryPosition = offsetof(AsystHeader, directory);
    nextFreeBlock = static_cast<uint16_t>(8 + (comments + 1) / 2);
    lastDataSize = 0;
}

const char* AsystDataFile::WriteFailed(int32_t code) {
    return WriteFailed(FileErrorText(code));
}

// Ends the writing for good: the file is closed, and WriteFields returns the stored text from then
// on until Create clears it. Just the pointer is kept, so the text must stay valid that long.
const char* AsystDataFile::WriteFailed(const char* text) {
    writeError = text;
    AbandonReplacement();
    Close(false);
    return text;
}

const char* AsystDataFile::WriteComment(int32_t index, const char* text) {
    if (!IsOpen()) return FileErrorText(kFileNotOpenForWrite);
    // A bad index is reported without WriteFailed, so the file stays open and writing can go on.
    if (index < 0 || index >= header.commentCount) return FileErrorText(kFileBadCommentIndex);
    char line[kAsystCommentSize];
    std::memset(line, ' ', sizeof(line));
    // Longer text is cut to the fixed width and no terminator is stored. Shorter text keeps the
    // blanks behind it, which ReadComment strips again, along with any blanks the text itself
    // ended in.
    if (text) std::memcpy(line, text, std::min(std::strlen(text), sizeof(line)));
    if (Seek(kAsystHeaderSize + int64_t{kAsystCommentSize} * index) < 0)
        return WriteFailed(kFileDiskFull);
    if (const char* error = WriteRaw(line, sizeof(line))) return WriteFailed(error);
    written = 1;
    return nullptr;
}

// Gives each array a descriptor of its own and appends its data at the next free block. The
// directory grows in memory only; Finish puts it into the file. Any array that is refused ends the
// whole file through WriteFailed, including the arrays already written.
const char* AsystDataFile::WriteFields(int32_t n, const Arry* arrays) {
    if (writeError) return writeError;
    if (!IsOpen()) return FileErrorText(kFileNotOpenForWrite);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&header);
    for (int32_t a = 0; a < n; ++a) {
        const Arry& source = arrays[a];
        int32_t type = source.Type();
        if (type == kArryInt8) type = kArryInt32;
        uint16_t code = 0;
        switch (type) {
        case kArryInt32:
        case kArryLong:
            code = kAsystInt32;
            break;
        case kArryDouble:
        case kArryLongDouble:
            code = kAsystDouble;
            break;
        case kArryComplex:
            code = kAsystComplexDouble;
            break;
        default:
            break;
        }
        // Checked before the data are written, so that a refused field leaves no
        // bytes behind.
        if (code == 0) return WriteFailed(kFileIncompatibleType);
        const int32_t k = source.NumDims();
        if (k < 1) return WriteFailed(kFileArrayWithoutData);
        const int32_t size = 12 + 2 * k;
        if (directoryPosition + size > kAsystHeaderSize) {
            // Marks the directory as full, so that no later descriptor can fit either.
            directoryPosition = kAsystHeaderSize;
            return WriteFailed(kFileHeaderOverflow);
        }
        Arry data;
        try {
            // The copy has the element type that goes into the file, so its storage can be written
            // as it stands.
            data.CopyConstruct(
                source,
                type == kArryLongDouble ? kArryDouble : (type == kArryLong ? kArryInt32 : type), 0);
        } catch (const AnyError& e) {
            return WriteFailed(ExceptionErrorText(e));
        }
        const int64_t count = data.Count();
        const int64_t dataBytes = count * data.ElemSize();
        // Rounded up to whole blocks: one byte more than a full block takes two.
        const int64_t blocks = (dataBytes + kAsystBlockSize - 1) / kAsystBlockSize;
        // Block numbers, block counts and dimension sizes are all stored in 16 bits, so larger
        // values are refused here before the casts below could cut them.
        bool fits = nextFreeBlock + blocks <= 65535 && blocks <= 65535;
        for (int32_t m = 0; m < k; ++m)
            fits = fits && data.DimSize(m) <= 65535;
        if (!fits) return WriteFailed(kFileArrayTooLarge);

        AsystFieldDescriptor desc{};
        desc.fieldCount = 0;
        desc.size = static_cast<uint16_t>(size);
        desc.typeCode = code;
        desc.numDims = static_cast<uint16_t>(k);
        const int32_t offset = directoryPosition;
        for (int32_t m = 0; m < k; ++m)
            PutWord(bytes, offset + 10 + 2 * m, static_cast<uint16_t>(data.DimSize(k - 1 - m)));
        // Stored relative to block 8, which ReadField adds back. With 3 comments the first field
        // starts at block 10 and the word holds 2.
        PutWord(bytes, offset + 10 + 2 * k, static_cast<uint16_t>(nextFreeBlock - 8));
        directoryPosition += size;

        if (Seek(int64_t{kAsystBlockSize} * nextFreeBlock) < 0) return WriteFailed(kFileDiskFull);
        if (dataBytes > 0) {
            if (const char* error = WriteRaw(data.Data(), static_cast<uint32_t>(dataBytes)))
                return WriteFailed(error);
        }
        desc.fieldCount = 1;
        desc.blocksPerField = static_cast<uint16_t>(blocks);
        // Entered and counted only after the data were written. The sizes and the block number
        // already stand from byte 10 on, so the struct must not be longer than 10 bytes or this
        // copy would overwrite them.
        std::memcpy(bytes + offset, &desc, sizeof(desc));
        ++header.fieldCount;
        header.directoryEnd = static_cast<uint16_t>(directoryPosition);
        nextFreeBlock = static_cast<uint16_t>(nextFreeBlock + blocks);
        // Counts data blocks alone; ReadHeader adds those of the comments itself.
        header.blocksInUse = static_cast<uint16_t>(header.blocksInUse + blocks);
        lastDataSize = static_cast<uint16_t>(dataBytes % kAsystBlockSize);
    }
    written = 1;
    return nullptr;
}

// Writes the header last, when the directory and the counts are complete. Returns 0 on success,
// and also when no file is open.
int32_t AsystDataFile::Finish() {
    if (!IsOpen()) return 0;
    if (Seek(0) < 0) return kFileDiskFull;
    if (const int32_t code = WriteRawCode(&header, sizeof(header))) return code;
    // The file ends with a whole block, also behind an odd number of comments.
    const int64_t end = int64_t{kAsystBlockSize} * nextFreeBlock;
    // A field that ends inside its last block, or reserved comments that were not all written,
    // leave the file short of a block boundary. One zero at the last byte of the last block
    // extends it, and no field data stand at that byte.
    if (lastDataSize != 0 || Length() < end) {
        const char zero = 0;
        if (Seek(end - 1) < 0) return kFileDiskFull;
        if (const int32_t code = WriteRawCode(&zero, 1)) return code;
    }
    return 0;
}
