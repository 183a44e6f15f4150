// The stored form of an optics evaluation: one record group of type 19 in an XDF
// container (evaluation files, projects, the clipboard) with its header, settings
// block, layers, references, measurement, peak sets, curve styles, diagram and
// extension; and the reader that takes such a group back in a load mode. The
// optics window fills EvaluationParts before a write and takes the loader and
// the parts over after a read; nothing here touches a window.
#pragma once

#include "core/strings/new_str.h"
#include "optics/optic_data.h"

#include <cstddef>
#include <cstdint>

class Curve;
class DatLdr;
class Diagram;
class OpticLayer;
class OpticsEvaluation;
class xdfile;

#pragma pack(push, 1)

inline constexpr uint16_t kEvaluationTag = 23816;
// Header flags: bits 0-1 the number of curve records; the records that follow.
inline constexpr uint16_t kEvalCurveCountMask = 0x0003;
inline constexpr uint16_t kEvalHasReferenceFile = 0x2000;
inline constexpr uint16_t kEvalHasExtension = 0x4000;
inline constexpr uint16_t kEvalHasDiagram = 0x8000;
// The flags of an evaluation without any trailing record.
inline constexpr uint16_t kEvalNoTrailer = 0xFFFF;

struct OpticsEvaluationHeader {
    uint16_t tag;             // kEvaluationTag
    uint16_t layers;          // layer records that follow
    int16_t peakSets;         // ordinal of layer 0's peak set among type-18 records; layer n: - n
    int16_t measurement;      // ordinal among the two-array data sets
    uint16_t arrays;          // of the measurement: 2
    int16_t substrate;        // ordinal of the substrate reference among type-23 records
    uint16_t flags;           // kEval* bits
    int16_t secondSeries;     // ordinal among the one-array data sets
    int16_t currentLayer;     // -1 none
    uint16_t ownReferences;   // layers with an own reference
    uint16_t referenceTexts;  // ... of them with a file text
    uint16_t volumeFractions; // layers with a volume-fraction function
    uint16_t reserved;        // 0xFFFF
    char name[80];
};
static_assert(sizeof(OpticsEvaluationHeader) == 106);
static_assert(offsetof(OpticsEvaluationHeader, layers) == 2);
static_assert(offsetof(OpticsEvaluationHeader, peakSets) == 4);
static_assert(offsetof(OpticsEvaluationHeader, measurement) == 6);
static_assert(offsetof(OpticsEvaluationHeader, arrays) == 8);
static_assert(offsetof(OpticsEvaluationHeader, substrate) == 10);
static_assert(offsetof(OpticsEvaluationHeader, flags) == 12);
static_assert(offsetof(OpticsEvaluationHeader, secondSeries) == 14);
static_assert(offsetof(OpticsEvaluationHeader, currentLayer) == 16);
static_assert(offsetof(OpticsEvaluationHeader, ownReferences) == 18);
static_assert(offsetof(OpticsEvaluationHeader, referenceTexts) == 20);
static_assert(offsetof(OpticsEvaluationHeader, volumeFractions) == 22);
static_assert(offsetof(OpticsEvaluationHeader, reserved) == 24);
static_assert(offsetof(OpticsEvaluationHeader, name) == 26);

