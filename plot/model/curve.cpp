// The curve record: construction, defaults, style operations and style transfer.
#include "plot/model/curve.h"

#include "core/containers/record_fields.h"
#include "core/arrays/arry.h"
#include "core/datasets/color_table.h"
#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"
#include "plot/model/curve_data.h"
#include "plot/model/plot_styles.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

// The style block's defaults are spelled as numbers where the block is declared,
// so that the many users of the block do not depend on the style table; they are
// the table's codes.
static_assert(DefaultLineStyle.patternCode == kPatternDefault &&
              DefaultLineStyle.patternDensity == kPatternDensityDefault &&
              DefaultLineStyle.interpolation == kInterpolationStraight);

namespace {

// The sign of several 16-bit fields serves as an on/off switch, and this strips it. Capping at
// 32767 matters for -32768: its magnitude does not fit in int16_t, while 32767 can be stored and
// negated again.
int16_t Magnitude16(int32_t v) {
    return int16_t(std::min(std::abs(v), 32767));
}

// Initial mode of an extra slot: "same as the other side" for the lower ones.
int16_t InitialExtraMode(int32_t slot) {
    return slot % 2 == 0 ? kExtraOtherSide : kExtraNone;
}

// A text that looks like a file path: ":\" followed by a letter, digit or "_"
// somewhere after the first character.
bool LooksLikePath(const char* text) {
    if (!text || !*text) return false;
    // Starting at the second character requires something in front of the colon, such as a drive
    // letter. Testing p[0] and p[1] here means p[2] is at worst the terminator, so "C:\data"
    // matches at index 1, while "C:\" alone does not.
    for (const char* p = text + 1; p[0] && p[1]; ++p) {
        if (p[0] != ':' || p[1] != '\\') continue;
        const unsigned char c = static_cast<unsigned char>(p[2]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_') {
            return true;
        }
    }
    return false;
}

int32_t CopyName(char* field, const char* text, int32_t mode) {
    int32_t flags = 0;
    if (mode == 1 || (mode == 2 && LooksLikePath(text)))
        flags = kEscapeBackslash | kEscapeBackspace;
    if (mode >= 3) flags = kEscapeBackslash | kEscapeBackspace | kEscapeLineEnd | kEscapeTab;
    // Null text goes straight to the plain copy and never reaches EscapeText.
    if (flags == 0 || !text) return StrCopyN(field, text, 256);
    NewStr escaped;
    EscapeText(text, escaped, flags);
    // The limit applies to the escaped text, which can be longer than the input, so the returned
    // count refers to the escaped form as well.
    return StrCopyN(field, escaped.Text(), 256);
}

} // namespace

// Construction ----------------------------------------------------------------

Curve::~Curve() {
    // Contour parameters, data labels and extra arrays belong to this curve alone, while the data
    // block is reference counted and may live on in other curves. The next pointer is not
    // followed: whoever keeps a chain of curves must delete its members one by one.
    delete contourParams;
    delete dataLabels;
    CurveData::Release(data);
    data = nullptr;
    DeleteExtras();
    dataKind = 0;
}

// The stored record is not touched here. Since the pointers are overwritten without a delete, a
// curve that still owns something must release it first, as Reset does.
void Curve::ClearRuntime() {
    next = nullptr;
    editor = nullptr;
    contourParams = nullptr;
    dataLabels = nullptr;
    data = nullptr;
    sectionAbs = 0;
    sectionCounter = 0;
    for (DblRect& r : textRects)
        r.Clear();
    for (int32_t i = 0; i < 6; ++i)
        extras[i] = ExtraSlot{nullptr, 0, InitialExtraMode(i)};
}

Curve* Curve::ConstructEmpty(int32_t diagramType) {
    // The run-time pointers must be null before Reset runs, because Reset deletes what they point
    // to. The stored record has no initial values at this point; Reset fills it.
    auto* curve = new Curve;
    curve->ClearRuntime();
    curve->Reset(diagramType);
    return curve;
}

Curve* Curve::ConstructFromDataSet(d2DSet& set, int32_t diagramType) {
    // The unique_ptr destroys the half-built curve if taking over the data throws. On success
    // release hands the curve to the caller, who must delete it.
    std::unique_ptr<Curve> curve(ConstructEmpty(diagramType));
    curve->SetDataFromSet(set, false);
    return curve.release();
}

Curve* Curve::ConstructFromArrays(Arry* x, Arry* y, Arry* z, bool adopt, int32_t diagramType) {
    std::unique_ptr<Curve> curve(ConstructEmpty(diagramType));
    curve->SetArrays(x, y, z, adopt, false);
    return curve.release();
}

