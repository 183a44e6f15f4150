// Tests of the fit model: set-up from the catalogue, runs, undo, free flags, the
// label texts, the user formula model and the model part of the fit record.
#include "fit/models/fit_model.h"

#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_mem_file.h"
#include "fit/engines/levenmarq_fit.h"
#include "fit/engines/lsq_linear_fit.h"
#include "fit_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a model with its default values. InitDefaults returns true as long as it still needs a
// size, so SetSize is called just for the models that ask and the size is ignored by the others.
// The size has to be one the model accepts, otherwise the loop does not end.
std::unique_ptr<FitModel> MakeModel(uint16_t key, int32_t size = 0) {
    auto model = FitModel::ConstructFromDesc(FitFunctionDesc::Find(key));
    while (model->InitDefaults())
        model->SetSize(size);
    return model;
}

// Data of y = f(x) at x = 0, 0.25, ..., 5.
void MakeData(Arry& x, Arry& y, double (*f)(double)) {
    // The step 0.25 is exact in binary, so the 21 abscissas carry no rounding error and x = 1.0
    // sits exactly at index 4. As f is a plain function pointer, only lambdas without captures can
    // be passed.
    std::vector<double> xs, ys;
    for (int32_t i = 0; i <= 20; ++i) {
        xs.push_back(0.25 * i);
        ys.push_back(f(0.25 * i));
    }
    MakeArry(x, xs);
    MakeArry(y, ys);
}

// A null format makes FormatLabelStr use the model's own label format, which is how the tests
// check the default label.
std::string Label(const FitModel& m, const char* format = nullptr) {
    std::string s;
    m.FormatLabelStr(s, format);
    return s;
}

TEST(FitModelTest, GaussPeakDefaults) {
    auto m = MakeModel(kFitGauss);
    ASSERT_EQ(m->ParamCount(), 3);
    EXPECT_DOUBLE_EQ(m->Values()[0], 1);
    EXPECT_DOUBLE_EQ(m->Values()[1], 0);
    EXPECT_DOUBLE_EQ(m->Values()[2], 1);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m->Flags()[i], 1);
    EXPECT_STREQ(m->LabelFormat(), "A = %1\\nx\\_0\\. = %2\\nB = %3");
    EXPECT_STREQ(m->Title(), "Gauß-Peak");
    EXPECT_STREQ(m->ParamName(1), "Position");
    // An index just past the last parameter yields a placeholder text, so a caller can print the
    // result without testing for null.
    EXPECT_STREQ(m->ParamName(3), "(unbekannt)");
    EXPECT_STREQ(m->Formula().Definition(), "y = A·e^- ((x - x0)/B) ²");
    // The models here own one of two engines. The peak is not linear in its parameters and gets
    // the iterating one; the polynomial in the next test gets the linear one, and the other getter
    // returns null.
    EXPECT_NE(m->NonLinearEngine(), nullptr);
    EXPECT_EQ(m->LinearEngine(), nullptr);
    EXPECT_EQ(m->iterations, 3);
    EXPECT_EQ(m->digits, 5);
    EXPECT_DOUBLE_EQ(m->variationFactor, 1.01);
}

TEST(FitModelTest, PolynomialSetUpAndLinearRun) {
    auto m = FitModel::ConstructFromDesc(FitFunctionDesc::Find(kFitPolynomial));
    // True means that the size is still open. Only after SetSize does a second call settle the
    // defaults and return false; MakeModel loops over the same protocol.
    EXPECT_TRUE(m->InitDefaults());
    m->SetSize(2);
    EXPECT_FALSE(m->InitDefaults());
    // Size 2 is the degree, so there are three coefficients. Their start values fall by a factor
    // of ten with each power: 1, 0.1, 0.01.
    ASSERT_EQ(m->ParamCount(), 3);
    EXPECT_DOUBLE_EQ(m->Values()[0], 1);
    EXPECT_DOUBLE_EQ(m->Values()[1], 0.1);
    EXPECT_DOUBLE_EQ(m->Values()[2], 0.01);
    ASSERT_NE(m->LinearEngine(), nullptr);
    EXPECT_EQ(m->NonLinearEngine(), nullptr);

    Arry x, y;
    MakeData(x, y, [](double v) { return 2.0 - 3.0 * v + 0.5 * v * v; });
    // The linear engine solves in one go, so an iteration limit of 0 is enough and Run returns -1
    // in place of a step count.
    EXPECT_EQ(m->Run(0, &x, &y, nullptr, 1e-8), -1);
    EXPECT_NEAR(m->Values()[0], 2.0, 1e-9);
    EXPECT_NEAR(m->Values()[1], -3.0, 1e-9);
    EXPECT_NEAR(m->Values()[2], 0.5, 1e-9);
    EXPECT_NEAR(m->ChiSquare(), 0.0, 1e-12);

    // A held coefficient keeps its value; the others absorb the rest.
    m->Values()[2] = 0.0;
    // SetFree returns whether the flag changed, not whether the parameter is free now: the first
    // call turns 1 into 0 and returns true, the repeated call finds nothing to do.
    EXPECT_TRUE(m->SetFree(2, false));
    EXPECT_FALSE(m->SetFree(2, false));
    m->Run(0, &x, &y, nullptr, 1e-8);
    EXPECT_DOUBLE_EQ(m->Values()[2], 0.0);

    Arry out;
    m->EvalArray(x, out);
    // At x = 0 the terms with x and x*x vanish, so the curve must give the constant coefficient
    // alone.
    EXPECT_NEAR(out.At1D<double>(0), m->Values()[0], 1e-12);
}

