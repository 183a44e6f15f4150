// Translation and evaluation of user formula functions.
#include "fit/models/user_function.h"

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_parser.h"
#include "cmdlang/cmd_symbols.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Turns a formula text with "Var" declarations into an expression tree that can be evaluated
// repeatedly for new x values. SetDefinition compiles twice: a trial run that only counts the
// parameters, then a run that fills the parameter table, binds the tree to it and replaces the old
// tree. Compile parses and runs the declarations in a borrowed, emptied symbol table, and rewrites
// the formula's variable nodes into direct pointers before that table is given back. EvalScalar
// then writes x into the bound input, runs the tree and reads the bound output, so a changed
// parameter value takes effect without a new translation.
const char kUnknownParamType[] = "Ungültiger Parametertyp!";
const char kCountChanged[] =
    "Parameter können nur dann übernommen werden, wenn sich ihre Anzahl nicht ändert!";
const char kStatementAfterFormula[] =
    "Nach der Funktion darf keine weitere Anweisung (nach einem Strichpunkt) folgen!";
const char kFormulaMissing[] = "Funktionsdefinition fehlt!";
const char kForeignException[] = "Ausnahmefehler";

// Lends the symbol table's variable section to a translation: it is set aside and
// emptied, and given back unchanged however the translation ends.
class BorrowedVariables {
public:
    BorrowedVariables() {
        // Saving has to come before emptying, or the section given back by the destructor would
        // already be blank.
        CmdSymbolTable::SaveVariables();
        CmdSymbolTable::EmptyVariables();
    }
    ~BorrowedVariables() { CmdSymbolTable::RestoreVariables(); }
    BorrowedVariables(const BorrowedVariables&) = delete;
    BorrowedVariables& operator=(const BorrowedVariables&) = delete;
};

// The cast matters where char is signed: isalnum is undefined for negative values, which letters
// outside ASCII would give.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits a definition into statements at ";" outside string literals; "//"
// comments are blanked out up to the end of their line. Empty statements are
// dropped.
std::vector<std::string> SplitStatements(const char* text) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    for (const char* p = text; *p; ++p) {
        if (!quoted && p[0] == '/' && p[1] == '/') {
            // The skip stops on the newline, which is then copied like any other character and
            // still separates the words around the comment. At the end of the text, what stood
            // before the comment is kept by the push after the loop.
            while (*p && *p != '\n')
                ++p;
            if (!*p) break;
        }
        if (*p == '"') quoted = !quoted;
        if (*p == ';' && !quoted) {
            out.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(*p);
    }
    out.push_back(current);
    std::vector<std::string> kept;
    for (std::string& s : out) {
        const size_t first = s.find_first_not_of(" \t\r\n");
        // "Var a=1; ; y=a*x;" yields two statements, so a closing semicolon does not count as a
        // further statement. Leading blanks are cut because IsVarStatement tests from the first
        // character.
        if (first == std::string::npos) continue;
        kept.push_back(s.substr(first));
    }
    return kept;
}

bool IsVarStatement(const std::string& s) {
    if (s.size() < 3) return false;
    for (int32_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(s[size_t(i)])) != "VAR"[i]) return false;
    }
    // The fourth character decides: "Var a=1" is a declaration, while "Variant=1" is taken as a
    // formula.
    return s.size() == 3 || !IsNameChar(s[3]);
}