Curve* Curve::ConstructCopy(const Curve& record) {
    std::unique_ptr<Curve> curve(new Curve);
    // Copying just the CurveRecord base leaves out the run-time part, whose pointers would
    // otherwise be owned by two curves.
    std::memcpy(static_cast<CurveRecord*>(curve.get()), static_cast<const CurveRecord*>(&record),
                sizeof(CurveRecord));
    curve->ClearRuntime();
    // The copied kind describes data that this curve does not hold. ConstructFromRecord restores
    // it once the data is in place.
    curve->dataKind = 0;
    if (record.contourParams) curve->SetContourParams(*record.contourParams);
    if (record.dataLabels) curve->SetDataLabels(*record.dataLabels);
    return curve.release();
}

Curve* Curve::ConstructFromRecord(const Curve& other, bool shareData) {
    std::unique_ptr<Curve> curve(ConstructCopy(other));
    if (shareData) {
        // A null data pointer is accepted here and leaves the new curve without data.
        curve->AttachData(other.data);
    } else if (other.data) {
        auto copy = std::make_unique<CurveData>();
        copy->SetArrays(other.data->X, other.data->Y, other.data->Z, kPtrSetCopy);
        // SetArrays receives just the arrays, so the number of the originating data set has to be
        // carried over separately.
        copy->dataSetNumber = other.data->dataSetNumber;
        curve->AttachData(copy.release());
    }
    curve->dataKind = other.dataKind;
    // Extra arrays are duplicated even when the main data is shared, because a slot owns its array
    // and has no reference count.
    curve->CopyExtras(other);
    return curve.release();
}

void Curve::Reset(int32_t diagramType) {
    // Everything owned is released before ClearRuntime nulls the pointers; the other way round it
    // would leak. ClearRuntime also clears next, so a caller resetting a curve inside a chain must
    // save that link first.
    delete contourParams;
    delete dataLabels;
    CurveData::Release(data);
    DeleteExtras();
    ClearRuntime();
    // Fields without a default of their own (the palette indices of old records,
    // the reserved words) are zero, so new records are written identically.
    std::memset(static_cast<CurveRecord*>(this), 0, sizeof(CurveRecord));
    recordVersion = kCurveRecordVersion;
    axisGroupMask = 1;
    SetSymbol(0, 100);
    SetLineStyle(DefaultLineStyle);
    SetName("");
    SetDrawMode(3, true);
    SetColors(DefaultCurveColors);
    SetOptionBlock(DefaultCurveOptions);
    // This has to follow SetOptionBlock, which writes colorRefX from the default block and would
    // overwrite the value.
    if (diagramType != 3) colorRefX = 1.1;
    SetStyleParams(DefaultBarParams);
    polyKind = 0;
    polyStyle[0] = -1;
    polyStyle[1] = kPatternDefault;
    polyStyle[2] = kPolynomialDensityDefault;
    polyDegree = -1;
    SetName2("");
    // Mode -2 is kSectionRelative, so the position is a relative one and not a data value.
    SetSection(-2, 0.5);
    swapXY = 0;
    for (CurveText& t : texts) {
        t.x = 0.05;
        t.y = 0.05;
        t.text[0] = 0;
    }
    textFlags = 0;
    maxSlope = 9000;
}

// Style setters ---------------------------------------------------------------

int32_t Curve::SetSymbol(int32_t type, int32_t size) {
    symbolType = int16_t(type);
    // The size is stored before the switch, because the folding below divides whatever size is
    // current. With a size of 0 or less the old size is kept, so a repeated call with type 2
    // shrinks it again: 100 becomes 33, then 11.
    if (size > 0) symbolSize = int16_t(std::min(size, 32767));
    // The dots 1 to 3 (and their filled forms) become circles of a smaller size.
    switch (type) {
    case 1:
        symbolSize = 1;
        symbolType = kSymbolCircle;
        break;
    case 2:
        symbolType = kSymbolCircle;
        symbolSize = int16_t(symbolSize / 3);
        return symbolSize;
    case 3:
        symbolType = kSymbolCircle;
        // Truncated towards zero: type 3 with size 100 gives a circle of size 66, and 66 is
        // returned.
        symbolSize = int16_t(symbolSize / 1.5);
        return symbolSize;
    case 11:
        symbolSize = 1;
        symbolType = kSymbolFilledCircle;
        break;
    case 12:
        symbolType = kSymbolFilledCircle;
        symbolSize = int16_t(symbolSize / 3);
        return symbolSize;
    case 13:
        symbolType = kSymbolFilledCircle;
        symbolSize = int16_t(symbolSize / 1.5);
        return symbolSize;
    default:
        break;
    }
    return type - 1;
}

