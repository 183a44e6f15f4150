// The listings of the file-information dialog, without windows: the objects of an
// XDF container as an indented tree, the first lines of a text file and a hex
// dump of any file. Each reads from a descriptor opened by the caller, which stays
// open and is not repositioned for the caller's later use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileListing {
    std::vector<std::string> lines;
    // Lines in front of the first object of an XDF listing (0, or 3 with a
    // description); list line - headerLines is the directory index.
    int32_t headerLines = 0;
    // The kind text of an XDF file, "XDF (Typ = %ld)" with the header's kind.
    std::string kindText;
};

// The most lines of the text and hex listings.
inline constexpr int32_t kInfoTextLines = 200;
inline constexpr int32_t kInfoHexLines = 400;

// "%d: line" for up to 200 lines, "..." when the file goes on. Null or the error.
const char* ListTextFile(int32_t handle, FileListing& listing);
// Lines of 8 bytes with a separator before every eighth line; "..." when the last
// line was full. Null or the error.
const char* ListHexDump(int32_t handle, FileListing& listing);
// The comments and the array groups of an ASYST file: "%d Kommentar(e):", each
// comment after two blanks, "%d Array(s):" and "  %d x %s [sizes]" per group. A
// damaged directory ends the groups with its error; null or the error of opening.
const char* ListAsystFile(int32_t handle, FileListing& listing);
// The XDF tree. A directory entry whose record lies beyond the end of the file is
// listed with the damage in place of its description; the others still list.
// Null or the error of opening the container.
const char* ListXdfFile(int32_t handle, FileListing& listing);

// The record type of an XDF listing line, taken from its "(ID = %d)"; -1 when the
// line has none.
int32_t ListedRecordType(const std::string& line);

// The details view: a dump from any position with the bytes read as one of six
// element types (0 Byte, 1 Wort, 2 Long, 3 Float, 4 Double, 5 Long Double).
inline constexpr int32_t kDetailTypeCount = 6;
// 1, 2, 4, 4, 8, 10; 0 outside the table.
int32_t DetailElementSize(int32_t type);
// Bytes a line of the dump shows: max(element size, 8).
int32_t DetailLineBytes(int32_t type);
// The dump of `n` bytes read at file offset `position`, lines joined by "\r\n".
std::string FormatDetailDump(const uint8_t* bytes, uint32_t n, uint32_t position, int32_t type);

// The value fields of the details view for the bytes at the position, in the
// order Byte, Wort, Long (signed, unsigned, hex each), Float, Double, Long Double;
// a field is empty when too few bytes are left for it.
inline constexpr int32_t kDetailValueFields = 12;
struct DetailValues {
    std::string fields[kDetailValueFields];
};
DetailValues FormatDetailValues(const uint8_t* bytes, uint32_t n);
