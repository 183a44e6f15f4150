// The symbol table against the language's list of names: sections and their
// sizes, operator order and precedences, constants, and every built-in's argument
// count and call forms; variable slots and their clearing.
#include "cmdlang/cmd_symbols.h"

#include "cmdlang/cmd_symbol_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// Checks the process-wide symbol table against rows written out here, so a changed, moved or
// dropped entry shows up as a mismatch. The first tests read fixed entries by position or by name:
// a section lies between two delimiter entries, and a position counter walks from one to the
// other. The later tests make, free, clear and save variables in the user section and look at the
// slots they get. As the table is static, the fixture empties the variables before a test and
// resets them after it, while the index test outside the fixture does its own clearing.
struct FunctionRow {
    const char* name;
    // Compared with the entry's count as it stands, negative values included, so -2 must be stored
    // as -2 in the table too.
    int32_t count;
    // Compared as a whole with Flags(), not bit by bit: a row with 3 fails if the entry has only 1
    // or only 2.
    int32_t flags;
};

// The 266 functions and statements with their argument counts and call forms.
const FunctionRow kFunctions[] = {
    {"IF", 1, 1},
    {"ELSIF", 1, 1},
    {"WHILE", 1, 1},
    {"FOREACH", -2, 2},
    {"FORRGB16", 4, 2},
    {"FORRGBA16", 4, 2},
    {"FORRGB", 4, 2},
    {"FORRGBA", 4, 2},
    {"GETVERSION", 1, 1},
    {"ASSIGN", -2, 3},
    {"EXEC", 4, 1},
    {"TOOLBUTTON", 4, 1},
    {"VAR", 0, 4},
    {"ISDEF", 0, 4},
    {"UNDEF", 0, 4},
    {"GETTYPE", 1, 2},
    {"GETERROR", 0, 1},
    {"HANDLE", 0, 6},
    {"SET", 2, 2},
    {"EVAL", 1, 1},
    {"SETEVENTLINK", 5, 1},
    {"GETEVENTINFO", 1, 1},
    {"EXP", 1, 3},
    {"LN", 1, 3},
    {"LOG", 1, 3},
    {"LOGN", 2, 1},
    {"POW", 2, 1},
    {"MOD", 2, 1},
    {"SQR", 1, 3},
    {"SQRT", 1, 3},
    {"SIN", 1, 3},
    {"COS", 1, 3},
    {"TAN", 1, 3},
    {"SINH", 1, 3},
    {"COSH", 1, 3},
    {"TANH", 1, 3},
    {"ASIN", 1, 3},
    {"ACOS", 1, 3},
    {"ATAN", 1, 3},
    {"ATAN2", 2, 1},
    {"ERF", 1, 3},
    {"ERFC", 1, 3},
    {"ABS", 2, 3},
    {"MAG", 2, 1},
    {"ARG", 2, 1},
    {"SIGNUM", 1, 3},
    {"FIX", 1, 3},
    {"CEIL", 1, 3},
    {"FLOOR", 1, 3},
    {"BIT", -2, 1},
    {"MIN", 2, 1},
    {"MAX", 2, 1},
    {"ARRMIN", -2, 1},
    {"ARRMAX", -2, 1},
    {"ARRSUM", -2, 1},
    {"ARRMEAN", -2, 1},
    {"ARRPROD", -2, 1},
    {"CSUM", 1, 3},
    {"CPROD", 1, 3},
    {"CMIN", 1, 3},
    {"CMAX", 1, 3},
    {"COMPARE", 4, 1},
    {"RGB", 4, 1},
    {"RED", 1, 1},
    {"GREEN", 1, 1},
    {"BLUE", 1, 1},
    {"ALPHA", 1, 1},
    {"COLOR", 2, 1},
    {"XRGB", 2, 3},
    {"COLOR16", 2, 1},
    {"XRGB16", 2, 3},
    {"RGB16", 4, 1},
    {"RED16", 1, 1},
    {"GREEN16", 1, 1},
    {"BLUE16", 1, 1},
    {"ALPHA16", 1, 1},
    {"GREY", 1, 1},
    {"GREY16", 1, 1},
    {"PRINT", 2, 3},
    {"PREC", 1, 1},
    {"ECHO", 1, 1},
    {"PAUSE", 1, 1},
    {"MSGBOX", 6, 1},
    {"INPUT", -2, 1},
    {"VALUE", 1, 1},
    {"SCAN", -2, 1},
    {"FORMAT", -2, 1},
    {"LEFT", 2, 1},
    {"RIGHT", 2, 1},
    {"MID", 3, 1},
    {"SECTION", 5, 1},
    {"LEN", 1, 3},
    {"TRIM", 1, 3},
    {"RTRIM", 1, 3},
    {"LTRIM", 1, 3},
    {"INSTR", 3, 1},
    {"SUBST", 3, 3},
    {"CHR", 1, 1},
    {"CNVESC", 1, 3},
    {"CODE", 1, 1},
    {"SELECTFILES", -2, 1},
    {"SELECTEDFILE", 1, 1},
    {"SELECTEDCOUNT", 0, 1},
    {"FILENAME", 3, 1},
    {"GETFILEINFO", 2, 1},
    {"DELETE", 2, 1},
    {"DATE", 3, 1},
    {"TIME", 3, 1},
    {"CLOCK", 1, 1},
    {"EXCHANGE", 2, 1},
    {"TRANS", 1, 3},
    {"FILL", 4, 3},
    {"SLICE", 3, 3},
    {"XSECT", 3, 3},
    {"UNSLICE", 1, 2},
    {"UNSECT", 1, 2},
    {"SUB", 6, 3},
    {"UNSUB", 2, 2},
    {"ISSUB", 2, 2},
    {"DIM", -2, 3},
    {"REDIM", -2, 3},
    {"REFER", -2, 2},
    {"REFTO", -2, 1},
    {"VECTOR", -2, 1},
    {"MATRIX", -2, 1},
    {"LAMINATE", 2, 3},
    {"CATENATE", 2, 3},
    {"ROTATE", 3, 3},
    {"DIMS", 1, 3},
    {"SHAPE", 1, 3},
    {"INDEX", 3, 3},
    {"TRUEIDX", 2, 3},
    {"VALIDIDX", 2, 3},
    {"INDICES", 2, 3},
    {"REPLACE", 5, 3},
    {"CUT", 2, 2},
    {"HAS", 2, 2},
    {"ISVALID", 1, 3},
    {"SETCMNT", 2, 2},
    {"GETCMNT", 1, 2},
    {"GETINFO", 3, 2},
    {"FIND", 3, 3},
    {"SHOW", 3, 2},
    {"CLOSE", 1, 2},
    {"GETTITLE", 1, 2},
    {"SETTITLE", 2, 2},
    {"SHOWTOOLTIP", 3, 2},
    {"SETPOS", 3, 2},
    {"SETSIZE", 3, 2},
    {"SETCOLOR", 3, 2},
    {"SETCOLOR16", 4, 2},
    {"DS", 1, 1},
    {"CREATE", 2, 3},
    {"REMOVE", -2, 2},
    {"MOVETO", 3, 2},
    {"SETACTIVE", 1, 2},
    {"GETACTIVE", 1, 2},
    {"ARRAY", 2, 2},
    {"X", 1, 3},
    {"Y", 1, 3},
    {"Z", 1, 3},
    {"EXCHXY", 1, 3},
    {"MAKELINE", 1, 3},
    {"MAKEGRID", 2, 3},
    {"RASTERIZE", 5, 3},
    {"TRIANGULATE", 5, 3},
    {"VIEW", -2, 3},
    {"ADD", -2, 2},
    {"OPEN", 4, 2},
    {"OPENBIN", -2, 2},
    {"OPENTXT", -2, 2},
    {"OPENXLS", -2, 2},
    {"OPENIMG", 4, 2},
    {"SAVE", 3, 2},
    {"SAVEAS", 4, 2},
    {"SAVETXT", 8, 2},
    {"SAVEXLS", 4, 2},
    {"SAVEIMG", 5, 2},
    {"SETDIRTY", 2, 2},
    {"ISDIRTY", 1, 2},
    {"GETFILENAME", 2, 2},
    {"SETFILENAME", 2, 2},
    {"SELECT", 4, 2},
    {"GETSEL", 2, 2},
    {"ADDTOPLOT", 4, 2},
    {"SETAXIS", 7, 2},
    {"SETAXISTEXT", 3, 2},
    {"SETCURVESTYLE", 5, 2},
    {"SETSYMBOL", 3, 2},
    {"SETCURVECOLOR", 6, 2},
    {"SETCOLORCODING", 7, 2},
    {"SETCOLORREF", 7, 2},
    {"SETSTYLES", 2, 2},
    {"SETLEGEND", 2, 2},
    {"PLOT", 1, 1},
    {"ADDDIAG", 3, 2},
    {"ADDCURVE", 6, 2},
    {"SETDIAGTEXT", 3, 2},
    {"SETDIAGLAYOUT", 7, 2},
    {"GETDATA", 3, 2},
    {"SETDATA", 4, 2},
    {"FIT", 1, 1},
    {"SETWEIGHT", 2, 2},
    {"GETSIM", 2, 2},
    {"SETSIM", 4, 2},
    {"CALCSIM", 2, 2},
    {"GETMODEL", 1, 2},
    {"SETMODEL", 3, 2},
    {"GETNAME", 1, 2},
    {"GETEQUATION", 1, 2},
    {"GETPARAM", 2, 2},
    {"SETPARAM", 4, 2},
    {"GETPARNAME", 2, 2},
    {"GETPARSTR", 2, 2},
    {"SETPARFMT", 2, 2},
    {"GETPARCOUNT", 1, 2},
    {"SETITERCOUNT", 2, 2},
    {"ITERATE", 4, 2},
    {"GETCHISQR", 1, 2},
    {"UNDO", 1, 2},
    {"OPTICS", 1, 1},
    {"IMAGE", 1, 3},
    {"SETGRADATION", 4, 2},
    {"FINDSTARS", 12, 2},
    {"ADDSTARS", 7, 2},
    {"MATCHSTARS", 5, 3},
    {"MAPIMAGE", 4, 1},
    {"SETRANGE", 7, 2},
    {"OPENDLG", 4, 3},
    {"SAVEDLG", 3, 3},
    {"COPY", 2, 3},
    {"PASTE", 1, 3},
    {"JOIN", 5, 3},
    {"RFFT", 3, 1},
    {"IRFFT", 3, 1},
    {"IFFT", -2, 1},
    {"FFT", -2, 1},
    {"FITPOLY", -2, 1},
    {"POLY", -2, 1},
    {"INTPOLY", 1, 3},
    {"DIFFPOLY", 1, 3},
    {"DIFF", 4, 2},
    {"INT", 4, 2},
    {"SHRINK", 3, 2},
    {"IDXIPOL", 2, 1},
    {"LOOKUP", 2, 1},
    {"LOOKUPIPOL", 2, 1},
    {"LOOKUPXPOL", 2, 1},
    {"IPOL", 3, 1},
    {"IPOL2D", 3, 3},
    {"XPOL", 3, 1},
    {"SORTED", 2, 1},
    {"SORT", -2, 2},
    {"SORTREV", -2, 2},
    {"SORTBYINDEX", 3, 2},
    {"SORTIDX", 2, 1},
    {"REV", 2, 3},
    {"MEDIAN", 5, 3},
    {"MEAN", 5, 3},
    {"FILTER", 3, 3},
    {"FILTERWEIGHTS", 2, 2},
    {"MAP", 3, 3},
    {"DISTRIB", 5, 3},
    {"DISTRIB2D", 7, 3},
    {"HISTOGRAM", 5, 3},
    {"HISTOGRAM2D", 7, 3},
};