void Curve::SetLineStyle(const LineStyle& style) {
    patternCode = style.patternCode;
    patternDensity = style.patternDensity;
    lineWidth = style.lineWidth;
    interpolation = style.interpolation;
}

LineStyle Curve::GetLineStyle() const {
    return {patternCode, patternDensity, lineWidth, interpolation};
}

void Curve::SetStyleParams(const BarParams& bars) {
    barWidth = bars.barWidth;
    barBase = bars.barBase;
    barsShown = bars.barsShown;
    barDepth = bars.barDepth;
}

BarParams Curve::GetStyleParams() const {
    return {barWidth, barBase, barsShown, barDepth};
}

void Curve::SetDrawMode(int32_t lines, bool opaqueAreas) {
    surfaceLines = int16_t(lines);
    opaque = opaqueAreas ? 1 : 0;
}

void Curve::ShowLine(bool on) {
    // Switching off negates the density, so the value survives: 30 becomes -30 and returns to 30.
    // A density of 0 has no sign to carry the state, so switching on raises it to 1.
    const int16_t m = Magnitude16(patternDensity);
    patternDensity = on ? std::max<int16_t>(m, 1) : int16_t(-m);
}

namespace {

// The colours that the curve keeps as the colour dialog edits them; the colour
// index and the colour-coding targets change form between the two and are copied
// by hand.
using ColorFields =
    RecordFields<Field<&Curve::underSideLineColor, &CurveColors::underSideLineColor>,
                 Field<&Curve::borderColor, &CurveColors::borderColor>,
                 Field<&Curve::topColor, &CurveColors::topColor>,
                 Field<&Curve::bottomColor, &CurveColors::bottomColor>,
                 Field<&Curve::lowerLimitColor, &CurveColors::lowerLimitColor>,
                 Field<&Curve::upperLimitColor, &CurveColors::upperLimitColor>,
                 Field<&Curve::colorSource, &CurveColors::colorSource>,
                 Field<&Curve::colorPathExtension, &CurveColors::colorPathExtension>,
                 Field<&Curve::colorEmphasis, &CurveColors::colorEmphasis>,
                 Field<&Curve::directionalLight, &CurveColors::directionalLight>>;

} // namespace

void Curve::SetColors(const CurveColors& c) {
    ColorFields::FromRecord(c, *this);
    // A selector other than -1 overrides the given index with 2. GetColors reports -1, so passing
    // its result back here preserves the index.
    colorIndex = c.indexSelector == -1 ? c.colorIndex : 2;
    colorCodeTargets = StoredCodeTargets(c.targets);
}

CurveColors Curve::GetColors() const {
    CurveColors c;
    ColorFields::ToRecord(*this, c);
    c.colorIndex = colorIndex;
    c.indexSelector = -1;
    c.targets = DialogCodeTargets(colorCodeTargets);
    return c;
}

void Curve::SetRGBColor(int32_t i, int32_t rgb) {
    switch (i) {
    case 0:
        topColor = rgb;
        break;
    case 1:
        bottomColor = rgb;
        break;
    case 2:
        underSideLineColor = rgb;
        break;
    case 3:
        borderColor = rgb;
        break;
    default:
        break;
    }
}

void Curve::SetColorCoding(int32_t targets, int32_t source, int32_t lower, int32_t upper,
                           int32_t extension, int32_t emphasis) {
    // Each argument has values that mean "leave unchanged": negative targets, a source of 8 or
    // more, limits of -2, an extension of INT_MAX and an emphasis above 100. Of the targets, the
    // low four bits count, so 0x13 is taken as 0x3.
    if (targets >= 0) colorCodeTargets = StoredCodeTargets(uint16_t(targets & 0xF));
    if (source < 8) colorSource = int16_t(source);
    // A limit of -1 selects the default colour, which is distinct from -2 for no change.
    if (lower != -2) lowerLimitColor = lower == -1 ? kDefaultColor : lower;
    if (upper != -2) upperLimitColor = upper == -1 ? kDefaultColor : upper;
    if (extension != INT_MAX) colorPathExtension = int16_t(extension);
    if (emphasis <= 100) colorEmphasis = int16_t(emphasis);
}

void Curve::SetOptionBlock(const CurveOptionBlock& b) {
    // 0x3F sets all six mask bits, so every part that SetOptionFields knows is replaced.
    SetOptionFields(0x3F, b);
}

CurveOptionBlock Curve::GetOptionBlock() const {
    CurveOptionBlock b;
    b.x = colorRefX;
    b.y = colorRefY;
    b.z = colorRefZ;
    // The record packs two flags into signs, and this unpacks them: a stored field count of -64 is
    // reported as 64 with kOptionFramed, and a width of -40 as 40 without kOptionShown. A width of
    // 0 also reads as not shown.
    b.width = Magnitude16(colorRefWidth);
    b.height = colorRefHeight;
    // The record has no field for a depth, so it is reported as 0.
    b.depth = 0;
    b.fields = Magnitude16(colorRefFields);
    b.flags =
        uint16_t((colorRefWidth > 0 ? kOptionShown : 0) | (colorRefFields < 0 ? kOptionFramed : 0) |
                 (colorRefLabelled ? kOptionLabelled : 0));
    return b;
}

