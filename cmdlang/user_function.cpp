// Compilation, evaluation and storage of user formula functions.
#include "cmdlang/user_function.h"

#include "cmdlang/builtins/numeric_args.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_parser.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Turns a short formula text into an expression tree that can be evaluated for a single number or
// a whole array, and saves and loads it with its parameter values. A definition is cut into
// statements, its VAR declarations are evaluated at once in an emptied variable section, and its
// one formula becomes a tree whose variable nodes are bound to memory outside the symbol table.
// UserFunction owns both the parameter table and the compiled tree, and the tree holds raw
// pointers into that table. Growing the table therefore has to be followed by a new compilation,
// whereas overwriting its values in place does not.
const char kUnknownParamType[] = "Ungültiger Parametertyp!";
const char kCountChanged[] =
    "Parameter können nur dann übernommen werden, wenn sich ihre Anzahl nicht ändert!";
const char kStatementAfterFormula[] =
    "Nach der Funktion darf keine weitere Anweisung (nach einem Strichpunkt) folgen!";
const char kFormulaMissing[] = "Funktionsdefinition fehlt!";
const char kForeignException[] = "Ausnahmefehler";
const char kNotRunnable[] = "Die Funktion konnte nicht ausgeführt werden!";
const char kOnlyScalars[] = "Variable dürfen nur als Skalare deklariert werden!";
const char kDisagree[] = "Unterschiedliches Ergebnis für Skalare und Felder!\n\n(Mögliche Ursachen "
                         "sind fehlende Zuweisung an die "
                         "Ergebnisvariable, Rundungsfehler bzw. fehlende\n Signifikanz, nicht "
                         "korrekt initialisierte Variable oder "
                         "unerlaubte Zugriffe auf Feld-Elemente.)";
// RunTests compares a whole error message with this text, ignoring case, and replaces it by
// kNoLocalArrays; changing the wording here ends that replacement.
const char kVariableNotFound[] = "Variable nicht gefunden!";
const char kNoLocalArrays[] = "Lokale Variable können keine Felder aufnehmen!";
const char kUnknownFormat[] = "Unbekanntes Funktionsformat";

// Record type 36: a 64-byte header, the format word of the current layout.
constexpr uint16_t kFunctionRecordId = 4;
// Load refuses a record that has a definition text but another format word.
constexpr int16_t kFunctionFormat = 10;
#pragma pack(push, 1)
// Written and read as raw bytes, hence the packing and the checks below: four 2-byte fields and 56
// reserved bytes make 64.
struct FunctionRecordHeader {
    uint16_t zero = 0;
    // -1 marks a function without text, and Load then reads nothing beyond the header.
    int16_t stringRecord = -1;
    // Load takes the stored values only if compiling the text again yields this same number of
    // parameters.
    uint16_t count = 0;
    int16_t format = kFunctionFormat;
    uint8_t reserved[56] = {};
};
#pragma pack(pop)
static_assert(sizeof(FunctionRecordHeader) == 64);
static_assert(offsetof(FunctionRecordHeader, stringRecord) == 2);
static_assert(offsetof(FunctionRecordHeader, count) == 4);
static_assert(offsetof(FunctionRecordHeader, format) == 6);

// Lends the symbol table's variable section to a compilation: it is set aside and
// emptied, and given back unchanged however the compilation ends.
class BorrowedVariables {
public:
    BorrowedVariables() {
        CmdSymbolTable::SaveVariables();
        CmdSymbolTable::EmptyVariables();
    }
    ~BorrowedVariables() { CmdSymbolTable::RestoreVariables(); }
    // A copy would restore the variable section a second time from its own destructor.
    BorrowedVariables(const BorrowedVariables&) = delete;
    BorrowedVariables& operator=(const BorrowedVariables&) = delete;
};

