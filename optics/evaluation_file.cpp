// Writing and reading the record group of an optics evaluation.
#include "optics/evaluation_file.h"

#include "core/arrays/arry.h"
#include "core/strings/text_helpers.h"
#include "datafiles/file_errors.h"
#include "datafiles/file_handles.h"
#include "datafiles/xdf_container.h"
#include "optics/dat_ldr.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_records.h"
#include "optics/optics_types.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_ptr.h"
#include "plot/model/plot_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kLayerRecordSize = sizeof(OpticLayerRecord);
// The kind also selects the count a data set number refers to: CountDataSets and ReadDataSetArrays
// take it, so the second series (one array) and the measurement (X and Y) are numbered
// independently of each other.
constexpr int32_t kOneArray = 1;
constexpr int32_t kTwoArrays = 2;
constexpr int32_t kDiagramType2D = 2;

// The boxes that tell the person what a read of an older or newer file left out.
constexpr const char* kNewerVersionText =
    "Die Auswertung wurde mit einer neueren Programmversion gespeichert -    \n\n"
    "Nicht alle Daten konnten gelesen werden!";
constexpr const char* kOlderCaption = "Auswertung von früherer Programmversion geladen:";
constexpr const char* kOlderPsiDeltaText =
    "Achtung: Die interne Organisation von ellipsometrischen Daten hat sich geändert!\n"
    "Dies wirkt sich so aus, dass die Auswertung in dieser Version als Pseudo-Epsilon Messung "
    "behandelt wird.\n"
    "Ein weiterer Effekt ist, dass der Einfallswinkel-Parameter jetzt unterschiedlich verwendet "
    "wird.\n"
    "Falls dieser verändert wurde, sollten zur Sicherheit die Messwerte erneut eingelesen "
    "werden.\n"
    "Für eine detailierte Beschreibung bitte [Hilfe] wählen:";
constexpr const char* kOlderNkText =
    "Achtung: Die interne Organisation von ellipsometrischen Daten hat sich geändert!\n"
    "Dies wirkt sich so aus, dass die Auswertung in dieser Version als Pseudo-Epsilon Messung "
    "behandelt wird.\n"
    "Für eine detailierte Beschreibung bitte [Hilfe] wählen:";

// Data types of ellipsometric series before and after their conversion.
constexpr int32_t kTypePsi = 13;
constexpr int32_t kTypeDelta = 14;
constexpr int32_t kTypeN = 11;
constexpr int32_t kTypeK = 12;
constexpr int32_t kTypeEps1 = 9;
constexpr int32_t kTypeEps2 = 10;

