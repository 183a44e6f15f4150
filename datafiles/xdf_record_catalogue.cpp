// The catalogue of XDF record types: their display names, the number of
// sub-records each record declares with a short description, and skipping a record
// together with its sub-records.
#include "datafiles/xdf_container.h"

#include "datafiles/description_fields.h"
#include "datafiles/file_errors.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Names record types and works out from a record's leading bytes how many sub-records it declares,
// so that a whole tree of records can be stepped over. DescribeEntry reads the record at the
// current directory entry, fills an optional description and returns the declared count.
// SkipObject asks it for the count of the entries it passes and sums them up. Both rely on the
// container's current entry, and reading a record also moves the file position. The table is
// indexed by the type number, so its order must follow the type constants.
constexpr const char* kRecordTypeNames[kXdfTypeCount] = {
    "unbekannt",
    "String (64K)",
    "[int16]",
    "[uint16]",
    "[int32]",
    "[uint32]",
    "[int64]",
    "[uint64]",
    "[float]",
    "[double]",
    "[extended]",
    "[complex]",
    "[xtd complex]",
    "Array",
    "Datensatz",
    "Diagramm",
    "Achse",
    "Gaußpeak",
    "Gauß-Set",
    "Optik-Auswertung",
    "Kurve",
    "Plot",
    "Kurvenfit",
    "Optik-Referenz",
    "Kontur-Parameter",
    "Datenlabel-Parameter",
    "Erweiterung Inhaltsverzeichnis",
    "Kurvenvorlage",
    "OLE Plot-Info",
    "Velquo Datensatz",
    "Velquo Projekt",
    "String(s)",
    "RTF Dokument",
    "Velquo View",
    "Erweiterung Optik-Auswertung",
    "Befehlszeilenvariable",
    "Mathematische Funktion",
    "Liste von Dateinamen",
    "Liste von Bild-Dateien",
    "Farb- und Histogrammeinstellungen",
    "Bildbearbeitung",
    "User-Button",
    "Ebenennamen",
};

// The leading bytes of a record, read into a fixed buffer.
struct RecordHead {
    // Must hold the largest n passed to readHead or readSized, the 1700 bytes of a curve fit,
    // since neither checks n against it.
    uint8_t bytes[1700];
    uint32_t size = 0;

