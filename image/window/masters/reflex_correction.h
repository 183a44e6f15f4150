// The reflex and scatter-cone correction of bright stars: the light that a
// reflex (a ghost pushed away from the image centre) or a halo spreads around
// each bright pixel is estimated through a radial profile and added to the
// master dark, so that dark subtraction removes it.
#pragma once

#include "image/window/mouse/mouse_tools.h"

#include <cstdint>

struct CorrectionParts;

enum : int {
    CM_BV_REFLEX = 17853,      // "Refle&x-Korrektur für das aktuelle Bild berechnen"
    CM_BV_SCATTER = 17858,     // "Streuu&ng für das aktuelle Bild korrigieren"
    CM_BV_PEAKREFLEX = 17854,  // "&Peak-Reflex interpolieren und korrigieren"
    CM_BV_PEAKSCATTER = 17859, // "&Streukegel um helle Sterne entfernen"
};

// The parameters of one kind, kept while the program runs.
struct ReflexParams {
    int32_t radius = 20;
    double strength = 0.01;
    double angle = 0.005; // reflex displacement per pixel of distance from the centre
    double fwhm = 0;      // for saturated peaks, 0 automatic
    double limit = 1.0;   // raw 8.8 units
    double exponent = 4.0;
    double red = 1.0;
    double green = 1.0;
    int32_t extrapolatedOnly = 1;
    int32_t sourceDivisor = 0; // 10000 for the scatter cone
};
ReflexParams& ReflexDefaults(bool scatter);

// The whole-image correction: the reflex (scatter false) or the scatter cone.
void CmReflexCorrection(const CorrectionParts& parts, bool scatter);
// The command of the correction at a clicked star: parameters, then the tool.
void CmPeakReflexInterpolation(const CorrectionParts& parts, bool scatter);
// A click or rectangle of tools 17, 18, 27 or 28 (x, y, width, height in image
// pixels): the star is fitted and its reflex or halo added to the master dark.
void ReflexAtPeak(const CorrectionParts& parts, const int32_t mark[4], int32_t tool);
