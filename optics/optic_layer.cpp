// Layers of the thin-film model, their templates and their stored form.
#include "optics/optic_layer.h"

#include "core/containers/record_fields.h"
#include "core/strings/text_helpers.h"
#include "optics/optics_types.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Free-carrier peak: the width from N*m/m* over the conductivity, the amplitude
// from the conductivity over n(E=0).
constexpr double kFreeCarrierWidth = 1.4449198792821248e-15;
constexpr double kFreeCarrierAmplitude = 363.8673706738604;
// The product of the two constants above, which lets PeakToShown get the carrier term back from
// amplitude times width.
constexpr double kFreeCarrierShownWidth = 5.257591973087786e-13;
constexpr double kLight = 299792458.0;
constexpr double kHbarEv = 6.582119569509067e-16;

constexpr int16_t kPeakDrude = 3;
constexpr int16_t kPeakFreeCarrier = 4;

// The arguments are what differs between the materials; the other parameters start out the same
// for each template.
constexpr OpticLayerParams MakeTemplate(const char* name, double thickness, double indexE0,
                                        int16_t bandEdgeOn, double resonanceEnergy, double bandGap,
                                        double urbach, int16_t freeCarriers, int32_t subLayers) {
    OpticLayerParams p{};
    p.thickness = thickness;
    p.thicknessRange = 0.0;
    p.radialInhomogeneity = 0;
    p.coherence = 1.0;
    p.scattering = 0.0;
    p.indexE0 = indexE0;
    p.bandEdgeOn = bandEdgeOn;
    p.nAlphaEForm = 0;
    p.resonanceEnergy = resonanceEnergy;
    p.resonanceDamping = 0.125;
    p.bandGap = bandGap;
    p.bandEdgeExponent = 2.0;
    p.absorptionStrength = 3769.0;
    p.urbachEnergy = urbach;
    p.smoothing = 0.5;
    p.height = 293000.0;
    p.position = 2.0;
    p.defectPrefactor = 0.1;
    p.defectExponent = 0.0;
    p.peaksOn = 0;
    p.freeCarriersOn = freeCarriers;
    p.freeCarrier[0] = 1e20;
    p.freeCarrier[1] = 50.0;
    p.freeCarrier[2] = 0.0;
    // The block starts zeroed and the loop stops one short of the array, so the name stays
    // terminated even when it is cut.
    for (int32_t i = 0; name[i] && i < kLayerNameSize - 1; ++i)
        p.name[i] = name[i];
    p.ownBasisOn = 1;
    p.subLayers = subLayers;
    p.mixingModel = kMixNone;
    return p;
}

} // namespace

// The row order matters: LoadTemplate picks by index, and row 0 is both its fallback and the
// starting point of FromRecord. The last row has the free carriers on, which LoadTemplate turns
// into a peak.
const OpticLayerParams LayerTemplates[kLayerTemplateCount] = {
    MakeTemplate("Glas", 1000.0, 1.52, 0, 3.4, 1.754, 57.0, 0, 1),
    MakeTemplate("a-Si:H", 1000.0, 3.4, 1, 3.4, 1.754, 57.0, 0, 10),
    MakeTemplate("i-ZnO", 100.0, 1.7, 1, 6.5, 3.5, 200.0, 0, 10),
    MakeTemplate("ZnO:Al", 400.0, 1.7, 1, 6.5, 3.5, 200.0, 1, 10),
};

OpticLayer::OpticLayer(int32_t number) : LinkNode{nullptr} {
    LoadTemplate(number);
}

// Number 2 gives "i-ZnO", while 0, negative and too large numbers give row 0; -1 also clears the
// name. Only the parameters are replaced: peaks already in the layer stay, and a template with
// free carriers puts one more in front of them.
void OpticLayer::LoadTemplate(int32_t number) {
    const int32_t row = (number >= 1 && number < kLayerTemplateCount) ? number : 0;
    CopyParameters(LayerTemplates[row]);
    if (number == -1) p.name[0] = '\0';
    AddFreeCarrierPeak();
}

