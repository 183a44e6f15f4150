// Current-voltage curves of solar cells and modules from the two binary file
// formats of their measuring instruments, read into one data set each.
#pragma once

#include <cstdint>

class DataFile;
class ImportHost;
struct ImportTarget;

// Whether the 8 bytes at the offset read as a time hh:mm:ss.
bool IsTimeAt(DataFile& file, int64_t offset);

// Reads one file of either format (told apart by its length) and stores voltages
// as X and currents as Y in the target's data set, named by a summary of the
// measurement, the file name as its source; the target then points behind it.
// Null on success, else the error text with the target's data set untouched.
const char* ImportInstrumentFile(DataFile& file, ImportTarget& target, ImportHost& host);