void Curve::SetOptionFields(uint32_t mask, const CurveOptionBlock& b) {
    // The flags decide the signs of the width and the field count, so a new
    // width or count takes the sign of the flags that apply afterwards.
    uint16_t flags = GetOptionBlock().flags;
    // Bit 0x1 stands for more than the flags: it also brings in the field count, further down.
    if (mask & 0x1) flags = b.flags;
    if (mask & 0x2) colorRefX = b.x;
    if (mask & 0x4) colorRefY = b.y;
    if (mask & 0x8) colorRefZ = b.z;
    if (mask & 0x20) colorRefHeight = b.height;
    // Both magnitudes are taken without sign first, then signed by the flags. With a stored width
    // of -40, mask 0x10 and a new width of 60, the reference is still hidden and -60 is stored.
    const int16_t width = Magnitude16(mask & 0x10 ? b.width : colorRefWidth);
    const int16_t fields = Magnitude16(mask & 0x1 ? b.fields : colorRefFields);
    colorRefWidth = (flags & kOptionShown) ? width : int16_t(-width);
    colorRefFields = (flags & kOptionFramed) ? int16_t(-fields) : fields;
    colorRefLabelled = (flags & kOptionLabelled) ? 1 : 0;
}

int32_t Curve::ShowColorReference(bool on) {
    const int32_t previous = colorRefWidth;
    const int16_t m = Magnitude16(colorRefWidth);
    // Just the sign changes, so the width is remembered while the reference is hidden. A width of
    // 0 stays 0 and therefore stays hidden even when switched on.
    colorRefWidth = on ? m : int16_t(-m);
    return previous;
}

void Curve::ScaleSymbolSize(double percent) {
    // The result is truncated, so 50 percent of 33 gives 16. The range is checked before the
    // conversion to int16_t, because converting a double outside the target range is undefined.
    const double size = percent / 100.0 * symbolSize;
    // Written so that NaN ends at the lower limit.
    symbolSize = !(size >= 1) ? 1 : size > 32767 ? 32767 : int16_t(size);
}

bool Curve::SwapXY(int32_t mode) {
    const bool previous = swapXY != 0;
    if (mode == 0 || mode == 1) swapXY = int16_t(mode);
    if (mode == -1) swapXY = previous ? 0 : 1;
    return previous;
}

void Curve::SetSection(int32_t mode, double position) {
    sectionMode = mode;
    sectionPos = position;
}

// Successive styles -----------------------------------------------------------

bool Curve::NextColor(int32_t wrapTo) {
    // Index 16 is the last one reached by counting: 15 goes to 16 and returns false, 16 goes to
    // wrapTo and returns true.
    if (colorIndex < 16) {
        ++colorIndex;
        return false;
    }
    colorIndex = int16_t(wrapTo);
    return true;
}

bool Curve::NextSymbol(bool allowCharacters) {
    const int32_t code = symbolType;
    // Zero and negative codes mean no symbol is shown, and such a curve keeps its code.
    if (code <= 0) return false;
    // Dots and the last character go on with the circle, the last open shape and
    // the filled dots with the filled circle.
    if (code < kSymbolCircle || code == kSymbolLastCharacter) {
        symbolType = kSymbolCircle;
    } else if (code >= kSymbolLastOpenShape && code < kSymbolFilledCircle) {
        symbolType = kSymbolFilledCircle;
    } else if (code == kSymbolLastShape) {
        // With characters allowed the succession goes on past the last shape, so this is not yet a
        // wrap; without them the circle starts a new round.
        symbolType = allowCharacters ? kSymbolSuccessionCharacter : kSymbolCircle;
        return !allowCharacters;
    } else {
        symbolType = int16_t(code + 1);
    }
    return false;
}

bool Curve::NextPatternDensity() {
    // A hidden line or one without a pattern is left alone, and false is returned although nothing
    // advanced.
    if (!IsLineShown(patternDensity) || !IsPatterned(patternCode)) return false;
    // Truncation shapes the sequence: from 5 it runs 7, 10, 15, 22, 33, 49. The next value would
    // be 73, above 60, so it returns to 5.
    const int32_t next = int32_t(patternDensity * 1.5);
    if (next <= 60) {
        patternDensity = int16_t(next);
        return false;
    }
    patternDensity = 5;
    return true;
}

