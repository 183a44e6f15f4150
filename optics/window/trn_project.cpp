// The optics window in projects: its own record, the evaluation's record group
// as evaluation files hold it (layers with their peaks and tables, substrate
// reference, display and model dialog), and the re-making of the window from
// it. Projects of earlier versions hold a record of their own; they are still
// read.
#include "optics/window/trn_frame.h"

#include "core/arrays/arry.h"
#include "core/containers/block_chain.h"
#include "core/strings/one_line_name.h"
#include "datafiles/xdf_container.h"
#include "optics/dat_ldr.h"
#include "optics/display_quantities.h"
#include "optics/evaluation_file.h"
#include "optics/optic_layer.h"
#include "optics/window/trn_window.h"
#include "shell/client/projects.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kTrnRecordMagic = 0x546E7201; // "Trn", version byte 1
constexpr const char* kBadRecordText = "Die Optik-Auswertung im Projekt ist beschädigt!";
constexpr const char* kCreateFailedText = "Fehler beim Erzeugen des Optikfensters";
// Far more points or layers than any measurement: a record claiming more is
// corrupt.
constexpr int32_t kMaxPoints = 1 << 24;
constexpr int32_t kMaxLayers = 10000;
// Longest caption in bytes that ByteReader::GetText accepts.
constexpr int32_t kMaxCaption = 4096;

#pragma pack(push, 1)
// Stored as raw bytes, so the order, types and packing of the fields are the file format. The
// fields after the settings and the magic take 104 bytes, which leaves 74 for TrnSettings; a
// change of its size trips the assertion below. Unpacked, the doubles, which start at offset 134,
// would be moved by padding.
struct TrnProjectHeader {
    uint32_t magic;
    TrnSettings settings;
    int16_t language;
    int16_t menuFull;
    int16_t differenceShown;
    int16_t seriesMode;
    int16_t unit;
    int16_t selector;
    int16_t kind;
    int16_t dataType1;
    int16_t dataType2;
    int16_t category;
    int16_t substrateMode;
    int16_t currentLayer;
    int32_t layerCount;
    int32_t points;
    int32_t seriesCount;
    uint32_t sectionStart, sectionCount, sectionStep;
    int32_t filterWidth;
    int32_t abscissaKind;
    double fixedWavenumber, angle, ambient1, ambient2, substrateIndex, substrateThickness;
};
#pragma pack(pop)
static_assert(sizeof(TrnProjectHeader) == 182);

// Collects the record in memory so that it can be written as a single blob. The order of the Put
// calls is the layout that ReadProjectRecord expects.
class ByteWriter {
public:
    void Put(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    // A text is stored as a four-byte length and its bytes without a terminator: "abc" takes 7
    // bytes.
    void PutText(const std::string& s) {
        const uint32_t n = uint32_t(s.size());
        Put(&n, sizeof n);
        Put(s.data(), n);
    }
    std::vector<uint8_t> bytes;
};

// Refers to the caller's bytes without copying them, so the vector must outlive the reader and
// keep its size.
class ByteReader {
public:
    ByteReader(const std::vector<uint8_t>& b) : bytes(b) {}
    bool Get(void* data, size_t n) {
        // Since the position never passes the end, the subtraction cannot wrap, whereas a sum of
        // position and n could. With 10 bytes and position 6, a request for 5 fails and leaves
        // both position and target untouched.
        if (n > bytes.size() - at) return false;
        std::memcpy(data, bytes.data() + at, n);
        at += n;
        return true;
    }
    bool GetText(std::string& s) {
        uint32_t n = 0;
        if (!Get(&n, sizeof n) || n > uint32_t(kMaxCaption) || n > bytes.size() - at) return false;
        s.assign(reinterpret_cast<const char*>(bytes.data() + at), n);
        at += n;
        return true;
    }

private:
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
};

// The whole block of a one-dimensional array (not only its view).
std::vector<double> FullValues(const Arry& a) {
    // An array that is not one-dimensional gives an empty vector, which the length check in
    // WriteProjectRecord then catches if points are expected.
    std::vector<double> v;
    if (a.NumDims() != 1) return v;
    Arry full;
    full.CopyConstruct(a, kArryDouble, kArryFullView | kArryWholeBlock);
    for (int32_t i = 0; i < full.Count(); ++i)
        v.push_back(full.Value1D(i));
    return v;
}

// Reads into a vector first, so a record that is too short leaves the array as it was. The caller
// has to check n beforehand, because the memory is taken before the bytes are known to exist;
// kMaxPoints limits it to 128 MiB per array.
bool ReadArray(ByteReader& r, int32_t n, Arry& a) {
    std::vector<double> v(static_cast<size_t>(n));
    if (!r.Get(v.data(), v.size() * sizeof(double))) return false;
    a.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        a.At1D<double>(i) = v[size_t(i)];
    return true;
}

} // namespace

