// Range check and element codes of the raw binary format.
#include "datafiles/bin_format_range.h"

// Tests a raw import against the file length and maps a format choice with its sign to an element
// code and back. The round trip keeps the choice but drops the sign: choice 1 unsigned gives code
// 4, which leads back to 1.
const char* CheckBinImportRange(const BinImportFormat& format, int64_t fileLength) {
    if (format.offset >= fileLength)
        return "Die angegebene Startposition liegt hinter dem Dateiende!";
    if (format.count <= 0) return nullptr;
    const int64_t needed = int64_t{format.count} * ElementTypeSize(format.elementType);
    // With 100 bytes, offset 90 and three 4-byte elements, 12 bytes are needed but 10 remain.
    if (fileLength - format.offset < needed)
        return "Der angegebene Datenbereich reicht über das Dateiende hinaus!";
    return nullptr;
}

int32_t BinElementCode(int32_t choice, bool withSign) {
    if (choice < 0 || choice > 5) return 7;
    if (choice >= 3) return choice + 3;
    return withSign ? choice : choice + 3;
}

int32_t BinElementChoice(int32_t elementType) {
    if (elementType >= 0 && elementType <= 2) return elementType;
    if (elementType >= 3 && elementType <= 5) return elementType - 3;
    if (elementType >= 6 && elementType <= 8) return elementType - 3;
    return 4;
}
