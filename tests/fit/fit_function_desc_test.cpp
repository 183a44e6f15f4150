// Tests of the fit model catalogue: lookup, model values against their array
// evaluation, analytic derivatives against difference quotients, step hooks, size
// functions, the diode characteristic and the label formats.
#include "fit/models/fit_function_desc.h"

#include "fit/engines/levenmarq_fit.h"
#include "fit/models/fit_models_p.h"
#include "fit_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const FitFunctionDesc& Desc(uint16_t key) {
    const FitFunctionDesc* d = FitFunctionDesc::Find(key);
    EXPECT_NE(d, nullptr) << key;
    return *d;
}

double ModelValue(const FitFunctionDesc& d, double x, std::vector<double> p) {
    std::vector<double> dyda(p.size());
    double r = 0.0;
    d.modelFunc(x, p.data(), &r, dyda.data(), int32_t(p.size()), nullptr);
    return -r;
}

TEST(FitFunctionDescTest, ListOrderAndLookup) {
    const uint16_t order[] = {1, 3, 4, 5, 6, 2, 7, 11, 9, 10, 12, 14, 15};
    const FitFunctionDesc* const* list = FitFunctionList();
    for (size_t i = 0; i < std::size(order); ++i) {
        ASSERT_NE(list[i], nullptr);
        EXPECT_EQ(list[i]->key, order[i]);
        EXPECT_EQ(FitFunctionDesc::Find(order[i]), list[i]);
        EXPECT_EQ(list[i]->nonLinear, order[i] == 1 ? 0 : 1);
    }
    EXPECT_EQ(list[std::size(order)], nullptr);
    for (uint16_t key : {0, 8, 13, 16, 0xFFFF})
        EXPECT_EQ(FitFunctionDesc::Find(key), nullptr) << key;
    EXPECT_STREQ(Desc(3).name, "Gauß-Peak");
    EXPECT_STREQ(Desc(14).paramNames[5], "T (°C)");
    EXPECT_EQ(Desc(12).nameCount, 29);
    EXPECT_EQ(Desc(4).nameCount, 30);
    EXPECT_EQ(Desc(14).helpContext, 8286);
}

struct ModelCase {
    uint16_t key;
    std::vector<double> params;
    std::vector<double> xs;
};

// Each model's value agrees with its array evaluation, and its derivatives with
// central difference quotients.
TEST(FitFunctionDescTest, DerivativesMatchDifferenceQuotients) {
    const std::vector<ModelCase> cases = {
        {3, {2.0, 0.5, 1.3, 1.0, -1.0, 0.7}, {-1.2, 0.1, 0.9, 2.0}},
        {5, {2.0, 0.5, 1.3}, {-1.2, 0.1, 0.9, 2.0}},
        {4, {0.3, -0.2, 0.05, 2.0, 0.5, 1.3, 1.0, 2.0, 0.4}, {-1.0, 0.4, 1.7}},
        {6, {0.3, -0.2, 0.05, 2.0, 0.5, 1.3, 1.0, 2.0, 0.4}, {-1.0, 0.4, 1.7}},
        {2, {0.5, 2.0, 0.3, 0.8}, {-1.0, 0.2, 1.5}},
        {7, {0.5, 2.0, 0.3, 0.8}, {-1.0, 0.2, 1.5}},
        {11, {0.5, 2.0, 0.3, 1.8}, {-1.0, 0.2, 1.5}},
        {9, {0.5, 2.0, 0.3, 1.8}, {-1.0, 0.2, 1.5}},
        {10, {0.5, 2.0, 0.3, 0.8}, {-1.0, 0.2, 1.5}},
        {12, {0.5, 0.3, 1.2, -0.5, 2.0}, {-1.0, 0.2, 1.5}},
        {14, {1e-6, 1.3, 0.5, 1000.0, 0.01, 25, 2, 100, 1e-12}, {-0.5, 0.4, 0.9, 1.2}},
        {14, {1e-6, 1.3, 0.0, 1000.0, 0.01, 25, 1, 100, 1e-12}, {-0.5, 0.3, 0.5}},
    };
    for (const ModelCase& c : cases) {
        const FitFunctionDesc& d = Desc(c.key);
        Arry x, out;
        MakeArry(x, c.xs);
        d.evalArray(x, out, c.params.data(), int32_t(c.params.size()), nullptr);
        ASSERT_EQ(out.DimSize(0), int32_t(c.xs.size()));
        // The diode's last four parameters are auxiliary: no derivative.
        const size_t derived = c.key == 14 ? 5 : c.params.size();
        for (size_t k = 0; k < c.xs.size(); ++k) {
            const double xv = c.xs[k];
            std::vector<double> p = c.params;
            std::vector<double> dyda(p.size(), 99.0);
            double r = 10.0;
            d.modelFunc(xv, p.data(), &r, dyda.data(), int32_t(p.size()), nullptr);
            const double f = 10.0 - r;
            EXPECT_NEAR(out.At1D<double>(int32_t(k)), f, 1e-9 * (1 + std::fabs(f))) << c.key;
            for (size_t i = 0; i < derived; ++i) {
                const double h = 1e-6 * std::max(std::fabs(p[i]), 1e-3);
                // One-sided where the parameter sits at the edge of its domain
                // (the diode's series resistance of 0).
                std::vector<double> up = p, down = p;
                up[i] += h;
                if (p[i] != 0.0) down[i] -= h;
                const double numeric =
                    (ModelValue(d, xv, up) - ModelValue(d, xv, down)) / (up[i] - down[i]);
                EXPECT_NEAR(dyda[i], numeric, 1e-4 * (1 + std::fabs(numeric)))
                    << "key " << c.key << " param " << i << " x " << xv;
            }
        }
    }
}