// A fixed text field into a terminated text of at most 79 characters.
void CopyField(char* out, const char* field) {
    // The field needs no terminator, because at most kXdfDescriptionSize - 1 characters are looked
    // at. `out` must hold kXdfDescriptionSize bytes; those behind the terminator keep their old
    // content.
    const size_t length = strnlen(field, kXdfDescriptionSize - 1);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

// A raw block at the end of data, counted into it without an entry of its own.
const char* WriteRawBlock(xdfile& file, const void* data, uint32_t size) {
    // The write and the accounting belong together: bytes that AddToDataEnd has not counted would
    // not belong to the file's data. A failure of either step aborts the whole write, so a caller
    // only has to pass the text on.
    if (const int32_t code = file.WriteChecked(data, size)) {
        file.AbortWrite();
        return FileErrorText(code);
    }
    if (const char* error = file.AddToDataEnd(size)) {
        file.AbortWrite();
        return error;
    }
    return nullptr;
}

// The arrays of a data set written from the evaluation's members.
const char* WriteArrays(xdfile& file, const Arry* a, const Arry* b, int32_t kind,
                        const char* name) {
    const Arry* const arrays[2] = {a, b};
    return file.WriteDataSetArrays(arrays, kind, 0, name, 0);
}

// Reads a raw block; the file error text or null.
const char* ReadBlock(xdfile& file, void* data, uint32_t size) {
    if (const int32_t code = file.ReadRawCode(data, size)) return FileErrorText(code);
    return nullptr;
}

// The end of a record whose data follow a length word of `width` bytes and are
// padded to an even length.
const char* PaddedRecordEnd(xdfile& file, uint32_t index, uint32_t width, int64_t* end) {
    const XdfEntry* entry = file.Entry(index);
    if (!entry) return FileErrorText(kFileUnexpectedEnd);
    // Zeroed first because only `width` bytes (2 or 4) are read into it; the upper bytes of a
    // 2-byte length would otherwise be undefined.
    uint32_t length = 0;
    if (file.Seek(entry->offset) < 0) return FileErrorText(kFileUnexpectedEnd);
    // The end is offset + width + length, plus one when the length is odd. With offset 100 and
    // width 2, a length of 7 gives 100 + 2 + 7 + 1 = 110, and a length of 8 gives 110 as well.
    if (const char* error = ReadBlock(file, &length, width)) return error;
    *end = int64_t{entry->offset} + width + length + (length & 1);
    return nullptr;
}

// Steps from the object at entry `index` (over its sub-records unless `into`)
// to the next entry, which must be of `type` (or `other`, when not 0).
const char* StepPast(xdfile& file, uint32_t index, uint16_t* type, uint16_t other = 0,
                     bool into = false) {
    file.SetCurrent(index);
    // `into` is for the evaluation's own entry: its first sub-record is simply the next entry, and
    // skipping the object would jump over the very records wanted.
    if (!into) {
        if (const char* error = file.SkipObject(-1, file.GetEntryType(index), true)) return error;
    }
    file.NextEntry();
    const uint16_t found = file.GetEntryType(file.Current());
    if (found == kXdfEmpty) return FileErrorText(kFileUnexpectedEnd);
    // With two permitted types the caller learns through `type` which one was found, and needs it
    // afterwards to work out the record's ordinal.
    if (found != *type && (other == 0 || found != other)) return FileErrorText(kFileUnknownObject);
    *type = found;
    return nullptr;
}

// Moves the arrays of a slot list into the set's members (null slots leave them).
struct ArraySlots {
    // The slots own what a read puts into them. Callers move the contents out but leave the
    // pointers, so the emptied Arry objects are still deleted here, on error returns too.
    Arry* a[3] = {};
    ~ArraySlots() {
        for (Arry* p : a)
            delete p;
    }
};

// The pending single peak of an older layer record: kept aside until the peak
// sets were read, as they replace the layer's peaks.
struct PendingPeak {
    // Not owned. It is used again after the layer list has been handed to the loader, so the layer
    // object must keep its address through that handover.
    OpticLayer* layer;
    double values[3];
};

// Converts the older ellipsometric data types; the notice text or null.
const char* ConvertOlderEllipsometry(DatLdr& loader) {
    // Only a complete pair is converted: types 13/14 or 11/12 both become 9/10. The type codes
    // alone change, not the arrays, and the copy in the settings block is changed along with the
    // loader so that the two agree.
    if (loader.SeriesCount() != 2) return nullptr;
    const char* text = nullptr;
    if (loader.dataType[0] == kTypePsi && loader.dataType[1] == kTypeDelta)
        text = kOlderPsiDeltaText;
    if (loader.dataType[0] == kTypeN && loader.dataType[1] == kTypeK) text = kOlderNkText;
    if (!text) return nullptr;
    loader.dataType[0] = kTypeEps1;
    loader.dataType[1] = kTypeEps2;
    loader.dataType2 = kTypeEps2;
    if (loader.settings) {
        auto* s = reinterpret_cast<OpticsEvaluationSettings*>(loader.settings.get());
        s->dataType = kTypeEps1;
        s->dataType2 = kTypeEps2;
    }
    return text;
}

} // namespace

// Everything is read into local slots and a local OptikRef first, so `ref` is unchanged when an
// error is returned. The first two arrays are required, the third is optional. The source text is
// not touched here; ReadSource fetches it separately.
const char* ReadOptikRef(xdfile& file, int32_t n, OptikRef& ref) {
    ArraySlots slots;
    char description[kXdfDescriptionSize] = {};
    if (const char* error = ReadOpticsReference(file, n, slots.a, description)) return error;
    if (!slots.a[0] || !slots.a[1]) return FileErrorText(kFileUnknownReference);
    // A reference without k stores an array without dimensions in its place.
    const Arry* k = slots.a[2] && slots.a[2]->NumDims() == 1 ? slots.a[2] : nullptr;
    OptikRef read;
    CopyDataSet(read, *slots.a[0], *slots.a[1], k, true);
    ref.X = std::move(read.X);
    ref.Y = std::move(read.Y);
    ref.Z = std::move(read.Z);
    ref.noZ = 0;
    std::memcpy(ref.description, description, sizeof description);
    return nullptr;
}

