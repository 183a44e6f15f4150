// The linear least-squares engine on reference problems of the NIST Statistical
// Reference Datasets (linear regression): Filip, a degree-10 polynomial whose
// power basis is nearly singular, and Wampler1 and Wampler4, degree-5 polynomials
// over x = 0..20, with their certified coefficients. Also a quadratic far from the
// origin, whose normal equations lose most digits.
#include "fit/engines/lsq_linear_fit.h"

#include "core/arrays/arry_poly.h"
#include "fit_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Correct significant digits of `value` against `certified` (the log relative
// error), capped at 15.
double Digits(double value, double certified) {
    const double e = std::fabs((value - certified) / certified);
    return e == 0.0 ? 15.0 : std::min(15.0, -std::log10(e));
}

// Fits a polynomial with `certified.size()` coefficients to (x, y) and returns
// the fewest correct digits over its coefficients.
double FitDigits(const std::vector<double>& xs, const std::vector<double>& ys,
                 const std::vector<double>& certified) {
    Arry x, y;
    MakeArry(x, xs);
    MakeArry(y, ys);
    std::vector<double> p(certified.size(), 0.0);
    LSqLinearFit fit(p.data(), int32_t(p.size()), nullptr);
    fit.SetData(&x, &y, nullptr);
    fit.Fit();
    double least = 15.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const double d = Digits(p[i], certified[i]);
        least = std::min(least, d);
    }
    return least;
}

// Filip: (x, y) in the order of the data set.
const double kFilip[82][2] = {
    {-6.860120914, 0.8116}, {-4.324130045, 0.9072}, {-4.358625055, 0.9052}, {-4.358426747, 0.9039},
    {-6.955852379, 0.8053}, {-6.661145254, 0.8377}, {-6.355462942, 0.8667}, {-6.118102026, 0.8809},
    {-7.115148017, 0.7975}, {-6.815308569, 0.8162}, {-6.519993057, 0.8515}, {-6.204119983, 0.8766},
    {-5.853871964, 0.8885}, {-6.109523091, 0.8859}, {-5.79832982, 0.8959},  {-5.482672118, 0.8913},
    {-5.171791386, 0.8959}, {-4.851705903, 0.8971}, {-4.517126416, 0.9021}, {-4.143573228, 0.909},
    {-3.709075441, 0.9139}, {-3.499489089, 0.9199}, {-6.300769497, 0.8692}, {-5.953504836, 0.8872},
    {-5.642065153, 0.89},   {-5.031376979, 0.891},  {-4.680685696, 0.8977}, {-4.329846955, 0.9035},
    {-3.928486195, 0.9078}, {-8.56735134, 0.7675},  {-8.363211311, 0.7705}, {-8.107682739, 0.7713},
    {-7.823908741, 0.7736}, {-7.522878745, 0.7775}, {-7.218819279, 0.7841}, {-6.920818754, 0.7971},
    {-6.628932138, 0.8329}, {-6.323946875, 0.8641}, {-5.991399828, 0.8804}, {-8.781464495, 0.7668},
    {-8.663140179, 0.7633}, {-8.473531488, 0.7678}, {-8.247337057, 0.7697}, {-7.971428747, 0.77},
    {-7.676129393, 0.7749}, {-7.352812702, 0.7796}, {-7.072065318, 0.7897}, {-6.774174009, 0.8131},
    {-6.478861916, 0.8498}, {-6.159517513, 0.8741}, {-6.835647144, 0.8061}, {-6.53165267, 0.846},
    {-6.224098421, 0.8751}, {-5.910094889, 0.8856}, {-5.598599459, 0.8919}, {-5.290645224, 0.8934},
    {-4.974284616, 0.894},  {-4.64454848, 0.8957},  {-4.290560426, 0.9047}, {-3.885055584, 0.9129},
    {-3.408378962, 0.9209}, {-3.13200249, 0.9219},  {-8.726767166, 0.7739}, {-8.66695597, 0.7681},
    {-8.511026475, 0.7665}, {-8.165388579, 0.7703}, {-7.886056648, 0.7702}, {-7.588043762, 0.7761},
    {-7.283412422, 0.7809}, {-6.995678626, 0.7961}, {-6.691862621, 0.8253}, {-6.392544977, 0.8602},
    {-6.067374056, 0.8809}, {-6.684029655, 0.8301}, {-6.378719832, 0.8664}, {-6.065855188, 0.8834},
    {-5.752272167, 0.8898}, {-5.132414673, 0.8964}, {-4.811352704, 0.8963}, {-4.098269308, 0.9074},
    {-3.66174277, 0.9119},  {-3.2644011, 0.9228},
};