TEST(FitFunctionDescTest, PolynomialEvaluatesByHorner) {
    const double p[] = {1.0, -2.0, 0.5};
    Arry x, out;
    MakeArry(x, {0.0, 2.0, -3.0}, kArryInt32);
    Desc(1).evalArray(x, out, p, 3, nullptr);
    EXPECT_DOUBLE_EQ(out.At1D<double>(0), 1.0);
    EXPECT_DOUBLE_EQ(out.At1D<double>(1), 1.0 - 4.0 + 2.0);
    EXPECT_DOUBLE_EQ(out.At1D<double>(2), 1.0 + 6.0 + 4.5);
    EXPECT_EQ(Desc(1).modelFunc, nullptr);
}

TEST(FitFunctionDescTest, ArrayEvaluationNeedsOneDimension) {
    Arry grid, out;
    MakeGrid(grid, 2, 2, [](int32_t i, int32_t j) { return i + j; });
    const double p[] = {1, 0, 1};
    for (uint16_t key : {3, 14}) {
        try {
            Desc(key).evalArray(grid, out, p, 3, nullptr);
            ADD_FAILURE() << "no ArryError for key " << key;
        } catch (const ArryError& e) {
            EXPECT_STREQ(e.Message(), "Operation nur für 1D-Arrays zulässig");
        }
    }
}

TEST(FitFunctionDescTest, ExponentialIsHeldAtLargestDouble) {
    double p[] = {0.0, 0.0, 1.0};
    double dyda[3];
    double r = 0.0;
    Desc(12).modelFunc(800.0, p, &r, dyda, 3, nullptr);
    EXPECT_DOUBLE_EQ(-r, 1.797693e308);
}

TEST(FitFunctionDescTest, StepHooksKeepWidthsInRange) {
    // Gauss: widths below 0.0015 are raised, only where free.
    double g[] = {1, 0, 0.0001, 1, 0, -5};
    int16_t gf[] = {1, 1, 1, 1, 1, 0};
    Desc(3).stepHook(g, gf, 6, nullptr);
    EXPECT_DOUBLE_EQ(g[2], 0.0015);
    EXPECT_DOUBLE_EQ(g[5], -5);
    Desc(3).stepHook(g, nullptr, 6, nullptr);
    EXPECT_DOUBLE_EQ(g[5], 0.0015);
    // Lorentz only below 1e-33.
    double l[] = {1, 0, 0.0001};
    Desc(5).stepHook(l, nullptr, 3, nullptr);
    EXPECT_DOUBLE_EQ(l[2], 0.0001);
    l[2] = -1;
    Desc(5).stepHook(l, nullptr, 3, nullptr);
    EXPECT_DOUBLE_EQ(l[2], 1e-33);
    // Peaks with baseline: the peak widths from index 5 on, not the baseline.
    double b[] = {-1, -1, -1, 1, 0, 0.0};
    Desc(4).stepHook(b, nullptr, 6, nullptr);
    EXPECT_DOUBLE_EQ(b[2], -1);
    EXPECT_DOUBLE_EQ(b[5], 0.0015);
    // Diode: every parameter raised to its lower bound.
    double dio[] = {0, 0.5, -1, 0, -1, -300, 0, 1, 0};
    Desc(14).stepHook(dio, nullptr, 9, nullptr);
    const double lower[] = {1e-20, 1.0, 0, 0.1, 0, -273.15, 1, 3, 1e-33};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(dio[i], lower[i]) << i;
    EXPECT_EQ(Desc(7).stepHook, nullptr);
}

