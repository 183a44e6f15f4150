// The data table of the symbol table: the rows from which the table is built.
#pragma once

#include "cmdlang/cmd_symbols.h"

#include <cstdint>

enum : int32_t {
    kRowInternal,      // "$$$$" entries 0 to 3
    kRowDelimiter,     // section delimiter ("ops", "ope", ...)
    kRowOperator,      // count = precedence
    kRowConstant,      // number value
    kRowKeyword,       // handler called without arguments
    kRowPredefined,    // THIS, V0 to V9: flags = initial value type
    kRowArgumentArray, // count = identifier 1000 to 1005
    kRowVariableSlots, // count = number of empty slots
    kRowUserSlots,     // count = number of empty user-function slots
    kRowFunction,      // count = argument count, flags = call forms
};

struct CmdSymbolRow {
    const char* name;
    int32_t kind;
    int32_t count;
    int16_t flags;
    double value;
    CmdHandler handler;
};

// The rows in table order.
const CmdSymbolRow* CmdSymbolRows(int32_t* count);
