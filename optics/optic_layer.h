// OpticLayer, one layer of a thin-film model: its parameter block, absorption
// peaks, own reference optical data and volume-fraction function; the four layer
// templates; OpticLayerRecord, the 304-byte stored form of a layer; and the
// conversions between stored and shown peak values.
#pragma once

#include "core/containers/link_list.h"
#include "cmdlang/user_function.h"
#include "optics/gauss_set.h"
#include "optics/optic_data.h"

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kLayerNameSize = 80;
inline constexpr int32_t kMaxSubLayers = 1000;

// Mixing models of a graded layer.
enum LayerMixing : int16_t {
    kMixNone = 0,
    kMixBruggeman = 1,
    kMixMaxwellGarnett = 2,
    kMixNProportional = 3,
    kMixEpsProportional = 4,
};

// The parameters that are copied as a whole between layers and templates.
struct OpticLayerParams {
    double thickness;      // nm
    double thicknessRange; // +/- nm, single-layer model
    int16_t radialInhomogeneity;
    double coherence; // 1 fully coherent, 0 incoherent
    double scattering;
    double indexE0; // n(E=0)
    int16_t bandEdgeOn;
    int16_t nAlphaEForm;
    double resonanceEnergy; // eV
    double resonanceDamping;
    double bandGap; // eV
    double bandEdgeExponent;
    double absorptionStrength; // 1/cm
    double urbachEnergy;       // meV
    double smoothing;
    double height;
    double position;
    double defectPrefactor; // 1/cm
    double defectExponent;  // eV
    int16_t peaksOn;
    // Set: the layer gets a free-carrier peak from freeCarrier when it is set from
    // a template or read from a record, and the switch is cleared.
    int16_t freeCarriersOn;
    // a: N*m/m* (1/cm^3), b: conductivity (1/Ohm cm), c: binding energy (eV).
    double freeCarrier[3];
    char name[kLayerNameSize];
    int16_t ownBasisOn;  // own numerical n,k basis
    int32_t subLayers;   // 1..1000
    int16_t mixingModel; // LayerMixing
};

inline constexpr int32_t kLayerTemplateCount = 4;
// "Glas", "a-Si:H", "i-ZnO", "ZnO:Al".
extern const OpticLayerParams LayerTemplates[kLayerTemplateCount];

#pragma pack(push, 1)
inline constexpr uint32_t kLayerRecordMagic = 0x8765A4A1u;
// Flags of the stored layer.
inline constexpr uint16_t kLayerRecOwnBasis = 0x1;
inline constexpr uint16_t kLayerRecReference = 0x2;       // an optics reference record follows
inline constexpr uint16_t kLayerRecReferenceSource = 0x4; // ... with its source text
inline constexpr uint16_t kLayerRecVolumeFraction = 0x8;  // a user-function record follows
struct OpticLayerRecord {
    double thickness;
    double resonanceEnergy;
    double resonanceDamping;
    double indexE0;
    double coherence;
    double scattering;
    double constant12; // written as 12.0, not read
    double thicknessRange;
    int16_t radialInhomogeneity;
    int16_t bandEdgeOn;
    double urbachEnergy;
    double bandEdgeExponent;
    double absorptionStrength;
    double bandGap;
    double smoothing;
    double height;
    double position;
    double defectPrefactor;
    double defectExponent;
    int16_t nAlphaEForm;
    int16_t peaksOn;
    int16_t freeCarriersOn;
    double freeCarrier[3];
    uint16_t flags;
    uint32_t magic; // kLayerRecordMagic; without it name, sub-layers and mixing are not read
    char name[kLayerNameSize];
    int32_t subLayers;
    int16_t mixingModel;
    uint8_t zero[42];
};
#pragma pack(pop)
static_assert(sizeof(OpticLayerRecord) == 304);
static_assert(offsetof(OpticLayerRecord, resonanceEnergy) == 8);
static_assert(offsetof(OpticLayerRecord, resonanceDamping) == 16);
static_assert(offsetof(OpticLayerRecord, indexE0) == 24);
static_assert(offsetof(OpticLayerRecord, coherence) == 32);
static_assert(offsetof(OpticLayerRecord, scattering) == 40);
static_assert(offsetof(OpticLayerRecord, constant12) == 48);
static_assert(offsetof(OpticLayerRecord, thicknessRange) == 56);
static_assert(offsetof(OpticLayerRecord, radialInhomogeneity) == 64);
static_assert(offsetof(OpticLayerRecord, bandEdgeOn) == 66);
static_assert(offsetof(OpticLayerRecord, urbachEnergy) == 68);
static_assert(offsetof(OpticLayerRecord, bandEdgeExponent) == 76);
static_assert(offsetof(OpticLayerRecord, absorptionStrength) == 84);
static_assert(offsetof(OpticLayerRecord, bandGap) == 92);
static_assert(offsetof(OpticLayerRecord, smoothing) == 100);
static_assert(offsetof(OpticLayerRecord, height) == 108);
static_assert(offsetof(OpticLayerRecord, position) == 116);
static_assert(offsetof(OpticLayerRecord, defectPrefactor) == 124);
static_assert(offsetof(OpticLayerRecord, defectExponent) == 132);
static_assert(offsetof(OpticLayerRecord, nAlphaEForm) == 140);
static_assert(offsetof(OpticLayerRecord, peaksOn) == 142);
static_assert(offsetof(OpticLayerRecord, freeCarriersOn) == 144);
static_assert(offsetof(OpticLayerRecord, freeCarrier) == 146);
static_assert(offsetof(OpticLayerRecord, flags) == 170);
static_assert(offsetof(OpticLayerRecord, magic) == 172);
static_assert(offsetof(OpticLayerRecord, name) == 176);
static_assert(offsetof(OpticLayerRecord, subLayers) == 256);
static_assert(offsetof(OpticLayerRecord, mixingModel) == 260);
static_assert(offsetof(OpticLayerRecord, zero) == 262);