// A window fits copies of its data that go when the run returns: the
// chi-square asked later is the run's, for the linear and the non-linear
// engine, and -1 before any run.
TEST(FitModelTest, TheChiSquareOutlivesTheDataOfTheRun) {
    struct Case {
        uint16_t key;
        int32_t size;
    };
    for (const Case c : {Case{kFitPolynomial, 1}, Case{kFitGauss, 1}}) {
        SCOPED_TRACE(c.key);
        auto m = MakeModel(c.key, c.size);
        EXPECT_EQ(m->ChiSquare(), -1.0);
        double expected = 0.0;
        {
            // The arrays live in this inner block so that they are destroyed before ChiSquare is
            // asked below. A model that kept pointers to them and summed on demand would then read
            // freed memory.
            Arry x, y;
            // A ripple on a peak: neither model fits it exactly.
            MakeData(x, y, [](double v) {
                const double p = (v - 2.0) / 0.8;
                return 1.5 * std::exp(-p * p) + 0.05 * std::sin(7.0 * v);
            });
            // The peak's default position 0 is far from the true 2.0, so the start is moved to
            // 1.8. The polynomial needs no start value and keeps its own.
            m->Values()[1] = c.key == kFitGauss ? 1.8 : m->Values()[1];
            m->Run(20, &x, &y, nullptr, 1e-10);
            Arry fitted;
            m->EvalArray(x, fitted);
            // The reference is the plain sum of squared residuals, without a division by the
            // number of points, because the run gets null for the weights.
            for (int32_t i = 0; i < x.Count(); ++i) {
                const double r = y.Value1D(i) - fitted.Value1D(i);
                expected += r * r;
            }
        }
        // Makes sure that the fit left a real remainder. With an expected value near zero the
        // relative tolerance in the next check would say nothing.
        ASSERT_GT(expected, 1e-3);
        EXPECT_NEAR(m->ChiSquare(), expected, 1e-9 * expected);
    }
}

TEST(FitModelTest, DefaultLayoutsOfOtherModels) {
    auto e = MakeModel(kFitExponential, 14);
    // Size 14 gives one offset and a pair of parameters for each term: 1 + 2 * 14 = 29. The last
    // index, 28, therefore belongs to t14.
    ASSERT_EQ(e->ParamCount(), 29);
    EXPECT_DOUBLE_EQ(e->Values()[0], -14.0);
    EXPECT_STREQ(e->ParamName(28), "t14");
    EXPECT_NE(e->NonLinearEngine(), nullptr);
    EXPECT_EQ(e->NonLinearEngine()->ParamCount(), 29);

    // A new user model declares its parameters in its default formula.
    auto u = MakeModel(kFitUser);
    ASSERT_STREQ(u->Formula().compiled.ErrorText(), "");
    ASSERT_EQ(u->ParamCount(), 6);
    const char* names[] = {"ofs", "Amplitude", "k1", "t1", "k2", "t2"};
    const double values[] = {0, 1, 1, 0, 1.1, 0};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(u->ParamName(i), names[i]);
        EXPECT_DOUBLE_EQ(u->Values()[i], values[i]);
    }
    Arry x, out;
    MakeArry(x, {0.5});
    u->EvalArray(x, out);
    // With ofs 0, Amplitude 1 and both t values 0 only the k factors matter: k1 * x = 0.5 and k2 *
    // x = 1.1 * 0.5 = 0.55.
    EXPECT_NEAR(out.At1D<double>(0), std::sin(0.5) * std::sin(0.55), 1e-12);
}

TEST(FitModelTest, NonLinearRunAndUndo) {
    auto m = MakeModel(kFitGauss);
    Arry x, y;
    MakeData(x, y, [](double v) {
        const double c = (v - 2.0) / 0.8;
        return 1.5 * std::exp(-c * c);
    });
    m->Values()[1] = 1.5;
    // Run writes the fitted values into the model's own list, so the start values must be copied
    // out beforehand to compare them after Undo.
    const std::vector<double> before(m->Values(), m->Values() + 3);
    const int32_t steps = m->Run(50, &x, &y, nullptr, 1e-12);
    EXPECT_GT(steps, 0);
    EXPECT_NEAR(m->Values()[0], 1.5, 1e-6);
    EXPECT_NEAR(m->Values()[1], 2.0, 1e-6);
    EXPECT_NEAR(m->ChiSquare(), 0.0, 1e-10);

    // Undo returns a positive number when it has put a state back and 0 when the history is empty.
    // One run stores one state, so the second call below finds nothing. After a restore the model
    // also asks for a restart, since the engine's progress belongs to the discarded values.
    EXPECT_EQ(m->Undo(), 1);
    EXPECT_TRUE(m->RestartNeeded());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(m->Values()[i], before[size_t(i)]);
    EXPECT_EQ(m->Undo(), 0);
}

