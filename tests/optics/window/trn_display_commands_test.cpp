// Every display quantity of the optics window chosen from its menu bar, for a
// measurement of a transmission and a reflection series and for a measured n, k
// pair: the choice is made, the quantity computed and its curve drawn; the keys
// F7 and F8 and the model dialog's forwarding of them choose too.
#include "optics_window_fixture.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"

#include "support/shell/window_menus_check.h"

#include "optics/dat_ldr.h"
#include "optics/optics_types.h"
#include "optics/window/model_dialog.h"

#include <QAction>
#include <QMenu>

namespace {

// The value a quantity has at a point of the measurement (wavenumber nu in
// 1/cm, the measured values a of series 1 and b of series 2); null where the
// value depends on the layer model (the film's constants are found from a
// measured pair through the model, not taken from it).
using Expected = double (*)(double nu, double a, double b);

struct Choice {
    int id;
    int16_t selector;
    bool enabledForTR;
    bool enabledForNK;
    Expected forTR = nullptr;
    Expected forNK = nullptr;
};

double Same(double, double a, double) {
    return a;
}
double Second(double, double, double b) {
    return b;
}
double ExtinctionOf(double, double t, double) {
    return -std::log10(t);
}
double SquareOfSecond(double, double, double r) {
    return r * r;
}
double LogOfPair(double, double t, double r) {
    return std::log((1 - r) / t);
}
double Eps1(double, double n, double k) {
    return n * n - k * k;
}
// The absorption coefficient 4 pi k nu of a measured n, k pair.
double AlphaOf(double nu, double, double k) {
    return 4 * M_PI * k * nu;
}
// Reflectance and its square of the pair's surface in air at normal incidence.
double ReflectanceOf(double, double n, double k) {
    return ((n - 1) * (n - 1) + k * k) / ((n + 1) * (n + 1) + k * k);
}
double R2Of(double nu, double n, double k) {
    return ReflectanceOf(nu, n, k) * ReflectanceOf(nu, n, k);
}

// Menu command, selector, enabled with a transmission and a reflection series
// at one ambient index, enabled with a measured n, k pair.
const Choice kChoices[] = {
    {CM_TRN_SELECT_MEASURED, 0, true, true},
    {CM_TRN_SELECT_TRANSMISSION, kQtyTrn, true, false, Same},
    {CM_TRN_SELECT_EXTINCTION, kQtyExt, true, false, ExtinctionOf},
    {CM_TRN_SELECT_ABSORPTION, kQtyAbs, true, false},
    {CM_TRN_SELECT_REFLECTION, kQtyRfl, true, true, Second, ReflectanceOf},
    {CM_TRN_SELECT_R2, kQtyR2, true, true, SquareOfSecond, R2Of},
    {CM_TRN_SELECT_LNRT, kQtyLnRT, true, false, LogOfPair},
    {CM_TRN_SELECT_FUNDAMENTAL, -1, true, true},
    {CM_TRN_SELECT_PSEUDO_NK, -7, false, true, nullptr, Same},
    {CM_TRN_SELECT_PSEUDO_NALPHA, -5, false, true, nullptr, AlphaOf},
    {CM_TRN_SELECT_PSEUDO_EPS, -8, false, true, nullptr, Eps1},
    {CM_TRN_SELECT_DELTA_PSI, -10, false, true},
    {CM_TRN_SELECT_DELTA180_PSI, -11, false, true},
    {CM_TRN_SELECT_COSDELTA_TANPSI, -9, false, true},
    {CM_TRN_SELECT_RS_RP, -6, false, true},
    {CM_TRN_SELECT_ALPHA, kQtyAlpha, true, true},
    {CM_TRN_SELECT_K, kQtyK, true, true},
    {CM_TRN_SELECT_ALPHAE, kQtyAlphaE, true, true},
    {CM_TRN_SELECT_ALPHAE2, kQtyAlphaE2, true, true},
    {CM_TRN_SELECT_SQRTALPHAE, kQtySqrtAlphaE, true, true},
    {CM_TRN_SELECT_INVALPHANE, kQtyInvAlphaNE, true, true},
    {CM_TRN_SELECT_EPS2, kQtyEps2, true, true},
    {CM_TRN_SELECT_INDEX, kQtyMeasuredIndex, true, true},
    {CM_TRN_SELECT_EPS1, kQtyEps1, true, true},
    {CM_TRN_SELECT_N_ALPHA, 1000, true, true},
    {CM_TRN_SELECT_N_K, 1001, true, true},
    {CM_TRN_SELECT_EPS1_EPS2, 1002, true, true},
};

class OpticsDisplayChoiceTest : public OpticsWindowTest {
protected:
    // A window holding two series over 400 .. 800 nm of the data types.
    TrnFrame* OpenWithSeries(int32_t type1, int32_t type2, double (*first)(int32_t),
                             double (*second)(int32_t)) {
        TrnFrame* f = OpenThroughClient();
        if (!f) return nullptr;
        DatLdr record("Messung");
        std::vector<double> x, y, z;
        for (int32_t k = 0; k < 41; ++k) {
            x.push_back(400 + 10 * k);
            y.push_back(first(k));
            z.push_back(second(k));
        }
        Store(record.X, x);
        Store(record.Y, y);
        Store(record.Z, z);
        record.unitCode = kUnitNm;
        record.takeOverMode = 2;
        record.dataType[0] = type1;
        record.dataType[1] = type2;
        if (!f->TakeMeasurement(record)) return nullptr;
        Settle();
        return f;
    }
    // The choice reaches the window from its menu: the item is found in the
    // opened pop-ups of the menu bar and triggered.
    void ChooseEach(TrnFrame* f, bool trPair) {
        for (const Choice& c : kChoices) {
            SCOPED_TRACE(c.id);
            QAction* item = menucheck::FindBarItem(*frame, c.id);
            ASSERT_NE(item, nullptr);
            const bool expected = trPair ? c.enabledForTR : c.enabledForNK;
            EXPECT_EQ(item->isEnabled(), expected);
            if (!expected) continue;
            const size_t boxes = driver.Boxes().size();
            item->trigger();
            Settle();
            EXPECT_EQ(f->Display().selector, c.selector);
            for (size_t b = boxes; b < driver.Boxes().size(); ++b)
                EXPECT_EQ(driver.Boxes()[b].caption, "Achtung:") << driver.Boxes()[b].text;
            ExpectCurveShown(f);
            if (Expected expected = trPair ? c.forTR : c.forNK) ExpectValue(f, expected);
        }
    }
    // A shown series holds the quantity's value at the middle point.
    static void ExpectValue(TrnFrame* f, Expected expected) {
        const OpticsEvaluation& e = f->Evaluation();
        const int32_t i = 20;
        const double want = expected(e.data.X.Value1D(i), e.data.Y.Value1D(i), e.data.Z.Value1D(i));
        const int32_t mask = f->Display().shownMask;
        std::vector<double> got;
        for (int32_t s = 0; s < 2; ++s)
            if (mask & (1 << s)) got.push_back((s == 0 ? e.derived.Y : e.derived.Z).Value1D(i));
        bool found = false;
        for (double v : got)
            found = found || std::fabs(v - want) <= 1e-9 * std::max(1.0, std::fabs(want));
        EXPECT_TRUE(found) << "expected " << want << ", shown " << ::testing::PrintToString(got);
    }
    // How many of every eighth point show in the curve's colour, over the
    // curve's own axes (series 2 has its own Y axis).
    static int32_t PointsOfCurve(TrnFrame* f, const QImage& img, const Curve& curve, const Arry& x,
                                 const Arry& y) {
        const DiagFitWin& view = *f->Plot();
        const Diagram& d = view.Dgm();
        const OutputDevice& device = view;
        const win::COLORREF c = win::COLORREF(device.PaletteColor(curve.colorIndex));
        const QRgb want = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        const qreal ratio = img.devicePixelRatio();
        int32_t shown = 0;
        for (int32_t i = 0; i < x.Count() && i < y.Count(); i += 8) {
            const double fx = ScalingOf(d).ValueToFraction(kAxisX, &curve, x.Value1D(i), -1);
            const double fy = ScalingOf(d).ValueToFraction(kAxisY, &curve, y.Value1D(i), -1);
            const win::POINT p = device.Map(SettingsOf(d).originX + fx * SettingsOf(d).relWidth,
                                            SettingsOf(d).originY + fy * SettingsOf(d).relHeight);
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    const QPoint at(int(p.x * ratio) + dx, int(p.y * ratio) + dy);
                    found = img.valid(at) && img.pixel(at) == want;
                }
            if (found) ++shown;
        }
        return shown;
    }
    // A shown series has its values computed and drawn in its slot's colour.
    void ExpectCurveShown(TrnFrame* f) {
        const OpticsEvaluation& e = f->Evaluation();
        const int32_t mask = f->Display().shownMask;
        ASSERT_NE(mask, 0);
        const QImage img = Grab(f);
        int32_t drawn = 0;
        for (int32_t s = 0; s < 2; ++s) {
            if (!(mask & (1 << s))) continue;
            const Arry& y = s == 0 ? e.derived.Y : e.derived.Z;
            const int32_t slot = s == 0 ? kTrnSlotData1 : kTrnSlotData2;
            if (f->Plot()->SlotState(slot) != kSlotShown) continue;
            ASSERT_EQ(y.Count(), e.derived.X.Count());
            EXPECT_TRUE(std::isfinite(y.Value1D(20))) << "series " << s;
            const Curve* c = f->Plot()->CurveOfSlot(slot);
            ASSERT_NE(c, nullptr);
            drawn += PointsOfCurve(f, img, *c, e.derived.X, y);
        }
        EXPECT_GE(drawn, 3);
    }
};