// Feature mask bits of OpticLayer::HasFeature.
inline constexpr int32_t kLayerFeaturePeaks = 0x1;
inline constexpr int32_t kLayerFeatureBandEdge = 0x2;
inline constexpr int32_t kLayerFeatureOwnBasis = 0x4;

// A layer; the base is the link of the layer list.
class OpticLayer : public LinkNode {
public:
    // Empty peaks, reference and function; template `number` (LoadTemplate).
    explicit OpticLayer(int32_t number = 0);
    OpticLayer(const OpticLayer&) = delete;
    OpticLayer& operator=(const OpticLayer&) = delete;

    // Copies template 1, 2 or 3, any other number template 0; -1 also empties the
    // name. A template with free carriers adds its free-carrier peak.
    void LoadTemplate(int32_t number);
    // Copies a whole block; the name as a terminated text of at most 79 characters.
    void CopyParameters(const OpticLayerParams& block);
    // Copies everything: block, peaks, reference (with source text, id and
    // description) and the volume-fraction function, compiled again from its text.
    void Assign(const OpticLayer& other);

    // The stored form; the records announced by flag bits 1 and 3 are the caller's.
    void ToRecord(OpticLayerRecord& record) const;
    // Template 0, then the record's fields (see OpticLayerRecord::magic); a
    // sub-layer count outside 1..1000 and an unknown mixing model are brought into
    // range. A record with free carriers on adds the free-carrier peak.
    void FromRecord(const OpticLayerRecord& record);

    // With the free-carriers switch set: turns peaks on (making the existing peaks
    // inactive when they were off), inserts the free-carrier peak as peak 0, clears
    // the switch and returns true. False when the switch is off.
    bool AddFreeCarrierPeak();
    // Bit 1 band edge on, bit 0 peaks on, bit 2 own basis on with reference data.
    bool HasFeature(int32_t mask) const;
    // Unless the name begins with `text`, the name becomes text + old name (cut to
    // 79 characters); returns whether it changed.
    bool PrefixName(const char* text);

    // The volume-fraction definition; empty when the layer has none.
    const char* VolumeFractionText() const { return volumeFraction.Definition(); }
    // Stores and compiles a volume-fraction definition; an empty text removes it.
    // False (the text kept) when it does not compile.
    bool SetVolumeFraction(const char* text);

    OpticLayerParams p{};
    GaussSet peaks;
    OptikRef reference;
    // vf(z), z running from 0 to 1 across the layer.
    UserFunction volumeFraction{"z", "vf"};
};

// Shown and stored values of a peak, in the order amplitude, width, position and
// the fourth value (Lorentz share or broadening; stored as 1 minus it). Drude
// (kind 3) and free-carrier (kind 4) peaks are shown in physical units; indexE0 is
// the layer's n(E=0).
void PeakToShown(const GaussPeak& peak, double indexE0, double shown[4]);
void PeakFromShown(GaussPeak& peak, int16_t kind, const double shown[4], double indexE0);