void OpticLayer::CopyParameters(const OpticLayerParams& block) {
    // With the layer's own block as source, the memcpy below would copy a name onto itself, which
    // memcpy does not allow.
    if (&block == &p) return;
    p = block;
    // The source's name may fill all 80 characters without a terminator.
    const size_t length = strnlen(block.name, kLayerNameSize - 1);
    std::memcpy(p.name, block.name, length);
    std::memset(p.name + length, 0, kLayerNameSize - length);
}

void OpticLayer::Assign(const OpticLayer& other) {
    if (this == &other) return;
    CopyParameters(other.p);
    peaks = other.peaks;
    reference.Assign(other.reference);
    const char* text = other.volumeFraction.Definition();
    if (!SetVolumeFraction(text)) volumeFraction.SetDefinitionText(text);
    // Copied after the definition is set, so that the source's parameter values are the ones that
    // remain.
    volumeFraction.params.CopyFrom(other.volumeFraction.params);
    volumeFraction.plainCount = other.volumeFraction.plainCount;
}

// An empty text clears the fraction and counts as success. A text that SetDefinition refuses is
// still kept as written, and false tells the caller that it does not work as a definition.
bool OpticLayer::SetVolumeFraction(const char* text) {
    if (!text || !*text) {
        volumeFraction.SetDefinitionText("");
        return true;
    }
    if (volumeFraction.SetDefinition(text, false)) return true;
    volumeFraction.SetDefinitionText(text);
    return false;
}

// The parameters stored one to one in a layer record; name, flags, sub-layers and
// mixing model need checks of their own and are copied by hand.
using LayerRecordFields = RecordFields<
    Field<&OpticLayerParams::thickness, &OpticLayerRecord::thickness>,
    Field<&OpticLayerParams::resonanceEnergy, &OpticLayerRecord::resonanceEnergy>,
    Field<&OpticLayerParams::resonanceDamping, &OpticLayerRecord::resonanceDamping>,
    Field<&OpticLayerParams::indexE0, &OpticLayerRecord::indexE0>,
    Field<&OpticLayerParams::coherence, &OpticLayerRecord::coherence>,
    Field<&OpticLayerParams::scattering, &OpticLayerRecord::scattering>,
    Field<&OpticLayerParams::thicknessRange, &OpticLayerRecord::thicknessRange>,
    Field<&OpticLayerParams::radialInhomogeneity, &OpticLayerRecord::radialInhomogeneity>,
    Field<&OpticLayerParams::bandEdgeOn, &OpticLayerRecord::bandEdgeOn>,
    Field<&OpticLayerParams::urbachEnergy, &OpticLayerRecord::urbachEnergy>,
    Field<&OpticLayerParams::bandEdgeExponent, &OpticLayerRecord::bandEdgeExponent>,
    Field<&OpticLayerParams::absorptionStrength, &OpticLayerRecord::absorptionStrength>,
    Field<&OpticLayerParams::bandGap, &OpticLayerRecord::bandGap>,
    Field<&OpticLayerParams::smoothing, &OpticLayerRecord::smoothing>,
    Field<&OpticLayerParams::height, &OpticLayerRecord::height>,
    Field<&OpticLayerParams::position, &OpticLayerRecord::position>,
    Field<&OpticLayerParams::defectPrefactor, &OpticLayerRecord::defectPrefactor>,
    Field<&OpticLayerParams::defectExponent, &OpticLayerRecord::defectExponent>,
    Field<&OpticLayerParams::nAlphaEForm, &OpticLayerRecord::nAlphaEForm>,
    Field<&OpticLayerParams::peaksOn, &OpticLayerRecord::peaksOn>,
    Field<&OpticLayerParams::freeCarriersOn, &OpticLayerRecord::freeCarriersOn>,
    ArrayField<&OpticLayerParams::freeCarrier, &OpticLayerRecord::freeCarrier>>;

