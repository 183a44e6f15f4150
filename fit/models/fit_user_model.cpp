// The user-defined fit model: the compiled formula evaluated at a point with
// derivatives by difference quotients, and over an array element by element.
#include "fit/models/fit_models_p.h"
#include "fit/models/user_function.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace {

// Points the formula's parameter table at the values p for the duration of a
// call (the engines normally hand in the table itself, so nothing moves then).
class ParamsInTable {
public:
    ParamsInTable(UserFunction& f, const double* p, int32_t n) : table(f.params) {
        count = std::min(n, int32_t(UserParamList::kCapacity));
        if (p == table.values || count <= 0) return;
        std::memcpy(saved, table.values, sizeof saved);
        std::memcpy(table.values, p, sizeof(double) * size_t(count));
        swapped = true;
    }
    ~ParamsInTable() {
        if (swapped) std::memcpy(table.values, saved, sizeof saved);
    }
    ParamsInTable(const ParamsInTable&) = delete;
    ParamsInTable& operator=(const ParamsInTable&) = delete;

    double* Values() const { return table.values; }

private:
    UserParamList& table;
    double saved[UserParamList::kCapacity] = {};
    int32_t count = 0;
    bool swapped = false;
};

[[noreturn]] void ThrowFormulaError(const CompiledExpr& expr) { throw MathError(expr.ErrorText()); }

}  // namespace

void UserModel(double x, double* p, double* residual, double* dyda, int32_t n, void* userData) {
    auto& function = *static_cast<UserFunction*>(userData);
    CompiledExpr& expr = function.compiled;
    expr.ClearError();
    ParamsInTable table(function, p, n);
    double* values = table.Values();
    double f = 0.0;
    if (!expr.EvalScalar(x, &f)) ThrowFormulaError(expr);
    *residual -= f;
    const int32_t count = std::min(n, int32_t(UserParamList::kCapacity));
    for (int32_t i = 0; i < count; ++i) {
        const double keep = values[i];
        double h = 1e-6 * keep;
        if (std::fabs(h) < 1e-100) h = 1e-11;
        values[i] = keep + h;
        double fh = 0.0;
        const bool ok = expr.EvalScalar(x, &fh);
        values[i] = keep;
        if (!ok) ThrowFormulaError(expr);
        dyda[i] = (fh - f) / h;
    }
    if (expr.HasError()) ThrowFormulaError(expr);
}

void UserEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void* userData) {
    auto& function = *static_cast<UserFunction*>(userData);
    CompiledExpr& expr = function.compiled;
    expr.ClearError();
    ParamsInTable table(function, p, n);
    EvalOverArray(x, result, [&](double v) {
        double y = 0.0;
        if (!expr.EvalScalar(v, &y)) ThrowFormulaError(expr);
        return y;
    });
}