bool IsNameChar(char c) {
    // The cast matters because a negative char, such as an umlaut in a signed 8-bit encoding, is
    // outside the range isalnum accepts.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Splits a definition into statements at ";" outside string literals; "//"
// comments are blanked out up to the end of their line. Empty statements are
// dropped.
std::vector<std::string> SplitStatements(const char* text) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    for (const char* p = text; *p; ++p) {
        // Only outside quotes, so a literal containing "//" stays whole. The skip stops on the
        // newline, which is then copied like any other character and keeps the words on both sides
        // apart.
        if (!quoted && p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n')
                ++p;
            // The comment ran to the end of the text; without this exit the loop's ++p would step
            // past the terminator.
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
    // The last statement needs no ";". For "var a = 2; y = a*x" the loop has stored "var a = 2"
    // and " y = a*x" is still in current.
    out.push_back(current);
    std::vector<std::string> kept;
    for (std::string& s : out) {
        // Leading blanks are cut because IsVarStatement looks at the very first characters. A ";"
        // at the end of the definition leaves only an empty piece, which is dropped here and so
        // does not count as a statement after the formula.
        const size_t first = s.find_first_not_of(" \t\r\n");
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
    // The character after the keyword decides: "var a = 2" is a declaration, while "variance = x"
    // is an ordinary statement.
    return s.size() == 3 || !IsNameChar(s[3]);
}

// The name with the case of its first whole-word occurrence in the text (searched
// from the second character on); the name itself when there is none.
void NameAsWritten(const char* text, const char* name, char* out, int32_t size) {
    StrCopyN(out, name, size);
    const size_t n = std::strlen(name);
    const size_t len = std::strlen(text);
    // Starting at 1 lets text[i - 1] be read without a bounds check. With the name "AMP" and the
    // text "var Amp = 2; y = amp*x" the first hit is at 4, so the result is "Amp".
    for (size_t i = 1; i + n <= len; ++i) {
        if (IsNameChar(text[i - 1])) continue;
        // A match that goes on with a name character is only the start of a longer name, as "a" is
        // in "ab".
        if (i + n < len && IsNameChar(text[i + n])) continue;
        bool same = true;
        for (size_t k = 0; k < n && same; ++k)
            same = std::toupper(static_cast<unsigned char>(text[i + k])) ==
                   std::toupper(static_cast<unsigned char>(name[k]));
        if (same) {
            // The text continues after the name, so the copy is limited to n characters and the
            // terminator, or to the buffer if that is smaller.
            StrCopyN(out, text + i, int32_t(std::min(n + 1, size_t(size))));
            return;
        }
    }
}

bool SameNameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    }
    // Equal only if both strings ended together; "ab" and "abc" leave the loop with a terminator
    // against "c".
    return *a == *b;
}

bool EndsInUnderscore(const char* name) {
    const size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == '_';
}

// Two results agree when they are equal or both NaN.
bool Differ(double a, double b) {
    // NaN compares unequal to itself, so without the second test a formula undefined at some x
    // would be reported as inconsistent there.
    return !(a == b || (std::isnan(a) && std::isnan(b)));
}

} // namespace

// --- UserFunctionParams ----------------------------------------------------------------

void UserFunctionParams::Assign(const UserFunctionParams& other) {
    // Values and flags only; the names in this table stay as they are, and CopyFrom adds them. The
    // vectors may be longer than count, so the copies go by count.
    Reserve(other.count);
    count = other.count;
    std::copy_n(other.values.begin(), count, values.begin());
    std::copy_n(other.flags.begin(), count, flags.begin());
}

void UserFunctionParams::CopyFrom(const UserFunctionParams& other) {
    Assign(other);
    std::copy_n(other.names.begin(), count, names.begin());
}

void UserFunctionParams::Reset() {
    // The vectors keep their length and storage, so pointers into values stay valid and then read
    // 0.
    count = 0;
    std::fill(values.begin(), values.end(), 0.0);
    std::fill(flags.begin(), flags.end(), int16_t{0});
    std::fill(names.begin(), names.end(), std::array<char, kNameSize>{});
}

void UserFunctionParams::Reserve(int32_t n) {
    // The table never shrinks. Growing can move the values, which leaves the references in an
    // already bound tree dangling; Compile therefore calls for the room before it binds.
    if (n <= int32_t(values.size())) return;
    values.resize(size_t(n), 0.0);
    flags.resize(size_t(n), 0);
    names.resize(size_t(n), std::array<char, kNameSize>{});
}

// --- CompiledExpr ----------------------------------------------------------------------

// A compiled tree with what it refers to: the context that owns its nodes, the
// statement texts its literals point into, copies of variables that are not
// parameters, and the nodes of the two arguments.
struct CompiledExpr::Tree {
    std::unique_ptr<CmdContext> context;
    std::vector<std::string> statements;
    // Each number is allocated on its own because nodes point at it, and its address has to
    // survive the growth of this vector.
    std::vector<std::unique_ptr<double>> constants;
    // The second member tells which argument the node stands for: 0 the input, 1 the output.
    std::vector<std::pair<CmdNode*, int32_t>> arguments;
    // Every variable node of the formula with its symbol position.
    std::vector<std::pair<CmdNode*, int32_t>> variables;
    const CmdNode* root = nullptr;
};

