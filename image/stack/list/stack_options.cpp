/*
 * Translates the stacking option bits and the scaling index into values, and checks the options
 * before a stack starts. StackOptionErrors first normalises the caller's option word, then tests
 * the rules one by one and collects a text for each broken one. The bit rules stand on their own;
 * the drizzle rule also asks StackScalingFactor for the chosen factor.
 */
#include "image/stack/list/stack_options.h"

#include "image/stack/list/image_list.h"

double StackScalingFactor(int32_t index) {
    // The index is a position in this table, not an order of size: 3 stands last, behind the
    // fractions.
    static const double factors[8] = {1.0, 2.0, 4.0, 8.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 3.0};
    return index >= 0 && index < 8 ? factors[index] : 1.0;
}

int32_t StackInterpolation(uint32_t options) {
    return (options & kStackNoInterpolation) ? -1 : (options & kStackLimitInterpolation) ? 1 : 0;
}

std::string StackOptionErrors(uint32_t& options, const StackOptionContext& context) {
    // Done before the first rule, because `has` reads the caller's word by reference and must see
    // it normalised.
    if (!context.hasSection) {
        // An unset word means every bit; it starts again from the default.
        options = options == kStackOptionsUnset ? kStackLimitInterpolation
                                                : options & ~uint32_t(kStackSectionOnly);
    }
    const auto has = [&](uint32_t bits) { return (options & bits) != 0; };
    std::string text;
    if (has(kStackMasterTemplate) && has(kStackCombineMaster))
        text += "Das Master-Bild kann nicht zugleich als Vorlage und zur Kombination verwendet "
                "werden!\n\n";
    // The missing alpha layer matters only when the master itself is stacked by plain weighting; a
    // template or combined master skips this rule.
    if (has(kStackAlphaWeights) && !has(kStackMasterTemplate | kStackCombineMaster) &&
        !context.hasWeights)
        text += "Das Master-Bild enthält keinen Alpha-Layer für die Option 'Gewichtung nach "
                "Alpha-Kanal'!\n\n";
    if (context.hasSection && has(kStackSectionOnly) && has(kStackFullExtent))
        text += "Die Optionen 'Ausschnitt' und 'Vollständiger Bildbereich' sind nicht "
                "kombinierbar!\n\n";
    if (context.autoAlignEnabled && has(kStackAutoAlign) &&
        has(kStackAlphaWeights | kStackCombineMaster))
        text += "Für die gewichtete Addition und die Bildkombination kann nicht automatisch "
                "ausgerichtet werden!\n\n";
    if (has(kStackSigmaClip | kStackMeanDeviation) && has(kStackAlphaWeights | kStackCombineMaster))
        text += "Sigma-Clipping und 'Abweichung vom Mittel begrenzen' sind für die gewichtete "
                "Addition und die Bildkombination nicht verfügbar!\n\n";
    if (has(kStackSigmaClip) && has(kStackMeanDeviation))
        text += "'Sigma-Clipping' und 'Abweichung vom Mittel begrenzen' sind nicht "
                "kombinierbar!\n\n";
    // The bound lies a little above 1/2, so 1/2, 1/3 and 1/4 are refused without an exact
    // comparison, while 1 and more pass.
    if (has(kStackBayerDrizzle) && StackScalingFactor(context.scalingIndex) <= 0.51)
        text += "'Bayer-Drizzle' und Verkleinerung sind nicht kombinierbar!\n\n";
    return text;
}