    // Copying with memcpy allows any alignment. The offset is not checked against size, so a case
    // must first read a head that covers its fields.
    uint16_t U16(uint32_t at) const {
        uint16_t v = 0;
        std::memcpy(&v, bytes + at, sizeof v);
        return v;
    }
    int16_t I16(uint32_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(uint32_t at) const {
        uint32_t v = 0;
        std::memcpy(&v, bytes + at, sizeof v);
        return v;
    }
    int32_t I32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
    // The 80-character text field at `at` (cut at the end of what was read).
    void CopyText(char* text, uint32_t at) const {
        // Beyond the bytes read the text stays as it was, which is the empty string set by
        // DescribeEntry.
        if (!text || at >= size) return;
        const uint32_t n = std::min<uint32_t>(kXdfDescriptionSize - 1, size - at);
        const auto* start = reinterpret_cast<const char*>(bytes + at);
        const size_t length = strnlen(start, n);
        std::memcpy(text, start, length);
        text[length] = '\0';
    }
};

int32_t Bit(uint32_t value, int bit) {
    return static_cast<int32_t>((value >> bit) & 1u);
}

// Appends the texts of a stored string list quoted and separated by commas to
// `out`, cut with ".." so that everything fits into 80 characters; when a text had
// to be cut and more follow, the text ends with ",..". `texts` holds the leading
// part of the list's texts, link0 the link word stored at the record's end.
void DescribeStringList(std::string& out, const char* texts, uint32_t size, int32_t link0) {
    constexpr size_t room = kXdfDescriptionSize - 1;
    uint64_t pos = 0;
    int32_t link = link0;
    while (pos < size) {
        const char* text = texts + pos;
        const size_t length = strnlen(text, size - pos);
        // A link of 0 or below marks the last element.
        const bool more = link > 0;
        const std::string sep = out.empty() ? "" : ",";
        if (out.size() + sep.size() + 2 + length <= room) {
            out += sep + '"' + std::string(text, length) + '"';
        } else {
            // What is left for this text after the separator and two quotes, with three characters
            // kept back for ",.." when more follow. Signed, because it can fall below zero when
            // the line is nearly full.
            const int64_t avail = static_cast<int64_t>(room) -
                                  static_cast<int64_t>(out.size() + sep.size() + 2) -
                                  (more ? 3 : 0);
            if (avail >= 3) {
                char cut[kXdfDescriptionSize + 1];
                const std::string whole(text, length);
                CopyWithDots(cut, whole.c_str(), static_cast<int32_t>(avail));
                out += sep + '"' + cut + '"';
            }
            if (more && out.size() + 3 <= room) out += ",..";
            return;
        }
        if (!more) return;
        // The next element's link field, relative to the texts (the first element's
        // link field is the one moved to the record's end).
        const uint64_t next = pos + uint64_t{4} * static_cast<uint64_t>(link) - 4;
        // Links count units of 4 bytes from the element's own link field, which lies 4 bytes
        // before its text: with pos 0 and link 3, next is 8 and the following text starts at 12.
        // Requiring next to lie beyond pos keeps a damaged link from looping, and its field must
        // be within the bytes read.
        if (next <= pos || next + 4 > size) {
            if (out.size() + 3 <= room) out += ",..";
            return;
        }
        std::memcpy(&link, texts + next, sizeof link);
        pos = next + 4;
    }
}

} // namespace

const char* xdfile::RecordTypeName(int32_t type) {
    if (type < 0 || type >= kXdfTypeCount) return kRecordTypeNames[0];
    return kRecordTypeNames[type];
}