TEST(FitFunctionDescTest, SizeFunctionsLayOutParameters) {
    double v[kMaxFitParams];
    int16_t f[kMaxFitParams];
    EXPECT_EQ(Desc(1).sizeFunc(0, v, f), 1);
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    EXPECT_EQ(Desc(1).sizeFunc(29, v, f), 30);
    EXPECT_DOUBLE_EQ(v[2], 0.01);
    EXPECT_EQ(f[29], 1);

    EXPECT_EQ(Desc(12).sizeFunc(14, v, f), 29);
    EXPECT_DOUBLE_EQ(v[0], -14.0);
    EXPECT_DOUBLE_EQ(v[27], 13.0);
    EXPECT_DOUBLE_EQ(v[28], 1.0);

    EXPECT_EQ(Desc(6).sizeFunc(2, v, f), 9);
    const double expected[] = {0, 0, 0, 1, 0, 0.5, 1, 1, 0.5};
    const int16_t flags[] = {0, 0, 0, 1, 1, 1, 1, 1, 1};
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(v[i], expected[i]) << i;
        EXPECT_EQ(f[i], flags[i]) << i;
    }
    EXPECT_EQ(Desc(3).sizeFunc, nullptr);
}

TEST(FitFunctionDescTest, DiodeCharacteristic) {
    // Without series resistance the current is explicit.
    const double p0[] = {1e-6, 1.3, 0.0, 1000.0, 0.01, 25, 1, 100, 1e-8};
    const double t = 11604.5 / ((25 + 273.15) * 1.3);
    EXPECT_NEAR(DiodeCurrent(0.4, p0, 9), 1e-6 * (std::exp(0.4 * t) - 1) + 0.4 / 1000 - 0.01,
                1e-15);
    // Zellenzahl 0.5 does not divide the voltage; 2 halves it.
    double half[9], two[9];
    std::copy(p0, p0 + 9, half);
    std::copy(p0, p0 + 9, two);
    half[6] = 0.5;
    two[6] = 2;
    EXPECT_DOUBLE_EQ(DiodeCurrent(0.4, half, 9), DiodeCurrent(0.4, p0, 9));
    EXPECT_DOUBLE_EQ(DiodeCurrent(0.8, two, 9), DiodeCurrent(0.4, p0, 9));
    // With series resistance the current solves the implicit equation.
    double p1[] = {1e-6, 1.3, 0.5, 1000.0, 0.01, 25, 1, 100, 1e-14};
    for (double u : {-0.3, 0.2, 0.5, 0.9}) {
        const double i = DiodeCurrent(u, p1, 9);
        const double g =
            i * (1 + 0.5 / 1000) - 1e-6 * std::exp((u - 0.5 * i) * t) - (u / 1000 - 1e-6 - 0.01);
        EXPECT_NEAR(g, 0.0, 1e-12) << u;
    }
    // With no Newton step allowed, a start value below -Iph is raised to
    // [Fehlergrenze] - Iph.
    p1[4] = 0.1;
    p1[7] = 0;
    p1[8] = 0.25;
    EXPECT_DOUBLE_EQ(DiodeCurrent(0.01, p1, 9), 0.25 - 0.1);
}