// Operators have no argument count of their own: the same count member of the entry that holds a
// function's arguments holds an operator's precedence.
struct OperatorRow {
    const char* name;
    int32_t precedence;
};

// The order is part of the test, because the rows are matched by position and not looked up. A
// higher number binds tighter: ** has 16, * has 15 and + has 14, while the assignments share 4.
// Inserting an operator in the table needs a row at the same place here and a new section size.
const OperatorRow kOperators[] = {
    {"+", 14},  {"-", 14}, {"*", 15}, {"/", 15},  {",", 3},   {"(", 18}, {"[", 18}, {"==", 11},
    {"!=", 11}, {"<", 12}, {">", 12}, {"<=", 12}, {">=", 12}, {"||", 6}, {"|", 8},  {"^", 9},
    {"&&", 7},  {"&", 10}, {"%", 15}, {"**", 16}, {"~", 17},  {"!", 17}, {"]", 3},  {"?", 5},
    {")", 3},   {"=", 4},  {"+=", 4}, {"-=", 4},  {"*=", 4},  {"/=", 4},
};

// Constants are matched by position as well, and their value is compared with EXPECT_DOUBLE_EQ,
// which allows for a rounding difference of a few units in the last place.
struct ConstantRow {
    const char* name;
    double value;
};

// These 20 rows open the section that starts at scs; the keywords must follow directly, as one
// counter runs through both lists.
const ConstantRow kConstants[] = {
    {"PI", 3.141592653589793},
    {"E", 2.718281828459045},
    {"G", 6.6743e-11},
    {"EPS0", 8.85418781762e-12},
    {"MUE0", 1.2566370614359173e-06},
    {"C", 299792458},
    {"H", 6.62607015e-34},
    {"K", 1.380649e-23},
    {"fCs", 9192631770},
    {"Kcd", 683},
    {"RK", 25812.80745},
    {"NA", 6.02214076e23},
    {"R", 8.314462618},
    {"VM", 0.02241396954},
    {"NL", 2.686780111e+25},
    {"Q", 1.602176634e-19},
    {"ME", 9.1093837015e-31},
    {"MP", 1.67262192369e-27},
    {"MN", 1.67492749804e-27},
    {"AMU", 1.6605390666e-27},
};

