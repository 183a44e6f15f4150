// Curve styles in a window's settings section.
#include "plotwin/curve_style_settings.h"

#include "plot/model/curve.h"
#include "uikit/settings/profile_key.h"

// Value names carry the curve number, so index 2 reads "PC2Color". The symbol size comes from the
// caller because WriteCurveStyle stores only the symbol's type.
void ReadCurveStyle(const ProfileKey& key, int index, Curve& curve,
                    const CurveStyleDefaults& defaults, int32_t symbolSize) {
    curve.colorIndex = int16_t(key.ReadIntF("PC%dColor", index, defaults.colour));
    curve.SetSymbol(key.ReadIntF("PC%dSymbol", index, defaults.symbol), symbolSize);
    curve.patternCode = int16_t(key.ReadIntF("PC%dStyle", index, defaults.style));
    curve.patternDensity = int16_t(key.ReadIntF("PC%dDens", index, defaults.density));
    curve.interpolation = int16_t(key.ReadIntF("PC%dSpline", index, 0));
    const int32_t interval = key.ReadIntF("PC%dLblIvl", index, 0);
    // Returns without switching labels off: labels the curve already has stay as they are.
    if (interval <= 0) return;
    curve.EnableDataLabels(true);
    if (DataLabelParams* labels = curve.DataLabels()) {
        labels->interval = interval;
        // The buffer's size is passed along because format is a fixed array inside the label
        // parameters.
        key.ReadStringF("PC%dLblFmt", index, labels->format, sizeof labels->format, " %!");
        labels->angle = int16_t(key.ReadIntF("PC%dLblDir", index, 45));
    }
}

// Each write stands to the left of "&& ok", so a failed one does not keep the following ones from
// being tried, yet the result stays false.
bool WriteCurveStyle(ProfileKey& key, int index, const Curve& curve) {
    bool ok = key.WriteIntF("PC%dColor", index, curve.colorIndex);
    ok = key.WriteIntF("PC%dSymbol", index, curve.symbolType) && ok;
    ok = key.WriteIntF("PC%dStyle", index, curve.patternCode) && ok;
    ok = key.WriteIntF("PC%dDens", index, curve.patternDensity) && ok;
    ok = key.WriteIntF("PC%dSpline", index, curve.interpolation) && ok;
    // An interval of 0 or less means no labels, matching the test in ReadCurveStyle.
    if (const DataLabelParams* labels = curve.DataLabels(); labels && labels->interval > 0) {
        key.WriteIntF("PC%dLblIvl", index, labels->interval);
        key.WriteStringF("PC%dLblFmt", index, labels->format);
        key.WriteIntF("PC%dLblDir", index, labels->angle);
    }
    return ok;
}