CompiledExpr::CompiledExpr() = default;
CompiledExpr::~CompiledExpr() = default;

void CompiledExpr::Clear() {
    // The root is a node owned by the tree's context, so the two have to go together.
    root = nullptr;
    tree.reset();
    error.clear();
}

// Points the argument nodes at the caller's numbers or arrays and evaluates the tree. The result
// reaches the caller through the formula's assignment to the output node; the value of the
// expression itself is discarded. The nodes keep the pointers afterwards, which is why each run
// binds them afresh.
void CompiledExpr::Run(Tree& t, int16_t argumentType, void* in, void* out) {
    for (auto& [node, which] : t.arguments) {
        node->value.SetEmpty(argumentType);
        void* target = which == 0 ? in : out;
        if (argumentType == kCmdNumRef)
            node->value.numRef = static_cast<double*>(target);
        else
            node->value.array = static_cast<Arry*>(target);
    }
    CmdContextScope scope(t.context.get());
    CmdEvalNesting evaluating;
    CmdValue result;
    try {
        EvalExpressionTree(result, t.root);
    } catch (...) {
        // Temporaries held by the result have to be released on this path too before the exception
        // goes on to the caller.
        result.ReleaseTemp();
        result.ReleaseString();
        throw;
    }
    result.ReleaseTemp();
    result.ReleaseString();
}

namespace {

// Runs a tree over an array: the input as a private double copy, the output a
// double array of the input's shape that the formula's assignment fills.
template <class RunFn> void RunOverArray(const Arry& x, Arry& y, RunFn run) {
    Arry input(kArryDouble);
    // The copy keeps a formula that assigns to its input from altering the caller's array.
    input.CopyConstruct(x, kArryDouble, 0);
    int32_t sizes[10] = {};
    const int32_t n = x.GetCounts(sizes);
    Arry output(kArryDouble);
    output.ConstructN(kArryDouble, n, sizes);
    // Elements the formula does not assign stay 0, matching the 0.0 the number evaluation starts
    // from.
    output.Zero();
    run(input, output);
    // The result is handed over only after the run, so an exception leaves y as it was.
    y.Swap(output);
}

} // namespace

// Without a compiled tree the input is passed through as y and false is returned. With one, an
// output the formula does not assign is 0, and exceptions from the evaluation pass on to the
// caller.
bool CompiledExpr::EvalNumber(double x, double& y) {
    input = x;
    if (!root) {
        error = kNotRunnable;
        y = x;
        return false;
    }
    output = 0.0;
    Run(*tree, kCmdNumRef, &input, &output);
    y = output;
    return true;
}

// Evaluates the formula both as a number and over an array and demands the same result, since
// either way may be used later. Failures, including exceptions, end up in error, and the return
// value tells whether it stayed empty. The variable nodes must already be bound; only the argument
// nodes are set here.
bool CompiledExpr::RunTests(Tree& t, const double* testX, double* testY, d2DSet* testSet) {
    const auto number = [&](double x) {
        double in = x;
        double out = 0.0;
        Run(t, kCmdNumRef, &in, &out);
        return out;
    };
    const auto array = [&](const Arry& x, Arry& y) {
        RunOverArray(x, y, [&](Arry& in, Arry& out) { Run(t, kCmdArrayVar, &in, &out); });
    };
    try {
        if (testX) {
            const double y = number(*testX);
            // The single test value is run once more as a one-element array to compare the two
            // ways.
            Arry one(kArryDouble);
            one.ConstructScalar(kArryDouble, 1, testX);
            Arry out;
            array(one, out);
            if (testY) *testY = y;
            if (Differ(y, *reinterpret_cast<const double*>(out.FirstPtr()))) error = kDisagree;
        }
        if (error.empty() && testSet) {
            // Y is filled by one array run, then each element is checked by a number run: with X =
            // {0, 1}, number(0) against ys[0] and number(1) against ys[1].
            array(testSet->X, testSet->Y);
            const std::vector<double> xs = ArrayDoubles(testSet->X);
            const std::vector<double> ys = ArrayDoubles(testSet->Y);
            for (size_t i = 0; i < xs.size() && error.empty(); ++i) {
                if (Differ(number(xs[i]), ys[i])) error = kDisagree;
            }
            // The number runs came after the first array run and share its variables, so Y is
            // computed again and the set ends with the result of the latest run.
            if (error.empty()) array(testSet->X, testSet->Y);
        }
    } catch (const AnyError& e) {
        error = e.Message();
    } catch (...) {
        error = kForeignException;
    }
    // The formula's output is no variable of its own: an array assigned to it in a
    // number evaluation has nowhere to go.
    if (SameNameNoCase(error.c_str(), kVariableNotFound)) error = kNoLocalArrays;
    return error.empty();
}