const std::vector<double> kFilipCertified = {
    -1467.48961422980,      -2772.17959193342,      -2316.37108160893,     -1127.97394098372,
    -354.478233703349,      -75.1242017393757,      -10.8753180355343,     -1.06221498588947,
    -0.670191154593408E-01, -0.246781078275479E-02, -0.402962525080404E-04};

// Wampler1: y = 1 + x + x² + x³ + x⁴ + x⁵ exactly.
const std::vector<double> kWampler1Y = {
    1,      6,      63,     364,    1365,   3906,    9331,    19608,   37449,   66430,   111111,
    177156, 271453, 402234, 579195, 813616, 1118481, 1508598, 2000719, 2613660, 3368421,
};

// Wampler4: the same polynomial with large added deviations.
const std::vector<double> kWampler4Y = {
    75901,  -204794, 204863, -204436, 253665, -200894, 214131,  -185192, 221249,  -138370, 315911,
    -27644, 455253,  197434, 783995,  608816, 1370781, 1303798, 2205519, 2408860, 3444321,
};

std::vector<double> ZeroToTwenty() {
    std::vector<double> x;
    for (int32_t i = 0; i <= 20; ++i)
        x.push_back(i);
    return x;
}

TEST(LSqLinearFitNist, Filip) {
    std::vector<double> x, y;
    for (const auto& point : kFilip) {
        x.push_back(point[0]);
        y.push_back(point[1]);
    }
    const double digits = FitDigits(x, y, kFilipCertified);
    std::printf("Filip: %.2f digits\n", digits);
    EXPECT_GE(digits, 7.0);
}

TEST(LSqLinearFitNist, Wampler1) {
    const double digits = FitDigits(ZeroToTwenty(), kWampler1Y, std::vector<double>(6, 1.0));
    std::printf("Wampler1: %.2f digits\n", digits);
    EXPECT_GE(digits, 9.0);
}

TEST(LSqLinearFitNist, Wampler4) {
    const double digits = FitDigits(ZeroToTwenty(), kWampler4Y, std::vector<double>(6, 1.0));
    std::printf("Wampler4: %.2f digits\n", digits);
    EXPECT_GE(digits, 7.0);
}

// y = 3 - 2x + 0.5x² sampled on [1000, 1010]: the power basis there is badly
// conditioned, and squaring it in normal equations costs the third digit.
TEST(LSqLinearFitNist, QuadraticFarFromTheOrigin) {
    std::vector<double> xs, ys;
    for (int32_t i = 0; i <= 40; ++i) {
        const double x = 1000.0 + 0.25 * i;
        xs.push_back(x);
        ys.push_back(3.0 - 2.0 * x + 0.5 * x * x);
    }
    Arry x, y, c;
    MakeArry(x, xs);
    MakeArry(y, ys);
    PolyFitCoeffsTo(x, y, 2, c);
    ASSERT_EQ(c.Length(), 3);
    const double truth[3] = {3.0, -2.0, 0.5};
    double least = 15.0;
    for (int32_t i = 0; i < 3; ++i)
        least = std::min(least, Digits(c.Value1D(i), truth[i]));
    std::printf("Quadratic on [1000, 1010]: %.2f digits\n", least);
    EXPECT_GE(least, 6.0);
}

} // namespace
