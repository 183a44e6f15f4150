// The tokeniser of one statement text: numbers, string literals, names classified
// through the symbol table, operators and data-set component references.
#pragma once

#include <cstdint>
#include <string>

// Token classes; 3 to 18 are operators, the class being the precedence.
enum : int32_t {
    kTokUnknown = 0,
    kTokEnd = 1,
    kTokName = 2,
    kTokConstant = 19,
    kTokNumber = 20,
    kTokVariable = 21,
    kTokUserFunction = 22,
    kTokFunction = 23,
    kTokString = 24,
    kTokComponent = 27,
};

// Syntax error codes (the tokeniser raises 3 and 11).
enum : int32_t {
    kSynNone = 0,
    kSynTableFull = 1,
    kSynUnknownExpression = 2,
    kSynUnknownChar = 3,
    kSynOperatorExpected = 4,
    kSynCloseExpected = 5,
    kSynUnknownSymbol = 6,
    kSynOpenExpected = 8,
    kSynNameTooLong = 11,
    kSynNameInUse = 12,
    kSynNoObjectCall = 13,
    kSynObjectOnly = 14,
    kSynNameExpected = 15,
    kSynBadName = 16,
    kSynTooDeep = 17,
    kSynTooLong = 18,
    kSynErrorCount = 19,
};

struct CmdToken {
    int32_t tokenClass = kTokEnd;
    int32_t symbol = 0;
    char text[16] = {};
    union {
        double number = 0;
        int32_t literalPos;
        int32_t dataSet;
    };
};

class CmdTokeniser {
public:
    // Takes the statement text: length 0 (or one outside 1 .. text length) means
    // the whole text; trailing white space and semicolons are dropped; the copy is
    // upper-cased; position, error, token start and push-back are reset.
    void SetText(const char* text, int32_t length);

    void NextToken();
    void PushBack();
    char PeekChar();
    bool Accept(char c);
    bool AtEnd() const;

    const CmdToken& Token() const { return token; }
    int32_t Error() const { return error; }
    // Records the first error only.
    void SetError(int32_t code) {
        if (error == kSynNone) error = code;
    }
    const std::string& Text() const { return text; }

    // Sets the class from the symbol index by section; false (class 0) when the
    // index lies in no section.
    bool ClassifySymbol();

    // Formula mode of user functions: a declaration may name a fixed constant
    // (C, K, E, …), and the variable it makes hides the constant in the texts
    // this tokeniser reads, so a formula's parameters may be called c, k or e.
    // Scripts keep the constants.
    void SetOwnNamesFirst(bool on) { ownNamesFirst = on; }

private:
    void SkipBlanksAndComments();
    void ReadNumber();
    void ReadString();
    void ReadName();
    void LookupOperator(const char* name, int32_t length, int32_t from, int32_t to);

protected:
    std::string text;
    int32_t pos = 0;
    int32_t error = kSynNone;
    int32_t tokenStart = 0;
    bool pushedBack = false;
    bool ownNamesFirst = false;
    CmdToken token;
};

// The text of a syntax error code.
const char* SyntaxErrorText(int32_t code);
