// The curve commands of the plot window: styles of all curves, the curve
// template, new, deleted, re-ordered and swapped curves, curve data taken from
// and given to the client's data sets, and the curve data editors.
#pragma once
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <string>

class Diagram;

// Commands of the "&Kurven" menu.
// The curve style dialog, on its first page and on the colour-scale page.
inline constexpr uint32_t CM_CURVE_STYLEDIALOG = 6711;
inline constexpr uint32_t CM_CURVE_COLOURSCALES = 6944;
inline constexpr uint32_t CM_CURVE_EDITDATA = 6713;
inline constexpr uint32_t CM_CURVE_SWAPXY = 6714;
inline constexpr uint32_t CM_CURVE_FROMSETCOPY = 6715;
inline constexpr uint32_t CM_CURVE_FROMSETREF = 6716;
inline constexpr uint32_t CM_CURVE_DEREFERENCE = 6717;
inline constexpr uint32_t CM_CURVE_MOVETOSET = 6718;
inline constexpr uint32_t CM_CURVE_EXPORTTOSET = 6719;
inline constexpr uint32_t CM_CURVE_FROMCURVE = 6720;
inline constexpr uint32_t CM_CURVE_FROMCURVEALL = 6721;
inline constexpr uint32_t CM_CURVE_FROMFILE = 6722;
inline constexpr uint32_t CM_CURVE_DELETE = 6746;

// The answer bit of the client to a read whose set the user chose for several
// curves (6715, 6716): the further sets keep the spacing of the curves' own sets.
inline constexpr int32_t kTransferKeepSpacing = 0x4000;
inline constexpr uint32_t CM_CURVE_NEW = 6747;
inline constexpr uint32_t CM_CURVE_ORDER = 6749;
inline constexpr uint32_t CM_TEMPLATE_FROMCURVE = 6770;
inline constexpr uint32_t CM_TEMPLATE_LOAD = 6771;
inline constexpr uint32_t CM_TEMPLATE_APPLY = 6772;
inline constexpr uint32_t CM_TEMPLATE_DELETE = 6773;
inline constexpr uint32_t CM_TEMPLATE_RUNRULES = 6780;
inline constexpr uint32_t CM_CURVES_LINEON = 6785;   // .. 6786: lines on, off
inline constexpr uint32_t CM_CURVES_SYMBOLON = 6788; // .. 6792: on, off, size, filled, open
inline constexpr uint32_t CM_CURVES_BORDERCOLOUR = 6793;
// The colour picker of the border colour reports with this id.
inline constexpr uint32_t kBorderPickerId = 13586;
// Requests of a curve data editor (GridDialog codes in wParam).
// The client's data-set offers (operation 22: data set lParam changed).

// Style bits of CurveDisplayName.
enum : uint32_t {
    kCdnNumberFirst = 0x1, // "%d. Kurve" instead of "Kurve %d"
    kCdnBareNumber = 0x2,  // with a name: "%d" alone and no data-set suffix
    kCdnNoDataSet = 0x4,
    kCdnNoName = 0x8,
    kCdnLeadComma = 0x10,
    kCdnTrailColon = 0x20,
    kCdnTemplate = 0x40, // index = curve count names the template
};

// The display name of curve `index` of the diagram; false when there is nothing
// to show.
bool CurveDisplayName(std::string& out, const Diagram& diagram, int32_t index, uint32_t style);

// Program-wide settings of the curve commands, kept between calls.
struct CurveCommandSettings {
    int32_t newCurveType = 0;  // 0 2-D, 1 3-D, 2 copy of a curve
    bool referenceOnly = true; // "&Daten nur referenzieren"
    double nextStart = 0;      // X start of the next default curve
    int32_t symbolPercent = 100;
    uint32_t borderColour = 0; // -5 (as unsigned) for none
};
CurveCommandSettings& CurveSettings();