OpticsEvaluationHeader EvaluationHeaderTemplate() {
    OpticsEvaluationHeader header;
    // All bits set makes each signed number -1, which the reader takes as "no such record" for
    // secondSeries, substrate and peakSets. A writer therefore fills in only what it really
    // writes.
    std::memset(&header, 0xFF, sizeof header);
    header.tag = kEvaluationTag;
    header.layers = 1;
    header.arrays = kTwoArrays;
    std::memset(header.name, 0, sizeof header.name);
    return header;
}

// Brings the block up to date from the evaluation just before it is written. Fields not assigned
// here, such as dataType, unit and substrateSource, go out as the caller left them in `parts`.
void RefreshEvaluationSettings(const OpticsEvaluation& eval, EvaluationParts& parts) {
    OpticsEvaluationSettings& s = parts.settings;
    // Zero must not reach the file: ReadEvaluation takes the angle, photon energy, second ambient
    // and current layer from the file only when seriesUse is not 0.
    s.seriesUse = static_cast<uint8_t>(parts.seriesUse == 0 ? 1 : parts.seriesUse);
    s.abscissaKind = static_cast<uint8_t>(eval.kind);
    s.correction1 = eval.referenceState[0];
    s.correction2 = eval.referenceState[1];
    s.substrateModel = static_cast<uint8_t>(eval.substrateMode);
    s.ambient2 = static_cast<float>(eval.ambient[1]);
    s.fixedWavenumber = static_cast<float>(eval.fixedWavenumber);
    s.angle = static_cast<float>(eval.angle);
    s.writtenOne = 1;
}

namespace {

// The evaluation's header as its record (type 19, id 0), then the settings block.
const char* WriteHeadAndSettings(xdfile& file, const OpticsEvaluationHeader& header,
                                 const OpticsEvaluationSettings& settings) {
    if (const char* error = file.WriteFixedRecord(kXdfOptics, &header, sizeof header, 0))
        return error;
    // The settings follow the header as raw bytes without an entry, and the layer records follow
    // them in the same way. The reader gets them by reading straight on, so nothing may be written
    // in between.
    return WriteRawBlock(file, &settings, sizeof settings);
}

// A layer record, then the reference (with its text) and the function it
// announces.
const char* WriteLayer(xdfile& file, const OpticLayer& layer) {
    OpticLayerRecord record;
    layer.ToRecord(record);
    if (const char* error = WriteRawBlock(file, &record, sizeof record)) return error;
    // The record's flags are the only announcement of what follows, and ReadEvaluation looks for
    // the reference before the function. Keep this order in step with the layer loop there.
    if (record.flags & kLayerRecReference) {
        if (const char* error = layer.reference.Write(file)) return error;
    }
    if (record.flags & kLayerRecVolumeFraction) {
        if (const char* error = layer.volumeFraction.Save(file)) return error;
    }
    return nullptr;
}

} // namespace

const char* WriteLayerDefinition(xdfile& file, const OpticsEvaluation& eval,
                                 const OpticLayer& layer, EvaluationParts& parts) {
    // Writes one layer as a small evaluation of its own: header, settings, the layer and perhaps
    // its peak set. There is no measurement, and kEvalNoTrailer keeps the reader from looking for
    // styles, diagram and extension.
    OpticsEvaluationHeader header = EvaluationHeaderTemplate();
    header.flags = kEvalNoTrailer;
    header.currentLayer = -1;
    // The number of sets already in the file is the zero-based ordinal the next one will get, so
    // it has to be taken before anything is written.
    if (layer.peaks.Count() > 0)
        header.peakSets = static_cast<int16_t>(file.CountEntries(kXdfGaussSet));
    OpticLayerRecord record;
    layer.ToRecord(record);
    if (record.flags & kLayerRecReference) {
        // The reader follows a layer's reference flag only when this count is above 0.
        header.ownReferences = 1;
        if (record.flags & kLayerRecReferenceSource) header.referenceTexts = 1;
    }
    if (record.flags & kLayerRecVolumeFraction) header.volumeFractions = 1;
    RefreshEvaluationSettings(eval, parts);
    if (const char* error = WriteHeadAndSettings(file, header, parts.settings)) return error;
    if (const char* error = WriteLayer(file, layer)) return error;
    if (header.peakSets != -1) return WriteGaussSet(file, layer.peaks, "");
    return nullptr;
}