// The window's settings block, kept and written whole; the fields from
// seriesUse on are refreshed by every write, and valid when seriesUse is not 0.
struct OpticsEvaluationSettings {
    int16_t quantity = -1;           // display quantity
    int16_t category = 0;            // of series 1 (older files: its data type)
    int16_t unit = 1;                // abscissa unit
    int16_t writtenOne = 0;          // written as 1
    int16_t resample = -1;           // -1: make the abscissa equidistant at the next install
    uint8_t preserved[8] = {};       // written back as read
    double substrateIndex = 1.52;    // constant substrate n
    double ambient1 = 1.0;           // ambient index of series 1
    double reflectionOff = 1.0;      // 0.0: reflection correction of series 1 applied
    double substrateThickness = 1.0; // mm
    int16_t substrateSource = 0;     // 0 constant, 1 reference file, 2 + k standard entry k
    int16_t dataType = 0;            // of series 1
    int16_t absorptionRemoved = 0;   // series 1: 1 removed, -1 only chosen
    uint8_t dataType2 = 0;
    uint8_t seriesUse = 0;    // 1, 2, 3, 128
    uint8_t abscissaKind = 0; // 0 spectrum, 1 time series, 2 angle series
    uint8_t correction1 = 0;  // substrate correction flags of series 1
    uint8_t correction2 = 0;
    uint8_t substrateModel = 0; // 0 incoherent, 1 coherent, 2 no back side
    float ambient2 = 0.0f;
    float fixedWavenumber = 0.0f; // 1/cm, time and angle series
    float angle = 0.0f;           // degrees
};
static_assert(sizeof(OpticsEvaluationSettings) == 74);
static_assert(offsetof(OpticsEvaluationSettings, unit) == 4);
static_assert(offsetof(OpticsEvaluationSettings, writtenOne) == 6);
static_assert(offsetof(OpticsEvaluationSettings, resample) == 8);
static_assert(offsetof(OpticsEvaluationSettings, preserved) == 10);
static_assert(offsetof(OpticsEvaluationSettings, substrateIndex) == 18);
static_assert(offsetof(OpticsEvaluationSettings, ambient1) == 26);
static_assert(offsetof(OpticsEvaluationSettings, reflectionOff) == 34);
static_assert(offsetof(OpticsEvaluationSettings, substrateThickness) == 42);
static_assert(offsetof(OpticsEvaluationSettings, substrateSource) == 50);
static_assert(offsetof(OpticsEvaluationSettings, dataType) == 52);
static_assert(offsetof(OpticsEvaluationSettings, absorptionRemoved) == 54);
static_assert(offsetof(OpticsEvaluationSettings, dataType2) == 56);
static_assert(offsetof(OpticsEvaluationSettings, seriesUse) == 57);
static_assert(offsetof(OpticsEvaluationSettings, abscissaKind) == 58);
static_assert(offsetof(OpticsEvaluationSettings, correction1) == 59);
static_assert(offsetof(OpticsEvaluationSettings, correction2) == 60);
static_assert(offsetof(OpticsEvaluationSettings, substrateModel) == 61);
static_assert(offsetof(OpticsEvaluationSettings, ambient2) == 62);
static_assert(offsetof(OpticsEvaluationSettings, fixedWavenumber) == 66);
static_assert(offsetof(OpticsEvaluationSettings, angle) == 70);

// The view settings the window keeps in one block: the head of the extension.
struct OpticsEvaluationView {
    char substrateDescription[80] = {};
    uint8_t preserved[8] = {}; // written back as read
    uint8_t differenceShown = 0;
    uint8_t dataSuppressed = 0;
    uint8_t modellingActive = 0; // cleared when read
    uint8_t language = 0;        // axis labels: 0 German, 1 English
    uint32_t plotOptions = 0;
};
static_assert(sizeof(OpticsEvaluationView) == 96);
static_assert(offsetof(OpticsEvaluationView, preserved) == 80);
static_assert(offsetof(OpticsEvaluationView, differenceShown) == 88);
static_assert(offsetof(OpticsEvaluationView, language) == 91);
static_assert(offsetof(OpticsEvaluationView, plotOptions) == 92);

inline constexpr int16_t kEvaluationExtensionVersion = 1;
inline constexpr uint32_t kEvaluationExtensionMark = 0x80008000u;
struct OpticsEvaluationExtension {
    OpticsEvaluationView view;
    uint8_t reserved[200];
    int16_t reserved2;
    int16_t version;      // kEvaluationExtensionVersion
    uint32_t mark;        // kEvaluationExtensionMark
    int32_t dialogFlags;  // multilayer dialog: dock flags, bit 31 its window exists
    int32_t dialogOffset; // horizontal offset high 16 bits, vertical low 16 bits
};
static_assert(sizeof(OpticsEvaluationExtension) == 312);
static_assert(offsetof(OpticsEvaluationExtension, reserved) == 96);
static_assert(offsetof(OpticsEvaluationExtension, reserved2) == 296);
static_assert(offsetof(OpticsEvaluationExtension, version) == 298);
static_assert(offsetof(OpticsEvaluationExtension, mark) == 300);
static_assert(offsetof(OpticsEvaluationExtension, dialogFlags) == 304);
static_assert(offsetof(OpticsEvaluationExtension, dialogOffset) == 308);

#pragma pack(pop)

// Load modes of ReadEvaluation, and the bits of its result.
enum EvaluationLoadMode : int32_t {
    kLoadSettings = 0x1,
    kLoadLayers = 0x2,
    kLoadPeakSets = 0x4,
    kLoadMeasurement = 0x8,  // with the trailing records; the window installs the result
    kLoadedSubstrate = 0x10, // result only
    // All four; a stored substrate-reference file name stays even when that file
    // no longer exists.
    kLoadAll = 0x8000,
};

