// XtdClipbdFile, the XDF container filled for or read from one private clipboard
// format, the clipboard block that wraps it, and the clipboard helpers of texts,
// bitmaps, raw records and pasted arrays.
#pragma once

#include "datafiles/clip_formats.h"
#include "datafiles/xdf_mem_file.h"
#include "platform/base/win_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Arry;
class d3DPtrSet;
class NewStr;

#pragma pack(push, 1)
// The header of a private format's block; the data follow, then the text with
// its terminator.
struct ClipBlockHeader {
    int32_t format;     // format index 0 to 20
    int32_t dataLength; // D
    int32_t textLength; // T including the terminator; 0 without text
    uint32_t window;    // low 32 bits of the source's top-level window handle
    uint64_t address;   // the data's address in the source process
};
#pragma pack(pop)
static_assert(sizeof(ClipBlockHeader) == 24);
static_assert(offsetof(ClipBlockHeader, dataLength) == 4);
static_assert(offsetof(ClipBlockHeader, textLength) == 8);
static_assert(offsetof(ClipBlockHeader, window) == 12);
static_assert(offsetof(ClipBlockHeader, address) == 16);

// The clipboard texts.
extern const char* const kClipBlockedText;
extern const char* const kClipCannotCopyText;
extern const char* const kClipNoFormatText;
extern const char* const kClipAccessFailedText;
extern const char* const kClipNoDataText;
extern const char* const kClipReadErrorText;
extern const char* const kClipNoArraysText;
extern const char* const kClipNoConversionText;
extern const char* const kClipTypeNotCopiedText;

class XtdClipbdFile : public XtdMemFile {
public:
    // Writing: an empty container in memory (file kind 0, no description).
    XtdClipbdFile();
    // Reading: opens the clipboard for the window and the container image of the
    // format's block. The clipboard stays open until Release or destruction; when
    // it cannot be opened or has no data of the format it is closed at once.
    XtdClipbdFile(win::HWND window, int32_t formatIndex);
    ~XtdClipbdFile() override;

    // Null when the clipboard data were obtained, else the "blockiert" text.
    const char* OpenError() const;
    // The block's text into `text`, true when the data are held and carry one.
    bool GetText(NewStr& text) const;
    // Closes the container and the clipboard when the data are held.
    void Release();
    // Closes the container (finished when written) and puts its bytes on the
    // clipboard in the format, with the text (may be null).
    const char* CopyToClipboard(win::HWND window, const char* text, int32_t formatIndex);

private:
    // The format's block while a clipboard image is read.
    std::vector<char> held;
    bool holding = false;
};

// Puts a block of the data and the text on the clipboard in the format; the
// text also goes on as plain text. Null on success.
const char* PutXdfOnClipboard(win::HWND window, const void* data, uint64_t length, const char* text,
                              int32_t formatIndex);
// A text as plain text; nothing for a null text.
const char* CopyTextToClipboard(win::HWND window, const char* text, bool emptyFirst);
// The plain text of the clipboard.
const char* GetClipboardText(win::HWND window, NewStr& text);
// Up to `size` bytes of the data part of a private block (format number as
// registered) into the buffer, and its text into *text when asked.
const char* ReadClipboardBlock(win::HWND window, void* buffer, uint32_t size, NewStr* text,
                               uint32_t formatNumber);
// Pastes the arrays of a data set or an array from the best private format on the
// clipboard; arrays[0..2] receive new arrays owned by the caller or null.
// `name` (80 characters, may be null) receives the data set's name.
const char* ReadClipboardArrays(win::HWND window, Arry* arrays[3], int32_t wantedType, char* name);
// Null when `opened` is true, else the "blockiert" text.
const char* ClipboardOpenError(bool opened);
// Copies record `entryIndex` (a directory index) of an XDF file to the clipboard:
// texts, string lists and documents as plain text, arrays and data sets in their
// private formats, plot-model records through the installed copier. An empty
// entry, a data-set object and a type that has no format copy nothing and give
// null; the other types give kClipTypeNotCopiedText.
const char* CopyObjectToClipboard(win::HWND window, const char* fileName, int32_t entryIndex);

// The plot model's copier of its records (diagram, axis, curve, plot) into their
// clipboard formats, installed at start-up by the plot code above this layer.
using ClipObjectCopier = const char* (*)(win::HWND window, xdfile& file, uint16_t type,
                                         int32_t ordinal, uint16_t id);
void SetClipObjectCopier(ClipObjectCopier copier);