// The header goes out first but names records that come later, so all ordinals are predicted from
// the current counts before the first write. The writes below must then keep their order: layers,
// second series, measurement, substrate, peak sets, styles, diagram, extension, file name. An
// additional record of a counted type in between would shift the numbers.
const char* WriteEvaluation(xdfile& file, OpticsEvaluation& eval, EvaluationParts& parts) {
    OpticsEvaluationHeader header = EvaluationHeaderTemplate();
    // The template leaves these counters with all bits set, so they have to start from zero before
    // they are incremented.
    header.ownReferences = 0;
    header.referenceTexts = 0;
    header.volumeFractions = 0;

    OpticsEvaluationSettings& s = parts.settings;
    if (s.substrateSource != 0)
        header.substrate = static_cast<int16_t>(file.CountEntries(kXdfOpticsReference));
    const bool second = eval.SeriesCount() == 2;
    if (second) {
        s.dataType2 = static_cast<uint8_t>(eval.data.dataType2);
        header.secondSeries = static_cast<int16_t>(file.CountDataSets(kOneArray));
    }
    RefreshEvaluationSettings(eval, parts);
    header.currentLayer = static_cast<int16_t>(eval.layers.Current());
    header.measurement = static_cast<int16_t>(file.CountDataSets(kTwoArrays));
    // A negative current layer means that no layer model is in use; the list's first layer is
    // still written, so At(0) must exist.
    header.layers = static_cast<uint16_t>(eval.layers.Current() < 0 ? 1 : eval.layers.Count());

    // Peak sets are written for every layer once one of them uses peaks (always
    // with a constant substrate index).
    for (int32_t i = 0; i < header.layers; ++i) {
        // The number stored is that of layer 0, whose set is written last. With 4 sets in the file
        // and 3 layers it is 4 + 3 - 1 = 6: layer 2 becomes set 4, layer 1 set 5 and layer 0 set
        // 6, so layer i is found at peakSets - i.
        if (s.substrateSource == 0 || eval.layers.At(i)->p.peaksOn) {
            header.peakSets =
                static_cast<int16_t>(file.CountEntries(kXdfGaussSet) + header.layers - 1);
            break;
        }
    }
    for (int32_t i = 0; i < header.layers; ++i) {
        const OpticLayer& layer = *eval.layers.At(i);
        // This count must match the references WriteLayer will write, because the substrate's
        // number is derived from it.
        if (layer.reference.HasData()) {
            ++header.ownReferences;
            if (!layer.reference.source.IsEmpty()) ++header.referenceTexts;
        }
        if (*layer.VolumeFractionText()) ++header.volumeFractions;
    }
    // The layers' own references are written before the substrate and take the next numbers. With
    // 3 references in the file and 2 layers having their own, those become 3 and 4, and the
    // substrate 3 + 2 = 5.
    if (header.substrate != -1)
        header.substrate = static_cast<int16_t>(header.substrate + header.ownReferences);
    // The 2 is the number of curve styles, read back through kEvalCurveCountMask both in the loop
    // below and in ReadEvaluation.
    header.flags = kEvalHasDiagram | kEvalHasExtension | 2;
    if (!parts.substrateFile.IsEmpty()) header.flags |= kEvalHasReferenceFile;
    CopyField(header.name, parts.name);

    if (const char* error = WriteHeadAndSettings(file, header, s)) return error;
    for (int32_t i = 0; i < header.layers; ++i) {
        if (const char* error = WriteLayer(file, *eval.layers.At(i))) return error;
    }

    if (second) {
        if (const char* error =
                WriteArrays(file, &eval.data.Z, nullptr, kOneArray, parts.seriesName[1]))
            return error;
    }
    if (const char* error =
            WriteArrays(file, &eval.data.X, &eval.data.Y, kTwoArrays, parts.seriesName[0]))
        return error;
    if (s.substrateSource != 0) {
        const OptikRef& ref = parts.substrate;
        const Arry* const arrays[3] = {&ref.X, &ref.Y, ref.HasZ() ? &ref.Z : nullptr};
        if (const char* error = WriteOpticsReference(file, arrays, parts.view.substrateDescription))
            return error;
    }
    // From the last layer to the first, as the number in the header assumes; the reverse order
    // would give the layers each other's peaks.
    if (header.peakSets != -1) {
        for (int32_t i = header.layers - 1; i >= 0; --i) {
            if (const char* error = WriteGaussSet(file, eval.layers.At(i)->peaks, "")) return error;
        }
    }
    static const char* const kStyleNames[2] = {"Vorgaben für Datenkurven in Plots",
                                               "Vorgaben für Modellkurven in Plots"};
    for (int32_t i = 0; i < (header.flags & kEvalCurveCountMask); ++i) {
        // The header has already announced the styles, so a missing one is replaced by an empty 2D
        // curve. Leaving the record out would make the reader's type check fail at this place.
        const Curve* style = i < 2 ? parts.styles[i] : nullptr;
        std::unique_ptr<Curve> fallback;
        if (!style) {
            fallback.reset(Curve::ConstructEmpty(kDiagramType2D));
            style = fallback.get();
        }
        if (const char* error = WriteCurve(file, *style, 0, kStyleNames[i % 2], true)) return error;
    }
    if (header.flags & kEvalHasDiagram) {
        DiagramPtr fallback;
        const Diagram* diagram = parts.diagram;
        // As with the styles, the announced diagram has to exist; without one from the caller a
        // fresh 2D diagram stands in for it.
        if (!diagram) {
            fallback = MakeDiagram(kDiagramType2D);
            diagram = fallback.get();
        }
        if (const char* error = WriteDiagram(file, *diagram, kDiagramBareId, header.name))
            return error;
    }
    if (header.flags & kEvalHasExtension) {
        // Zeroed first, so members not assigned below are written as 0. The version matters on
        // reading: 0 starts the conversion of older data types, and other values unlike the
        // current version produce a notice.
        OpticsEvaluationExtension extension{};
        extension.view = parts.view;
        extension.version = kEvaluationExtensionVersion;
        extension.mark = kEvaluationExtensionMark;
        extension.dialogFlags = parts.dialogFlags;
        extension.dialogOffset = parts.dialogOffset;
        if (const char* error =
                file.WriteBlob(kXdfOpticsExtension, &extension, sizeof extension, 0))
            return error;
    }
    if (header.flags & kEvalHasReferenceFile) {
        if (const char* error = file.WriteText(parts.substrateFile.Text(), 0, kXdfText))
            return error;
    }
    return nullptr;
}