// A second series stored under this name keeps the evaluation's name as the
// loader's second name text.
inline constexpr const char* kSecondSeriesPlaceholder = "Y2 zu folgendem Datensatz";

// What the record group holds of the optics window besides the evaluation's
// measurement and layers. The window fills it before a write; a read fills it
// for the window to take over (borrowed curves and diagram are read into).
struct EvaluationParts {
    EvaluationParts() = default;
    EvaluationParts(const EvaluationParts&) = delete;
    EvaluationParts& operator=(const EvaluationParts&) = delete;

    // The window caption (evaluation name); at most 79 characters are stored.
    char name[80] = {};
    OpticsEvaluationSettings settings;
    // The series names of the measurement.
    char seriesName[2][80] = {};
    // Series shown: 1, 2, 3 or 128 (0 is stored as 1).
    int32_t seriesUse = 0;
    // The substrate reference (written when settings.substrateSource is not 0,
    // described by view.substrateDescription) and its file name.
    OptikRef substrate;
    NewStr substrateFile;
    OpticsEvaluationView view;
    int32_t dialogFlags = 0;
    int32_t dialogOffset = 0;
    // The default styles of data and model curves and the plot's diagram;
    // borrowed. A null style or diagram is written with defaults and not read.
    Curve* styles[2] = {};
    Diagram* diagram = nullptr;

    // Read results. The substrate source to install after a read of the
    // substrate reference (0 when none was read); the window's own source is
    // reset to 0 while the settings are taken over.
    int16_t substrateSource = 0;
    // The extension's version (-1 when it was not read).
    int32_t extensionVersion = -1;
    // A message for the user after a successful read (a newer version's
    // extension, the conversion of an older ellipsometric evaluation), null
    // otherwise; with its caption (may be null).
    const char* notice = nullptr;
    const char* noticeCaption = nullptr;
};

// Help context of the conversion notice.
inline constexpr int32_t kOlderEllipsometryHelp = 7580;

// Appends the evaluation's record group to a container open for writing. The
// settings' refreshed fields are updated in parts.settings. Null on success, else
// the container's error text (the container is then closed without its finish
// step, the old file untouched). The caller closes the container.
const char* WriteEvaluation(xdfile& file, OpticsEvaluation& eval, EvaluationParts& parts);

// One evaluation record that holds only a layer (for taking it over as a layer
// definition): no measurement, no trailing records, the layer's peak set when it
// has peaks. Errors as WriteEvaluation.
const char* WriteLayerDefinition(xdfile& file, const OpticsEvaluation& eval,
                                 const OpticLayer& layer, EvaluationParts& parts);

// The header every write starts from: tag, one layer, two measurement arrays,
// every other 16-bit field -1, an empty name.
OpticsEvaluationHeader EvaluationHeaderTemplate();
// The settings fields a write refreshes from the evaluation (series use, abscissa
// kind, correction flags, substrate modelling, series-2 ambient, fixed
// wavenumber, angle; the word written as 1).
void RefreshEvaluationSettings(const OpticsEvaluation& eval, EvaluationParts& parts);

// Reads evaluation record `index` (ordinal among the type-19 records; -1 the
// current entry) into the loader and the parts, as `mode` asks. Returns the bits
// read (kLoadedSubstrate when the substrate reference was read), 0 after an
// error, whose text is then in loader.message. With kLoadMeasurement in the
// result the loader holds the measurement and is flagged as an evaluation
// (takeOverMode 1); the window then installs it and restores the multilayer
// dialog from parts.dialogFlags / dialogOffset. With kLoadSettings but not
// kLoadMeasurement and kLoadedSubstrate the window recomputes its derived data.
int32_t ReadEvaluation(xdfile& file, DatLdr& loader, int32_t index, int32_t mode,
                       EvaluationParts& parts);

// Data set `index` into the loader's X and Y (and Z): plain false the index-th
// two-array data set, plain true any data-set record (up to three arrays); an
// index with the sign bit set the data-set object (type 29) whose ordinal is the
// index without the bit. The data set's name (an object's comment) goes to
// loader.caption[0]. False after an
// error, whose text is then in loader.message.
bool ReadMeasurementDataSet(xdfile& file, DatLdr& loader, int32_t index, bool plain);

// Reference record n into `ref`: sorted by wavenumber, a missing k as zeros, the
// description copied. The container's error text, null on success (ref then
// replaced; on an error ref is unchanged).
const char* ReadOptikRef(xdfile& file, int32_t n, OptikRef& ref);