// Far from x0 (|x - x0| / W beyond 709) e^c overflows: the derivatives must still
// be finite, so a fit from the default start on data up to x = 1000 goes on.
TEST(FitModelTest, BoltzmannFarFromItsStepKeepsFiniteDerivatives) {
    auto m = MakeModel(kFitBoltzmann);
    const FitFunctionDesc* desc = FitFunctionDesc::Find(kFitBoltzmann);
    double p[4] = {0.0, 1.0, 0.0, 1.0};
    // With x0 = 0 and W = 1 the exponent equals x. At 709.5 e^c still fits into a double but its
    // square does not; at 800 and 1e6 e^c itself overflows; at -800 it underflows to zero. The
    // values 0.5 and 30 are ordinary cases for comparison.
    for (double x : {0.5, 30.0, 709.5, 800.0, -800.0, 1e6}) {
        double residual = 0.0, dyda[4] = {};
        desc->modelFunc(x, p, &residual, dyda, 4, nullptr);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(dyda[i])) << "x = " << x << ", i = " << i;
    }

    // A step near the start values, recorded on to x = 1000.
    std::vector<double> xs, ys;
    // There are 61 points from 0 to 15 around the step and 10 more from 100 to 1000. With a width
    // of 1 the last one has an exponent near 1000, beyond the range, while at the solution it is
    // (1000 - 4) / 1.5 = 664. The overflow is thus met on the way to the answer, not at it.
    for (int32_t i = 0; i <= 60; ++i)
        xs.push_back(0.25 * i);
    for (int32_t i = 1; i <= 10; ++i)
        xs.push_back(100.0 * i);
    for (double v : xs)
        ys.push_back(0.2 + 1.5 / (1.0 + std::exp((v - 4.0) / 1.5)));
    Arry x, y;
    MakeArry(x, xs);
    MakeArry(y, ys);
    EXPECT_GT(m->Run(200, &x, &y, nullptr, 1e-14), 0);
    EXPECT_NEAR(m->Values()[0], 0.2, 1e-6);
    EXPECT_NEAR(m->Values()[1], 1.5, 1e-6);
    EXPECT_NEAR(m->Values()[2], 4.0, 1e-6);
    EXPECT_NEAR(m->Values()[3], 1.5, 1e-6);
}

TEST(FitModelTest, HistoryKeepsTwentyStates) {
    auto m = MakeModel(kFitGauss);
    Arry x, y;
    MakeData(x, y, [](double v) { return std::exp(-(v - 2) * (v - 2)); });
    // One run more than the history holds. The marks are 100 to 120; the 21st run pushes out the
    // state marked 100, so 101 is the oldest that can come back.
    for (int32_t run = 0; run < 21; ++run) {
        m->Values()[0] = 100.0 + run; // marks the state before each run
        m->Run(1, &x, &y, nullptr, 1e-8);
    }
    int32_t undone = 0;
    while (m->Undo() > 0)
        ++undone;
    EXPECT_EQ(undone, 20);
    // The oldest state left is the one before the second run.
    EXPECT_DOUBLE_EQ(m->Values()[0], 101.0);

    // After the parameter count changed there is nothing to undo.
    auto p = MakeModel(kFitGaussBase, 1);
    // The run stores a state with the parameter count of size 1. After SetSize(2) that state no
    // longer matches the list, and writing it back would fill just part of the values.
    p->Run(1, &x, &y, nullptr, 1e-8);
    p->SetSize(2);
    EXPECT_EQ(p->Undo(), 0);
}

TEST(FitModelTest, NonFiniteStartValuesBecomeZero) {
    auto m = MakeModel(kFitSine);
    Arry x, y;
    MakeData(x, y, [](double v) { return 1.0 + std::sin(v); });
    // A NaN in the only free parameter would spread into every residual and the fit could never
    // leave it. The other three are held, so the solution is the constant 1.0 of the data.
    m->Values()[0] = std::nan("");
    for (int32_t i = 1; i < 4; ++i)
        m->SetFree(i, false);
    m->Values()[3] = 1.0;
    m->Run(0, &x, &y, nullptr, 1e-8);
    EXPECT_TRUE(std::isfinite(m->Values()[0]));
    EXPECT_NEAR(m->Values()[0], 1.0, 1e-6);
    // The history kept the value as it was.
    m->Undo();
    // NaN is unequal even to itself, so the restored value has to be tested with isnan rather than
    // compared.
    EXPECT_TRUE(std::isnan(m->Values()[0]));
}

TEST(FitModelTest, NoFreeParameterAfterFlagChange) {
    auto m = MakeModel(kFitGauss);
    Arry x, y;
    MakeData(x, y, [](double v) { return v; });
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(m->SetFree(i, false));
    // MaskChanged reports flags that differ from those the engine last worked with. Here no run
    // has taken the new flags over yet.
    EXPECT_TRUE(m->MaskChanged());
    ExpectMathError([&] { m->Run(5, &x, &y, nullptr, 1e-8); },
                    "Es ist kein Parameter zur Anpassung freigegeben!");
    // The linear model leaves the complaint to the engine.
    auto p = MakeModel(kFitPolynomial, 1);
    p->SetFree(0, false);
    p->SetFree(1, false);
    // The prefix of the text shows where it comes from: this error is raised inside the linear
    // engine, the one above by the model before its engine starts.
    ExpectMathError([&] { p->Run(5, &x, &y, nullptr, 1e-8); },
                    "LinFit: Keine Parameter anzupassen!");
}