void TrnFrame::ProjectInfo(ProjectWindowRecord& record) {
    // TrnFrameFromProject reads a record only if this type is not 0.
    record.recordType = 1;
}

// Gathers the state spread over display and evaluation into the settings. Several values are
// narrowed to int8_t or float here; the project header also carries the second ambient value, the
// fixed wavenumber and the angle as doubles, and reading uses those.
void TrnFrame::FillSettings() {
    settings.selector = display->selector;
    settings.category = eval.category;
    settings.unit = display->unit;
    settings.substrateIndex = eval.substrateIndex;
    settings.ambient1 = eval.ambient[0];
    settings.substrateThickness = eval.substrateThickness;
    settings.substrateFromData = eval.substrateFromData;
    settings.dataType1 = eval.dataType;
    settings.dataType2 = int8_t(eval.SeriesCount() >= 2 ? eval.data.dataType2 : 0);
    // The settings hold a series mode of at least 1, while the header keeps the display's value
    // unchanged.
    settings.seriesMode = int8_t(std::max<int32_t>(1, display->seriesMode));
    settings.kind = int8_t(eval.kind);
    settings.reference1 = int8_t(eval.referenceState[0]);
    settings.reference2 = int8_t(eval.referenceState[1]);
    settings.substrateMode = int8_t(eval.substrateMode);
    settings.ambient2 = float(eval.ambient[1]);
    settings.fixedWavenumber = float(eval.fixedWavenumber);
    settings.angle = float(eval.angle);
}

// With at least one series the evaluation group is written and the method ends there. The header
// record below is therefore reached only with a series count of 0.
const char* TrnFrame::WriteProjectRecord(xdfile& file) {
    if (eval.SeriesCount() > 0) {
        EvaluationParts parts;
        FillEvaluationParts(parts);
        return WriteEvaluation(file, eval, parts);
    }
    // A window without a measurement keeps only its menu state.
    FillSettings();
    // The settings are copied whole into the header, so FillSettings has to run before this.
    TrnProjectHeader h{};
    h.magic = kTrnRecordMagic;
    h.settings = settings;
    h.language = int16_t(language);
    h.menuFull = HasFullMenu() ? 1 : 0;
    h.differenceShown = differenceShown ? 1 : 0;
    h.seriesMode = display->seriesMode;
    h.unit = display->unit;
    h.selector = display->selector;
    h.kind = eval.kind;
    h.dataType1 = eval.dataType;
    h.dataType2 = int16_t(eval.data.dataType2);
    h.category = eval.category;
    h.substrateMode = eval.substrateMode;
    h.currentLayer = int16_t(eval.layers.Current());
    h.layerCount = eval.layers.Count();
    const std::vector<double> x = FullValues(eval.data.X);
    h.points = int32_t(x.size());
    h.seriesCount = eval.SeriesCount();
    h.sectionStart = measurement.section.start;
    h.sectionCount = measurement.section.count;
    h.sectionStep = measurement.section.step;
    h.filterWidth = measurement.filterWidth;
    h.abscissaKind = measurement.abscissaKind;
    h.fixedWavenumber = eval.fixedWavenumber;
    h.angle = eval.angle;
    h.ambient1 = eval.ambient[0];
    h.ambient2 = eval.ambient[1];
    h.substrateIndex = eval.substrateIndex;
    h.substrateThickness = eval.substrateThickness;
    ByteWriter w;
    w.Put(&h, sizeof h);
    const Arry* series[3] = {&eval.data.X, &eval.data.Y, &eval.data.Z};
    // The abscissa comes before the series, hence the <=: a count of 0 still writes X, a count of
    // 2 would write X, Y and Z. The arrays carry no length of their own, so each must have exactly
    // h.points values or the reader would lose its place.
    for (int32_t i = 0; i <= h.seriesCount; ++i) {
        const std::vector<double> v = FullValues(*series[i]);
        if (int32_t(v.size()) != h.points) return kBadRecordText;
        w.Put(v.data(), v.size() * sizeof(double));
    }
    w.PutText(measurement.caption[0]);
    w.PutText(measurement.caption[1]);
    for (int32_t i = 0; i < h.layerCount; ++i) {
        OpticLayerRecord layer{};
        eval.layers.At(i)->ToRecord(layer);
        w.Put(&layer, sizeof layer);
    }
    return file.WriteBlob(kXdfOptics, w.bytes.data(), w.bytes.size(), 0);
}