// Returns the number of parameters, or -1 with the reason in error. With keep the text is only
// checked, and the present tree and parameter table stay untouched; without it the new tree is
// installed and the function's parameters are replaced by the declared ones. The test arguments
// are optional and work in both cases.
int32_t CompiledExpr::Compile(const char* text, DataSetAccess* access, UserFunction& function,
                              bool keep, const double* testX, double* testY, d2DSet* testSet) {
    // The old tree goes first because TakeParameters may move the values it points to. After a
    // failure the expression is therefore empty.
    if (!keep) {
        root = nullptr;
        tree.reset();
    }
    error.clear();
    if (!text) text = "";
    // Built aside and installed only at the end, so each early exit simply discards it.
    auto fresh = std::make_unique<Tree>();
    fresh->context = std::make_unique<CmdContext>(access, nullptr);
    fresh->statements = SplitStatements(text);
    int32_t count = -1;
    {
        // Both guards last until the end of this block. All work that reads variable slots,
        // including the tests and the final binding, has to happen inside it, because afterwards
        // the slots hold the caller's variables again.
        CmdContextScope scope(fresh->context.get());
        BorrowedVariables borrowed;
        // Input and output have to exist before the first statement is parsed so that the formula
        // can refer to them. Their positions also keep them out of the parameters further down.
        const int32_t inputPos =
            CmdSymbolTable::NewVariable(Upper(function.inputName).c_str(), kCmdNumRef);
        const int32_t outputPos =
            CmdSymbolTable::NewVariable(Upper(function.outputName).c_str(), kCmdNumRef);

        // Declarations first, then exactly one formula statement.
        for (const std::string& s : fresh->statements) {
            // The root is set by the first statement that is not a declaration, so anything after
            // it, even another VAR, is an error.
            if (fresh->root) {
                error = kStatementAfterFormula;
                break;
            }
            fresh->context->SetSource(s.c_str());
            CmdParser parser;
            parser.SetOwnNamesFirst(true);
            parser.SetText(s.c_str(), 0);
            const CmdNode* parsed = parser.ParseExpression();
            NewStr message;
            if (!parser.Finish()) {
                parser.FormatSyntaxError(message, nullptr);
                error = message.Text();
                break;
            }
            if (!IsVarStatement(s)) {
                // The formula is only stored here; it is evaluated later, once its nodes are
                // bound.
                fresh->root = parsed;
                if (!parsed) {
                    error = kFormulaMissing;
                    break;
                }
                continue;
            }
            if (!parsed) continue;
            // Declarations are evaluated at once, so their slots hold the initial values: after
            // "var a = 2" the parameter a starts at 2.
            CmdEvalNesting evaluating;
            CmdValue value;
            try {
                EvalExpressionTree(value, parsed);
            } catch (const AnyError& e) {
                error = e.Message();
            } catch (...) {
                error = kForeignException;
            }
            // Reached after a failure as well, so the value is released before the loop is left.
            value.ReleaseTemp();
            value.ReleaseString();
            if (!error.empty()) break;
        }
        // Covers a text that is empty or consists of declarations alone.
        if (error.empty() && !fresh->root) error = kFormulaMissing;

        if (error.empty()) {
            // The declared variables in declaration order (the section was empty,
            // so new variables took the slots one after the other).
            std::vector<int32_t> declared;
            const int32_t uis = CmdSymbolTable::Sections().uis;
            // Slots are numbered from 1 after uis, and an empty name marks an unused one.
            for (int32_t k = 1; k <= CmdSymbolTable::kVariableSlots; ++k) {
                const int32_t pos = uis + k;
                if (pos == inputPos || pos == outputPos) continue;
                if (CmdSymbolTable::At(pos).name[0]) declared.push_back(pos);
            }
            // While checking or replacing a definition the function may still hold another text,
            // so TakeParameters is told which one to take the spelling of the names from.
            function.compiling = text;
            count = function.TakeParameters(declared.data(), int32_t(declared.size()), keep);
            function.compiling = nullptr;
            // The function reports into its own compiled expression.
            if (count < 0 && error.empty())
                error = function.compiled.HasError() ? function.compiled.error
                                                     : std::string(kUnknownParamType);
        }

        if (error.empty()) {
            // Every variable node becomes a parameter node. Argument lists are long
            // left-nested chains, so the tree is walked with a stack of its own.
            std::vector<CmdNode*> pending{const_cast<CmdNode*>(fresh->root)};
            while (!pending.empty()) {
                CmdNode* node = pending.back();
                pending.pop_back();
                // Children are pushed without a test, so missing ones turn up here as null.
                if (!node) continue;
                pending.push_back(node->left);
                pending.push_back(node->right);
                if (node->kind != kNodeVariable && node->kind != kNodeDeclaredVar) continue;
                const int32_t pos = node->symbol;
                if (!CmdSymbolTable::IsVariable(pos)) continue;
                // The slots are given back at the end of the block, so from here on the node
                // carries its own reference in value, set by Run for the arguments and by the
                // bindings below for the rest.
                node->kind = kNodeParameter;
                if (pos == inputPos || pos == outputPos) {
                    fresh->arguments.emplace_back(node, pos == inputPos ? 0 : 1);
                    continue;
                }
                if (CmdSymbolTable::At(pos).value.type != kCmdNumRef) error = kOnlyScalars;
                fresh->variables.emplace_back(node, pos);
            }
        }
        // Binding for the tests: references to the variables themselves.
        if (error.empty() && (testX || testSet)) {
            // These references point into the borrowed slots and are valid only for the tests in
            // this block; for a tree that is kept, the next step replaces them.
            for (auto& [node, pos] : fresh->variables) {
                node->value.SetEmpty(kCmdNumRef);
                node->value.numRef = &CmdSymbolTable::At(pos).value.number;
            }
            RunTests(*fresh, testX, testY, testSet);
        }
        // Binding for use: references into the parameter table, or copies of the
        // numbers of other variables.
        if (error.empty() && !keep) {
            for (auto& [node, pos] : fresh->variables) {
                const CmdSymbol& entry = CmdSymbolTable::At(pos);
                double* ref = nullptr;
                for (int32_t i = 0; i < function.params.count && !ref; ++i) {
                    // Case is ignored because the parameter names carry the spelling of the text,
                    // which may differ from the symbol's.
                    if (SameNameNoCase(function.params.Name(i), entry.name))
                        ref = &function.params.values[size_t(i)];
                }
                if (!ref) {
                    fresh->constants.push_back(std::make_unique<double>(entry.value.number));
                    ref = fresh->constants.back().get();
                }
                node->value.SetEmpty(kCmdNumRef);
                node->value.numRef = ref;
            }
        }
    }
    if (!error.empty()) return -1;
    // A check ends here: the new tree is dropped and only the count is reported.
    if (keep) return count;
    root = fresh->root;
    // Moving the pointer leaves nodes and statement strings where they are, so root and the
    // literals stay valid.
    tree = std::move(fresh);
    // The tree's literals refer to the formula statement, the last one kept.
    tree->context->SetSource(tree->statements.back().c_str());
    return count;
}