// A flag written into the parameter list directly (as the formula's own setter
// does) reaches the engine as SetFree's does: the next run fits the same free
// parameters, and a frozen one keeps its value.
TEST(FitModelTest, AFlagWrittenIntoTheListReachesTheEngine) {
    Arry x, y;
    MakeData(x, y, [](double v) {
        const double c = (v - 2.0) / 0.8;
        return 1.5 * std::exp(-c * c);
    });
    auto direct = MakeModel(kFitGauss);
    auto through = MakeModel(kFitGauss);
    // Both models run once first, so that each engine has already taken over a set of free
    // parameters. Only then does the later change test whether an existing engine is brought up to
    // date.
    for (auto* m : {direct.get(), through.get()}) {
        m->Values()[1] = 1.5;
        m->Run(1, &x, &y, nullptr, 1e-12);
    }
    // Goes past SetFree on purpose. MaskChanged must still notice it, so it cannot rely on a note
    // made by the setter.
    direct->Formula().params.flags[2] = 0;
    EXPECT_TRUE(direct->MaskChanged());
    EXPECT_TRUE(through->SetFree(2, false));
    const double frozen = direct->Values()[2];
    direct->Run(20, &x, &y, nullptr, 1e-12);
    through->Run(20, &x, &y, nullptr, 1e-12);
    EXPECT_FALSE(direct->MaskChanged());
    EXPECT_EQ(direct->Values()[2], frozen);
    // Exact comparison is right here: both models start from the same values and, if the flags
    // arrive alike, do the same arithmetic in the same order. Any difference means that the
    // engines fitted different parameters.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(direct->Values()[i], through->Values()[i]) << i;
    EXPECT_EQ(direct->ChiSquare(), through->ChiSquare());
}

TEST(FitModelTest, FittableAndNames) {
    auto d = MakeModel(kFitDiode);
    ASSERT_EQ(d->ParamCount(), 9);
    EXPECT_TRUE(d->IsFittable(0));
    EXPECT_TRUE(d->IsFittable(4));
    // The last four of the nine diode values are inputs of the calculation and are never adjusted,
    // whatever their flags. The five before them hold the quantities a fit may change.
    for (int32_t i = 5; i < 9; ++i)
        EXPECT_FALSE(d->IsFittable(i)) << i;
    // Default flag 2 counts as "never fitted", not as free.
    EXPECT_EQ(d->Flags()[5], 0);
    EXPECT_EQ(d->Flags()[3], 0);
    auto p = MakeModel(kFitPolynomial, 9);
    EXPECT_TRUE(p->IsFittable(9));
    EXPECT_STREQ(p->ParamName(9), "a9");
}

TEST(FitModelTest, FormatLabelExpandsReferences) {
    auto m = MakeModel(kFitGauss);
    m->Values()[0] = 2.5;
    m->Values()[1] = -0.125;
    m->Values()[2] = 1234567.0;
    EXPECT_EQ(Label(*m), "A = 2.5\\nx\\_0\\. = -0.125\\nB = 1.235e+06");
    // $n gives the name and %n the value, both counted from 1, and a doubled sign gives the sign
    // itself. With three parameters, %4, $9 and %0 refer to nothing and stay as they are, so a
    // typing error remains visible in the label.
    EXPECT_EQ(Label(*m, "$2: %2, %%1 $$ %4 $9 %0"), "Position: -0.125, %1 $ %4 $9 %0");
    // Parentheses right after a reference hold its number format and are consumed with it. With
    // the letter f the 2 counts decimals, giving 2.50; without a letter the 3 counts significant
    // digits.
    EXPECT_EQ(Label(*m, "%1(.2f) [%2(.3)]"), "2.50 [-0.125]");
    // A reference beyond the parameters is copied unchanged.
    auto two = MakeModel(kFitPolynomial, 1);
    EXPECT_EQ(Label(*two, "%3(.3^_p)"), "%3(.3^_p)");

    // Number-format specifications of the diode's label are all expanded.
    auto d = MakeModel(kFitDiode);
    const std::string diode = Label(*d);
    EXPECT_THAT(diode, testing::StartsWith("I\\_0\\. = "));
    EXPECT_THAT(diode, testing::HasSubstr("\\nA = 1.3\\n"));
    EXPECT_EQ(diode.find('%'), std::string::npos) << diode;

    // Six bytes hold five characters and the terminator, so "A = 2.5" is cut to "A = 2". The
    // return value -1 reports the cut, and the buffer is still a terminated string.
    char small[6];
    EXPECT_EQ(m->FormatLabel(small, sizeof small, "A = %1"), -1);
    EXPECT_STREQ(small, "A = 2");
}