// The name with the case of its first whole-word occurrence in the text (searched
// from the second character on); the name itself when there is none.
void NameAsWritten(const char* text, const char* name, char* out, int32_t size) {
    StrCopyN(out, name, size);
    const size_t n = std::strlen(name);
    const size_t len = std::strlen(text);
    // Starting at 1 lets the word-boundary test read text[i - 1]. For the name "AB" in "Var ab=1"
    // the match is at index 4 and out becomes "ab".
    for (size_t i = 1; i + n <= len; ++i) {
        if (IsNameChar(text[i - 1])) continue;
        if (i + n < len && IsNameChar(text[i + n])) continue;
        bool same = true;
        for (size_t k = 0; k < n && same; ++k)
            same = std::toupper(static_cast<unsigned char>(text[i + k])) ==
                   std::toupper(static_cast<unsigned char>(name[k]));
        if (same) {
            // The limit n + 1 covers the name and its terminator, so the text after the name is
            // not copied; a long name is cut to the size of out.
            StrCopyN(out, text + i, int32_t(std::min(n + 1, size_t(size))));
            return;
        }
    }
}

bool SameNameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    }
    // At least one string has ended here, so the characters are equal only if both have; "a" and
    // "ab" differ.
    return *a == *b;
}

bool EndsInUnderscore(const char* name) {
    const size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == '_';
}

double EntryNumber(const CmdValue& v) { return v.type == kCmdElemRef ? *v.numRef : v.number; }

}  // namespace

void UserParamList::CopyValues(const UserParamList& other) {
    count = other.count;
    // The whole arrays are copied, including the slots beyond count.
    std::memcpy(values, other.values, sizeof values);
    std::memcpy(flags, other.flags, sizeof flags);
}

// --- CompiledExpr ----------------------------------------------------------------------

CompiledExpr::CompiledExpr() = default;
CompiledExpr::~CompiledExpr() { Clear(); }

// The tree lives in the context and refers to the statement texts and constants, so it goes before
// them. The error text is left alone.
void CompiledExpr::Clear() {
    root = nullptr;
    context.reset();
    statements.clear();
    constants.clear();
}

// An error text left from an earlier call also makes this one fail, since success is judged by the
// text being empty; clear it with ClearError before a new run.
bool CompiledExpr::EvalScalar(double x, double* y) {
    input = x;
    if (!root) {
        error = "Die Funktion konnte nicht ausgeführt werden!";
        *y = x;
        return false;
    }
    // The formula delivers its result by assigning to the bound output, so a formula that assigns
    // nothing yields 0 rather than the previous result.
    output = 0.0;
    CmdContextScope scope(context.get());
    CmdEvalNesting evaluating;
    CmdValue result;
    try {
        EvalExpressionTree(result, root);
    } catch (const AnyError& e) {
        error = e.Message();
    } catch (...) {
        error = kForeignException;
    }
    // Released after the try block so that a failed evaluation gives back its temporaries too.
    result.ReleaseTemp();
    result.ReleaseString();
    if (!error.empty()) {
        *y = x;
        return false;
    }
    *y = output;
    return true;
}

// --- UserFunction ----------------------------------------------------------------------

UserFunction::UserFunction(const char* input, const char* output)
    : inputName(input ? input : "x"), outputName(output ? output : "y") {}

UserFunction::~UserFunction() = default;

bool UserFunction::Accept(const char* text, bool keepValues) {
    // With an empty parameter table the hold count is 0, so keepValues then places no condition on
    // the new text.
    return SetDefinition(text, keepValues ? params.count : 0);
}

int32_t UserFunction::TakeParams(const int32_t* declared, int32_t count, bool countOnly) {
    // All types are checked before anything is written, so a refused declaration leaves the table
    // as it was.
    for (int32_t i = 0; i < count; ++i) {
        if (!CmdSymbolTable::At(declared[i]).value.IsNumber()) {
            compiled.SetError(kUnknownParamType);
            return -1;
        }
    }
    if (countOnly) return count;
    UserParamList fresh;
    // Only the first 30 declarations enter the table; Compile binds the variables beyond them to
    // fixed copies of their numbers. The return value is still the full count.
    const int32_t taken = std::min(count, UserParamList::kCapacity);
    int32_t k = 0;
    // The plain names first, then those ending in "_", each group in declaration order.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < taken; ++i) {
            const CmdSymbol& entry = CmdSymbolTable::At(declared[i]);
            // "Var a=1, b_=2, c=3" gives the order a, c, b_ and a fitCount of 2.
            if (EndsInUnderscore(entry.name) != (pass == 1)) continue;
            fresh.values[k] = EntryNumber(entry.value);
            fresh.flags[k] = 1;
            NameAsWritten(definition.c_str(), entry.name, fresh.names[k], UserParamList::kNameSize);
            ++k;
        }
        if (pass == 0) fitCount = k;
    }
    fresh.count = k;
    params = fresh;
    return count;
}