bool Curve::NextLineWidth() {
    if (!IsPatterned(patternCode)) return false;
    const int32_t next = lineWidth + 50;
    if (next <= 275) {
        lineWidth = int16_t(next);
        return false;
    }
    // Stepping back by 150 instead of to a fixed width keeps the offset of the starting width:
    // 100, 150, 200, 250 and back to 100, or 125, 175, 225, 275 and back to 125.
    lineWidth = int16_t(lineWidth - 150);
    return true;
}

namespace {

// The step number of a two-digit pattern pair (dash and gap): 11 x dash / gap. A
// pair without a gap has no step and counts as past the end.
int32_t PatternStep(int32_t c) {
    // Works on the last two digits of c; h holds what stands in front of them. NextPatternCode
    // passes h back in here to get the step of the front pair.
    const int32_t h = c / 100;
    const int32_t t = c / 10 - 10 * h;
    // Here u comes out as the sum of the tens and units digits: for 347, h is 3, t is 4 and u is
    // 347 - 30 - 306 = 11. It is zero just for the pair 00, which would otherwise cause a division
    // by zero below.
    const int32_t u = c - 10 * h - 9 * (c / 10);
    if (u == 0) return 9;
    // For pairs of the cycle the digits add up to 11, so the step is simply the tens digit: 47
    // gives 44 / 11 = 4, and 92 gives 9, past the end.
    return 11 * t / u;
}

// The pair a step of the cycle gives; step 1 gives the cycle's first pair.
constexpr int32_t PairOfStep(int32_t k) {
    // Steps 1 to 8 give 29, 38, 47 and so on up to 92. PatternStep of the pair for step k is k +
    // 1, so feeding the result of one function to the other moves one pair forward.
    return 9 * k + 20;
}
static_assert(PairOfStep(1) == kPatternPairFirst);

} // namespace

bool Curve::NextPatternCode() {
    if (!IsLineShown(patternDensity) || !IsPatterned(patternCode)) return false;
    const int32_t c = patternCode;
    const int32_t h = c / 100;
    const int32_t k = PatternStep(c);
    if (k <= 8) {
        // The last pair advances while any leading pair stays: 2929 becomes 2938. A pair outside
        // the cycle is drawn into it, as 55 has step 5 and becomes 65.
        patternCode = int16_t(100 * h + PairOfStep(k));
        return false;
    }
    // A code of one pair has nothing to carry into, so it starts over.
    if (h == 0) {
        patternCode = kPatternPairFirst;
        return true;
    }
    const int32_t kh = PatternStep(h);
    if (kh <= 8) {
        // Carry, as in counting: the last pair returns to the first and the leading pair moves on,
        // so 2992 becomes 3829. When the leading pair is also at its end, as in 9292, the whole
        // sequence has wrapped.
        patternCode = int16_t(100 * PairOfStep(kh) + kPatternPairFirst);
        return false;
    }
    patternCode = kPatternCycleLast;
    return true;
}

// Data labels and contour parameters ------------------------------------------

void Curve::SetDataLabels(const DataLabelParams& params) {
    if (!dataLabels) dataLabels = new DataLabelParams;
    // The block may be passed its own contents, and memcpy must not be given overlapping memory.
    if (dataLabels != &params) std::memcpy(dataLabels, &params, sizeof params);
}

namespace {

void SignInterval(DataLabelParams& p, bool on) {
    // The sign of the interval is the on/off state. INT32_MIN is treated apart because its
    // absolute value does not fit in int32_t. An interval of 0 stays 0, which counts as off in
    // either case.
    const int32_t m = p.interval == INT32_MIN ? INT32_MAX : std::abs(p.interval);
    p.interval = on ? m : -m;
}

} // namespace

void Curve::EnableDataLabels(bool on) {
    if (!dataLabels) {
        // Missing labels already count as off, so nothing is allocated to record that state.
        if (!on) return;
        SetDataLabels(DefaultDataLabelParams);
    }
    SignInterval(*dataLabels, on);
}

void Curve::DropDataLabels() {
    delete dataLabels;
    dataLabels = nullptr;
}

void Curve::DropDefaultDataLabels() {
    if (dataLabels &&
        std::memcmp(dataLabels, &DefaultDataLabelParams, sizeof(DataLabelParams)) == 0) {
        DropDataLabels();
    }
}

void Curve::SetContourParams(const ContourParams& params) {
    if (!contourParams) contourParams = new ContourParams;
    if (contourParams != &params) std::memcpy(contourParams, &params, sizeof params);
}

void Curve::DropContourParams() {
    delete contourParams;
    contourParams = nullptr;
}