// The fit curve's label and the parameter dialog name a parameter alike: the
// label's name, its subscript codes taken out, is the dialog's name or the last
// word of it ("Steigung m"). The single peaks spell their names out in the
// dialog and keep the formula's letters in the label.
TEST(FitFunctionDescTest, LabelAndDialogNameTheParametersAlike) {
    for (uint16_t key : {1, 2, 4, 6, 7, 9, 10, 11, 12}) {
        const FitFunctionDesc& d = Desc(key);
        char format[2048];
        const int32_t n = std::min<int32_t>(d.nameCount, 21);
        ASSERT_GT(BuildFitLabelFormat(format, sizeof format, d.labelPattern, n, "\\n"), 0);
        std::string text(format);
        for (const char* code : {"\\_", "\\."})
            for (std::size_t at; (at = text.find(code)) != std::string::npos;)
                text.erase(at, 2);
        std::size_t start = 0;
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_LE(start, text.size()) << "model " << key << " has " << i << " label lines";
            const std::size_t end = std::min(text.find("\\n", start), text.size());
            const std::string line = text.substr(start, end - start);
            start = end + 2;
            const std::string label = line.substr(0, line.find(" = "));
            const std::string name = d.paramNames[i];
            const std::string lastWord = name.substr(name.rfind(' ') + 1);
            if (label == "$" + std::to_string(i + 1)) continue;
            EXPECT_TRUE(label == name || label == lastWord)
                << "model " << key << " parameter " << i + 1 << ": " << label << " / " << name;
        }
    }
}

TEST(FitFunctionDescTest, LabelFormats) {
    char out[512];
    struct Case {
        const char* pattern;
        int32_t n;
        const char* expected;
    };
    const Case cases[] = {
        {Desc(3).labelPattern, 3, "A = %1\\nx\\_0\\. = %2\\nB = %3"},
        {nullptr, 2, "$1 = %1\\n$2 = %2"},
        {Desc(7).labelPattern, 5, "y\\_0\\. = %1\\n$2 = %2\\nx\\_0\\. = %3\\n$4 = %4\\n$5 = %5"},
        {Desc(12).labelPattern, 3, "y\\_0\\. = %1\\nx\\_1\\. = %2\\nt\\_1\\. = %3"},
        // The pattern ends before the parameters do.
        {"a|b", 4, "a = %1\\nb = %2"},
        {"/raw|%?m|50%%", 3, "raw%2m\\n50%% = %3"},
        {Desc(14).labelPattern, 9,
         "I\\_0\\. = %1(.3^_p)A\\n$2 = %2\\nR\\_S\\. = %3(.3^_p)\\gW\\nR\\_P\\. = %4(.3^_p)\\gW\\n"
         "I\\_Ph\\. = %5(.3^_p)A"},
    };
    for (const Case& c : cases) {
        const int32_t len = BuildFitLabelFormat(out, sizeof out, c.pattern, c.n, "\\n");
        EXPECT_STREQ(out, c.expected) << (c.pattern ? c.pattern : "(none)");
        EXPECT_EQ(len, int32_t(std::strlen(c.expected)));
    }
    // A small buffer cuts the text and stays terminated.
    char small[8];
    EXPECT_EQ(BuildFitLabelFormat(small, sizeof small, nullptr, 3, "\\n"), 7);
    EXPECT_STREQ(small, "$1 = %1");
}

// The catalogue's Gauss model drives the Levenberg-Marquardt engine to the peak
// the data were made from.
TEST(FitFunctionDescTest, GaussPeakFitsWithEngine) {
    const FitFunctionDesc& d = Desc(3);
    std::vector<double> xs, ys;
    for (int32_t i = 0; i <= 40; ++i) {
        const double x = -4.0 + 0.2 * i;
        xs.push_back(x);
        const double c = (x - 0.7) / 1.4;
        ys.push_back(3.0 * std::exp(-c * c));
    }
    Arry x, y;
    MakeArry(x, xs);
    MakeArry(y, ys);
    double p[] = {1.0, 0.0, 1.0};
    LevenMarqFit fit(p, 3, nullptr, d.modelFunc, d.stepHook, nullptr);
    fit.SetData(&x, &y, nullptr);
    fit.Iterate(200, 1e-12, nullptr);
    EXPECT_NEAR(p[0], 3.0, 1e-6);
    EXPECT_NEAR(p[1], 0.7, 1e-6);
    EXPECT_NEAR(std::fabs(p[2]), 1.4, 1e-6);
}

} // namespace