TEST(FitModelTest, FindParamLabel) {
    auto m = MakeModel(kFitGauss);
    char out[64];
    // Takes an index counted from 0 and returns the length of the piece of the label that contains
    // its reference: index 1 finds the piece with %2, which has 11 characters. The result is 0
    // when no piece refers to the parameter.
    EXPECT_EQ(m->FindParamLabel(1, out, sizeof out), int32_t(std::strlen("x\\_0\\. = %2")));
    EXPECT_STREQ(out, "x\\_0\\. = %2");
    EXPECT_EQ(m->FindParamLabel(0, out, sizeof out), 6);
    EXPECT_STREQ(out, "A = %1");
    EXPECT_EQ(m->FindParamLabel(5, out, sizeof out), 0);
    // Commas and semicolons separate pieces just as the \n of the default label does. The piece is
    // copied with its leading blank, so the text for index 1 begins with a space.
    m->SetLabelFormat("a %1, b %2 c; %12 d");
    EXPECT_GT(m->FindParamLabel(1, out, sizeof out), 0);
    EXPECT_STREQ(out, " b %2 c");
    EXPECT_EQ(m->FindParamLabel(0, out, sizeof out), 4);
    EXPECT_STREQ(out, "a %1");
}

// --- The user formula model ---------------------------------------------------------------

std::string Declarations(int32_t count, int32_t underscored) {
    // Builds a formula with count parameters, the last of which carry a trailing underscore:
    // Declarations(3, 1) declares p0=0, p1=1, p2_=2. Each value equals its index, so a shifted
    // slot shows at once. The formula uses p0 and p1, so at least two names must stay without an
    // underscore.
    std::string text = "Var ";
    for (int32_t i = 0; i < count; ++i) {
        if (i) text += ", ";
        text += "p" + std::to_string(i) + (i >= count - underscored ? "_" : "") + "=" +
                std::to_string(i);
    }
    text += ";\r\ny = p0 + p1*x;";
    return text;
}

TEST(FitModelTest, UserFormulaParameterLimits) {
    // Construction does not fail on a bad formula. The model is returned all the same and the
    // reason is read from the compiled formula's error text, which is empty on success.
    auto m30 = FitModel::ConstructUser(Declarations(30, 2).c_str());
    EXPECT_STREQ(m30->Formula().compiled.ErrorText(), "Zu viele Parameter");
    auto m0 = FitModel::ConstructUser("y = 2*x;");
    EXPECT_STREQ(m0->Formula().compiled.ErrorText(),
                 "Mindestens 1 Parameter muss angegeben werden!");

    auto m = FitModel::ConstructUser(Declarations(29, 2).c_str());
    ASSERT_STREQ(m->Formula().compiled.ErrorText(), "");
    EXPECT_EQ(m->Key(), kFitUser);
    EXPECT_EQ(m->ParamCount(), 29);
    // Parameters with a trailing underscore are not handed to the engine: 29 declared less 2
    // underscored leaves 27. They still count as parameters of the model and, as checked below,
    // are saved in the record with value and flag.
    EXPECT_EQ(m->Formula().plainCount, 27);
    EXPECT_EQ(m->NonLinearEngine()->ParamCount(), 27);
    EXPECT_STREQ(m->ParamName(27), "p27_");

    FitModelPart record;
    ASSERT_EQ(m->ExportRecord(&record, sizeof record, -1), nullptr);
    EXPECT_EQ(record.count, 29);
    EXPECT_DOUBLE_EQ(record.values[28], 28.0);
    EXPECT_EQ(record.flags[28], 1);
}

TEST(FitModelTest, UserFormulaFitsAndEvaluates) {
    auto m = FitModel::ConstructUser("Var a=1, b=0.5; // start\r\ny = a*exp(-b*x);");
    ASSERT_STREQ(m->Formula().compiled.ErrorText(), "");
    ASSERT_EQ(m->ParamCount(), 2);
    EXPECT_STREQ(m->ParamName(0), "a");
    EXPECT_STREQ(m->Title(), "Benutzerdefinierte Funktion");
    Arry x, y;
    MakeData(x, y, [](double v) { return 3.0 * std::exp(-1.2 * v); });
    m->Run(100, &x, &y, nullptr, 1e-14);
    EXPECT_NEAR(m->Values()[0], 3.0, 1e-5);
    EXPECT_NEAR(m->Values()[1], 1.2, 1e-5);
    Arry out;
    m->EvalArray(x, out);
    // Index 4 is x = 4 * 0.25 = 1.0, so the fitted curve must give 3 * exp(-1.2).
    EXPECT_NEAR(out.At1D<double>(4), 3.0 * std::exp(-1.2), 1e-5);
}