double Transmission(int32_t k) {
    return 0.6 + 0.05 * std::sin(k * 0.4);
}
double Reflection(int32_t k) {
    return 0.3 + 0.02 * std::cos(k * 0.4);
}
double RefractiveIndex(int32_t k) {
    return 2.0 + 0.002 * k;
}
double ExtinctionCoefficient(int32_t k) {
    return 0.05 + 0.001 * k;
}

TEST_F(OpticsDisplayChoiceTest, EveryQuantityOfATransmissionReflectionPairIsShown) {
    TrnFrame* f = OpenWithSeries(0, 1, Transmission, Reflection);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->MenuId(), kTrnMenuFull);
    ASSERT_EQ(PairAnalysis(f->Evaluation()) & kSeriesPaired, kSeriesPaired);
    ChooseEach(f, true);
}

TEST_F(OpticsDisplayChoiceTest, EveryQuantityOfAMeasuredNKPairIsShown) {
    TrnFrame* f = OpenWithSeries(11, 12, RefractiveIndex, ExtinctionCoefficient);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(PairAnalysis(f->Evaluation()), kSeriesPaired);
    ChooseEach(f, false);
}

TEST_F(OpticsDisplayChoiceTest, OneTransmissionSeriesOffersNoPairOrReflectionQuantity) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    for (int id : {CM_TRN_SELECT_REFLECTION, CM_TRN_SELECT_R2, CM_TRN_SELECT_LNRT,
                   CM_TRN_SELECT_ABSORPTION, CM_TRN_SELECT_PSEUDO_NK, CM_TRN_SELECT_N_K}) {
        QAction* item = menucheck::FindBarItem(*frame, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_FALSE(item->isEnabled()) << id;
    }
    EXPECT_TRUE(menucheck::Choose(*frame, CM_TRN_SELECT_EXTINCTION));
    Settle();
    EXPECT_EQ(f->Display().selector, kQtyExt);
    // Extinction is -log10 of the transmission.
    const OpticsEvaluation& e = f->Evaluation();
    EXPECT_NEAR(e.derived.Y.Value1D(10), -std::log10(e.data.Y.Value1D(10)), 1e-9);
    ExpectCurveShown(f);
}

TEST_F(OpticsDisplayChoiceTest, F7AndF8ChooseFromTheWindowAndFromTheModelDialog) {
    TrnFrame* f = OpenWithSeries(0, 1, Transmission, Reflection);
    ASSERT_NE(f, nullptr);
    win::TestDriver::PressKey(*f->Plot(), Qt::Key_F7);
    Settle();
    EXPECT_EQ(f->Display().selector, kQtyMeasuredIndex);
    win::TestDriver::PressKey(*f->Plot(), Qt::Key_F5);
    Settle();
    EXPECT_EQ(f->Display().selector, 0);

    ASSERT_TRUE(f->ShowModelDialog());
    Settle();
    MLSimDialog* dialog = f->ModelDialog();
    ASSERT_NE(dialog, nullptr);
    win::TestDriver::PressKey(*dialog, Qt::Key_F8);
    Settle();
    EXPECT_EQ(f->Display().selector, 1000);
    win::TestDriver::PressKey(*dialog, Qt::Key_F7);
    Settle();
    EXPECT_EQ(f->Display().selector, kQtyMeasuredIndex);
}

} // namespace