// --- UserFunction ----------------------------------------------------------------------

UserFunction::UserFunction(const char* input, const char* output, int32_t capacity)
    : inputName(input ? input : "x"), outputName(output ? output : "y") {
    params.Reserve(std::max(capacity, 0));
}

UserFunction::~UserFunction() = default;

// Fills the parameter table from the declared slots and returns their number, or -1 if one of them
// is no number. The types are tested before anything is changed, and with checkOnly the table is
// not touched at all.
int32_t UserFunction::TakeParameters(const int32_t* declared, int32_t count, bool checkOnly) {
    for (int32_t i = 0; i < count; ++i) {
        if (!CmdSymbolTable::At(declared[i]).value.IsNumber()) {
            compiled.SetError(kUnknownParamType);
            return -1;
        }
    }
    if (checkOnly) return count;
    params.Reserve(count);
    const char* text = compiling ? compiling : definition.c_str();
    int32_t k = 0;
    // The plain names first, then those ending in "_", each group in declaration order.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < count; ++i) {
            const CmdSymbol& entry = CmdSymbolTable::At(declared[i]);
            // Declared A, B_, C become A, C, B_: the first pass takes A and C and sets plainCount
            // to 2, the second adds B_.
            if (EndsInUnderscore(entry.name) != (pass == 1)) continue;
            params.values[size_t(k)] = entry.value.number;
            params.flags[size_t(k)] = 1;
            NameAsWritten(text, entry.name, params.names[size_t(k)].data(),
                          UserFunctionParams::kNameSize);
            ++k;
        }
        if (pass == 0) plainCount = k;
    }
    params.count = k;
    return count;
}