bool Curve::InitContourParams(uint32_t flags) {
    // Without a Z matrix nothing is changed, neither the draw mode nor existing contour
    // parameters.
    if (!HasZMatrix()) return false;
    ContourParams p = DefaultContourParams;
    // Bit 1 selects the branch, and bit 2 means something different in each: here it starts from
    // the default option word, below it keeps the default second colour. Bits 4 and 8 count in
    // this branch alone; flags 13 (1 + 4 + 8) give the word 0x2420.
    if (flags & 1) {
        SetDrawMode(3, true);
        uint16_t word = (flags & 2) ? DefaultContourParams.OptionWord() : 0;
        if (flags & 4) word |= 0x20;
        if (flags & 8) word |= 0x2400;
        p.SetOptionWord(word);
    } else {
        SetDrawMode(0, false);
        p.SetOptionWord(0x2C00);
        if (!(flags & 2)) p.SetColorAt(kContourColor2Offset, kDefaultColor);
    }
    SetContourParams(p);
    return true;
}

// Colour coding ---------------------------------------------------------------

bool Curve::CodingApplies(uint16_t dialogTargets) const {
    if (colorRefWidth < 1) return false;
    // With equal limits and no path extension there is no range of colours to spread values over.
    if (lowerLimitColor == upperLimitColor && colorPathExtension == 0) return false;
    // Sources from 7 up are excluded here because ColorCodes settles them by itself before calling
    // this method.
    if (colorSource != 1 && colorSource < 7) {
        if ((dialogTargets & kCodeSymbols) && symbolType > 0) return true;
        if ((dialogTargets & kCodeBars) && barsShown) return true;
        // Lines and areas share one condition: a Z matrix drawn with surfaceLines 3.
        if ((dialogTargets & (kCodeLines | kCodeAreas)) && HasZMatrix() && surfaceLines == 3)
            return true;
    }
    return false;
}

bool Curve::IsColorCoded() const {
    // These two tests repeat those of CodingApplies because the contour test at the end depends on
    // them as well.
    if (colorRefWidth < 1) return false;
    if (lowerLimitColor == upperLimitColor && colorPathExtension == 0) return false;
    if (CodingApplies(DialogCodeTargets(colorCodeTargets))) return true;
    // Contours can make the curve colour coded on their own. ColorCodes does not look at them, so
    // it can return false for every target while this returns true.
    return contourParams && (contourParams->OptionWord() & 0x421) &&
           contourParams->Int16At(68) == 1 && HasZMatrix();
}

bool Curve::ColorCodes(uint32_t targets) const {
    const uint16_t dialog = uint16_t(DialogCodeTargets(colorCodeTargets) & targets);
    // Symbols and bars coded from an extra field take their colours from it:
    // neither the colour path nor the reference bar has a say.
    if (colorSource >= kColourSourceExternal)
        return ((dialog & kCodeSymbols) && symbolType > 0) || ((dialog & kCodeBars) && barsShown);
    return CodingApplies(dialog);
}

// Style transfer --------------------------------------------------------------

bool Curve::CopyStyle(Curve* dst, const Curve* src) {
    if (!src || !dst) return false;
    // Copying a curve onto itself is a success with nothing to do.
    if (dst == src) return true;
    dst->axisGroupMask = src->axisGroupMask;
    const CurveLayout layout(*src);
    // The style travels through a layout, which leaves names, texts and the main data of dst as
    // they are. ApplyLayout does not apply the layout's data labels, so they are copied from src
    // below.
    dst->ApplyLayout(layout);
    // The display polynomial is not taken over: dst ends without one even if src has one.
    dst->polyKind = 0;
    if (src->dataLabels) {
        dst->SetDataLabels(*src->dataLabels);
    } else {
        dst->DropDataLabels();
    }
    dst->CopyExtras(*src);
    if (src->contourParams) {
        dst->SetContourParams(*src->contourParams);
    } else {
        dst->DropContourParams();
    }
    return true;
}

void Curve::ApplyLayout(const CurveLayout& layout) {
    const CurveLayoutRecord& r = layout.record;
    SetColors(r.colors);
    SetLineStyle(r.line);
    // Assigned directly, not through SetSymbol, which would fold the dot types and shrink the
    // size, and would ignore a size of 0 or less.
    symbolType = r.symbolType;
    symbolSize = r.symbolSize;
    SetDrawMode(r.surfaceLines, r.opaque != 0);
    SetStyleParams(r.bars);
    SetOptionBlock(r.options);
    maxSlope = r.maxSlope;
}

int32_t Curve::SetName(const char* text, int32_t mode) {
    return CopyName(name, text, mode);
}

int32_t Curve::SetName2(const char* text, int32_t mode) {
    return CopyName(name2, text, mode);
}

// Old records -----------------------------------------------------------------