bool ReadMeasurementDataSet(xdfile& file, DatLdr& loader, int32_t index, bool plain) {
    ArraySlots slots;
    char name[kXdfDescriptionSize] = {};
    const char* error = nullptr;
    // A set top bit marks an object number in the low 31 bits: 0x80000005 reads object 5.
    // Non-negative values are ordinals among the data sets.
    if (index < 0) {
        int32_t number = 0;
        error = file.ReadDataSetObject(index & 0x7FFFFFFF, slots.a, name, &number);
    } else if (plain) {
        error = file.ReadDataSetArrays(index, slots.a, -3, kArryDouble, name, nullptr);
    } else {
        error = file.ReadDataSetArrays(index, slots.a, kTwoArrays, kArryDouble, name, nullptr);
    }
    // X and Y are both required. The loader's arrays are changed only after this check, so a
    // failed read leaves them as they were and sets just the message.
    if (!error && (!slots.a[0] || !slots.a[1])) error = FileErrorText(kFileNoData);
    if (error) {
        loader.message = NewStr::NewStrCopy(error);
        return false;
    }
    Arry* members[3] = {&loader.X, &loader.Y, &loader.Z};
    for (int32_t i = 0; i < 3; ++i) {
        if (slots.a[i]) *members[i] = std::move(*slots.a[i]);
    }
    loader.caption[0] = NewStr::NewStrCopy(name);
    return true;
}