// Reads either form of the record and returns null on success or an error text.
const char* TrnFrame::ReadProjectRecord(xdfile& file) {
    // The evaluation group starts with its tag where the earlier record has
    // the length of its block.
    const uint32_t entry = file.Current();
    uint32_t lead = 0;
    if (const char* error = file.ReadBlobLength(-1, kXdfOptics, &lead)) return error;
    // Reading the length was only a look ahead; both branches must start again from the entry
    // position.
    file.SetCurrent(entry);
    if ((lead & 0xFFFF) == kEvaluationTag) {
        DatLdr loader("");
        EvaluationParts parts;
        // The loader works on the window's own curves; seriesCurves keeps their ownership.
        for (int i = 0; i < 2; ++i)
            parts.styles[i] = seriesCurves[i].get();
        const int32_t bits = ReadEvaluation(file, loader, -1, kLoadAll, parts);
        return TakeEvaluation(loader, parts, bits);
    }
    BlockChain blob;
    if (const char* error = file.ReadBlob(-1, kXdfOptics, blob, nullptr)) return error;
    std::vector<uint8_t> bytes(blob.TotalSize());
    BlockChainReader(&blob).Read(bytes.data(), bytes.size());
    ByteReader r(bytes);
    TrnProjectHeader h{};
    // The read must come first, as the other tests look at the header it fills. The counts are
    // checked here because the allocations and loops below rely on them.
    if (!r.Get(&h, sizeof h) || h.magic != kTrnRecordMagic || h.points < 0 ||
        h.points > kMaxPoints || h.seriesCount < 0 || h.seriesCount > 2 || h.layerCount < 0 ||
        h.layerCount > kMaxLayers)
        return kBadRecordText;
    // The whole record is read before the evaluation changes.
    Arry arrays[3];
    // With 0 points no array is read and all three stay empty. Two series of 100 points take three
    // blocks of 800 bytes.
    for (int32_t i = 0; i <= h.seriesCount; ++i)
        if (h.points > 0 && !ReadArray(r, h.points, arrays[i])) return kBadRecordText;
    std::string captions[2];
    if (!r.GetText(captions[0]) || !r.GetText(captions[1])) return kBadRecordText;
    std::vector<OpticLayerRecord> layers(size_t(h.layerCount));
    for (OpticLayerRecord& layer : layers)
        if (!r.Get(&layer, sizeof layer)) return kBadRecordText;

    // From here on the record is accepted and no error is returned any more, so new checks that
    // can fail belong above this line.
    settings = h.settings;
    language = h.language != 0 ? 1 : 0;
    display->language = int16_t(language);
    // The swap hands the previous values to the local arrays, which release them on return.
    eval.data.X.Swap(arrays[0]);
    eval.data.Y.Swap(arrays[1]);
    eval.data.Z.Swap(arrays[2]);
    eval.dataType = h.dataType1;
    // A missing second series is marked by -1 here, whereas FillSettings stores 0 for it.
    eval.data.dataType2 = h.seriesCount >= 2 ? h.dataType2 : -1;
    eval.category = h.category;
    eval.kind = h.kind;
    eval.substrateMode = h.substrateMode;
    eval.fixedWavenumber = h.fixedWavenumber;
    eval.angle = h.angle;
    eval.ambient[0] = h.ambient1;
    eval.ambient[1] = h.ambient2;
    eval.substrateIndex = h.substrateIndex;
    eval.substrateThickness = h.substrateThickness;
    // This flag and the two reference states have no header field of their own; they come from the
    // settings, which must be assigned first.
    eval.substrateFromData = settings.substrateFromData;
    eval.referenceState[0] = uint8_t(settings.reference1);
    eval.referenceState[1] = uint8_t(settings.reference2);
    eval.layers.Clear();
    for (const OpticLayerRecord& layer : layers)
        eval.layers.InsertFromRecord(-1, layer);
    // An index past the end selects no layer: with 3 layers, a stored 3 becomes -1.
    eval.layers.SetCurrent(h.currentLayer < h.layerCount ? h.currentLayer : -1);
    measurement.caption[0] = OneLineName(captions[0]);
    measurement.caption[1] = OneLineName(captions[1]);
    measurement.abscissaKind = h.abscissaKind;
    measurement.filterWidth = h.filterWidth;
    differenceShown = h.differenceShown != 0;
    display->seriesMode = h.seriesMode;
    display->unit = h.unit;
    // Without a series there is nothing to select or scale, so only the menu state and the caption
    // are restored.
    if (eval.SeriesCount() == 0) {
        ShowFullMenu(h.menuFull != 0);
        UpdateWindowCaption();
        return nullptr;
    }
    // One bit per series: 3 for both, 1 for the first alone.
    eval.modelMask = eval.SeriesCount() >= 2 ? 3 : 1;
    MeasurementSection section{h.sectionStart, h.sectionCount, h.sectionStep};
    // The last index used must lie inside the data: start 10, count 50 and step 2 reach index 108
    // and need at least 109 points. The zero tests come first because count - 1 would wrap, and
    // the 64-bit product keeps large stored values from wrapping. A section that does not fit is
    // replaced by the full one.
    if (section.count == 0 || section.step == 0 ||
        uint64_t(section.start) + uint64_t(section.count - 1) * section.step >= uint64_t(h.points))
        section = FullSection(eval);
    // The arrays just taken over hold all points, so the full section describes them until
    // ApplySection is given the stored one.
    measurement.section = FullSection(eval);
    ApplySection(eval, measurement, section);
    // Set again so that the stored width holds whatever ApplySection leaves there.
    measurement.filterWidth = h.filterWidth;
    ShowFullMenu(true);
    UpdateWindowCaption();
    SetAbscissaUnit(eval, *display, *this, h.unit);
    // If the stored quantity cannot be selected, the display falls back to selector 0.
    if (!SelectDisplay(eval, *display, *this, h.selector)) SelectDisplay(eval, *display, *this, 0);
    ShowDataSlots(true);
    FitPlotLimits(false);
    UpdateAxisTitles(3);
    return nullptr;
}

// Makes the window first and then fills it from its record. Record type 0 leaves it empty, which
// counts as success.
const char* TrnFrameFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                int32_t id) {
    auto* frame = new TrnFrame(&client, id);
    if (!frame->CreateRestored(PlacementFromRecord(record, kTrnWidth, kTrnHeight),
                               record.layerWord)) {
        // Only a window that could not be created is deleted here. If reading its record fails,
        // the window stays and the error text is returned.
        delete frame;
        return kCreateFailedText;
    }
    if (record.recordType == 0) return nullptr;
    const char* error = frame->ReadProjectRecord(file);
    // A window of the project is recorded as it was saved.
    if (!error) frame->ModifiedState(-4);
    return error;
}
