// The Fourier built-ins run as statements (padding, scaling, the packed real
// spectrum, two-dimensional transforms, output variables and failure texts), and
// the convolution kernels called directly as the client's transforms call them.
#include "core/arrays/arry_fft.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Elements of an array as "%.6g" values joined with ","; -0 printed as 0.
std::string Join(const Arry& a) {
    Arry copy(kArryDouble);
    copy.CopyConstruct(a, kArryDouble, 0);
    const double* p = reinterpret_cast<const double*>(copy.FirstPtr());
    std::string out;
    for (int32_t i = 0; i < copy.Count(); ++i) {
        char buffer[40];
        const double x = std::fabs(p[i]) < 1e-9 ? 0.0 : p[i];
        std::snprintf(buffer, sizeof buffer, "%.6g", x);
        if (i) out += ",";
        out += buffer;
    }
    return out;
}

Arry VectorFourierFunctions(const std::vector<double>& values) {
    Arry a(kArryDouble);
    a.Construct1D(kArryDouble, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
    return a;
}

class FourierFunctionsTest : public ScriptTest {
protected:
    static std::string Values(const char* name) {
        const CmdValue& v = Var(name);
        if (!v.IsArray() || !v.array) return "(no array)";
        return Join(*v.array);
    }
    static std::string Shape(const char* name) {
        const Arry& a = *Var(name).array;
        std::string out;
        for (int32_t d = 0; d < a.NumDims(); ++d)
            out += (d ? "x" : "") + std::to_string(a.DimSize(d));
        return out;
    }
    static void Reshape(const char* name, std::vector<int32_t> sizes) {
        Var(name).array->SetDimsN(int32_t(sizes.size()), sizes.data());
    }
};

TEST_F(FourierFunctionsTest, ComplexTransformPadsAndUsesPositiveExponent) {
    ASSERT_EQ(Failure({"VAR A, B, RE, IM", "ASSIGN(A, 1, 2, 3, 4)", "FFT(A, 0, RE, IM)"}), "");
    EXPECT_EQ(Values("RE"), "10,-2,-2,-2");
    EXPECT_EQ(Values("IM"), "0,-2,0,2");
    // Three values are padded to four with a zero; one value to two.
    ASSERT_EQ(Failure({"ASSIGN(A, 1, 1, 1)", "FFT(A, 0, RE, IM)"}), "");
    EXPECT_EQ(Values("RE"), "3,0,1,0");
    EXPECT_EQ(Values("IM"), "0,1,0,-1");
    ASSERT_EQ(Failure({"ASSIGN(A, 5, 6)"}), "");
    Reshape("A", {1});
    ASSERT_EQ(Failure({"FFT(A, 0, RE, IM)"}), "");
    EXPECT_EQ(Values("RE"), "5,5");
    // A number as the real part is the constant of every element.
    ASSERT_EQ(Failure({"ASSIGN(B, 0, 0)", "FFT(1, B, RE, IM)"}), "");
    EXPECT_EQ(Values("RE"), "2,0");
    EXPECT_EQ(Values("IM"), "0,0");
}

TEST_F(FourierFunctionsTest, InverseRestoresInputAndScales) {
    ASSERT_EQ(Failure({"VAR A, RE, IM, XR, XI", "ASSIGN(A, 1, -2, 3.5, 4, 0.25)",
                       "FFT(A, 0, RE, IM)", "IFFT(RE, IM, XR, XI)"}),
              "");
    EXPECT_EQ(Values("XR"), "1,-2,3.5,4,0.25,0,0,0");
    EXPECT_EQ(Values("XI"), "0,0,0,0,0,0,0,0");
    // IFFT divides by N: a constant spectrum gives a unit impulse.
    ASSERT_EQ(Failure({"ASSIGN(A, 1, 1, 1, 1)", "IFFT(A, 0, XR, XI)"}), "");
    EXPECT_EQ(Values("XR"), "1,0,0,0");
}

TEST_F(FourierFunctionsTest, ThreeArgumentsGiveRealPartAndValueIsOutput) {
    EXPECT_EQ(Print({"VAR A, RE", "ASSIGN(A, 1, 2, 3, 4)", "?FFT(A, 0, RE)[0]"}), "10");
    EXPECT_EQ(Values("RE"), "10,-2,-2,-2");
    // An output that already has the result's shape keeps its array and element type.
    ASSERT_EQ(Failure({"VAR L", "ASSIGN(L, 0, 0, 0, 0)", "FFT(A, 0, L)"}), "");
    EXPECT_EQ(Values("L"), "10,-2,-2,-2");
    // An output of another shape is replaced by the result.
    ASSERT_EQ(Failure({"ASSIGN(L, 7)", "FFT(A, 0, L)"}), "");
    EXPECT_EQ(Values("L"), "10,-2,-2,-2");
    // A number variable becomes an array variable.
    ASSERT_EQ(Failure({"VAR N", "N = 3", "FFT(A, 0, N)"}), "");
    EXPECT_EQ(Values("N"), "10,-2,-2,-2");
}

TEST_F(FourierFunctionsTest, TwoDimensionalTransformAlongRowsAndColumns) {
    ASSERT_EQ(Failure({"VAR A, RE, IM, XR, XI", "ASSIGN(A, 1, 2, 3, 4, 5, 6, 7, 8)"}), "");
    Reshape("A", {2, 4});
    ASSERT_EQ(Failure({"FFT(A, 0, RE, IM)"}), "");
    EXPECT_EQ(Shape("RE"), "2x4");
    // Rows (1,2,3,4) and (5,6,7,8); column sums and differences of the row spectra.
    EXPECT_EQ(Values("RE"), "36,-4,-4,-4,-16,0,0,0");
    EXPECT_EQ(Values("IM"), "0,-4,0,4,0,0,0,0");
    ASSERT_EQ(Failure({"IFFT(RE, IM, XR, XI)"}), "");
    EXPECT_EQ(Values("XR"), "1,2,3,4,5,6,7,8");
    EXPECT_EQ(Values("XI"), "0,0,0,0,0,0,0,0");
    // A 3 x 5 input is padded to 4 x 8 and comes back padded.
    ASSERT_EQ(Failure({"ASSIGN(A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)"}), "");
    Reshape("A", {3, 5});
    ASSERT_EQ(Failure({"FFT(A, 0, RE, IM)", "IFFT(RE, IM, XR)"}), "");
    EXPECT_EQ(Shape("RE"), "4x8");
    EXPECT_EQ(Values("XR"),
              "1,2,3,4,5,0,0,0,6,7,8,9,10,0,0,0,11,12,13,14,15,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(FourierFunctionsTest, RealTransformPackedSpectrumAndInverse) {
    ASSERT_EQ(Failure({"VAR A, RE, IM, XR", "ASSIGN(A, 1, 2, 3, 4)", "RFFT(A, RE, IM)"}), "");
    EXPECT_EQ(Values("RE"), "10,-2");
    EXPECT_EQ(Values("IM"), "-2,-2");
    ASSERT_EQ(Failure({"IRFFT(RE, IM, XR)"}), "");
    EXPECT_EQ(Values("XR"), "1,2,3,4");
    // Longer input: packed spectrum agrees with the complex transform.
    ASSERT_EQ(Failure({"ASSIGN(A, 0.5, -1, 2, 7, 3, 1, -4, 2, 9)", "RFFT(A, RE, IM)"}), "");
    EXPECT_EQ(Shape("RE"), "8");
    const double x[] = {0.5, -1, 2, 7, 3, 1, -4, 2, 9};
    for (int k = 0; k < 8; ++k) {
        std::complex<double> f;
        for (int j = 0; j < 9; ++j)
            f += x[j] * std::polar(1.0, 2 * M_PI * j * k / 16);
        EXPECT_NEAR(Var("RE").array->Value1D(k), f.real(), 1e-9) << k;
        if (k > 0) {
            EXPECT_NEAR(Var("IM").array->At1D<double>(k), f.imag(), 1e-9) << k;
        }
    }
    ASSERT_EQ(Failure({"IRFFT(RE, IM, XR)"}), "");
    EXPECT_EQ(Values("XR"), "0.5,-1,2,7,3,1,-4,2,9,0,0,0,0,0,0,0");
    // One value: the single spectrum element (F(0) = F(1) = 3 of [3, 0]) is padded
    // to two, so it is read as the spectrum of four values: F = 3, 0, 3, 0.
    ASSERT_EQ(Failure({"ASSIGN(A, 3, 1)"}), "");
    Reshape("A", {1});
    ASSERT_EQ(Failure({"RFFT(A, RE, IM)", "IRFFT(RE, IM, XR)"}), "");
    EXPECT_EQ(Values("RE"), "3");
    EXPECT_EQ(Values("IM"), "3");
    EXPECT_EQ(Values("XR"), "1.5,0,1.5,0");
}

TEST_F(FourierFunctionsTest, FailureTexts) {
    ASSERT_EQ(Failure({"VAR A, B, CN, M, RE, IM", "ASSIGN(A, 1, 2, 3)", "ASSIGN(B, 1, 2)",
                       "ASSIGN(CN, 1, +NAN, 2)", "ASSIGN(M, 1, 2, 3, 4, 5, 6, 7, 8)"}),
              "");
    Reshape("M", {2, 2, 2});
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"FFT(A, B, RE)", "Real- und Imaginärteilfeld haben verschiedene Formen!"},
        {"FFT(1, 2, RE)", "Diese Funktion benötigt ein Array als Parameter!"},
        {"FFT(A, \"x\", RE)", "Diese Funktion benötigt einen skalaren Parameter!"},
        {"FFT(A, 0, RE, IM, B)", "Ungeeignete Zahl von Parametern!"},
        {"FFT(A, 0)", "Diese Funktion benötigt ein statisches Array!"},
        {"FFT(A, 0, 5)", "Diese Funktion benötigt ein statisches Array!"},
        {"IFFT(M, 0, RE)", "1D- oder 2D-Feld erwartet!"},
        {"FFT(CN, 0, RE)", "Felder mit ungültigen Werten (+/-NAN, +/-INF) können in dieser "
                           "Funktion nicht verwendet werden!"},
        {"RFFT(CN, RE, IM)", "Felder mit ungültigen Werten (+/-NAN, +/-INF) können in dieser "
                             "Funktion nicht verwendet werden!"},
        {"RFFT(M, RE, IM)",
         "Diese Funktion kann nur mit eindimensionalen Feldern ausgeführt werden!"},
        {"RFFT(A, RE, 2)", "Diese Funktion benötigt ein statisches Array!"},
        {"IRFFT(A, B, RE)", "Real- und Imaginärteil-Felder sind verschieden groß!"},
        {"IRFFT(A, M, RE)",
         "Diese Funktion kann nur mit eindimensionalen Feldern ausgeführt werden!"},
        {"IRFFT(A, CN, RE)", "Felder mit ungültigen Werten (+/-NAN, +/-INF) können in dieser "
                             "Funktion nicht verwendet werden!"},
    };
    // The error record keeps the first 79 characters of a longer message.
    for (const Case& c : cases)
        EXPECT_EQ(Failure({c.text}), std::string(c.message).substr(0, 79)) << c.text;
}

