// The check of a raw binary format against the length of the file it reads.
#pragma once

#include "datafiles/random_file.h"

#include <cstdint>

// Null when the format's start lies inside the file and, with a count above 0,
// that many elements fit behind it; else "Die angegebene Startposition liegt
// hinter dem Dateiende!" or "Der angegebene Datenbereich reicht über das
// Dateiende hinaus!". Computed in 64 bits, so no count overflows.
const char* CheckBinImportRange(const BinImportFormat& format, int64_t fileLength);

// The element code of a choice of the format group (0 Byte to 5 Long Double) with
// or without sign: signed 0, 1, 2, unsigned 3, 4, 5, then 6, 7, 8 for the floats.
int32_t BinElementCode(int32_t choice, bool withSign);
// The format group's choice (0 to 5) of an element code; 4 (Double) for any other.
int32_t BinElementChoice(int32_t elementType);