void OpticLayer::ToRecord(OpticLayerRecord& record) const {
    // Bytes that no field below fills are then zero in the stored record, not leftovers from
    // memory.
    std::memset(&record, 0, sizeof record);
    LayerRecordFields::ToRecord(p, record);
    record.constant12 = 12.0;
    uint16_t flags = 0;
    if (p.ownBasisOn) flags |= kLayerRecOwnBasis;
    // The record holds only flags for the reference, its source and the volume fraction, not their
    // contents. A reference of fewer than two points counts as absent, and its source text is then
    // not announced either.
    if (reference.HasData()) {
        flags |= kLayerRecReference;
        if (!reference.source.IsEmpty()) flags |= kLayerRecReferenceSource;
    }
    if (*volumeFraction.Definition()) flags |= kLayerRecVolumeFraction;
    record.flags = flags;
    record.magic = kLayerRecordMagic;
    StrCopyN(record.name, p.name, kLayerNameSize);
    record.subLayers = p.subLayers;
    record.mixingModel = p.mixingModel;
}

// Takes over the parameters only; the flags for a reference or volume fraction are not acted on
// here. Template 0 comes first so that the block is fully defined before the record's fields
// replace its values.
void OpticLayer::FromRecord(const OpticLayerRecord& record) {
    CopyParameters(LayerTemplates[0]);
    LayerRecordFields::FromRecord(record, p);
    p.ownBasisOn = (record.flags & kLayerRecOwnBasis) ? 1 : 0;
    // Name, sub-layers and mixing model are taken only from a record with the magic number;
    // otherwise they get neutral values. The own-basis flag above is read in both cases.
    if (record.magic == kLayerRecordMagic) {
        const size_t length = strnlen(record.name, kLayerNameSize - 1);
        std::memcpy(p.name, record.name, length);
        std::memset(p.name + length, 0, kLayerNameSize - length);
        // The computation divides the layer into this many sub-layers.
        p.subLayers = record.subLayers < 1               ? 1
                      : record.subLayers > kMaxSubLayers ? kMaxSubLayers
                                                         : record.subLayers;
        // The range test relies on the mixing models being numbered without gaps between these
        // two.
        const bool knownMixing =
            record.mixingModel >= kMixNone && record.mixingModel <= kMixEpsProportional;
        p.mixingModel = knownMixing ? record.mixingModel : int16_t{kMixNone};
    } else {
        p.name[0] = '\0';
        p.subLayers = 1;
        p.mixingModel = kMixNone;
    }
    AddFreeCarrierPeak();
}

// Converts the free-carrier parameters into an ordinary peak at the front of the list. The switch
// is cleared at the end, so a second call, or reloading a layer saved afterwards, adds no second
// peak.
bool OpticLayer::AddFreeCarrierPeak() {
    if (!p.freeCarriersOn) return false;
    // The switch applies to the whole list. Peaks stored while it was off get kind 0, so that
    // turning it on for the new peak does not bring them back with their old kinds.
    if (!p.peaksOn) {
        p.peaksOn = 1;
        for (int32_t i = 0; i < peaks.Count(); ++i)
            peaks.SetKind(i, 0);
    }
    GaussPeak peak = GaussSet::DefaultPeak();
    peak.kind = kPeakFreeCarrier;
    peak.position = p.freeCarrier[2] * kEvToWavenumber;
    // For the "ZnO:Al" template, 1e20 / 50 gives a width of about 2890, and 50 with indexE0 1.7 an
    // amplitude of about 10702. Both freeCarrier[1] and indexE0 are divisors and must not be zero.
    peak.width = p.freeCarrier[0] / p.freeCarrier[1] * kFreeCarrierWidth;
    peak.amplitude = p.freeCarrier[1] * kFreeCarrierAmplitude / p.indexE0;
    peak.fraction = 1.0;
    peaks.Insert(0, &peak);
    p.freeCarriersOn = 0;
    return true;
}

