// The command language's one global symbol table: operators, constants, keywords,
// predefined variables, argument arrays, variable slots, user-function slots and
// the built-in functions and statements, each with its handler.
#pragma once

#include "cmdlang/cmd_value.h"

#include <cstdint>

// A handler: fills the result (preset to the number 0) from the arguments; the
// symbol position is negative for object-notation calls and declaration
// initialisers. Fails by throwing MathError, ArryError or AnyError.
using CmdHandler = void (*)(CmdValue& result, int32_t symbol, CmdValue* args, int32_t count);

// Call-form flags of a function (kept in its value's type field).
enum : int16_t {
    kCmdPlainCall = 1,   // NAME(arguments)
    kCmdObjectCall = 2,  // handle.NAME(arguments)
    kCmdDeclaration = 4, // declaration word with its own syntax
};

struct CmdSymbol {
    static constexpr int32_t kNameSize = 16;
    char name[kNameSize];
    // Operators: precedence; functions: argument count (-2 any); "uis": slots in
    // use; argument arrays: their identifier 1000 to 1005; else 0.
    int32_t count;
    // Constants, keywords, variables: the value; functions: type = flags word.
    CmdValue value;
    CmdHandler handler;

    int16_t Flags() const { return value.type; }
};

// Positions of the section delimiters, recorded when the table is built.
struct CmdSections {
    int32_t ops = 0, ope = 0, scs = 0, sce = 0, uis = 0, uie = 0, ufs = 0, ufe = 0, sfs = 0,
            sfe = 0, end = 0;
};

class CmdSymbolTable {
public:
    static constexpr int32_t kEntryCount = 536;
    static constexpr int32_t kVariableSlots = 171;
    static constexpr int32_t kUserFunctionSlots = 8;
    static constexpr int32_t kArgumentArrays = 6;
    static constexpr int32_t kMaxNameLength = 15;

    // Fixed internal entries.
    static constexpr int32_t kNoOp = 0;
    static constexpr int32_t kOmitted = 1;
    static constexpr int32_t kComponentRef = 2;
    static constexpr int32_t kNegate = 3;

    // An entry. Its name changes only through the table's own functions (which
    // keep the name index), never by writing into it.
    // Inline: every evaluated node reads its entry.
    static CmdSymbol& At(int32_t position) {
        return entries_ ? entries_[position] : FirstAt(position);
    }
    static const CmdSections& Sections();

    // The first entry strictly between from and to named exactly `name`; 0 none.
    // A hash lookup, not a walk over the table.
    static int32_t Find(const char* name, int32_t from, int32_t to);
    // Counts every change of any entry's name: what a parse resolved stays valid
    // while the count is unchanged.
    static uint64_t NameGeneration();
    // True for an entry made from a constant row, whose value never changes.
    static bool IsFixedConstant(int32_t p);
    // Position of the named variable (an existing one unchanged), or a new one in
    // the first free slot with the type and a zero payload; 0 when no slot is
    // free, -1 when the name is longer than 15 characters.
    static int32_t NewVariable(const char* name, int16_t type);
    static void FreeVariable(int32_t position);
    // The entry whose stored value the given value denotes; 0 when none.
    static int32_t FindVariableOf(const CmdValue& value);
    static int32_t VariablesInUse() { return At(Sections().uis).count; }

    // Section tests: strictly between the two delimiters.
    static bool IsOperator(int32_t p) { return p > Sections().ops && p < Sections().ope; }
    static bool IsConstant(int32_t p) { return p > Sections().scs && p < Sections().sce; }
    static bool IsVariable(int32_t p) { return p > Sections().uis && p < Sections().uie; }
    static bool IsUserFunction(int32_t p) { return p > Sections().ufs && p < Sections().ufe; }
    static bool IsFunction(int32_t p) { return p > Sections().sfs && p < Sections().sfe; }

    // Copies the variable section aside / back (releasing the current values
    // first) / empties it; used around compilations of user functions.
    static void SaveVariables();
    static void RestoreVariables();
    static void EmptyVariables();

    // Binds the six argument-array entries to the argument arrays of an access.
    static void BindArgumentArrays(const class DataSetAccess* access);

private:
    friend struct SymbolTableAccess;
    // Builds the table on first use.
    static CmdSymbol& FirstAt(int32_t position);
    // The entries once the table exists.
    static inline CmdSymbol* entries_ = nullptr;
};

// Mode 3 empties the whole variable section; otherwise frees the handle variables
// (bit 2 set) or the other variables (bit 2 clear).
void ClearCommandVariables(int32_t mode);
// Empties every variable and releases the values of the constant section.
void ResetCommandVariables();
// THIS becomes a window handle (type 12) of the window with the id: the command
// window's own, which a command file reaches its window through.
void SetThisWindow(int32_t windowId);
