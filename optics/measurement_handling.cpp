// Taking measurements into an optics evaluation: unit and quantity conversion,
// series pairs, the section and its smoothing width, swapping, renormalising
// and resampling.
#include "optics/measurement_handling.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset_grid.h"
#include "core/errors/any_error.h"
#include "core/strings/one_line_name.h"
#include "optics/dat_ldr.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"
#include "optics/optics_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Takes loaded DatLdr records into the evaluation's arrays X, Y and Z and edits them there.
// TakeMeasurement checks and converts copies of the record's data before swapping them in; in load
// mode 2, with a series present, TakeSecondSeries interpolates the new data onto the existing
// abscissa instead. The arrays may show just a section of the points they hold. ApplySection sets
// that section on all three together and scales the smoothing width, so code that replaces an
// array must first decide whether the hidden points are to survive.
constexpr double kInfraredEnergyLimit = 0.991848; // eV
// The same limit as the one above in the other unit: 0.991848 eV times about 8065.5 per eV is
// about 8000. Change both together.
constexpr double kInfraredWavenumberLimit = 8000.0;
constexpr int32_t kTransmissionCategory = 0;
constexpr int32_t kUnitCodeKinetic = 6;
constexpr int32_t kUnitCodeGoniometric = 7;

// Reads through the view, so points outside the section are left out. An array that is not
// one-dimensional gives an empty vector, which callers treat as no data.
std::vector<double> ValuesOf(const Arry& a) {
    std::vector<double> v;
    if (a.NumDims() != 1) return v;
    const int32_t n = a.Count();
    v.reserve(size_t(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        v.push_back(a.Value1D(i));
    return v;
}

// A double array holding the values.
Arry ArrayOf(const std::vector<double>& v) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.At1D<double>(int32_t(i)) = v[i];
    return a;
}

// The view's elements as a new double array (an empty array stays empty).
Arry DoubleCopy(const Arry& a) {
    Arry copy;
    if (a.NumDims() == 1 && a.Count() > 0) copy = ArrayOf(ValuesOf(a));
    return copy;
}

bool HasValues(const Arry& a) {
    return a.NumDims() == 1 && a.Count() > 0;
}

// Every element of the array's block as a new double array.
Arry WholeCopy(const Arry& a) {
    Arry copy;
    // Copies the hidden points too and drops the section, so a caller that needs the section must
    // read it from the source.
    copy.CopyConstruct(a, kArryDouble, kArryFullView | kArryWholeBlock);
    return copy;
}

// The section through which a stored measurement was seen: true when every
// series is a view of the same extent and range, which `section` then holds.
bool SharedSection(const DatLdr& record, int32_t series, MeasurementSection& section) {
    const Arry* arrays[3] = {&record.X, &record.Y, &record.Z};
    // The bound is inclusive because index 0 is the abscissa: one series compares X and Y, two
    // compare Z as well.
    for (int32_t i = 0; i <= series; ++i) {
        const Arry& a = *arrays[i];
        if (a.NumDims() != 1) return false;
        MeasurementSection s;
        a.GetDimRange(0, &s.start, &s.count, &s.step);
        if (i == 0) {
            // X sets the reference. Equal extents matter as much as equal ranges, since the
            // section is later applied to whole copies and must pick the same points in each.
            section = s;
        } else if (s.start != section.start || s.count != section.count || s.step != section.step ||
                   a.Extent(0) != record.X.Extent(0)) {
            return false;
        }
    }
    return section.count > 0 && section.step > 0;
}

int32_t KindOfUnit(int32_t unitCode) {
    if (unitCode == kUnitCodeKinetic) return kMeasureKinetic;
    if (unitCode == kUnitCodeGoniometric) return kMeasureGoniometric;
    return kMeasureSpectral;
}

// Psi is not counted here although it also leads a pair. Callers test it separately, and a lone
// psi is therefore not completed with zeros.
bool IsFirstPairMember(int32_t type) {
    return type == kTypeEps1 || type == kTypeN;
}
bool IsPairType(int32_t type) {
    return type >= kTypeEps1 && type <= kTypeDelta;
}
// The partner a pair type needs as the other series.
int32_t PartnerOf(int32_t type) {
    // Relies on the pair types being numbered consecutively from kTypeEps1 with the leading member
    // at an even offset: 0 goes with 1, 2 with 3.
    return (type - kTypeEps1) % 2 == 0 ? type + 1 : type - 1;
}

bool IsIntensityType(int32_t type) {
    // The range test must come first, because an absent second series has type -1 and would index
    // outside the type table.
    return type >= 0 && type < kOpticsDataTypeCount &&
           IsIntensityCategory(OpticsDataTypeAt(type).category);
}

// Linear interpolation of the table (tx, ty) at x, clamped at the table's ends.
double InterpolateTable(const std::vector<std::pair<double, double>>& table, double x) {
    if (table.empty()) return std::numeric_limits<double>::quiet_NaN();
    if (x <= table.front().first) return table.front().second;
    if (x >= table.back().first) return table.back().second;
    // The table must be sorted by abscissa. For x strictly between the ends, `hi` is the first
    // entry not below x and has a predecessor. With (400, 10) and (500, 20), x = 450 gives 10 + 10
    // * 50 / 100 = 15.
    const auto hi = std::lower_bound(table.begin(), table.end(), x,
                                     [](const auto& p, double v) { return p.first < v; });
    const auto lo = hi - 1;
    const double span = hi->first - lo->first;
    if (span == 0) return lo->second;
    return lo->second + (hi->second - lo->second) * (x - lo->first) / span;
}

// Asks for a replacement of the values <= 0 of a transmission-like series.
void ReplaceNonPositive(Arry& y, int32_t type, OpticsHost& host) {
    std::vector<double> v = ValuesOf(y);
    if (v.empty() || *std::min_element(v.begin(), v.end()) > 0) return;
    double preset = 1.0;
    for (double x : v)
        preset = std::min(preset, x > 0 ? x : 1.0 + std::fabs(x));
    char title[96];
    std::snprintf(title, sizeof title, "%swerte kleiner/gleich 0 gefunden!",
                  OpticsDataTypeAt(type).name);
    // Declining leaves the series as it is, values <= 0 included.
    if (!host.AskNumber(title, "Werte ersetzen durch:", preset, kSmallestR2, 1.0)) return;
    for (double& x : v)
        if (x <= 0) x = preset;
    y = ArrayOf(v);
}

// The caption of a series from the record's text `textIndex`, or from its type
// and file name.
void SetSeriesCaption(MeasurementState& state, int32_t series, const DatLdr& record,
                      int32_t textIndex, int32_t type) {
    // The text index is separate from the series index: a series added later is series 1 of the
    // evaluation but uses text 0 of its own record.
    const char* text = record.caption[textIndex & 1].Text();
    if (text && *text) {
        // A caption taken from a file's column header keeps no tabs.
        state.caption[series] = OneLineName(text);
        return;
    }
    std::string caption = OpticsDataTypeAt(type).name;
    if (record.fileName && *record.fileName) {
        const std::string path = record.fileName;
        const size_t cut = path.find_last_of("/\\");
        caption += " " + (cut == std::string::npos ? path : path.substr(cut + 1));
    }
    state.caption[series] = caption;
}

// Adds the record's first series as Z and keeps the existing abscissa. The checks come before the
// first change to `eval`, so a refused record leaves it untouched. Pair types are refused because
// both members have to arrive in one record.
bool TakeSecondSeries(OpticsEvaluation& eval, MeasurementState& state, DatLdr& record,
                      OpticsHost& host) {
    if (!HasValues(record.Y) || !HasValues(record.X) || record.X.Count() != record.Y.Count()) {
        record.message.Assign(kUnsuitableSecondText);
        return false;
    }
    if (KindOfUnit(record.unitCode) != eval.kind) {
        record.message.Assign(kMixedKindsText);
        return false;
    }
    const int32_t type = record.dataType[0];
    if (IsPairType(type)) {
        record.message.Assign(kPairsOnlyText);
        return false;
    }
    Arry x = DoubleCopy(record.X);
    Arry y = DoubleCopy(record.Y);
    // Raw data must be converted before the table is built, since the table is looked up at the
    // evaluation's own abscissa values.
    if (record.takeOverMode == 2) {
        ConvertToWavenumbers(x, record.unitCode);
        ConvertSeriesValues(y, type, host);
    }
    std::vector<std::pair<double, double>> table;
    const std::vector<double> tx = ValuesOf(x), ty = ValuesOf(y);
    // NaN positions are dropped because they have no place in the order that the sort and the
    // search need.
    for (size_t i = 0; i < tx.size(); ++i)
        if (!std::isnan(tx[i])) table.emplace_back(tx[i], ty[i]);
    // Conversion can reverse the order: 400 and 500 nm become 25000 and 20000 wavenumbers.
    std::sort(table.begin(), table.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The series covers the whole abscissa so that a later section change needs
    // no second interpolation; its view follows the section.
    Arry fullX;
    fullX.CopyConstruct(eval.data.X, kArryDouble, kArryFullView | kArryWholeBlock);
    std::vector<double> values = ValuesOf(fullX);
    // Points beyond the record's range get its first or last value, not an extrapolation.
    for (double& v : values)
        v = InterpolateTable(table, v);
    eval.data.Z = ArrayOf(values);
    eval.data.dataType2 = type;
    eval.ambient[1] = record.ambient[0];
    eval.referenceState[1] = 0;
    ReplaceNonPositive(eval.data.Z, type, host);
    SetSeriesCaption(state, 1, record, 0, type);
    // The new Z still shows all its points here, so the current section is applied again to bring
    // it in line with X and Y. A count of 0 means that no section has been set.
    ApplySection(eval, state, state.section.count ? state.section : FullSection(eval));
    return true;
}

} // namespace

// 500 nm, 0.5 micrometres and 5000 angstroms all give 20000. For kUnitEv2 the abscissa is the
// squared energy, hence the root. Codes not listed pass through unchanged.
double ToWavenumber(double x, int32_t unitCode) {
    switch (unitCode) {
    case kUnitNm:
        return 1e7 / x;
    case kUnitMicrometre:
        return 1e4 / x;
    case kUnitAngstrom:
        return 1e8 / x;
    case kUnitEv:
        return x * kEvToWavenumber;
    case kUnitEv2:
        return std::sqrt(x) * kEvToWavenumber;
    default:
        return x;
    }
}

int32_t AbscissaKindOfUnit(int32_t unitCode) {
    switch (unitCode) {
    case kUnitNm:
    case kUnitMicrometre:
    case kUnitAngstrom:
        return DatLdr::kOverWavelength;
    case kUnitEv:
    case kUnitEv2:
        return DatLdr::kOverEnergy;
    default:
        return 0;
    }
}

void ConvertToWavenumbers(Arry& x, int32_t unitCode) {
    std::vector<double> v = ValuesOf(x);
    for (double& e : v)
        e = ToWavenumber(e, unitCode);
    x = ArrayOf(v);
}

// Brings raw values into the form the evaluation stores: a squared reflection of 0.25 becomes 0.5,
// a logarithmic absorption of -2 becomes 0.01, and an extinction of 2 becomes a transmission of
// 0.01. Applying it twice would convert twice, so it is kept to raw records.
void ConvertSeriesValues(Arry& y, int32_t type, OpticsHost& host) {
    std::vector<double> v = ValuesOf(y);
    if (v.empty()) return;
    switch (type) {
    case kTypeR2:
        // One negative value triggers the replacement, which then covers zeros as well. Zeros
        // without a negative value go through the root unchanged.
        if (*std::min_element(v.begin(), v.end()) < 0) {
            for (double& e : v)
                if (e <= 0) e = kSmallestR2;
            host.Warning(kR2LoadTitle, kR2ReplacedText);
        }
        for (double& e : v)
            e = std::sqrt(e);
        break;
    case kTypeLogAbsorption:
        for (double& e : v)
            e = std::pow(10.0, e);
        break;
    case kTypeExtinction:
        for (double& e : v)
            e = std::pow(10.0, -e);
        break;
    // Other types return before the array is rebuilt, so `y` stays the same array.
    default:
        return;
    }
    y = ArrayOf(v);
}

// A kinetic or goniometric abscissa holds no wavenumbers, so the photon energy decides there, and
// an energy of 0 selects the visible index. A spectrum counts as infrared only when its largest
// wavenumber is within the limit.
double ProposedSubstrateIndex(int32_t kind, double photonEnergy, double largestWavenumber) {
    const bool infrared = kind != kMeasureSpectral
                              ? photonEnergy > 0 && photonEnergy <= kInfraredEnergyLimit
                              : largestWavenumber <= kInfraredWavenumberLimit;
    return infrared ? kInfraredSubstrateIndex : kVisibleSubstrateIndex;
}

// 1280 points give a width of 10 with transmission and 80 without. The floor of 3 is applied last
// and wins even over a smaller count.
int32_t InitialFilterWidth(int32_t count, bool transmission) {
    const int32_t width = count / (transmission ? 128 : 16);
    return std::max(3, std::min(width, count));
}

// Keeps the width's share of the points: 80 of 1280 becomes 20 of 320. The product is formed in 64
// bits because two large counts could overflow 32, and without an old count the width is just
// limited.
int32_t ScaledFilterWidth(int32_t width, int32_t newCount, int32_t oldCount) {
    int64_t scaled = oldCount > 0 ? int64_t(width) * newCount / oldCount : width;
    scaled = std::min<int64_t>(scaled, newCount);
    return int32_t(std::max<int64_t>(3, scaled));
}

MeasurementSection FullSection(const OpticsEvaluation& eval) {
    MeasurementSection s;
    if (eval.data.X.NumDims() == 1) {
        Arry full;
        // X.Count() would give only the current section, so the points are counted on a copy of
        // the whole block. Start and step keep the defaults of MeasurementSection.
        full.CopyConstruct(eval.data.X, kArryDouble, kArryFullView | kArryWholeBlock);
        s.count = uint32_t(std::max(full.Count(), 0));
    }
    return s;
}

void ApplySection(OpticsEvaluation& eval, MeasurementState& state,
                  const MeasurementSection& section) {
    // The old count has to be read before the ranges change, as it is the base for scaling the
    // width.
    const int32_t oldCount = eval.data.X.NumDims() == 1 ? eval.data.X.Count() : 0;
    Arry* arrays[3] = {&eval.data.X, &eval.data.Y, &eval.data.Z};
    // Ranges refer to the whole block, not to the present view, so a section can be widened again.
    // The three arrays must get the same range to stay paired point by point.
    for (Arry* a : arrays)
        if (a->NumDims() == 1) a->SetRangeN(section.start, section.count, section.step, 0);
    state.section = section;
    const int32_t newCount = eval.data.X.NumDims() == 1 ? eval.data.X.Count() : 0;
    state.filterWidth = ScaledFilterWidth(state.filterWidth, newCount, oldCount);
}

// Works on local copies up to the first swap, so a record refused by the checks leaves the
// evaluation as it was. Refusals put their reason into record.message, except for a record without
// series, which just returns false.
bool TakeMeasurement(OpticsEvaluation& eval, MeasurementState& state, DatLdr& record,
                     OpticsHost& host) {
    const int32_t offered = record.SeriesCount();
    if (offered == 0) return false;
    try {
        // In an evaluation that has no series yet, load mode 2 is treated like a first
        // measurement.
        if (record.loadMode == 2 && eval.SeriesCount() > 0)
            return TakeSecondSeries(eval, state, record, host);
        if (!HasValues(record.X) || !HasValues(record.Y) || record.X.Count() != record.Y.Count() ||
            (offered == 2 && record.Z.Count() != record.X.Count())) {
            record.message.Assign(kUnsuitableDataText);
            return false;
        }
        // A stored evaluation keeps its whole measurement and the section it
        // was viewed through; other data are taken as they are seen.
        MeasurementSection stored;
        // When the stored arrays do not share one section, whole copies would not line up, so the
        // visible points are copied instead.
        const bool whole = record.takeOverMode == 1 && SharedSection(record, offered, stored);
        Arry x = whole ? WholeCopy(record.X) : DoubleCopy(record.X);
        Arry series[2] = {whole ? WholeCopy(record.Y) : DoubleCopy(record.Y),
                          whole && offered == 2 ? WholeCopy(record.Z) : DoubleCopy(record.Z)};
        int32_t types[2] = {record.dataType[0], offered == 2 ? record.dataType[1] : -1};
        const bool raw = record.takeOverMode == 2;
        if (raw) {
            ConvertToWavenumbers(x, record.unitCode);
            for (int32_t i = 0; i < offered; ++i)
                ConvertSeriesValues(series[i], types[i], host);
        }
        // Measured pairs are stored with the first member as series 1; a first
        // member alone gets its partner as a series of zeros.
        if (IsPairType(types[0]) || IsPairType(types[1])) {
            // Handles a pair delivered in reverse, such as the partner of kTypeEps1 followed by
            // kTypeEps1 itself. Psi is excluded explicitly because IsFirstPairMember does not
            // report it.
            if (offered == 2 && IsPairType(types[1]) && PartnerOf(types[1]) == types[0] &&
                !IsFirstPairMember(types[0]) && types[0] != kTypePsi) {
                std::swap(series[0], series[1]);
                std::swap(types[0], types[1]);
            }
            // After the possible swap, a pair is complete only with its leading member first and
            // the matching partner second; two unrelated types fail here.
            const bool complete = offered == 2 && types[1] == PartnerOf(types[0]) &&
                                  (IsFirstPairMember(types[0]) || types[0] == kTypePsi);
            if (!complete) {
                if (offered == 1 && IsFirstPairMember(types[0])) {
                    series[1] = ArrayOf(std::vector<double>(size_t(x.Count()), 0.0));
                    types[1] = types[0] + 1;
                } else {
                    record.message.Assign(kPairsOnlyText);
                    return false;
                }
            }
        }
        // Runs after conversion and swapping, so that the question concerns the values as they
        // will be stored and names the right type.
        for (int32_t i = 0; i < 2; ++i)
            if (IsIntensityType(types[i])) ReplaceNonPositive(series[i], types[i], host);

        // From here on the evaluation changes. The swaps leave the previous arrays in the locals,
        // which release them on return.
        eval.data.X.Swap(x);
        eval.data.Y.Swap(series[0]);
        eval.data.Z.Swap(series[1]);
        if (!HasValues(eval.data.Z)) eval.data.Z.Destroy();
        eval.dataType = int16_t(types[0]);
        eval.category = OpticsDataTypeAt(types[0]).category;
        eval.data.dataType2 = HasValues(eval.data.Z) ? types[1] : -1;
        eval.kind = int16_t(KindOfUnit(record.unitCode));
        eval.angle = record.angle;
        eval.ambient[0] = record.ambient[0];
        eval.ambient[1] = record.ambient[1];
        eval.referenceState[0] = eval.referenceState[1] = 0;
        // For spectral data this is the largest wavenumber, for kinetic data the largest time; it
        // feeds both the index proposal and the kinetic scale below.
        double largest = 0;
        for (double v : ValuesOf(eval.data.X))
            largest = std::max(largest, v);
        // Raw data carry no chosen substrate index, so one is proposed; other records keep theirs.
        eval.substrateIndex = raw ? ProposedSubstrateIndex(eval.kind, record.photonEnergy, largest)
                                  : record.substrateIndex;
        // Without a spectral abscissa the whole measurement belongs to one wavenumber, taken from
        // the photon energy when that is known.
        if (eval.kind != kMeasureSpectral && record.photonEnergy > 0)
            eval.fixedWavenumber = record.photonEnergy * kEvToWavenumber;
        // Scales the largest abscissa value to 1; the test for a positive value avoids dividing by
        // zero.
        if (eval.kind == kMeasureKinetic && largest > 0) eval.kineticScale = 1.0 / largest;
        // A record without layers leaves the evaluation's present layer model in place.
        if (record.layers.Count() > 0) eval.layers.TakeOver(record.layers);
        const int32_t count = eval.SeriesCount();
        eval.modelMask = count >= 2 ? 3 : 1;
        // Model curves, differences and derived data were computed for the previous measurement
        // and would not match the new points.
        for (int32_t i = 0; i < 2; ++i) {
            eval.model[i].Destroy();
            eval.difference[i].Destroy();
        }
        eval.derived.X.Destroy();
        eval.derived.Y.Destroy();
        eval.derived.Z.Destroy();
        state.unitCode = record.unitCode;
        state.abscissaKind = raw ? AbscissaKindOfUnit(record.unitCode) : record.abscissaKind;
        record.abscissaKind = state.abscissaKind;
        const MeasurementSection full = FullSection(eval);
        const bool transmission =
            OpticsDataTypeAt(types[0]).category == kTransmissionCategory ||
            (count >= 2 && OpticsDataTypeAt(types[1]).category == kTransmissionCategory);
        // The width is set for the full count first, and applying the stored section then scales
        // it. With 1280 points and no transmission it starts at 80 and becomes 20 for a section of
        // 320.
        state.filterWidth = InitialFilterWidth(int32_t(full.count), transmission);
        state.section = full;
        ApplySection(eval, state, full);
        if (whole) ApplySection(eval, state, stored);
        // The loop below sets captions just for present series, so an old second caption must be
        // cleared here.
        state.caption[1].clear();
        for (int32_t i = 0; i < count; ++i)
            SetSeriesCaption(state, i, record, i, types[i]);
        return true;
    } catch (const AnyError& error) {
        record.message.Assign(error.What());
        return false;
    }
}

// Exchanges what is held per series so that data, type, caption and results stay together; X is
// shared and stays. With fewer than two series nothing changes.
bool SwapSeries(OpticsEvaluation& eval, MeasurementState& state) {
    if (eval.SeriesCount() < 2) return false;
    eval.data.Y.Swap(eval.data.Z);
    const int32_t type1 = eval.dataType;
    eval.dataType = int16_t(eval.data.dataType2);
    eval.data.dataType2 = type1;
    // The category describes the first series, so it is looked up again from the new first type.
    eval.category = OpticsDataTypeAt(eval.dataType).category;
    eval.derived.Y.Swap(eval.derived.Z);
    eval.model[0].Swap(eval.model[1]);
    eval.difference[0].Swap(eval.difference[1]);
    eval.inverseBackReflectance[0].Swap(eval.inverseBackReflectance[1]);
    std::swap(eval.ambient[0], eval.ambient[1]);
    std::swap(eval.referenceState[0], eval.referenceState[1]);
    std::swap(state.caption[0], state.caption[1]);
    return true;
}

// Scales a series so that the maximum within the section becomes the entered value. Returns the
// number of series scaled, 0 when the questions were declined, or -1 when no series had a usable
// maximum.
int32_t Renormalise(OpticsEvaluation& eval, MeasurementState& state, OpticsHost& host) {
    Arry* series[2] = {&eval.data.Y, &eval.data.Z};
    const int32_t types[2] = {eval.dataType, eval.data.dataType2};
    int32_t scaled = 0;
    bool anyMaximum = false;
    for (int32_t i = 0; i < 2; ++i) {
        const std::vector<double> shown = ValuesOf(*series[i]);
        // Also skips an absent second series, whose type -1 must not reach the type table.
        if (shown.empty()) continue;
        const double m = *std::max_element(shown.begin(), shown.end());
        // The maximum is the divisor of the scale factor below, so 0 and NaN cannot be used.
        if (m == 0 || std::isnan(m)) continue;
        anyMaximum = true;
        // The name of the type whose index is the series' category; extinction
        // is renormalised as the transmission it is stored as.
        const int32_t category = OpticsDataTypeAt(types[i]).category;
        const char* name =
            types[i] == kTypeExtinction ? "Transmission" : OpticsDataTypeAt(category).name;
        char prompt[128];
        std::snprintf(prompt, sizeof prompt, "%s skalieren auf den Maximalwert:", name);
        double value = m;
        if (!host.AskNumber(kRenormaliseTitle, prompt, value, -1.797693e+308, 1.797693e+308))
            continue;
        // The whole series is scaled, not only the section.
        const MeasurementSection section = state.section;
        ApplySection(eval, state, FullSection(eval));
        std::vector<double> all = ValuesOf(*series[i]);
        // The factor comes from the section but applies to all points: a visible maximum of 80 and
        // an entry of 100 multiply hidden values by 1.25 too.
        for (double& v : all)
            v *= value / m;
        *series[i] = ArrayOf(all);
        ApplySection(eval, state, section);
        ++scaled;
    }
    if (!anyMaximum) {
        host.ErrorBox("", kZeroMaximumText);
        return -1;
    }
    return scaled;
}

// With keepSectionOnly the points outside the section are lost for good, because the copies below
// hold just the visible ones. Otherwise the section is widened first and the whole measurement is
// resampled.
void ResampleEquidistant(OpticsEvaluation& eval, MeasurementState& state, bool keepSectionOnly) {
    if (!HasValues(eval.data.X)) return;
    const int32_t filterWidth = state.filterWidth;
    if (!keepSectionOnly) ApplySection(eval, state, FullSection(eval));
    Arry x = DoubleCopy(eval.data.X), y = DoubleCopy(eval.data.Y), z = DoubleCopy(eval.data.Z);
    const bool two = HasValues(z);
    ResampleSet(&x, &y, two ? &z : nullptr, 0, x.Count(), false);
    eval.data.X.Swap(x);
    eval.data.Y.Swap(y);
    eval.data.Z.Swap(z);
    if (!two) eval.data.Z.Destroy();
    // Widening the section may have rescaled the width, so the value from before the call is put
    // back before the final ApplySection.
    state.filterWidth = filterWidth;
    state.resampling = 0;
    ApplySection(eval, state, FullSection(eval));
}