// A count other than 0 asks for the current values to be kept, which requires as many parameters
// as there are now, unless there are none yet. With 0 the declared initial values apply.
bool UserFunction::TakeDefinition(const char* text, int32_t count) {
    if (!text) text = "";
    if (count != 0 && params.count != 0 && count != params.count) {
        compiled.SetError(kCountChanged);
        return false;
    }
    // Saved because Compile overwrites the table with the declared initial values.
    UserFunctionParams previous;
    previous.Assign(params);
    definition = text;
    state |= 1;
    if (!*text) {
        compiled.Clear();
        params.count = 0;
        plainCount = 0;
        return true;
    }
    if (compiled.Compile(text, nullptr, *this, false, nullptr, nullptr, nullptr) < 0) return false;
    if (count != 0 && params.count == previous.count) {
        // A parameter declared as 2 but set to 5 is 2 again after compiling and gets its 5 back
        // here. The copy goes by position, not by name, and into the existing storage, so the new
        // tree's references stay valid.
        std::copy_n(previous.values.begin(), previous.count, params.values.begin());
        std::copy_n(previous.flags.begin(), previous.count, params.flags.begin());
    }
    return true;
}

// A null text compiles the function's own definition for use, whereas a given text is only checked
// and leaves the definition alone. With allowEmpty a blank text counts as the identity, gives 0
// parameters and copies the test input to the output; otherwise it fails for lack of a formula.
int32_t UserFunction::Define(const char* text, const double* testX, double* testY, d2DSet* testSet,
                             bool allowEmpty) {
    const std::string source = text ? text : definition;
    if (allowEmpty && source.find_first_not_of(" \t\r\n") == std::string::npos) {
        compiled.ClearError();
        if (testX && testY) *testY = *testX;
        if (testSet) testSet->Y.CopyConstruct(testSet->X, kArryDouble, 0);
        if (!text) {
            definition.clear();
            compiled.Clear();
        }
        return 0;
    }
    return compiled.Compile(source.c_str(), nullptr, *this, text != nullptr, testX, testY, testSet);
}

// Tries a text at x = 0 and x = 1 without adopting it, and returns the number of parameters or -1.
int32_t UserFunction::Check(const char* text) {
    d2DSet test;
    test.X.Construct1D(kArryDouble, 2);
    test.X.At1D<double>(0) = 0.0;
    test.X.At1D<double>(1) = 1.0;
    // Null becomes an empty text, since Define would take null as the order to compile the stored
    // definition.
    return Define(text ? text : "", nullptr, nullptr, &test, false);
}

bool UserFunction::SetDefinition(const char* text, bool keepValues) {
    // A copy, because TakeDefinition assigns to definition and the text may come from there.
    const std::string source = text ? text : definition;
    if (source.find_first_not_of(" \t\r\n") == std::string::npos) {
        // The identity.
        compiled.Clear();
        if (!text) definition.clear();
        return TakeDefinition("", 0);
    }
    // Checked before anything is replaced, so a faulty text leaves the present definition, tree
    // and values in force.
    const int32_t n = Check(source.c_str());
    if (n < 0) return false;
    // Passing n makes TakeDefinition keep the values and refuse a changed count: with 3 parameters
    // now and 2 in the new text it fails with kCountChanged. A new text without parameters gives 0
    // and is accepted.
    return TakeDefinition(source.c_str(), keepValues ? n : 0);
}

