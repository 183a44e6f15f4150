// The user-defined fit model: the compiled formula evaluated at a point with
// derivatives by difference quotients, and over an array element by element.
#include "fit/models/fit_models_p.h"
#include "cmdlang/user_function.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Points the formula's parameter table at the values p for the duration of a
// call (the engines normally hand in the table itself, so nothing moves then).
class ParamsInTable {
public:
    ParamsInTable(UserFunction& f, const double* p, int32_t n) : table(f.params) {
        count = std::min(n, int32_t(table.values.size()));
        if (p == table.values.data() || count <= 0) return;
        saved.assign(table.values.begin(), table.values.begin() + count);
        std::copy_n(p, count, table.values.begin());
        swapped = true;
    }
    ~ParamsInTable() {
        if (swapped) std::copy(saved.begin(), saved.end(), table.values.begin());
    }
    ParamsInTable(const ParamsInTable&) = delete;
    ParamsInTable& operator=(const ParamsInTable&) = delete;

    double* Values() const { return table.values.data(); }

private:
    UserFunctionParams& table;
    std::vector<double> saved;
    int32_t count = 0;
    bool swapped = false;
};

[[noreturn]] void ThrowFormulaError(const CompiledExpr& expr) {
    throw MathError(expr.ErrorText());
}

// The formula at x; whatever the interpreter raises reaches the fit as a MathError
// with its message, as the fit's callers expect of a model.
double Evaluate(CompiledExpr& expr, double x) {
    double y = 0.0;
    bool ok = false;
    try {
        ok = expr.EvalNumber(x, y);
    } catch (const AnyError& e) {
        throw MathError(e.Message());
    }
    if (!ok) ThrowFormulaError(expr);
    return y;
}

} // namespace

void UserModel(double x, double* p, double* residual, double* dyda, int32_t n, void* userData) {
    auto& function = *static_cast<UserFunction*>(userData);
    CompiledExpr& expr = function.compiled;
    expr.ClearError();
    ParamsInTable table(function, p, n);
    double* values = table.Values();
    const double f = Evaluate(expr, x);
    *residual -= f;
    const int32_t count = std::min(n, int32_t(function.params.values.size()));
    for (int32_t i = 0; i < count; ++i) {
        const double keep = values[i];
        double h = 1e-6 * keep;
        if (std::fabs(h) < 1e-100) h = 1e-11;
        values[i] = keep + h;
        double fh = 0.0;
        try {
            fh = Evaluate(expr, x);
        } catch (...) {
            values[i] = keep;
            throw;
        }
        values[i] = keep;
        dyda[i] = (fh - f) / h;
    }
    if (expr.HasError()) ThrowFormulaError(expr);
}

void UserEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void* userData) {
    auto& function = *static_cast<UserFunction*>(userData);
    CompiledExpr& expr = function.compiled;
    expr.ClearError();
    ParamsInTable table(function, p, n);
    EvalOverArray(x, result, [&](double v) { return Evaluate(expr, v); });
}