TEST(FitModelTest, UserFormulaErrorsKeepPreviousFormula) {
    auto m = FitModel::ConstructUser("Var a=2; y = a*x;");
    ASSERT_STREQ(m->Formula().compiled.ErrorText(), "");
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"Var a=1; y = a*x; y = 2;",
         "Nach der Funktion darf keine weitere Anweisung (nach einem Strichpunkt) folgen!"},
        {"Var a=1, b=2;", "Funktionsdefinition fehlt!"},
    };
    for (const Case& c : cases) {
        // The second argument says whether the present parameter values are to be kept. A refused
        // text returns false and leaves its reason in ErrorText, while values and working formula
        // stay as they were.
        EXPECT_FALSE(m->Formula().SetDefinition(c.text, false));
        EXPECT_STREQ(m->Formula().compiled.ErrorText(), c.error);
    }
    EXPECT_FALSE(m->Formula().SetDefinition("Var a=1; y = a*zz;", false));
    EXPECT_THAT(m->Formula().compiled.ErrorText(), testing::HasSubstr("Unbekannt"));
    // Keeping the values refuses a changed parameter count.
    EXPECT_FALSE(m->Formula().SetDefinition("Var a=1, b=1; y = a*x+b;", true));
    EXPECT_STREQ(
        m->Formula().compiled.ErrorText(),
        "Parameter können nur dann übernommen werden, wenn sich ihre Anzahl nicht ändert!");
    // The model still has its formula.
    ASSERT_EQ(m->ParamCount(), 1);
    Arry x, out;
    MakeArry(x, {3.0});
    m->EvalArray(x, out);
    // Still the first formula with its declared a = 2: 2 * 3 = 6. Had one of the refused texts
    // taken hold, a would be 1.
    EXPECT_DOUBLE_EQ(out.At1D<double>(0), 6.0);
    // With the same count the fitted values stay.
    m->Values()[0] = 7.0;
    EXPECT_TRUE(m->Formula().SetDefinition("Var a=1; y = a*x + 1;", true));
    // The new text declares a=1, but the values were to be kept, so 7 stays and the next
    // evaluation gives 7 * 3 + 1 = 22.
    EXPECT_DOUBLE_EQ(m->Values()[0], 7.0);
    m->EvalArray(x, out);
    EXPECT_DOUBLE_EQ(out.At1D<double>(0), 22.0);
}

TEST(FitModelTest, BuiltInModelBecomesUserModel) {
    auto m = MakeModel(kFitGauss);
    // Giving a built-in model a formula converts it in place: key, title, parameters, engine and
    // label all have to follow. The engine gets one parameter because o_ ends in an underscore.
    ASSERT_TRUE(m->Formula().SetDefinition("Var s=2, o_=3; y = s*x + o_;", false));
    EXPECT_EQ(m->Key(), kFitUser);
    EXPECT_STREQ(m->Title(), "Benutzerdefinierte Funktion");
    EXPECT_EQ(m->ParamCount(), 2);
    EXPECT_EQ(m->NonLinearEngine()->ParamCount(), 1);
    EXPECT_STREQ(m->LabelFormat(), "$1 = %1\\n$2 = %2");
}

TEST(FitModelTest, UserModelThrowsEvaluationErrors) {
    // Fine with the default value (the formula's tests pass), an error with others.
    auto m = FitModel::ConstructUser("Var a=1; y = a*x + VECTOR(1, 2)[a];");
    ASSERT_STREQ(m->Formula().compiled.ErrorText(), "");
    Arry x, out;
    MakeArry(x, {1.0, 2.0});
    m->EvalArray(x, out);
    // As an index, 5 lies beyond the two elements of the vector. The compile step could not see
    // this, since it worked with the declared a = 1; the error first arises during evaluation and
    // has to reach the caller.
    m->Values()[0] = 5;
    EXPECT_THROW(m->EvalArray(x, out), MathError);
    double p[] = {7.0};
    double dyda[1];
    double r = 0.0;
    // The model function called directly, as an engine does, must throw as well. It has no model
    // of its own, so the formula comes in through the last argument.
    EXPECT_THROW(FitFunctionDesc::Find(kFitUser)->modelFunc(1.0, p, &r, dyda, 1, &m->Formula()),
                 MathError);
}

// --- The record ----------------------------------------------------------------------------

TEST(FitModelTest, RecordBytesAndRoundTrip) {
    auto m = MakeModel(kFitLorentzBase, 2);
    m->SetName("Mein Fit");
    m->Values()[4] = 0.75;
    m->SetFree(0, true);
    unsigned char bytes[kFitModelPartSize];
    // Fills the buffer with a pattern first, so that a byte the export leaves unwritten would show
    // up in the checks below.
    std::memset(bytes, 0xAB, sizeof bytes);
    ASSERT_EQ(m->ExportRecord(bytes, sizeof bytes, 5), nullptr);
    uint16_t key;
    std::memcpy(&key, bytes, 2);
    EXPECT_EQ(key, kFitLorentzBase);
    int16_t flag0, count, dsr;
    // The layout follows from room for 30 parameters: flags from byte 2, values from 2 + 30 * 2 =
    // 62, the count at 62 + 30 * 8 = 302. Byte 62 is not aligned for a double, hence memcpy
    // instead of a cast pointer.
    std::memcpy(&flag0, bytes + 2, 2);
    std::memcpy(&count, bytes + 302, 2);
    std::memcpy(&dsr, bytes + 384, 2);
    EXPECT_EQ(flag0, 1);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(dsr, 5);
    double v4;
    std::memcpy(&v4, bytes + 62 + 4 * 8, 8);
    EXPECT_DOUBLE_EQ(v4, 0.75);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 304), "Mein Fit");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 386)), m->LabelFormat());
    double unused;
    // Slot 9, at byte 62 + 72 = 134, is the first one behind the nine parameters in use. Unused
    // slots must be written as zero.
    std::memcpy(&unused, bytes + 62 + 9 * 8, 8);
    EXPECT_DOUBLE_EQ(unused, 0.0);

    // A null description gives an empty model that serves as a target for LoadRecord, which then
    // sets up key, parameters and engine from the record.
    auto back = FitModel::ConstructFromDesc(nullptr);
    ASSERT_EQ(back->LoadRecord(bytes, sizeof bytes), nullptr);
    EXPECT_EQ(back->Key(), kFitLorentzBase);
    EXPECT_EQ(back->ParamCount(), 9);
    EXPECT_DOUBLE_EQ(back->Values()[4], 0.75);
    EXPECT_EQ(back->Flags()[0], 1);
    EXPECT_STREQ(back->Title(), "Mein Fit");
    EXPECT_STREQ(back->LabelFormat(), m->LabelFormat());
    EXPECT_NE(back->NonLinearEngine(), nullptr);
}