// One matching bit of the mask is enough. The own basis counts only when the reference also has
// data.
bool OpticLayer::HasFeature(int32_t mask) const {
    if ((mask & kLayerFeatureBandEdge) && p.bandEdgeOn) return true;
    if ((mask & kLayerFeaturePeaks) && p.peaksOn) return true;
    return (mask & kLayerFeatureOwnBasis) && p.ownBasisOn && reference.HasData();
}

// A name that already starts with the text is left alone, so repeated calls do not pile up
// prefixes: "A " turns "Glas" into "A Glas" once, then the result is false.
bool OpticLayer::PrefixName(const char* text) {
    if (!text || !*text) return false;
    const size_t prefix = std::strlen(text);
    if (std::strncmp(p.name, text, prefix) == 0) return false;
    char joined[kLayerNameSize];
    StrCopyN(joined, text, kLayerNameSize);
    // At most 79 characters count as head, so at least one byte is left for the old name; what
    // does not fit is cut off.
    const size_t head = strnlen(joined, kLayerNameSize - 1);
    StrCopyN(joined + head, p.name, static_cast<int32_t>(kLayerNameSize - head));
    std::memcpy(p.name, joined, kLayerNameSize);
    return true;
}

namespace {

// Drude peaks: the width is a relaxation time in ps, the amplitude a plasma
// frequency in eV.
const double kDrudeWidth = 1e10 / (std::sqrt(2.0 * std::numbers::pi) * kLight);
// The factor 100 turns 1/cm into 1/m; the speed of light and hbar then lead to eV.
const double kDrudeAmplitude = std::sqrt(2.0 * std::numbers::pi) * 100.0 * kLight * kHbarEv;

} // namespace

// Kinds other than the two below show their stored values, except that the last slot holds the
// complement of the fraction: 1 is shown as 0.
void PeakToShown(const GaussPeak& peak, double indexE0, double shown[4]) {
    shown[0] = peak.amplitude;
    shown[1] = peak.width;
    shown[2] = peak.position;
    shown[3] = 1.0 - peak.fraction;
    if (peak.kind == kPeakDrude) {
        shown[0] = kDrudeAmplitude * std::sqrt(peak.amplitude * peak.width);
        shown[1] = kDrudeWidth / peak.width;
    } else if (peak.kind == kPeakFreeCarrier) {
        shown[2] = peak.position * kWavenumberToEv;
        // Undoes AddFreeCarrierPeak: the "ZnO:Al" peak shows 50 here and 1e20 in the next slot,
        // the reverse of their order in freeCarrier. The indexE0 must be the one the peak was
        // built with.
        shown[0] = peak.amplitude / kFreeCarrierAmplitude * indexE0;
        shown[1] = peak.amplitude * peak.width / kFreeCarrierShownWidth * indexE0;
    }
}

// The inverse of PeakToShown; values survive the round trip only with the same kind and indexE0 in
// both directions.
void PeakFromShown(GaussPeak& peak, int16_t kind, const double shown[4], double indexE0) {
    peak.kind = kind;
    peak.amplitude = shown[0];
    peak.width = shown[1];
    peak.position = shown[2];
    peak.fraction = 1.0 - shown[3];
    if (kind == kPeakDrude) {
        peak.width = kDrudeWidth / shown[1];
        const double plasma = shown[0] / kDrudeAmplitude;
        // Divides by the width just converted, not the shown time, so the width has to be set
        // first. PeakToShown multiplies the two again before taking the root.
        peak.amplitude = plasma * plasma / peak.width;
    } else if (kind == kPeakFreeCarrier) {
        peak.position = shown[2] * kEvToWavenumber;
        peak.width = shown[1] / shown[0] * kFreeCarrierWidth;
        peak.amplitude = shown[0] * kFreeCarrierAmplitude / indexE0;
    }
}