// Nine words that take no arguments but do something: each entry has a handler and a count of 0,
// which sets it apart from the constants before it.
const char* const kKeywords[] = {"EXIT",     "QUIT", "CLRVARS", "CLRHNDLS", "BREAK",
                                 "CONTINUE", "ELSE", "DO",      "CLS"};

// Tests in this fixture may rely on an empty user section, so the first variable they make lands
// in the first slot, uis + 1.
class SymbolTableTest : public ::testing::Test {
protected:
    // The argument is a set of bits: 1 clears number variables, 2 clears handles, and 3 clears
    // both. Variables left by another test would otherwise shift the slots expected here.
    void SetUp() override { ClearCommandVariables(3); }
    void TearDown() override { ResetCommandVariables(); }
    // A reference to the table's own section bounds. Each bound is the position of a delimiter, so
    // the usable entries run from start + 1 to end - 1.
    const CmdSections& s = CmdSymbolTable::Sections();
};

// The sizes fix each position: ops is 4, ope 35, scs 36, sce 83, uis 84, uie 256, ufs 257, ufe
// 266, sfs 267, sfe 534 and end 535, which makes 536 entries. Adding an entry to one section moves
// all later ones.
TEST_F(SymbolTableTest, SectionsHaveTheirSizesInOrder) {
    EXPECT_EQ(s.end + 1, CmdSymbolTable::kEntryCount);
    // The first four entries carry a placeholder name. Position 0 is therefore no ordinary symbol,
    // which lets Find return 0 for a name it does not find.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(CmdSymbolTable::At(i).name, "$$$$");
    EXPECT_EQ(s.ops, 4);
    // One is subtracted because both bounds are delimiters: 35 - 4 - 1 gives the 30 operators.
    EXPECT_EQ(s.ope - s.ops - 1, 30);
    EXPECT_EQ(s.scs, s.ope + 1);
    // The sum follows the order in the section: 20 constants, 9 keywords, THIS, the ten variables
    // V0 to V9, and 6 entries with the ids 1000 to 1005, 46 in all.
    EXPECT_EQ(s.sce - s.scs - 1, 20 + 9 + 1 + 10 + 6);
    EXPECT_EQ(s.uis, s.sce + 1);
    // The number of variables a program can have at once; the test of the full section fills
    // exactly this many.
    EXPECT_EQ(s.uie - s.uis - 1, 171);
    EXPECT_EQ(s.ufs, s.uie + 1);
    EXPECT_EQ(s.ufe - s.ufs - 1, 8);
    EXPECT_EQ(s.sfs, s.ufe + 1);
    EXPECT_EQ(s.sfe - s.sfs - 1, 266);
    EXPECT_EQ(s.end, s.sfe + 1);
    // The negation entry and the omitted argument.
    EXPECT_EQ(CmdSymbolTable::At(CmdSymbolTable::kNegate).count, 1);
    EXPECT_EQ(CmdSymbolTable::At(CmdSymbolTable::kNegate).Flags(), 1);
    // An omitted argument is a plain value with a type of its own and nothing to call, unlike the
    // component reference below, which needs a handler.
    EXPECT_EQ(CmdSymbolTable::At(CmdSymbolTable::kOmitted).handler, nullptr);
    EXPECT_EQ(CmdSymbolTable::At(CmdSymbolTable::kOmitted).value.type, kCmdOmitted);
    EXPECT_NE(CmdSymbolTable::At(CmdSymbolTable::kComponentRef).handler, nullptr);
}