TEST(FitModelTest, RecordErrorsLeaveModelUnchanged) {
    auto m = MakeModel(kFitGauss);
    FitModelPart part{};
    EXPECT_STREQ(m->ExportRecord(&part, 897, -1), "ERR_SZ");
    EXPECT_STREQ(m->LoadRecord(&part, 899), "ERR_SZ");
    for (uint16_t key : {0, 8, 13, 99}) {
        part.key = key;
        EXPECT_STREQ(m->LoadRecord(&part, sizeof part), "Fitfunktion nicht identifizierbar!");
    }
    EXPECT_EQ(m->Key(), kFitGauss);
    EXPECT_EQ(m->ParamCount(), 3);
    // A hostile count is held to the record's room.
    part.key = kFitPolynomial;
    // The count comes from a file and is used to walk the fixed arrays of the record, so it is
    // limited to their 30 slots before anything is copied.
    part.count = 500;
    ASSERT_EQ(m->LoadRecord(&part, sizeof part), nullptr);
    EXPECT_EQ(m->ParamCount(), 30);
    EXPECT_NE(m->LinearEngine(), nullptr);
}

TEST(FitModelTest, LoadedRecordEmptiesHistory) {
    auto m = MakeModel(kFitGauss);
    Arry x, y;
    MakeData(x, y, [](double v) { return std::exp(-v * v); });
    m->Run(1, &x, &y, nullptr, 1e-8);
    FitModelPart part;
    ASSERT_EQ(m->ExportRecord(&part, sizeof part, -1), nullptr);
    // The record has the same parameter count as the stored state, so the history is emptied by
    // the load itself and not merely by a count that fails to match.
    ASSERT_EQ(m->LoadRecord(&part, sizeof part), nullptr);
    EXPECT_EQ(m->Undo(), 0);
}

