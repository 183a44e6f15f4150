// The clipboard containers, the clipboard block of the private formats, and the
// clipboard helpers of texts, bitmaps, raw records, pasted arrays and single
// records of a file.
#include "datafiles/xdf_clipboard.h"

#include "core/arrays/arry.h"
#include "core/containers/block_chain.h"
#include "core/datasets/dptr_set.h"
#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "platform/base/clipboard.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstring>
#include <new>
#include <string>

// Moves XDF container images, plain texts and pasted arrays to and from the clipboard.
// PutXdfOnClipboard packs a header, the container bytes and an optional text into one block, and
// SplitBlock checks such a block before its parts are used. XtdClipbdFile either builds a
// container in memory for copying, or holds the clipboard open while a block is read. Copying an
// array or data set reads it from its file, writes it into a fresh clipboard container and hands
// over that image, while texts and documents go straight on as plain text. Functions returning a
// message give null on success.
const char* const kClipBlockedText =
    "Die Zwischenablage wird momentan von einer anderen Applikation blockiert!";
const char* const kClipCannotCopyText =
    "Die Daten können nicht in die Zwischenablage kopiert werden!";
const char* const kClipNoFormatText = "Die Zwischenablage enthält kein geeignetes Datenformat!";
const char* const kClipAccessFailedText =
    "Der Zugriff auf die Daten der Zwischenablage ist fehlgeschlagen!";
const char* const kClipNoDataText = "Die Zwischenablage enthält keine geeigneten Daten!";
const char* const kClipReadErrorText = "Fehler beim Zugriff auf die Zwischenablage!";
const char* const kClipNoArraysText = "Das Objekt in der Zwischenablage enthält keine Datenfelder!";
const char* const kClipNoConversionText =
    "Die Konvertierung eines Datensatzes in den gewünschten Typ ist noch nicht implementiert!";
const char* const kClipTypeNotCopiedText =
    "Dieser Objekttyp kann nicht in die Zwischenablage kopiert werden!";

namespace {

// The parts of a block read from the clipboard, checked against its size.
struct BlockParts {
    ClipBlockHeader header{};
    // Both pointers lead into the block given to SplitBlock and are valid only while that vector
    // is neither changed nor freed.
    const char* data = nullptr;
    const char* text = nullptr; // null without a text
    uint32_t dataLength = 0;
    uint32_t textLength = 0;
};

// False when the block is shorter than its header or its lengths reach beyond it.
bool SplitBlock(const std::vector<char>& block, BlockParts& parts) {
    if (block.size() < sizeof(ClipBlockHeader)) return false;
    std::memcpy(&parts.header, block.data(), sizeof parts.header);
    // Negative lengths must go before the casts below, which would turn -1 into 4294967295.
    if (parts.header.dataLength < 0 || parts.header.textLength < 0) return false;
    // Summed in 64 bits so that two large lengths cannot wrap. Data of 100 bytes and a text of 6
    // need 24 + 100 + 6 = 130 bytes; a longer block is accepted and its tail ignored.
    const uint64_t end = uint64_t{sizeof(ClipBlockHeader)} +
                         static_cast<uint32_t>(parts.header.dataLength) +
                         static_cast<uint32_t>(parts.header.textLength);
    if (end > block.size()) return false;
    parts.dataLength = static_cast<uint32_t>(parts.header.dataLength);
    parts.textLength = static_cast<uint32_t>(parts.header.textLength);
    parts.data = block.data() + sizeof(ClipBlockHeader);
    if (parts.textLength > 0) parts.text = parts.data + parts.dataLength;
    return true;
}

void AssignText(NewStr& out, const char* text, uint32_t room) {
    // The text ends at its first zero byte or at `room`, so a missing terminator does not lead the
    // read past the block. `text` must not point into `out`, which is freed before the copy.
    const size_t length = std::min<size_t>(strnlen(text, room), INT32_MAX - 1);
    out.Free();
    out.AssignN(text, static_cast<int32_t>(length));
}

} // namespace

// --- XtdClipbdFile -----------------------------------------------------------------

XtdClipbdFile::XtdClipbdFile() {
    // `holding` stays false for a container being written, so Release and the destructor leave the
    // clipboard alone.
    CreateInMemory(0, "");
}