TEST(FourierKernelsTest, PowersOfTwoAndPadding) {
    EXPECT_EQ(NextPowerOfTwo(0), 2u);
    EXPECT_EQ(NextPowerOfTwo(1), 2u);
    EXPECT_EQ(NextPowerOfTwo(4), 4u);
    EXPECT_EQ(NextPowerOfTwo(5), 8u);
    EXPECT_EQ(NextPowerOfTwo(0x80000000u), 0x80000000u);
    try {
        NextPowerOfTwo(0x80000001u);
        ADD_FAILURE() << "no error";
    } catch (const MathError& e) {
        EXPECT_STREQ(e.Message(), "FFT: Zu viele Daten");
    }
    Arry in = VectorFourierFunctions({1, 2, 3, 4, 5, 6});
    in.SetDimsN(2, std::vector<int32_t>{2, 3}.data());
    Arry out(kArryDouble);
    PadToPowerOfTwoDims(out, in);
    ASSERT_EQ(out.NumDims(), 2);
    EXPECT_EQ(out.DimSize(0), 2);
    EXPECT_EQ(out.DimSize(1), 4);
    EXPECT_EQ(Join(out), "1,2,3,0,4,5,6,0");
}

TEST(FourierKernelsTest, ConvolutionAndDeconvolution) {
    Arry out;
    ConvolveArrays(VectorFourierFunctions({1, 2, 3}), VectorFourierFunctions({0, 1, 0.5}), out);
    EXPECT_EQ(Join(out), "0,1,2.5,4,1.5");
    ConvolveArrays(VectorFourierFunctions({1, -1, 2, 0.5, 3}), VectorFourierFunctions({2, 1}), out);
    EXPECT_EQ(Join(out), "2,-1,3,3,6.5,3");
    DeconvolveArrays(VectorFourierFunctions({0, 1, 2.5, 4, 1.5}),
                     VectorFourierFunctions({0, 1, 0.5}), out);
    EXPECT_EQ(Join(out), "1,2,3");
    struct Case {
        std::vector<double> data, response;
        const char* message;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 1}, "Deconvolving at response zero in convlv"},
        {{1, 2}, {1, 1}, "Entfaltung: Antwortfunktion zu lang"},
        {{1, 2}, {1, 1, 1}, "Entfaltung: Antwortfunktion zu lang"},
    };
    for (const Case& c : cases) {
        try {
            DeconvolveArrays(VectorFourierFunctions(c.data), VectorFourierFunctions(c.response),
                             out);
            ADD_FAILURE() << c.message;
        } catch (const MathError& e) {
            EXPECT_STREQ(e.Message(), c.message);
        }
    }
}

TEST(FourierKernelsTest, SpectralConvolutionSpreadsGivenResponse) {
    // The response given in its first m places in wrap-around order (zero lag
    // first, then lag +1, and lag -1 last) is spread over the n places.
    std::vector<double> data = {0, 1, 2, 3, 0, 0, 0, 0};
    std::vector<double> response = {1, 0.5, 0.25, 0, 0, 0, 0, 0};
    std::vector<double> answer(16);
    ConvolveSpectral(data.data(), 8, response.data(), 3, 1, answer.data());
    Arry a = VectorFourierFunctions(std::vector<double>(answer.begin(), answer.begin() + 8));
    EXPECT_EQ(Join(a), "0.25,1.5,3.25,4,1.5,0,0,0");
}

} // namespace
