// CmdParser: the recursive-descent parser that turns one statement into an
// expression tree, one operation per precedence level, with declarations acting
// while parsing and the first syntax error recorded for the caller to report.
#pragma once

#include "cmdlang/cmd_node.h"
#include "cmdlang/cmd_tokeniser.h"

#include "cmdlang/cmd_symbols.h"

#include <cstdint>
#include <vector>

class NewStr;

// Node flag: a comma node that links the elements of an argument or index list
// (walked by the evaluator), as opposed to a comma expression inside parentheses.
enum : int32_t { kNodeListLink = 1 };

class CmdParser : public CmdTokeniser {
public:
    // Nesting of operands (parentheses, prefix operators, calls) and depth of the
    // tree are bounded, so absurd input gets an error instead of exhausting the
    // stack; each reports its own limit.
    static constexpr int32_t kMaxNesting = 200;
    static constexpr int32_t kMaxTreeDepth = 1000;

    // An expression list (the statement); null with the error set.
    CmdNode* ParseExpression();
    // One expression on the "||" level (no assignment, no list).
    CmdNode* ParseNoAssign();
    // Ends the parse of a whole text: a token left over is a syntax error. A text
    // with a syntax error takes back the declarations its parse made (new
    // variables go, redeclared ones get their values back), so that a statement
    // that never runs leaves the variables as they were. True without an error.
    bool Finish();
    CmdParser() = default;
    CmdParser(const CmdParser&) = delete;
    CmdParser& operator=(const CmdParser&) = delete;
    // Settles what Finish did not: kept on success, taken back after an error.
    ~CmdParser();
    // True when the last parse had no effect beyond its tree (no declaration) and
    // read no value that can change: its tree may be evaluated again for the same
    // text as long as the symbol table's names are unchanged.
    bool Reusable() const { return reusable; }
    // When an error is set: the message quoting `quoted` (null: the parser's own
    // upper-cased copy) around the failing token; returns true.
    bool FormatSyntaxError(NewStr& message, const char* quoted) const;

private:
    CmdNode* ParseList();
    CmdNode* ParseAssignment();
    CmdNode* ParseBinary(int32_t level);
    CmdNode* ParsePrefix();
    CmdNode* ParsePostfix(CmdNode* tree);
    CmdNode* ParsePrimary();
    CmdNode* ParseCall(int32_t tokenClass, int32_t symbol, CmdNode* object);
    CmdNode* ParseIsDef();
    CmdNode* ParseUndef();
    CmdNode* ParseDeclaration(bool handle);

    CmdNode* NewNode(int32_t kind, int32_t symbol);
    CmdNode* Constant(double value);
    CmdNode* Omitted();
    CmdNode* Binary(int32_t kind, int32_t symbol, CmdNode* left, CmdNode* right);
    CmdNode* Negation(CmdNode* operand);
    // Appends an element to a left-nested list.
    CmdNode* AppendToList(CmdNode* list, CmdNode* element);
    // Sets the node's depth from its children; false (error set) beyond the limit.
    bool Measure(CmdNode* node);

    // The declarations made so far: a new variable (no previous value) or an
    // existing one whose previous value is kept here until the parse is settled.
    struct Declared {
        int32_t position = 0;
        bool existed = false;
        CmdValue previous;
        char name[CmdSymbol::kNameSize] = {};
    };
    void Declare(int32_t position, bool existed);
    // Keeps the declarations (releasing the previous values) or takes them back.
    void Settle(bool keep);

    int32_t nesting = 0;
    bool reusable = true;
    std::vector<Declared> declared;
};