TEST(FitModelTest, DiodeRecordOrder) {
    auto m = MakeModel(kFitDiode);
    m->Values()[1] = 1.5;
    m->Values()[5] = 20.0;
    m->Values()[6] = 3.0;
    m->Values()[7] = 50.0;
    m->Values()[8] = 1e-9;
    FitModelPart part;
    ASSERT_EQ(m->ExportRecord(&part, sizeof part, -1), nullptr);
    EXPECT_DOUBLE_EQ(part.values[1], 1.5); // at 20 °C unchanged
    // The record orders the last four values differently from the model: model slots 5, 6, 7, 8 go
    // to record slots 7, 8, 5, 6. Export and load must swap in opposite directions.
    EXPECT_DOUBLE_EQ(part.values[5], 50.0);
    EXPECT_DOUBLE_EQ(part.values[6], 1e-9);
    EXPECT_DOUBLE_EQ(part.values[7], 20.0);
    EXPECT_DOUBLE_EQ(part.values[8], 3.0);
    // The model itself keeps its order.
    EXPECT_DOUBLE_EQ(m->Values()[5], 20.0);

    m->Values()[5] = 25.0;
    ASSERT_EQ(m->ExportRecord(&part, sizeof part, -1), nullptr);
    // The record holds slot 1 relative to 20 °C, scaled by the absolute temperatures: 1.5 * (25 +
    // 273.15) / (20 + 273.15) is about 1.5256. Loading divides by the same factor, so the model
    // gets 1.5 back.
    EXPECT_NEAR(part.values[1], 1.5 * 298.15 / 293.15, 1e-12);
    auto back = FitModel::ConstructFromDesc(nullptr);
    ASSERT_EQ(back->LoadRecord(&part, sizeof part), nullptr);
    EXPECT_NEAR(back->Values()[1], 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(back->Values()[5], 25.0);
    EXPECT_DOUBLE_EQ(back->Values()[6], 3.0);
    EXPECT_DOUBLE_EQ(back->Values()[7], 50.0);
    EXPECT_DOUBLE_EQ(back->Values()[8], 1e-9);
}

TEST(FitModelTest, SevenParameterDiodeRecord) {
    FitModelPart part{};
    part.key = kFitDiode;
    part.count = 7;
    // A record with seven values lacks the temperature and the value after it. Its slots 5 and 6
    // (80 and 1e-7) move to model slots 7 and 8, and the gap is filled with 25 and 1.
    const double values[] = {1e-6, 1.4, 0.2, 500.0, 0.01, 80.0, 1e-7};
    for (int32_t i = 0; i < 7; ++i) {
        part.values[i] = values[i];
        part.flags[i] = int16_t(i < 5 ? 1 : 0);
    }
    auto m = FitModel::ConstructFromDesc(nullptr);
    ASSERT_EQ(m->LoadRecord(&part, sizeof part), nullptr);
    ASSERT_EQ(m->ParamCount(), 9);
    EXPECT_DOUBLE_EQ(m->Values()[5], 25.0);
    EXPECT_DOUBLE_EQ(m->Values()[6], 1.0);
    EXPECT_DOUBLE_EQ(m->Values()[7], 80.0);
    EXPECT_DOUBLE_EQ(m->Values()[8], 1e-7);
    // The filled-in 25 °C takes part in the usual conversion: 1.4 * 293.15 / 298.15 is about
    // 1.3765. The temperature must therefore be set before slot 1 is converted.
    EXPECT_NEAR(m->Values()[1], 1.4 * 293.15 / 298.15, 1e-12);
    for (int32_t i = 5; i < 9; ++i)
        EXPECT_EQ(m->Flags()[i], 0) << i;
    EXPECT_STREQ(m->ParamName(7), "[Iterationen]");
}

TEST(FitModelTest, UserModelRecordWithFormula) {
    auto m = FitModel::ConstructUser("Var amp=1, w=2; y = amp*sin(w*x);");
    ASSERT_STREQ(m->Formula().compiled.ErrorText(), "");
    m->Values()[0] = 4.0;
    m->SetFree(1, false);
    FitModelPart part;
    ASSERT_EQ(m->ExportRecord(&part, sizeof part, -1), nullptr);

    auto back = FitModel::ConstructFromDesc(nullptr);
    ASSERT_EQ(back->LoadRecord(&part, sizeof part), nullptr);
    // The record is loaded first and the formula second. Loading the formula supplies names and
    // code but must not reset the values to those in its Var part: amp stays 4, not 1, and w stays
    // held.
    ASSERT_EQ(back->LoadUserFormula(m->Formula().Definition()), nullptr);
    EXPECT_EQ(back->Key(), kFitUser);
    EXPECT_STREQ(back->ParamName(1), "w");
    EXPECT_DOUBLE_EQ(back->Values()[0], 4.0);
    EXPECT_EQ(back->Flags()[1], 0);
    Arry x, out;
    MakeArry(x, {0.25});
    back->EvalArray(x, out);
    EXPECT_NEAR(out.At1D<double>(0), 4.0 * std::sin(0.5), 1e-12);
}

// The fit record and the formula record that follows it, as a fit file holds
// them: the model comes back with its names, values and flags.
TEST(FitModelTest, UserFormulaFromContainer) {
    auto m = FitModel::ConstructUser("Var ofs=0.5, Gain=2; y = ofs + Gain*x;");
    ASSERT_STREQ(m->Formula().compiled.ErrorText(), "");
    m->Values()[1] = 3.0;
    m->SetFree(0, false);
    FitModelRecord record{};
    ASSERT_EQ(m->ExportRecord(&record.model, sizeof record.model, -1), nullptr);
    record.version = kFitRecordVersion;
    record.isUserModel = 1;

    XtdMemFile file;
    file.CreateInMemory(0, "fit");
    // The formula text is written directly behind the fit record because LoadUserFormula looks for
    // it in the entry after the current one. Reading the fit record makes that record the current
    // entry.
    ASSERT_EQ(file.WriteBlob(kFitRecordType, &record, sizeof record, kFitRecordId), nullptr);
    ASSERT_EQ(file.WriteText(m->Formula().Definition(), 0, kXdfStringList), nullptr);

    FitModelRecord in{};
    ASSERT_EQ(file.ReadFixedBlob(0, kFitRecordType, &in, sizeof in, nullptr), nullptr);
    auto back = FitModel::ConstructFromDesc(nullptr);
    ASSERT_EQ(back->LoadRecord(&in.model, sizeof in.model), nullptr);
    ASSERT_EQ(back->LoadUserFormula(file), nullptr);
    EXPECT_STREQ(back->ParamName(1), "Gain");
    EXPECT_DOUBLE_EQ(back->Values()[1], 3.0);
    EXPECT_EQ(back->Flags()[0], 0);
    EXPECT_STREQ(back->Formula().Definition(), m->Formula().Definition());

    // No formula record after the current entry: the container's error comes back.
    auto lone = FitModel::ConstructFromDesc(nullptr);
    ASSERT_EQ(file.ReadFixedBlob(0, kFitRecordType, &in, sizeof in, nullptr), nullptr);
    // Entry 1 is the formula text, the last entry of this container, so nothing follows it.
    file.SetCurrent(1);
    EXPECT_NE(lone->LoadUserFormula(file), nullptr);
}

} // namespace