int32_t UserFunction::Check(const char* text) { return Compile(text, false); }

bool UserFunction::SetFreeBit(int32_t i, bool free) {
    if (i < 0 || i >= params.count) return false;
    const int16_t old = params.flags[i];
    // Only bit 0 changes. Clearing it on a flag of 1 gives 0 and returns true; clearing it again
    // returns false.
    params.flags[i] = int16_t(free ? (old | 1) : (old & ~1));
    return old != params.flags[i];
}

bool UserFunction::SetDefinition(const char* text, int32_t holdCount) {
    // A copy is needed because text may point into definition itself, which is overwritten below.
    const std::string newText = text ? text : definition;
    const int32_t n = Compile(newText.c_str(), false);
    if (n < 0) return false;
    if (holdCount > 0 && n != holdCount) {
        compiled.SetError(kCountChanged);
        return false;
    }
    const UserParamList previous = params;
    const int32_t previousFit = fitCount;
    const std::string previousText = definition;
    definition = newText;
    if (Compile(newText.c_str(), true) < 0) {
        definition = previousText;
        // The second run may have replaced the table before it failed. Copying back in place keeps
        // the old tree's pointers into params.values valid.
        params = previous;
        fitCount = previousFit;
        return false;
    }
    if (holdCount > 0 && params.count == previous.count) {
        // The new tree points at these array slots, so the kept values apply without binding
        // again. They are matched by position, not by name.
        std::memcpy(params.values, previous.values, sizeof params.values);
        std::memcpy(params.flags, previous.flags, sizeof params.flags);
    }
    return true;
}

