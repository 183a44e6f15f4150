// UserFunction: a formula of one variable written in the command language
// ("Var a=1, b=2;" declarations, then one statement that assigns the result),
// compiled once into an expression tree whose parameters are bound to the
// function's parameter table, and then evaluated many times without parsing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Arry;
class CmdContext;
struct CmdNode;

// The parameters of a user function: values, flags (bit 0 = free) and names.
struct UserParamList {
    static constexpr int32_t kCapacity = 30;
    static constexpr int32_t kNameSize = 16;

    int32_t count = 0;
    double values[kCapacity] = {};
    int16_t flags[kCapacity] = {};
    char names[kCapacity][kNameSize] = {};

    // Copies count, values and flags (not the names) from another list.
    void CopyValues(const UserParamList& other);
};

// The compiled formula: its expression tree (kept in its own interpreter
// context), the two bound arguments and the error text of the last translation
// or evaluation.
class CompiledExpr {
public:
    CompiledExpr();
    ~CompiledExpr();
    CompiledExpr(const CompiledExpr&) = delete;
    CompiledExpr& operator=(const CompiledExpr&) = delete;

    bool IsCompiled() const { return root != nullptr; }
    const char* ErrorText() const { return error.c_str(); }
    bool HasError() const { return !error.empty(); }
    void ClearError() { error.clear(); }
    void SetError(const char* text) { error = text ? text : ""; }

    // Evaluates the formula for x. Returns true with the result in *y; false with
    // the error text set (and *y = x) when nothing is compiled or the evaluation
    // raised an error. Never throws.
    bool EvalScalar(double x, double* y);
    // Evaluates again at the last x after parameter values changed.
    bool Reevaluate(double* y) { return EvalScalar(input, y); }

private:
    friend class UserFunction;
    void Clear();

    std::unique_ptr<CmdContext> context;
    const CmdNode* root = nullptr;
    // The statement texts the tree was parsed from (string literals refer to them).
    std::vector<std::string> statements;
    std::string error;
    double input = 0.0;
    double output = 0.0;
    // Copies of variables that are not parameters, referenced by the tree.
    std::vector<std::unique_ptr<double>> constants;
};

class UserFunction {
public:
    // inputName and outputName are the fixed argument names ("x" and "y" for fit
    // formulas).
    UserFunction(const char* inputName, const char* outputName);
    virtual ~UserFunction();
    UserFunction(const UserFunction&) = delete;
    UserFunction& operator=(const UserFunction&) = delete;

    // Translates the text and takes it over (see SetDefinition); true on success.
    virtual bool Accept(const char* text, bool keepValues);
    // Takes the declared variables (symbol positions, in declaration order) as the
    // parameter table: names ending in "_" after the others, values from the
    // declarations, all free. "Ungültiger Parametertyp!" (result -1) when one does
    // not hold a number. With countOnly nothing changes. Returns the number taken.
    virtual int32_t TakeParams(const int32_t* declared, int32_t count, bool countOnly);

    // Translates the text (null: the stored definition). With holdCount > 0 a
    // changed parameter count is refused with "Parameter können nur dann
    // übernommen werden, wenn sich ihre Anzahl nicht ändert!"; an unchanged one
    // keeps the previous values and flags. Returns false with the error text in the
    // compiled expression; the previous formula and parameters stay then.
    bool SetDefinition(const char* text, int32_t holdCount);

    // Only checks a text: returns its parameter count, or -1 with the error text.
    int32_t Check(const char* text);

    // Sets or clears bit 0 of a parameter's flag; true when it changed.
    bool SetFreeBit(int32_t i, bool free);

    const char* Definition() const { return definition.c_str(); }
    // Stores a definition text without translating it (the text shown for the
    // built-in models).
    void SetDefinitionText(const char* text) { definition = text ? text : ""; }

    UserParamList params;
    CompiledExpr compiled;
    // Parameters whose names do not end in "_" (they come first in the list).
    int32_t fitCount = 0;

protected:
    // Translates text into a new tree; with take the tree and the parameter table
    // replace the old ones. Returns the parameter count or -1 with the error text.
    int32_t Compile(const char* text, bool take);

    std::string definition;
    std::string inputName;
    std::string outputName;
};