// The tree is compiled anew instead of copied, because its nodes point into the parameter table of
// the function that owns it. The argument names have to be set before that, as Compile registers
// them as variables.
void UserFunction::Assign(const UserFunction& source) {
    inputName = source.inputName;
    outputName = source.outputName;
    definition = source.definition;
    if (definition.empty())
        compiled.Clear();
    else
        compiled.Compile(definition.c_str(), nullptr, *this, false, nullptr, nullptr, nullptr);
    // After compiling, since Compile has just put the declared initial values into the table.
    params.CopyFrom(source.params);
    plainCount = source.plainCount;
    state |= 1;
}

// --- Record type 36 --------------------------------------------------------------------

const char* UserFunction::Save(xdfile& container) const {
    FunctionRecordHeader header;
    const bool hasText = !definition.empty();
    // The number of string lists so far is taken before the text is written, as the index of the
    // one about to be added.
    if (hasText) header.stringRecord = int16_t(container.CountEntries(kXdfStringList));
    header.count = uint16_t(params.count);
    uint32_t entry = 0;
    if (const char* error = container.NewEntry(&entry, kFunctionRecordId)) return error;
    if (const int32_t code = container.WriteChecked(&header, sizeof header)) {
        container.AbortWrite();
        return FileErrorText(code);
    }
    if (const char* error = container.CompleteEntry(entry, kXdfMathFunction, sizeof header)) {
        container.AbortWrite();
        return error;
    }
    if (!hasText) return nullptr;
    const NewStr text = NewStr::NewStrCopy(definition.c_str());
    if (const char* error = container.WriteStringList(text, 0)) return error;
    if (params.count == 0) return nullptr;
    // The values and flags follow the string record directly.
    const auto n = uint32_t(params.count);
    int32_t code = container.WriteChecked(params.values.data(), n * sizeof(double));
    if (code == 0) code = container.WriteChecked(params.flags.data(), n * sizeof(int16_t));
    if (code != 0) {
        container.AbortWrite();
        return FileErrorText(code);
    }
    // The raw block belongs to no entry of its own, so its size is added to the data end
    // separately: 3 parameters take 3 * (8 + 2) = 30 bytes.
    if (const char* error =
            container.AddToDataEnd(uint64_t{n} * (sizeof(double) + sizeof(int16_t)))) {
        container.AbortWrite();
        return error;
    }
    return nullptr;
}

const char* UserFunction::Load(xdfile& container, int32_t n) {
    // A failed load leaves an empty function, not a half-read one.
    const auto fail = [this](const char* error) {
        definition.clear();
        compiled.Clear();
        params.count = 0;
        plainCount = 0;
        return error;
    };
    FunctionRecordHeader header;
    if (const char* error = container.SeekEntry(n, kXdfMathFunction)) return fail(error);
    if (const char* error = container.ReadRaw(&header, sizeof header)) return fail(error);
    if (header.stringRecord == -1) return nullptr;
    // The text is read from the entry that follows the header, as Save wrote it; stringRecord
    // serves here only to tell whether there is one.
    container.NextEntry();
    NewStr text;
    if (const char* error = container.ReadStringList(-1, text)) return fail(error);
    if (header.format != kFunctionFormat) return fail(kUnknownFormat);
    definition = text.Text();
    state |= 1;
    if (definition.empty()) {
        compiled.Clear();
        params.count = 0;
        plainCount = 0;
        return nullptr;
    }
    // The text determines names, order and number of the parameters; the record adds only values
    // and flags.
    const int32_t count =
        compiled.Compile(definition.c_str(), nullptr, *this, false, nullptr, nullptr, nullptr);
    if (count < 0) return fail(compiled.ErrorText());
    // If the counts differ, the stored block is left unread and the declared initial values
    // remain.
    if (count == header.count && count > 0) {
        std::vector<double> values(static_cast<size_t>(count));
        std::vector<int16_t> flags(static_cast<size_t>(count));
        if (const char* error = container.ReadRaw(values.data(), uint32_t(count * sizeof(double))))
            return fail(error);
        if (const char* error = container.ReadRaw(flags.data(), uint32_t(count * sizeof(int16_t))))
            return fail(error);
        // Copied only once both blocks have been read, and into the existing storage that the
        // compiled tree already refers to.
        std::copy(values.begin(), values.end(), params.values.begin());
        std::copy(flags.begin(), flags.end(), params.flags.begin());
    }
    return nullptr;
}
