// The command variables in projects: the predefined variables V0 to V9 and every
// declared variable written into a project's XDF container as one record of type
// 35 followed by the arrays and strings they hold, and read back when the project
// is opened.
#pragma once

#include <cstdint>

class DataSetAccess;
class xdfile;

// Writes the record (with the directory-entry id) and its data records. Returns
// null or the container's error text; *message becomes "Eine oder mehrere
// Variable konnten nicht gespeichert werden!" when a variable held a value that
// cannot be stored (an element or array reference, a temporary), else null.
// V0 to V9 are stored when they hold anything but the number 0, which they take
// anyway when a project is opened.
const char* SaveCommandVariables(xdfile& container, uint16_t id, const char** message);

// Reads record n of type 35 (-1: the current record) with its data records and
// replaces all variables by the stored ones. Every record is read before any
// variable changes, so a missing or damaged record changes nothing and returns the
// container's error text. *message: null, or the warning that not all variables
// or references could be restored. The access resolves references to data sets.
const char* RestoreCommandVariables(int32_t n, xdfile& container, const char** message,
                                    DataSetAccess* access);