TEST_F(SymbolTableTest, OperatorsInTableOrderWithPrecedence) {
    int32_t p = s.ops + 1;
    for (const OperatorRow& op : kOperators) {
        SCOPED_TRACE(op.name);
        EXPECT_STREQ(CmdSymbolTable::At(p).name, op.name);
        EXPECT_EQ(CmdSymbolTable::At(p).count, op.precedence);
        ++p;
    }
    // Reaching the closing delimiter shows that the table has no operator beyond the rows: 5 + 30
    // is 35.
    EXPECT_EQ(p, s.ope);
}

TEST_F(SymbolTableTest, ConstantsKeywordsAndPredefinedVariables) {
    // This one counter passes through the whole section, so an extra or missing entry makes the
    // names after it fail too. THIS is expected at 36 + 1 + 20 + 9 = 66.
    int32_t p = s.scs + 1;
    for (const ConstantRow& c : kConstants) {
        SCOPED_TRACE(c.name);
        const CmdSymbol& e = CmdSymbolTable::At(p++);
        EXPECT_STREQ(e.name, c.name);
        EXPECT_EQ(e.value.type, kCmdNumber);
        EXPECT_DOUBLE_EQ(e.value.number, c.value);
    }
    for (const char* k : kKeywords) {
        const CmdSymbol& e = CmdSymbolTable::At(p++);
        EXPECT_STREQ(e.name, k);
        EXPECT_EQ(e.value.type, kCmdNumRef);
        EXPECT_EQ(e.count, 0);
        EXPECT_NE(e.handler, nullptr);
    }
    EXPECT_STREQ(CmdSymbolTable::At(p).name, "THIS");
    // THIS has the type of a handle variable without a handle, whereas V0 to V9 start as number
    // references.
    EXPECT_EQ(CmdSymbolTable::At(p++).value.type, kCmdNoHandle);
    for (int32_t v = 0; v < 10; ++v) {
        const CmdSymbol& e = CmdSymbolTable::At(p++);
        EXPECT_EQ(std::string(e.name), "V" + std::to_string(v));
        EXPECT_EQ(e.value.type, kCmdNumRef);
    }
    // Here count is neither an argument count nor a precedence but an id, and the ids must be
    // consecutive and ascending.
    for (int32_t id = 1000; id <= 1005; ++id)
        EXPECT_EQ(CmdSymbolTable::At(p++).count, id);
    EXPECT_EQ(p, s.sce);
}