XtdClipbdFile::XtdClipbdFile(win::HWND window, int32_t formatIndex) {
    const uint32_t format = ClipFormatId(formatIndex);
    // An unknown format, a clipboard that cannot be opened and a format without data all leave
    // `holding` false, so OpenError gives the same text for the three cases.
    if (format == 0 || !win::Clipboard::Open(window)) return;
    if (!win::Clipboard::GetData(format, held)) {
        win::Clipboard::Close();
        held.clear();
        return;
    }
    holding = true;
    // An image that cannot be opened keeps the data; the record operations then
    // report that nothing is open.
    BlockParts parts;
    if (SplitBlock(held, parts)) OpenImage(parts.data, parts.dataLength);
}

XtdClipbdFile::~XtdClipbdFile() {
    Release();
}

const char* XtdClipbdFile::OpenError() const {
    return holding ? nullptr : kClipBlockedText;
}

bool XtdClipbdFile::GetText(NewStr& text) const {
    if (!holding) return false;
    BlockParts parts;
    // The parts are not kept from the constructor, so the block is split again. When it carries no
    // text, the caller's string stays as it was.
    if (!SplitBlock(held, parts) || !parts.text) return false;
    AssignText(text, parts.text, parts.textLength);
    return true;
}

void XtdClipbdFile::Release() {
    // Makes a second call harmless, such as the destructor's after an explicit Release.
    if (!holding) return;
    // The container is closed before `held` is cleared, because its image was opened from those
    // bytes.
    Close(written != 0);
    held.clear();
    held.shrink_to_fit();
    holding = false;
    win::Clipboard::Close();
}

const char* XtdClipbdFile::CopyToClipboard(win::HWND window, const char* text,
                                           int32_t formatIndex) {
    // Closing comes first because it finishes a written container; Bytes and Size are then taken
    // from the finished image.
    if (const char* error = Close(written != 0)) return error;
    return PutXdfOnClipboard(window, Bytes(), Size(), text, formatIndex);
}

// --- Clipboard helpers --------------------------------------------------------------

const char* ClipboardOpenError(bool opened) {
    return opened ? nullptr : kClipBlockedText;
}