// Reads the parts selected by `mode` and returns the bits of those loaded. On an error it returns
// 0 with the text in loader.message, but parts finished earlier, such as the layers, stay in the
// loader, so callers must not rely on its content then.
int32_t ReadEvaluation(xdfile& file, DatLdr& loader, int32_t index, int32_t mode,
                       EvaluationParts& parts) {
    auto fail = [&loader](const char* error) {
        // A function whose damaged text does not compile may say nothing.
        if (!error || !*error) error = FileErrorText(kFileUnknownFormat);
        loader.message = NewStr::NewStrCopy(error);
        return 0;
    };
    // kLoadAll itself stays set beside the single bits; it is tested again for the substrate file
    // name at the end.
    if (mode & kLoadAll) mode |= kLoadSettings | kLoadLayers | kLoadPeakSets | kLoadMeasurement;
    if (index >= 0 && index >= file.CountEntries(kXdfOptics))
        return fail(FileErrorText(kFileUnknownObject));
    if (const char* error = file.SeekEntry(index, kXdfOptics)) return fail(error);
    const uint32_t evalEntry = file.Current();
    OpticsEvaluationHeader header;
    if (const char* error = ReadBlock(file, &header, sizeof header)) return fail(error);
    if (header.tag != kEvaluationTag) return fail(FileErrorText(kFileUnknownDataType));
    char name[kXdfDescriptionSize];
    // The evaluation's name is the second caption for now; a named second series replaces it
    // further down.
    CopyField(name, header.name);
    loader.caption[1] = NewStr::NewStrCopy(name);
    int32_t result = 0;

    // Settings.
    OpticsEvaluationSettings settings;
    // Read even when the settings are not wanted, because the layer records start directly behind
    // this block.
    if (const char* error = ReadBlock(file, &settings, sizeof settings)) return fail(error);
    int16_t rememberedSource = 0;
    bool takeCurrent = false;
    if (mode & kLoadSettings) {
        // A block without a data type falls back to its category. This happens before the block is
        // copied, so the loader's copy has the replaced value too.
        if (settings.dataType == 0) settings.dataType = settings.category;
        if (settings.substrateSource > 0) rememberedSource = settings.substrateSource;
        if (settings.seriesUse != 0) {
            takeCurrent = true;
            // The file stores a wavenumber while the loader wants an energy: 20000 1/cm becomes
            // about 2.48 eV.
            loader.photonEnergy = double{settings.fixedWavenumber} * kWavenumberToEv;
            loader.angle = settings.angle;
            loader.ambient[1] = settings.ambient2;
        }
        loader.dataType[0] = settings.dataType;
        loader.unitCode = settings.unit;
        loader.settings.reset(new uint8_t[sizeof settings]);
        std::memcpy(loader.settings.get(), &settings, sizeof settings);
        result |= kLoadSettings;
    }

    // Layers with their references and functions.
    uint32_t cursor = evalEntry;
    std::vector<PendingPeak> pending;
    const bool layersRead = (mode & kLoadLayers) != 0;
    if (layersRead) {
        // The layers are collected in a local list and handed over only when all were read, so an
        // error in this loop leaves the loader's own layers in place.
        LayerList layers;
        for (int32_t i = 0; i < header.layers; ++i) {
            OpticLayerRecord record;
            if (const char* error = ReadBlock(file, &record, kLayerRecordSize)) return fail(error);
            const bool oldPeak = record.freeCarriersOn != 0;
            // Cleared before the layer is created, so that it starts without the free-carrier
            // peak; the flag and the three values are restored after the peak sets.
            record.freeCarriersOn = 0;
            OpticLayer* layer = layers.InsertFromRecord(layers.Count(), record);
            if (oldPeak) {
                PendingPeak peak{layer, {}};
                std::memcpy(peak.values, record.freeCarrier, sizeof peak.values);
                pending.push_back(peak);
            }
            // Two positions are in play: `cursor` walks the entries, while the file position walks
            // the raw layer records. `end` is where the last sub-record stops, and it stays -1
            // when the layer has none and the position is already right.
            int64_t end = -1;
            if ((record.flags & kLayerRecReference) && header.ownReferences > 0) {
                uint16_t type = kXdfOpticsReference;
                // While the cursor is still on the evaluation's entry no sub-record has been
                // passed, so the step goes into the object; later steps skip the previous
                // sub-record.
                if (const char* error = StepPast(file, cursor, &type, 0, cursor == evalEntry))
                    return fail(error);
                cursor = file.Current();
                if (const char* error = ReadOptikRef(file, -1, layer->reference))
                    return fail(error);
                end = file.SeekRel(0);
                if (record.flags & kLayerRecReferenceSource) {
                    type = kXdfText;
                    if (const char* error = StepPast(file, cursor, &type)) return fail(error);
                    cursor = file.Current();
                    if (const char* error = layer->reference.ReadSource(file, -1))
                        return fail(error);
                    if (const char* error = PaddedRecordEnd(file, cursor, 2, &end))
                        return fail(error);
                }
            }
            // The flag counts only in records that bear the magic; in others it is ignored and no
            // function is looked for.
            if (record.magic == kLayerRecordMagic && (record.flags & kLayerRecVolumeFraction)) {
                uint16_t type = kXdfMathFunction;
                if (const char* error = StepPast(file, cursor, &type, 0, cursor == evalEntry))
                    return fail(error);
                cursor = file.Current();
                if (const char* error = layer->volumeFraction.Load(file, -1)) return fail(error);
                end = file.SeekRel(0);
                // The definition's text record, when there is one, ends the object
                // with the parameter values behind it.
                const uint32_t text = file.Current();
                // Load has moved on to another entry only if the function has a text record. Each
                // parameter behind it takes 8 + 2 = 10 bytes, so 3 parameters move the end by 30.
                // The cursor moves to the text as well, so that the next step starts behind it.
                if (text != cursor && file.GetEntryType(text) == kXdfStringList) {
                    if (const char* error = PaddedRecordEnd(file, text, 4, &end))
                        return fail(error);
                    end += int64_t{layer->volumeFraction.params.count} *
                           int64_t{sizeof(double) + sizeof(int16_t)};
                    cursor = text;
                }
            }
            // Back to the raw data behind the sub-records, where the next layer record begins.
            if (end >= 0 && file.Seek(end) < 0) return fail(FileErrorText(kFileUnexpectedEnd));
        }
        int32_t current = takeCurrent ? header.currentLayer : loader.layers.Current();
        // An index beyond the list becomes the last layer: 5 with 3 layers gives 2. Negative
        // values pass unchanged, as they mean that no layer model is in use.
        if (current >= layers.Count()) current = layers.Count() > 0 ? layers.Count() - 1 : 0;
        layers.SetCurrent(current);
        loader.layers.TakeOver(layers);
        result |= kLoadLayers;
    } else if (takeCurrent) {
        loader.layers.SetCurrent(header.currentLayer);
    }

    // The substrate reference.
    bool substrateRead = false;
    // rememberedSource is set only when the settings were read, so the substrate is never loaded
    // without them. The old file name is dropped, since it belonged to the previous substrate; the
    // last trailing record may supply a new one.
    if (rememberedSource > 0 && header.substrate >= 0) {
        if (const char* error = ReadOptikRef(file, header.substrate, parts.substrate))
            return fail(error);
        parts.substrateFile = NewStr();
        parts.substrateSource = rememberedSource;
        substrateRead = true;
        result |= kLoadedSubstrate;
    }

    // The measurement.
    bool measurementRead = false;
    if (mode & kLoadMeasurement) {
        // The message has already been set by the callee, so `fail` is not needed here.
        if (!ReadMeasurementDataSet(file, loader, header.measurement, false)) return 0;
        if (header.secondSeries != -1) {
            ArraySlots slots;
            char second[kXdfDescriptionSize] = {};
            if (const char* error = file.ReadDataSetArrays(header.secondSeries, slots.a, kOneArray,
                                                           kArryDouble, second, nullptr))
                return fail(error);
            if (!slots.a[0]) return fail(FileErrorText(kFileNoData));
            loader.Z = std::move(*slots.a[0]);
            loader.noZ = 0;
            // The placeholder is not a real name; in that case the caption keeps the evaluation's
            // name.
            if (std::strcmp(second, kSecondSeriesPlaceholder) != 0)
                loader.caption[1] = NewStr::NewStrCopy(second);
        }
        loader.dataType[1] = (mode & kLoadSettings) ? settings.dataType2 : 0;
        loader.dataType2 = loader.dataType[1];
        measurementRead = true;
        result |= kLoadMeasurement;
    }

    // Peak sets, from the last layer to the first.
    if ((mode & (kLoadLayers | kLoadPeakSets)) && header.peakSets != -1) {
        const bool skip =
            layersRead && loader.layers.Count() > 0 && !loader.layers.At(0)->p.peaksOn;
        if (!skip) {
            for (int32_t i = loader.layers.Count() - 1; i >= 0; --i) {
                OpticLayer& layer = *loader.layers.At(i);
                if (const char* error =
                        ReadGaussSet(file, header.peakSets - i, layer.peaks, nullptr)) {
                    // Switched off before returning, so that the layer does not go on using peaks
                    // that were only partly read.
                    layer.p.peaksOn = 0;
                    return fail(error);
                }
            }
            result |= kLoadPeakSets;
        }
    }
    for (PendingPeak& peak : pending) {
        // AddFreeCarrierPeak takes no arguments, so the flag and values are put into the layer
        // first. Running this before the peak sets would lose the added peak.
        peak.layer->p.freeCarriersOn = 1;
        std::memcpy(peak.layer->p.freeCarrier, peak.values, sizeof peak.values);
        peak.layer->AddFreeCarrierPeak();
    }

    // The trailing records.
    if (header.flags != kEvalNoTrailer && mode != kLoadLayers) {
        const char* error = nullptr;
        // The trailing records have no numbers in the header, so they are found by walking on from
        // the last record written before them: layer 0's peak set, otherwise the substrate,
        // otherwise the measurement.
        if (header.peakSets != -1) {
            error = file.SkipObject(header.peakSets, kXdfGaussSet, true);
        } else if (header.substrate != -1) {
            error = file.SkipObject(header.substrate, kXdfOpticsReference, true);
        } else {
            // The header counts only two-array sets, while SkipObject counts all data sets, so the
            // number is converted first.
            error = file.SkipObject(file.DataSetOrdinal(header.measurement, kTwoArrays),
                                    kXdfDataSet, true);
        }
        if (error) return fail(error);
        cursor = file.Current();
        const int32_t curves = std::min<int32_t>(header.flags & kEvalCurveCountMask, 2);
        for (int32_t i = 0; i < curves; ++i) {
            uint16_t type = kXdfCurveTemplate;
            // A style may be stored as a template or as an ordinary curve. The step is taken even
            // if the style is not wanted, because the next record can be reached only past this
            // one.
            if (const char* e = StepPast(file, cursor, &type, kXdfCurve)) return fail(e);
            cursor = file.Current();
            if (measurementRead && parts.styles[i]) {
                const int32_t n = file.GetTypeOrdinal(static_cast<int32_t>(cursor), type);
                if (const char* e = ReadCurve(file, n, *parts.styles[i], nullptr,
                                              type == kXdfCurveTemplate, true))
                    return fail(e);
            }
        }
        if (header.flags & kEvalHasDiagram) {
            uint16_t type = kXdfDiagram;
            if (const char* e = StepPast(file, cursor, &type)) return fail(e);
            cursor = file.Current();
            if (measurementRead && parts.diagram) {
                const int32_t n = file.GetTypeOrdinal(static_cast<int32_t>(cursor), type);
                if (const char* e = ReadDiagram(file, n, *parts.diagram, kReadAll, nullptr, false))
                    return fail(e);
            }
        }
        if (header.flags & kEvalHasExtension) {
            uint16_t type = kXdfOpticsExtension;
            if (const char* e = StepPast(file, cursor, &type)) return fail(e);
            cursor = file.Current();
            // The view and dialog state are taken over only together with a measurement; otherwise
            // the record is just passed.
            if (measurementRead) {
                OpticsEvaluationExtension extension;
                const int32_t n = file.GetTypeOrdinal(static_cast<int32_t>(cursor), type);
                if (const char* e = file.ReadFixedBlob(n, kXdfOpticsExtension, &extension,
                                                       sizeof extension, nullptr))
                    return fail(e);
                parts.view = extension.view;
                // Whatever state was saved, a loaded evaluation starts with modelling inactive.
                parts.view.modellingActive = 0;
                parts.extensionVersion = extension.version;
                if (extension.version == 0) {
                    // This needs both data types in the loader, so it must come after the settings
                    // and the measurement. The notice is set only if a pair was really converted.
                    if (const char* text = ConvertOlderEllipsometry(loader)) {
                        parts.notice = text;
                        parts.noticeCaption = kOlderCaption;
                    }
                } else if (extension.version != kEvaluationExtensionVersion) {
                    parts.notice = kNewerVersionText;
                }
                parts.dialogFlags = extension.dialogFlags;
                parts.dialogOffset = extension.dialogOffset;
            }
        }
        if (header.flags & kEvalHasReferenceFile) {
            uint16_t type = kXdfText;
            if (const char* e = StepPast(file, cursor, &type)) return fail(e);
            cursor = file.Current();
            if (measurementRead && substrateRead) {
                const int32_t n = file.GetTypeOrdinal(static_cast<int32_t>(cursor), type);
                // The name is dropped if it cannot be read. In a partial load it is also dropped
                // when the file does not exist, whereas with kLoadAll it is kept even then.
                if (file.ReadString(n, parts.substrateFile) ||
                    (!(mode & kLoadAll) && !FileExists(parts.substrateFile.Text())))
                    parts.substrateFile = NewStr();
            }
        }
    }
    if (measurementRead) loader.takeOverMode = 1;
    return result;
}