TEST_F(SymbolTableTest, EveryFunctionHasItsCountAndFlags) {
    // Stops the test early if a row was added or removed without the section size. With 266
    // different names, all found in a section of 266 entries, the two lists must be the same.
    ASSERT_EQ(sizeof(kFunctions) / sizeof(kFunctions[0]), 266u);
    std::set<std::string> seen;
    for (const FunctionRow& f : kFunctions) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(seen.insert(f.name).second) << "listed twice";
        // The search is limited to the function section, so a constant or variable of the same
        // name cannot stand in for a missing function.
        const int32_t p = CmdSymbolTable::Find(f.name, s.sfs, s.sfe);
        // Must be an ASSERT: 0 means not found, and going on would compare the placeholder entry
        // at position 0.
        ASSERT_GT(p, 0);
        EXPECT_EQ(CmdSymbolTable::At(p).count, f.count);
        EXPECT_EQ(CmdSymbolTable::At(p).Flags(), f.flags);
        EXPECT_NE(CmdSymbolTable::At(p).handler, nullptr);
    }
    // Nothing else is in the section.
    for (int32_t p = s.sfs + 1; p < s.sfe; ++p)
        EXPECT_TRUE(seen.count(CmdSymbolTable::At(p).name)) << CmdSymbolTable::At(p).name;
}

TEST_F(SymbolTableTest, DelimitersAreNeverFound) {
    EXPECT_EQ(CmdSymbolTable::Find("ops", s.scs, s.sfe), 0);
    // Delimiters are lower case: no upper-cased name reaches them.
    EXPECT_EQ(CmdSymbolTable::Find("UIS", s.scs, s.sfe), 0);
    // Find compares case exactly. Callers have to pass names in upper case, even though the
    // command text itself may say sin.
    EXPECT_EQ(CmdSymbolTable::Find("sin", s.scs, s.sfe), 0);
    EXPECT_GT(CmdSymbolTable::Find("SIN", s.scs, s.sfe), 0);
}