const char* PutXdfOnClipboard(win::HWND window, const void* data, uint64_t length, const char* text,
                              int32_t formatIndex) {
    // Counts the terminator, so "abc" gives 4 and an empty text gives 1. Only a null text gives 0,
    // which marks a block without text.
    const uint64_t textLength = text ? std::strlen(text) + 1 : 0;
    const uint32_t format = ClipFormatId(formatIndex);
    bool placed = false;
    const char* result = nullptr;
    if (format != 0) {
        if (!win::Clipboard::Open(window)) return kClipBlockedText;
        std::vector<char> block;
        const uint64_t size = sizeof(ClipBlockHeader) + length + textLength;
        // The header stores both lengths as int32, so larger ones are refused here, before the
        // buffer is sized. Null data is accepted only with length 0.
        bool ok = length <= INT32_MAX && textLength <= INT32_MAX && (length == 0 || data);
        if (ok) {
            try {
                block.resize(static_cast<size_t>(size));
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        if (ok) {
            ClipBlockHeader header{};
            header.format = formatIndex;
            header.dataLength = static_cast<int32_t>(length);
            header.textLength = static_cast<int32_t>(textLength);
            // The source's window handle and data address mean nothing to another
            // process here; both words stay 0.
            std::memcpy(block.data(), &header, sizeof header);
            if (length > 0)
                std::memcpy(block.data() + sizeof header, data, static_cast<size_t>(length));
            if (textLength > 0)
                std::memcpy(block.data() + sizeof header + length, text,
                            static_cast<size_t>(textLength));
            // Windows requires the clipboard to be emptied by the window that opened it before
            // data are set. The block is complete by then, so a failed allocation leaves the old
            // contents in place.
            ok = win::Clipboard::Empty() &&
                 win::Clipboard::SetData(format, block.data(), block.size());
        }
        // Closed here because CopyTextToClipboard below opens the clipboard for itself.
        win::Clipboard::Close();
        placed = ok;
        if (!ok) result = kClipCannotCopyText;
    }
    // The clipboard is emptied for the text only if no block was placed; otherwise emptying would
    // remove that block. With a text, the result is that of the text copy, also when the format is
    // unknown and only the text goes on.
    if (text) result = CopyTextToClipboard(window, text, !placed);
    return result;
}

const char* CopyTextToClipboard(win::HWND window, const char* text, bool emptyFirst) {
    if (!text) return nullptr;
    if (!win::Clipboard::Open(window)) return kClipBlockedText;
    // Without `emptyFirst` the text is added beside the formats already placed.
    bool ok = !emptyFirst || win::Clipboard::Empty();
    ok = ok && win::Clipboard::SetData(win::CF_TEXT, text, std::strlen(text) + 1);
    win::Clipboard::Close();
    return ok ? nullptr : kClipCannotCopyText;
}

const char* GetClipboardText(win::HWND window, NewStr& text) {
    if (!win::Clipboard::Open(window)) return kClipBlockedText;
    std::vector<char> data;
    const bool found = win::Clipboard::GetData(win::CF_TEXT, data);
    // GetData has filled our own vector, so the clipboard can be given back before the text is
    // taken over.
    win::Clipboard::Close();
    if (!found) return kClipNoFormatText;
    AssignText(text, data.data(), static_cast<uint32_t>(std::min<size_t>(data.size(), UINT32_MAX)));
    return nullptr;
}

const char* ReadClipboardBlock(win::HWND window, void* buffer, uint32_t size, NewStr* text,
                               uint32_t formatNumber) {
    if (!win::Clipboard::Open(window)) return kClipBlockedText;
    std::vector<char> block;
    const bool found = win::Clipboard::GetData(formatNumber, block);
    win::Clipboard::Close();
    if (!found) return kClipNoFormatText;
    BlockParts parts;
    if (!SplitBlock(block, parts)) return kClipAccessFailedText;
    // Data shorter than the buffer leave its remainder unchanged, and longer data are cut off. The
    // number of bytes copied is not reported.
    const uint32_t n = std::min(size, parts.dataLength);
    if (n > 0) std::memcpy(buffer, parts.data, n);
    if (text && parts.text) AssignText(*text, parts.text, parts.textLength);
    return nullptr;
}

const char* ReadClipboardArrays(win::HWND window, Arry* arrays[3], int32_t wantedType, char* name) {
    // Cleared before anything can fail, so the caller finds null pointers on the early returns.
    for (int32_t i = 0; i < 3; ++i)
        arrays[i] = nullptr;
    const int32_t format = FindClipboardFormat();
    if (format < 0) return kClipNoFormatText;
    XtdClipbdFile clip(window, format);
    if (clip.OpenError()) return kClipNoDataText;
    const char* result = nullptr;
    if (format == kClipDataSetObject) {
        // This format is read only as stored: the wanted type must be -1 or double, and any other
        // is refused before reading.
        if (wantedType != -1 && wantedType != kArryDouble) {
            result = kClipNoConversionText;
        } else {
            result = clip.ReadDataSetObject(0, arrays, name, nullptr);
        }
    } else if (ClipFormatProvides(format, kClipDataSet)) {
        // The reader's own error text is replaced by the general one here, while the other two
        // branches pass theirs on.
        if (clip.ReadDataSetArrays(0, arrays, -3, wantedType, name, nullptr))
            result = kClipReadErrorText;
    } else if (ClipFormatProvides(format, kClipArray)) {
        // A single array fills only arrays[0], and `name` is left untouched.
        result = clip.ReadArray(0, &arrays[0], 0, wantedType);
    } else {
        result = kClipNoArraysText;
    }
    clip.Release();
    return result;
}

// --- Single records of a file -------------------------------------------------------

namespace {

// Null until SetClipObjectCopier is called; until then plot-model records give
// kClipTypeNotCopiedText.
ClipObjectCopier plotModelCopier = nullptr;

// A type-32 document that starts with this word carries a header whose length
// follows it; the text starts behind the header.
constexpr uint16_t kDocumentHeaderTag = 14511;

const char* CopyArrayRecord(win::HWND window, xdfile& file, int32_t ordinal, uint16_t id) {
    Arry* read = nullptr;
    if (const char* error = file.ReadArray(ordinal, &read, 0, -1)) return error;
    // Takes ownership at once, so the array is freed on every return below.
    std::unique_ptr<Arry> array(read);
    // A fresh container, so the clipboard image carries this one record, under the id it had in
    // the file.
    XtdClipbdFile clip;
    if (const char* error = clip.WriteArray(*array, 0, id)) return error;
    return clip.CopyToClipboard(window, nullptr, kClipArray);
}

const char* CopyDataSetRecord(win::HWND window, xdfile& file, int32_t ordinal, uint16_t id) {
    d3DSet set;
    // Filled by the read and passed to the write, so the data set keeps its name on the clipboard.
    char name[kXdfDescriptionSize] = {};
    if (const char* error = file.ReadDataSet(ordinal, set, -1, name, nullptr)) return error;
    XtdClipbdFile clip;
    if (const char* error = clip.WriteDataSet(set, 0, 0, name, id)) return error;
    return clip.CopyToClipboard(window, nullptr, kClipDataSet);
}

const char* CopyDocumentRecord(win::HWND window, xdfile& file, int32_t ordinal) {
    BlockChain chain;
    if (const char* error = file.ReadBlob(ordinal, kXdfRtfDocument, chain, nullptr)) return error;
    const auto* bytes = reinterpret_cast<const char*>(chain.Bytes());
    size_t length = bytes ? chain.Size() : 0;
    size_t start = 0;
    uint16_t word[2] = {};
    if (length >= 4) std::memcpy(word, bytes, sizeof word);
    // The second word counts from the start of the record. In a record of 100 bytes a value of 20
    // leaves bytes 20 to 99 as text; a value of 300 is cut to 100 and gives an empty text.
    if (length >= 4 && word[0] == kDocumentHeaderTag) start = std::min<size_t>(word[1], length);
    // The text stops at a zero byte or the record's end. The string supplies the terminator that
    // CopyTextToClipboard relies on and the record may lack.
    const std::string text(bytes ? bytes + start : "",
                           bytes ? strnlen(bytes + start, length - start) : 0);
    return CopyTextToClipboard(window, text.c_str(), true);
}

} // namespace

void SetClipObjectCopier(ClipObjectCopier copier) {
    plotModelCopier = copier;
}

const char* CopyObjectToClipboard(win::HWND window, const char* fileName, int32_t entryIndex) {
    XtdDataFile file;
    if (const char* error = file.OpenFile(fileName, false)) return error;
    const XdfEntry* entry = file.Entry(entryIndex);
    if (!entry || entry->type == kXdfEmpty) return nullptr;
    const uint16_t type = entry->type;
    if (RecordTypeClipFormat(type) == -1) return nullptr;
    // `entryIndex` counts all directory entries, but the readers count within one type, so it is
    // translated first.
    const int32_t ordinal = file.GetTypeOrdinal(entryIndex, type);
    const uint16_t id = entry->id;

    const char* result = nullptr;
    switch (type) {
    case kXdfText: {
        NewStr text;
        result = file.ReadString(ordinal, text);
        // A string without a buffer is copied as an empty text, since CopyTextToClipboard would do
        // nothing for null and leave the old contents.
        if (!result) result = CopyTextToClipboard(window, text.Data() ? text.Data() : "", true);
        break;
    }
    case kXdfStringList: {
        NewStr list;
        result = file.ReadStringList(ordinal, list);
        if (!result) result = CopyTextToClipboard(window, list.Data() ? list.Data() : "", true);
        break;
    }
    case kXdfRtfDocument:
        result = CopyDocumentRecord(window, file, ordinal);
        break;
    case kXdfArray:
        result = CopyArrayRecord(window, file, ordinal, id);
        break;
    case kXdfDataSet:
        result = CopyDataSetRecord(window, file, ordinal, id);
        break;
    case kXdfDiagram:
    case kXdfAxis:
    case kXdfCurve:
    case kXdfPlot:
        // The copier works on the file while it is still open; it is closed only after the switch.
        result = plotModelCopier ? plotModelCopier(window, file, type, ordinal, id)
                                 : kClipTypeNotCopiedText;
        break;
    case kXdfDataSetObject:
        break;
    default:
        result = kClipTypeNotCopiedText;
        break;
    }
    file.Close(false);
    return result;
}