int32_t UserFunction::Compile(const char* text, bool take) {
    compiled.ClearError();
    auto context = std::make_unique<CmdContext>(nullptr, nullptr);
    std::vector<std::string> statements = SplitStatements(text ? text : "");
    const CmdNode* root = nullptr;
    int32_t count = -1;
    std::vector<std::unique_ptr<double>> constants;
    {
        CmdContextScope scope(context.get());
        // Declared after the scope, so the variables are restored while this context is still the
        // current one, on early returns as well.
        BorrowedVariables borrowed;
        const auto upper = [](const std::string& s) {
            std::string u = s;
            for (char& c : u)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            return u;
        };
        const int32_t inputPos = CmdSymbolTable::NewVariable(upper(inputName).c_str(), kCmdNumRef);
        const int32_t outputPos = CmdSymbolTable::NewVariable(upper(outputName).c_str(), kCmdNumRef);
        const int32_t parsed = [&]() -> int32_t {
            for (size_t i = 0; i < statements.size(); ++i) {
                const std::string& s = statements[i];
                if (root) {
                    compiled.SetError(kStatementAfterFormula);
                    return -1;
                }
                context->SetSource(s.c_str());
                CmdParser parser;
                parser.SetText(s.c_str(), 0);
                const CmdNode* tree = parser.ParseExpression();
                // Text left over after a complete expression, as in "y=a b", counts as a syntax
                // error instead of being ignored.
                if (parser.Error() == kSynNone && !parser.AtEnd()) parser.SetError(kSynOperatorExpected);
                NewStr message;
                if (parser.FormatSyntaxError(message, nullptr)) {
                    compiled.SetError(message.Text());
                    return -1;
                }
                if (!IsVarStatement(s)) {
                    // The formula is only kept here, not run; declarations are evaluated at once
                    // because TakeParams reads their values from the symbol table.
                    root = tree;
                    if (!root) {
                        compiled.SetError(kFormulaMissing);
                        return -1;
                    }
                    continue;
                }
                if (!tree) continue;
                CmdEvalNesting evaluating;
                CmdValue value;
                try {
                    EvalExpressionTree(value, tree);
                } catch (const AnyError& e) {
                    compiled.SetError(e.Message());
                } catch (...) {
                    compiled.SetError(kForeignException);
                }
                value.ReleaseTemp();
                value.ReleaseString();
                if (compiled.HasError()) return -1;
            }
            if (!root) {
                compiled.SetError(kFormulaMissing);
                return -1;
            }
            return 0;
        }();
        if (parsed < 0) return -1;

        // The declared variables, in declaration order (the section was empty, so
        // new variables took the slots one after the other).
        std::vector<int32_t> declared;
        const int32_t uis = CmdSymbolTable::Sections().uis;
        for (int32_t k = 1; k <= CmdSymbolTable::kVariableSlots; ++k) {
            const int32_t pos = uis + k;
            if (pos == inputPos || pos == outputPos) continue;
            if (CmdSymbolTable::At(pos).name[0]) declared.push_back(pos);
        }
        if (take) {
            // The names are looked up in the definition being taken.
            const std::string keep = definition;
            definition = text ? text : "";
            count = TakeParams(declared.data(), int32_t(declared.size()), false);
            definition = keep;
        } else {
            count = TakeParams(declared.data(), int32_t(declared.size()), true);
        }
        if (count < 0 || compiled.HasError()) return -1;
        // A trial run ends here, with the stored tree, table and definition untouched.
        if (!take) return count;

        // Binding: the arguments become references to the expression's input and
        // output, the parameters references into the table, any other variable a
        // copy of its number.
        // Argument lists are long left-nested chains, so the tree is walked with a
        // stack of its own rather than by recursion.
        std::vector<CmdNode*> pending{const_cast<CmdNode*>(root)};
        while (!pending.empty()) {
            CmdNode* node = pending.back();
            pending.pop_back();
            if (!node) continue;
            pending.push_back(node->left);
            pending.push_back(node->right);
            if (node->kind != kNodeVariable && node->kind != kNodeDeclaredVar) continue;
            const int32_t pos = node->symbol;
            // Symbols outside the variable section keep their ordinary node.
            if (!CmdSymbolTable::IsVariable(pos)) continue;
            double* ref = nullptr;
            if (pos == inputPos) {
                ref = &compiled.input;
            } else if (pos == outputPos) {
                ref = &compiled.output;
            } else {
                const CmdSymbol& entry = CmdSymbolTable::At(pos);
                for (int32_t i = 0; i < params.count && !ref; ++i) {
                    if (SameNameNoCase(params.names[i], entry.name)) ref = &params.values[i];
                }
                if (!ref) {
                    // Each number has its own allocation, so its address survives growth of the
                    // vector and the later move into compiled.
                    constants.push_back(std::make_unique<double>(
                        entry.value.IsNumber() ? EntryNumber(entry.value) : 0.0));
                    ref = constants.back().get();
                }
            }
            // Must happen before the borrowed section is given back: symbol positions mean nothing
            // for this tree afterwards, whereas the direct pointer stays valid.
            node->kind = kNodeParameter;
            node->value.SetEmpty(kCmdNumRef);
            node->value.numRef = ref;
        }
    }
    // The old tree is dropped only now, after every step that can refuse the text, so a failed
    // translation leaves it usable.
    compiled.Clear();
    compiled.context = std::move(context);
    compiled.root = root;
    compiled.statements = std::move(statements);
    compiled.constants = std::move(constants);
    // The tree's literals refer to the formula statement, the last one kept.
    if (!compiled.statements.empty()) compiled.context->SetSource(compiled.statements.back().c_str());
    return count;
}