void Curve::UpgradeRecord() {
    // The version as read is kept, because recordVersion is overwritten before the steps below
    // test it.
    const int32_t v = recordVersion;
    if (v >= kCurveRecordVersion) {
        recordVersion = kCurveRecordVersion;
    } else {
        // Version 0 becomes 5 and versions 1 to 4 become 6, the two values that let
        // ResolvePaletteColors do its work afterwards. Versions 5 to 11 go straight to the current
        // one.
        recordVersion = v == 0 ? 5 : v <= 4 ? 6 : kCurveRecordVersion;
        // Besides setting the size to 100, this folds the old dot types: a stored type 2 turns
        // into a circle of size 33.
        if (v == 0) SetSymbol(symbolType, 100);
        if (v <= 1) {
            SwapXY(0);
            SetSection(-2, 0.5);
        }
        // The steps accumulate: a version 1 record passes through this one, the one above and
        // those for 3 and below 8.
        if (v <= 2) {
            std::memset(reserved1, 0, sizeof reserved1);
            lockFlags = 0;
            extraKind = 0;
            // Placeholders until ResolvePaletteColors derives these four colours from the old
            // palette indices.
            topColor = bottomColor = underSideLineColor = borderColor = 0;
        }
        if (v <= 3) {
            colorEmphasis = 70;
            colorRefZ = 0;
            maxSlope = 9000;
        } else if (v <= 8) {
            colorRefZ = 0;
            maxSlope = 9000;
        } else if (v <= 10) {
            maxSlope = 9000;
        }
        if (v < 8) {
            // Data labels and contour parameters must already be attached when this runs; blocks
            // added later keep their old angle.
            if (dataLabels && dataLabels->angle < 0) dataLabels->angle = -360;
            if (contourParams && contourParams->Angle() < 0) contourParams->SetAngle(-360);
        }
    }
    // These two replacements apply to records of every version, current ones included.
    if (maxSlope == 0) maxSlope = 9000;
    if (colorRefFields == 0) colorRefFields = 64;
}

void Curve::ResolvePaletteColors(const ColorTable& palette, double oldSymbolScale) {
    // Other versions hold real colours already. Since the version is raised at the end, a second
    // call has no effect.
    if (recordVersion != 5 && recordVersion != 6) return;
    // Stored indexes count from 1 like the output's palette colours; 0 and
    // below stand for the default colour.
    auto colour = [&](int16_t index) { return int32_t(palette.Get(index - 1)); };
    if (recordVersion == 5) {
        // The limits exist as palette indices in version 5 alone. An index of 0 or below for the
        // bottom colour selects a fixed pair, whatever the top index holds.
        if (oldBottomColorIndex <= 0) {
            lowerLimitColor = 0xFF0080;
            upperLimitColor = 0xFF00C0;
        } else {
            lowerLimitColor = colour(oldBottomColorIndex);
            upperLimitColor = colour(oldTopColorIndex);
        }
        if (oldSymbolScale > 0) {
            const double size = symbolSize * oldSymbolScale;
            symbolSize = !(size >= 1) ? 1 : size > 32767 ? 32767 : int16_t(size);
        }
    }
    bottomColor = colour(oldBottomColorIndex);
    topColor = colour(oldTopColorIndex);
    borderColor = colour(oldBorderColorIndex);
    underSideLineColor = colour(oldUnderSideColorIndex);
    if (contourParams) {
        contourParams->SetColorAt(kContourColorOffset, colour(contourParams->Int16At(70)));
        contourParams->SetColorAt(kContourColor2Offset, colour(contourParams->Int16At(72)));
    }
    recordVersion = kCurveRecordVersion;
}

// Data and extra fields -------------------------------------------------------

void Curve::AttachData(CurveData* newData) {
    // The new reference is counted before the old one is released. If both are the same block, the
    // reverse order could destroy it in between. dataKind is not changed, so callers set it
    // themselves.
    if (newData) newData->AddRef();
    CurveData::Release(data);
    data = newData;
}

void Curve::ReleaseData(bool keepExtras) {
    CurveData::Release(data);
    data = nullptr;
    if (!keepExtras) DeleteExtras();
    dataKind = 0;
}

bool Curve::HasZMatrix() const {
    // A point list also has kind 3, but its Z has one dimension, so it does not count as a matrix.
    return dataKind == 3 && data && data->Z && data->Z->NumDims() == 2;
}

void Curve::SetExtraArray(int32_t slot, Arry* array, bool asArrayMode) {
    if (slot < 0 || slot > 5) {
        // Ownership passes to this method in every case, so an array for an invalid slot is
        // deleted rather than left to the caller.
        delete array;
        return;
    }
    // The mode is saved first because clearing the slot resets it, along with the constant.
    // Clearing also deletes the held array, so the caller must not pass that same array in again.
    const int16_t previous = extras[slot].mode;
    ClearExtraSlot(slot);
    extras[slot].array = array;
    extras[slot].mode = asArrayMode ? int16_t(kExtraArray) : previous;
}