// Three kinds of answer are told apart: a positive slot, 0 when the section is full, and -1 when
// the name is too long.
TEST_F(SymbolTableTest, NewVariableReusesNamesAndSlots) {
    const int32_t a = CmdSymbolTable::NewVariable("A", kCmdNumRef);
    const int32_t b = CmdSymbolTable::NewVariable("B", kCmdNumRef);
    EXPECT_EQ(a, s.uis + 1);
    EXPECT_EQ(b, s.uis + 2);
    // A known name gets its old slot even if another type is asked for, so the count below stays
    // at 2.
    EXPECT_EQ(CmdSymbolTable::NewVariable("A", kCmdNoHandle), a);
    EXPECT_EQ(CmdSymbolTable::VariablesInUse(), 2);
    // Sixteen letters are one too many; the fifteen of the next line are the longest name
    // accepted.
    EXPECT_EQ(CmdSymbolTable::NewVariable("ABCDEFGHIJKLMNOP", kCmdNumRef), -1);
    EXPECT_GT(CmdSymbolTable::NewVariable("ABCDEFGHIJKLMNO", kCmdNumRef), 0);

    CmdSymbolTable::FreeVariable(a);
    EXPECT_EQ(CmdSymbolTable::VariablesInUse(), 3); // slots below the last may be free
    // A new name takes the lowest free slot, here the one A gave up, before any slot beyond the
    // last used one.
    EXPECT_EQ(CmdSymbolTable::NewVariable("C", kCmdNumRef), a);
    // With the third and then the second slot freed, the last one in use is C in the first, so the
    // count drops from 3 to 1 at once.
    CmdSymbolTable::FreeVariable(s.uis + 3);
    CmdSymbolTable::FreeVariable(b);
    EXPECT_EQ(CmdSymbolTable::VariablesInUse(), 1);
}

TEST_F(SymbolTableTest, FullSectionGivesZero) {
    char name[16];
    for (int32_t i = 0; i < 171; ++i) {
        std::snprintf(name, sizeof name, "V_%d", int(i));
        ASSERT_GT(CmdSymbolTable::NewVariable(name, kCmdNumRef), 0);
    }
    EXPECT_EQ(CmdSymbolTable::NewVariable("ONEMORE", kCmdNumRef), 0);
    // An existing name needs no free slot, so it must still be found when the section is full.
    EXPECT_GT(CmdSymbolTable::NewVariable("V_5", kCmdNumRef), 0);
}

TEST_F(SymbolTableTest, ClearKeepsTheOtherKindAndPredefined) {
    const int32_t n = CmdSymbolTable::NewVariable("N", kCmdNumRef);
    const int32_t h = CmdSymbolTable::NewVariable("H", kCmdNoHandle);
    const int32_t v0 = CmdSymbolTable::Find("V0", s.scs, s.sce);
    // V0 lies in the section of constants, outside the user variables, and must keep its 7 when
    // number variables are cleared.
    CmdSymbolTable::At(v0).value.number = 7;
    ClearCommandVariables(1);
    // A freed slot is marked by an empty name, not by its value or type.
    EXPECT_EQ(CmdSymbolTable::At(n).name[0], 0);
    EXPECT_STREQ(CmdSymbolTable::At(h).name, "H");
    EXPECT_EQ(CmdSymbolTable::At(v0).value.number, 7);
    // N is made again so that the clear of the handles has a number variable to spare.
    CmdSymbolTable::NewVariable("N", kCmdNumRef);
    ClearCommandVariables(2);
    EXPECT_EQ(CmdSymbolTable::Find("H", s.uis, s.uie), 0);
    EXPECT_GT(CmdSymbolTable::Find("N", s.uis, s.uie), 0);
    // Set back by hand, since this entry is shared by the whole test program and the clear above
    // was just shown to leave it alone.
    CmdSymbolTable::At(v0).value.number = 0;
}