// Returns the direct sub-records only, taken from count, flag and reference fields at fixed
// offsets. 0 means none, but also a record that could not be read or whose leading word is not the
// expected one. A non-null text must have room for kXdfDescriptionSize bytes.
int32_t xdfile::DescribeEntry(char* text) {
    if (text) text[0] = '\0';
    if (current > lastIndex) return 0;
    const XdfEntry entry = directory[current];
    RecordHead r;
    // Reads the record's first n bytes; false on a short file.
    auto readHead = [&](uint32_t n) {
        r.size = 0;
        if (Seek(entry.offset) < 0 || ReadRawCode(r.bytes, n) != 0) return false;
        r.size = n;
        return true;
    };
    // A record that starts with a uint32 length which must be `n`, then n bytes.
    auto readSized = [&](uint32_t n) {
        uint32_t length = 0;
        // Offsets into r.bytes start behind the length word here, so field 1690 of a curve fit
        // lies 1694 bytes into the record.
        if (Seek(entry.offset) < 0 || ReadRawCode(&length, sizeof length) != 0 || length != n)
            return false;
        if (ReadRawCode(r.bytes, n) != 0) return false;
        r.size = n;
        return true;
    };

    int64_t count = 0;
    switch (entry.type) {
    case kXdfText: {
        uint16_t length = 0;
        if (Seek(entry.offset) < 0 || ReadRawCode(&length, sizeof length) != 0) return 0;
        // 77 characters, two quotes and the terminator make 80 bytes; the zeroed body supplies its
        // own terminator.
        const uint32_t n = std::min<uint32_t>(length, 77);
        char body[78] = {};
        if (ReadRawCode(body, n) != 0) return 0;
        if (text) std::snprintf(text, kXdfDescriptionSize, "\"%.77s\"", body);
        return 0;
    }
    case kXdfDataSet:
        if (!readHead(84)) return 0;
        r.CopyText(text, 4);
        return r.U16(2);
    case kXdfDiagram:
        if (!readHead(126) || r.U16(0) != 28292) return 0;
        count = int64_t{r.U16(6)} + r.U16(10);
        // The word at 14 counts only when the container has curve templates; without them it adds
        // nothing.
        if (r.U16(14) != 0 && CountEntries(kXdfCurveTemplate) > 0) count += r.U16(14);
        r.CopyText(text, 46);
        break;
    case kXdfGaussSet:
        if (!readHead(86) || r.U16(0) != 17233) return 0;
        r.CopyText(text, 6);
        return r.U16(4);
    case kXdfOptics: {
        if (!readHead(106) || r.U16(0) != 23816) return 0;
        // A reference of 0 or above stands for at least one record, even if the count at 2 is 0.
        if (r.I16(4) >= 0) count += std::max<int32_t>(r.U16(2), 1);
        if (r.I16(6) >= 0) count += 1;
        if (r.I16(18) > 0) count += int64_t{r.I16(18)} + r.I16(20);
        if (r.I16(22) > 0) count += r.I16(22);
        if (r.I16(10) >= 0) count += 1;
        const uint32_t f = r.U32(12);
        // A low word of 0xFFFF means none. Otherwise bits 0 and 1 form a number and bits 13 to 15
        // add one each: 0xA002 gives 2 + 1 + 0 + 1 = 4.
        if ((f & 0xFFFF) != 0xFFFF) count += (f & 3) + Bit(f, 13) + Bit(f, 14) + Bit(f, 15);
        r.CopyText(text, 26);
        break;
    }
    case kXdfCurve:
    case kXdfCurveTemplate:
        if (!readHead(124) || r.U16(0) != 27292) return 0;
        // Only a curve counts this reference; a curve template shares the layout but not this
        // sub-record.
        count = (entry.type == kXdfCurve && r.U16(6) != 0xFFFF) ? 1 : 0;
        if (r.U16(14) != 0 && CountEntries(kXdfDataLabelParams) > 0) count += 1;
        if (r.U16(12) != 0 && CountEntries(kXdfContourParams) > 0) count += 1;
        count += r.U32(8) & 15;
        r.CopyText(text, 44);
        break;
    case kXdfPlot:
        if (!readHead(198) || r.U16(0) != 26294) return 0;
        r.CopyText(text, 118);
        return r.U16(4);
    case kXdfCurveFit:
        if (!readSized(1700)) return 0;
        for (uint32_t at = 1690; at <= 1698; at += 2)
            count += r.U16(at);
        break;
    case kXdfOpticsReference:
        if (!readHead(122) || r.U16(0) != 27299) return 0;
        r.CopyText(text, 42);
        return r.I16(22) >= 0 ? 1 : 0;
    case kXdfDataSetObject: {
        if (!readHead(44) || r.U16(0) != 26191) return 0;
        const uint32_t f = r.U32(8);
        // The lowest three bits together stand for one record, bits 17 to 19 for one each: 0x60005
        // gives 1 + 1 + 1 + 0 = 3.
        return ((f & 7) != 0 ? 1 : 0) + Bit(f, 17) + Bit(f, 18) + Bit(f, 19);
    }
    case kXdfProject: {
        // Masking the lowest bit accepts both 26146 and 26147.
        if (!readHead(560) || (r.U16(0) & 0xFFFE) != 26146) return 0;
        const uint32_t f = r.U32(12);
        // Each of bits 8 to 13 stands for two records: flags 0x301 give 1 + 0 + 4 = 5, to which
        // the count at 4 and the twelve words from 52 to 74 are added.
        count = Bit(f, 0) + Bit(f, 1) + 2 * std::popcount((f >> 8) & 0x3Fu) + int64_t{r.I32(4)};
        for (uint32_t at = 52; at <= 74; at += 2)
            count += r.U16(at);
        break;
    }
    case kXdfStringList: {
        uint32_t length = 0;
        if (Seek(entry.offset) < 0 || ReadRawCode(&length, sizeof length) != 0 || length < 4)
            return 0;
        // Only the leading texts can show in 80 characters.
        const uint32_t n = std::min<uint32_t>(length - 4, 4096);
        std::string texts(n, '\0');
        int32_t link0 = 0;
        if (ReadRawCode(texts.data(), n) != 0) return 0;
        // Seeks past texts that were not read: with length 13 the texts take 9 bytes and the link
        // word starts at offset 13 of the record.
        if (Seek(int64_t{entry.offset} + 4 + (length - 4)) < 0 ||
            ReadRawCode(&link0, sizeof link0) != 0)
            return 0;
        std::string out;
        DescribeStringList(out, texts.data(), n, link0);
        if (text) CopyDescription(text, out.c_str());
        return 0;
    }
    case kXdfView:
        if (!readHead(88) || r.U16(0) != 26113) return 0;
        return int32_t{r.U16(32)} + r.U16(34) + r.U16(36) + r.U16(38);
    case kXdfCommandVariable:
        if (!readHead(20)) return 0;
        return r.I32(4);
    case kXdfMathFunction:
        if (!readHead(64)) return 0;
        return r.I16(2) >= 0 ? 1 : 0;
    case kXdfColorSettings:
        if (!readSized(252)) return 0;
        return std::popcount(r.U16(118));
    case kXdfImageProcessing:
        if (!readHead(336)) return 0;
        for (uint32_t at = 2; at <= 18; at += 2) {
            // In this group 0xFFFF means none, and the word at 12 stands for three records; in the
            // next group 0 means none.
            if (r.U16(at) != 0xFFFF) count += at == 12 ? 3 : 1;
        }
        for (uint32_t at = 284; at <= 294; at += 2) {
            if (r.U16(at) != 0) count += 1;
        }
        r.CopyText(text, 52);
        break;
    case kXdfUserButton: {
        uint32_t length = 0;
        if (Seek(entry.offset) < 0 || ReadRawCode(&length, sizeof length) != 0) return 0;
        // The text starts at most 255 bytes in; 80 characters of it are enough.
        const uint32_t n = std::min<uint32_t>(length, 255 + kXdfDescriptionSize);
        // Three bytes are the minimum because byte 1 gives the start of the text and byte 2 the
        // number shown before it.
        if (n < 3 || ReadRawCode(r.bytes, n) != 0) return 0;
        r.size = n;
        if (text) {
            const uint32_t start = r.bytes[1];
            const auto* body = reinterpret_cast<const char*>(r.bytes + start);
            // A start behind the bytes read gives an empty text instead of reading past them.
            const int shown = start < n ? static_cast<int>(strnlen(body, n - start)) : 0;
            std::snprintf(text, kXdfDescriptionSize, "%d: %.*s", static_cast<int>(r.bytes[2]),
                          shown, start < n ? body : "");
        }
        return 0;
    }
    default:
        return 0;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX));
}

const char* xdfile::SkipObject(int32_t n, uint16_t type, bool stopAtEnd) {
    if (const char* error = SeekEntry(n, type)) return error;
    // Records still to pass, the first included. Each one takes off itself and adds its
    // sub-records, so a record with two leaves goes 1, 2, 1, 0. This needs sub-records to follow
    // their parent in the directory.
    int64_t pending = 1;
    while (pending > 0) {
        if (current > lastIndex || directory[current].type == kXdfEmpty)
            return FileErrorText(kFileUnexpectedEnd);
        // Extension entries appear in no parent's count, so they are passed without changing
        // pending.
        if (directory[current].type != kXdfExtension) {
            // In 64 bits: a damaged count may be any 32-bit number.
            pending += int64_t{DescribeEntry(nullptr)} - 1;
            // Leaves current on the object's last record; otherwise it ends behind the object and
            // the extension entries following it.
            if (stopAtEnd && pending <= 0) return nullptr;
        }
        ++current;
    }
    while (current <= lastIndex && directory[current].type == kXdfExtension)
        ++current;
    return nullptr;
}