void Curve::ClearExtraSlot(int32_t slot) {
    if (slot < 0 || slot > 5) return;
    delete extras[slot].array;
    extras[slot] = ExtraSlot{nullptr, 0, InitialExtraMode(slot)};
}

void Curve::DeleteExtras() {
    for (int32_t i = 0; i < 6; ++i)
        ClearExtraSlot(i);
}

void Curve::CopyExtras(const Curve& from) {
    // Without this test DeleteExtras would destroy the arrays about to be copied.
    if (&from == this) return;
    DeleteExtras();
    for (int32_t i = 0; i < 6; ++i) {
        const ExtraSlot& source = from.extras[i];
        if (source.array) {
            auto copy = std::make_unique<Arry>();
            copy->CopyConstruct(*source.array, kArryDouble, 0);
            extras[i].array = copy.release();
            extras[i].mode = kExtraArray;
        }
        // A slot can hold an array while its mode is another one; then the array is copied and
        // this restores the source's constant and mode. A slot in array mode without an array
        // keeps its initial mode.
        if (source.mode != kExtraArray) {
            extras[i].constant = source.constant;
            extras[i].mode = source.mode;
        }
    }
}

// Curve layout ----------------------------------------------------------------

CurveLayout::CurveLayout() {
    std::memset(&record, 0, sizeof record);
    // The negative code means hidden, and ShowSymbol can turn the circle on later.
    record.symbolType = -kSymbolCircle;
    record.symbolSize = 100;
    record.line = DefaultLineStyle;
    record.layoutVersion = kCurveLayoutVersion;
    record.bars = DefaultBarParams;
    record.opaque = 1;
    record.surfaceLines = 3;
    record.colors = DefaultCurveColors;
    record.options = DefaultCurveOptions;
    record.maxSlope = 9000;
}

CurveLayout::CurveLayout(const Curve& curve) : CurveLayout() {
    FillFromCurve(curve);
    if (curve.dataLabels) {
        dataLabels = new DataLabelParams(*curve.dataLabels);
        // Preserves the on/off state of the curve's labels, with INT32_MIN becoming -INT32_MAX.
        SignInterval(*dataLabels, curve.dataLabels->interval > 0);
    }
}

CurveLayout::CurveLayout(const CurveLayout& other) : record(other.record) {
    if (other.dataLabels) dataLabels = new DataLabelParams(*other.dataLabels);
}

CurveLayout& CurveLayout::operator=(const CurveLayout& other) {
    if (this == &other) return *this;
    // The new labels are allocated before the old ones are deleted, so if the allocation throws,
    // the layout still has its previous contents.
    DataLabelParams* labels = other.dataLabels ? new DataLabelParams(*other.dataLabels) : nullptr;
    delete dataLabels;
    dataLabels = labels;
    record = other.record;
    return *this;
}

CurveLayout::~CurveLayout() {
    delete dataLabels;
}

void CurveLayout::FillFromCurve(const Curve& curve) {
    record.symbolType = curve.symbolType;
    record.symbolSize = curve.symbolSize;
    record.line = curve.GetLineStyle();
    record.opaque = curve.opaque;
    record.surfaceLines = curve.surfaceLines;
    record.bars = curve.GetStyleParams();
    // The curve's packed forms, the coding targets and the signed reference width and field count,
    // are unpacked by these getters; ApplyLayout packs them again through the matching setters.
    record.colors = curve.GetColors();
    record.options = curve.GetOptionBlock();
    record.maxSlope = curve.maxSlope;
}

void CurveLayout::ShowSymbol(bool on) {
    const int16_t m = Magnitude16(record.symbolType);
    record.symbolType = on ? (m == 0 ? int16_t(kSymbolCircle) : m) : int16_t(-m);
}

void CurveLayout::ShowLineOfLayout(bool on) {
    const int16_t m = Magnitude16(record.line.patternDensity);
    record.line.patternDensity = on ? (m == 0 ? kPatternDensityDefault : m) : int16_t(-m);
}

void CurveLayout::EnableDataLabels(bool on) {
    if (!dataLabels) {
        if (!on) return;
        dataLabels = new DataLabelParams(DefaultDataLabelParams);
    }
    SignInterval(*dataLabels, on);
}

bool CurveLayout::HasDataLabels() const {
    // Labels that were switched off keep their block with a negative interval, so the pointer
    // alone does not tell whether they are shown.
    return dataLabels && dataLabels->interval > 0;
}