TEST_F(SymbolTableTest, SaveEmptyRestoreBracketsTheVariables) {
    const int32_t a = CmdSymbolTable::NewVariable("KEEP", kCmdNumRef);
    CmdSymbolTable::At(a).value.number = 3;
    // The order matters: save first, then empty, then restore. Emptying before saving would leave
    // KEEP nothing to come back from.
    CmdSymbolTable::SaveVariables();
    CmdSymbolTable::EmptyVariables();
    EXPECT_EQ(CmdSymbolTable::VariablesInUse(), 0);
    CmdSymbolTable::NewVariable("TEMP", kCmdNumRef);
    CmdSymbolTable::RestoreVariables();
    EXPECT_EQ(CmdSymbolTable::Find("TEMP", s.uis, s.uie), 0);
    // The old position is valid again after the restore, value included, so positions taken before
    // the save may be used afterwards.
    EXPECT_EQ(CmdSymbolTable::At(a).value.number, 3);
}

// The variable is recognised by the address the reference points to, not by value or name. That
// works for user variables and for predefined ones such as V3, and an address outside the table
// gives 0.
TEST_F(SymbolTableTest, FindVariableOfNumbersAndArrays) {
    const int32_t a = CmdSymbolTable::NewVariable("A", kCmdNumRef);
    CmdValue ref;
    ref.SetEmpty(kCmdNumRef);
    ref.numRef = &CmdSymbolTable::At(a).value.number;
    EXPECT_EQ(CmdSymbolTable::FindVariableOf(ref), a);
    const int32_t v3 = CmdSymbolTable::Find("V3", s.scs, s.sce);
    ref.numRef = &CmdSymbolTable::At(v3).value.number;
    EXPECT_EQ(CmdSymbolTable::FindVariableOf(ref), v3);
    double elsewhere = 0;
    ref.numRef = &elsewhere;
    EXPECT_EQ(CmdSymbolTable::FindVariableOf(ref), 0);
}

// The hash index answers as a walk over the table would, also after thousands
// of variables were made and freed (which wears the index and rebuilds it), and
// every change of a name counts the generation.
TEST(CmdSymbolIndex, FindMatchesAWalkAfterManyRenames) {
    ClearCommandVariables(3);
    // The plain reference for Find. Both bounds are exclusive, the lowest match wins, and bounds
    // outside the table are cut: from -5 starts at entry 0, and a to of kEntryCount + 4 stops
    // after the last entry.
    auto walk = [](const char* name, int32_t from, int32_t to) {
        for (int32_t i = std::max(from, -1) + 1; i < std::min(to, CmdSymbolTable::kEntryCount);
             ++i) {
            if (std::strcmp(CmdSymbolTable::At(i).name, name) == 0) return i;
        }
        return 0;
    };
    const CmdSections& s = CmdSymbolTable::Sections();
    // 97 and 13 share no factor, so 97 * 13 = 1261 different names occur before one repeats, which
    // fills the index with many more names than the section has slots.
    for (int32_t round = 0; round < 3000; ++round) {
        char name[16];
        std::snprintf(name, sizeof name, "V%d_%d", round % 97, round % 13);
        // Read before the variable is made, so the comparison covers the making and the freeing
        // together.
        const uint64_t before = CmdSymbolTable::NameGeneration();
        const int32_t p = CmdSymbolTable::NewVariable(name, kCmdNumRef);
        ASSERT_GT(p, 0);
        // Every third round leaves its variable in place, so the index holds a mix of live and
        // freed names.
        if (round % 3 != 0) {
            CmdSymbolTable::FreeVariable(p);
            EXPECT_GT(CmdSymbolTable::NameGeneration(), before);
        }
        // Keeps the section from filling up: at most 17 variables are left over between two
        // clears, far below 171.
        if (round % 50 == 0) ClearCommandVariables(3);
    }
    // V5_5, V1_1 and V96_12 were all made and are gone again, V5_5 in rounds 5, 1266 and 2527 for
    // example. An index that kept a stale entry would return a slot where the walk returns 0.
    for (const char* name :
         {"SIN", "PI", "+", "&&", "V5_5", "V1_1", "V96_12", "NOPE", "WHILE", "ASSIGN"}) {
        for (const int32_t from : {-5, 0, s.ops, s.scs, s.uis, s.sfs}) {
            // Some pairs give an empty range, such as from sfs to ope, and both searches must then
            // return 0.
            for (const int32_t to : {s.ope, s.sce, s.uie, s.sfe, CmdSymbolTable::kEntryCount + 4}) {
                EXPECT_EQ(CmdSymbolTable::Find(name, from, to), walk(name, from, to))
                    << name << " " << from << " " << to;
            }
        }
    }
    // No fixture tidies up here, and the last rounds leave variables behind that other tests would
    // meet.
    ClearCommandVariables(3);
}

} // namespace
