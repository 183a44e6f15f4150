// UserFunction: a formula of one input written in the command language ("Var a=1,
// b=2;" declarations, then one statement that assigns the output), compiled once
// into an expression tree whose parameters are bound to the function's parameter
// table and then evaluated many times for numbers or element by element for
// arrays without parsing again; stored in XDF containers as record type 36.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Arry;
class CmdContext;
class DataSetAccess;
class UserFunction;
class d2DSet;
class xdfile;
struct CmdNode;

// The parameters of a user function: values, flags (bit 0 set for every new
// parameter; the owner uses it, the fit models as "free") and names. The arrays
// keep at least the capacity the function was made with and never move while
// they stay within it, so that owners may hold on to the values.
struct UserFunctionParams {
    static constexpr int32_t kNameSize = 16;

    int32_t count = 0;
    std::vector<double> values;
    std::vector<int16_t> flags;
    std::vector<std::array<char, kNameSize>> names;

    // Copies count, values and flags (not the names).
    void Assign(const UserFunctionParams& other);
    const char* Name(int32_t i) const { return names[size_t(i)].data(); }
    // Copies count, values, flags and names, in place.
    void CopyFrom(const UserFunctionParams& other);
    // No parameters; every value, flag and name cleared in place.
    void Reset();
    // Room for n parameters (never shrinks).
    void Reserve(int32_t n);
};

// The compiled formula: its expression tree (kept in its own interpreter
// context), the nodes of the two arguments that each evaluation binds, and the
// error text of the last compilation or evaluation.
class CompiledExpr {
public:
    CompiledExpr();
    ~CompiledExpr();
    CompiledExpr(const CompiledExpr&) = delete;
    CompiledExpr& operator=(const CompiledExpr&) = delete;

    // Compiles the text for the function (see the source for the steps). keep:
    // only a check, the compiled formula stays as it was. testX/testY: the
    // formula is evaluated for the number *testX (result in *testY) and for the
    // one-element array holding it, and the two must agree; testSet: the same for
    // every element of its X (two elements) against the array evaluation into its
    // Y. Returns the parameter count, or -1 with the error text set. Never throws:
    // errors of the test evaluations become the error text.
    int32_t Compile(const char* text, DataSetAccess* access, UserFunction& function, bool keep,
                    const double* testX, double* testY, d2DSet* testSet);

    // Evaluates the formula for the number x into y. Returns false (y = x, error
    // text "Die Funktion konnte nicht ausgeführt werden!") when nothing is
    // compiled; the interpreter's exceptions pass to the caller.
    bool EvalNumber(double x, double& y);
    // Drops the tree and its context and clears the error text.
    void Clear();

    bool IsCompiled() const { return root != nullptr; }
    const char* ErrorText() const { return error.c_str(); }
    bool HasError() const { return !error.empty(); }
    void ClearError() { error.clear(); }
    void SetError(const char* text) { error = text ? text : ""; }

private:
    struct Tree;
    // Runs the tree with the arguments bound as the two values say.
    void Run(Tree& tree, int16_t argumentType, void* input, void* output);
    // The tests of a compilation; false with the error text set.
    bool RunTests(Tree& tree, const double* testX, double* testY, d2DSet* testSet);

    std::unique_ptr<Tree> tree;
    const CmdNode* root = nullptr;
    std::string error;
    double input = 0.0;
    double output = 0.0;
};

class UserFunction {
public:
    static constexpr int32_t kFitCapacity = 30;

    // inputName and outputName are the fixed argument names ("x" and "y" for the
    // fit models, "z" and "vf" for the layer profiles); capacity the room of the
    // parameter table.
    UserFunction(const char* inputName, const char* outputName, int32_t capacity = kFitCapacity);
    virtual ~UserFunction();
    UserFunction(const UserFunction&) = delete;
    UserFunction& operator=(const UserFunction&) = delete;

    // Checks the text (null: the stored definition) against a test data set whose
    // X holds 0 and 1 and takes it with TakeDefinition (keepValues: the values of
    // an unchanged parameter count stay). An empty text makes the function the
    // identity (y = x). Returns true when the definition was taken; otherwise
    // nothing changed and the error text says why.
    virtual bool SetDefinition(const char* text, bool keepValues);
    // Takes the declared variables (symbol positions, in declaration order) as the
    // parameter table: names ending in "_" after the others, values from the
    // declarations, flags 1. "Ungültiger Parametertyp!" (-1) when one does not hold
    // a number. With checkOnly nothing changes. Returns the number taken.
    virtual int32_t TakeParameters(const int32_t* declared, int32_t count, bool checkOnly);

    // Stores and compiles the text. count != 0 (the new parameter count) keeps the
    // values and flags of an unchanged count and refuses a changed one with
    // "Parameter können nur dann übernommen werden, wenn sich ihre Anzahl nicht
    // ändert!". Returns false when refused or when the compilation fails.
    bool TakeDefinition(const char* text, int32_t count);
    // Compiles the text (null: the stored definition, compiled for use; a given
    // text is only checked) with the tests. allowEmpty: an empty definition makes
    // the tests' outputs copies of their inputs (and, for null, clears the stored
    // definition and the formula). Returns the parameter count, 0 for an empty
    // definition, or -1.
    int32_t Define(const char* text, const double* testX, double* testY, d2DSet* testSet,
                   bool allowEmpty);
    // Checks a text against the standard test: its parameter count or -1.
    int32_t Check(const char* text);

    // Copies the other function's argument names, definition (compiled again) and
    // parameter table.
    void Assign(const UserFunction& source);

    // Record type 36. Load: the record (n = -1: the current entry) and the string
    // record behind it; null or the error text (on an error the definition is
    // emptied and the parameter count is 0). Save: null or the container's error.
    const char* Load(xdfile& container, int32_t n);
    const char* Save(xdfile& container) const;

    const char* Definition() const { return definition.c_str(); }
    // Stores a definition text without compiling it (the text shown for the
    // built-in fit models).
    void SetDefinitionText(const char* text) { definition = text ? text : ""; }
    const std::string& InputName() const { return inputName; }
    const std::string& OutputName() const { return outputName; }
    bool Taken() const { return (state & 1) != 0; }

    UserFunctionParams params;
    CompiledExpr compiled;
    // Parameters whose names do not end in "_" (they come first in the table).
    int32_t plainCount = 0;

private:
    friend class CompiledExpr;

    std::string definition;
    std::string inputName;
    std::string outputName;
    uint32_t state = 0;
    // The text being compiled: parameter names take their case from it.
    const char* compiling = nullptr;
};
