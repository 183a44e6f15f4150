// Writing and reading the plot model's records in XDF containers, and the
// upgrades of records stored by older versions.
#include "plot/model/plot_records.h"

#include "core/arrays/arry.h"
#include "core/containers/record_fields.h"
#include "core/datasets/dset_classify.h"
#include "core/strings/text_helpers.h"
#include "datafiles/clip_formats.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

constexpr uint32_t kAxisBlobSize = sizeof(AxisRecord);
constexpr uint32_t kDiagramObjectSize = sizeof(DiagramRecordHeader) + sizeof(DiagramSettings);
constexpr uint32_t kCurveObjectSize = sizeof(CurveRecordHeader) + sizeof(CurveRecord);
// Stands in a curve header's dataSetOrdinal when the curve names its data set by number instead of
// carrying the arrays itself. WriteCurve sets it and ReadCurveData branches on it, so an ordinary
// ordinal must stay below it.
constexpr uint16_t kReferencedDataSet = 0xFFFF;
// Bits 12 to 14 of an axis entry id hold the diagram type (contour diagrams, type
// 4, need bit 14); the low 12 bits the axis id.
constexpr uint16_t kAxisIdMask = 0x0FFF;
// Example: axis 4 of a contour diagram (type 4) gets the entry id 4 * 4096 + 4 = 0x4004; shifting
// right by 12 and masking with 7 gives type 4 back, and the low 12 bits give axis 4.
constexpr int32_t kAxisTypeShift = 12;
constexpr uint16_t kAxisTypeMask = 0x7;
// The settings bytes that versions 7 and older than 6 used differently.
constexpr size_t kStaleSettingsStart = 1028;
constexpr size_t kStaleSettingsEnd = 1908;
// These asserts tie the byte range to its members. UpgradeDiagramSettings clears the 880 bytes
// from arrowSize up to, but not including, reserved2; a field moved or inserted here stops the
// build instead of shifting what gets cleared.
static_assert(offsetof(DiagramSettings, arrowSize) == kStaleSettingsStart);
static_assert(offsetof(DiagramSettings, reserved2) == kStaleSettingsEnd);

const char* Text(int32_t code) {
    return FileErrorText(code);
}

// Text fields of stored records end inside their field even when the file does
// not terminate them.
template <size_t N> void Terminate(char (&field)[N]) {
    field[N - 1] = 0;
}

// The stored text is terminated first, so the copy ends inside the field. A null out means the
// caller does not want the description; otherwise out needs room for kXdfDescriptionSize
// characters.
void CopyDescription(char* out, char (&stored)[kXdfDescriptionSize]) {
    Terminate(stored);
    if (out) StrCopyN(out, stored, kXdfDescriptionSize);
}

void TerminateTexts(DiagramSettings& d) {
    Terminate(d.title);
    Terminate(d.caption);
    Terminate(d.legendTitle);
}

void TerminateTexts(CurveRecord& c) {
    for (CurveText& text : c.texts)
        Terminate(text.text);
    Terminate(c.name);
    Terminate(c.name2);
}

void TerminateTexts(AxisRecord& a) {
    Terminate(a.title);
    Terminate(a.axisName);
    Terminate(a.labelFormat);
}

bool IsKnownDiagramType(int32_t type) {
    return type == kDiagram2D || type == kDiagram3D || type == kDiagramContour;
}

// The checks of values read from records that the drawing turns into pixel
// coordinates, sizes, counts and integers: each must be finite and inside what
// the program itself writes, so that no damaged file reaches a conversion out of
// range. Positions and sizes are fractions of the page (or of the plot), gaps
// and font sizes small multiples of the font; a thousand pages either way is
// far beyond anything drawn.
constexpr double kPageLimit = 1000;
// Ranges, tick steps and display factors: finite, and small enough that their
// products with each other stay finite.
constexpr double kScaleLimit = 1e150;
// The old plot record's font size becomes tenths of a point in 16 bits.
constexpr int16_t kOldFontSizeMin = -3276;
constexpr int16_t kOldFontSizeMax = 4369;
// Digits of tick labels (the axis dialog offers 2 to 12).
constexpr int16_t kMaxLabelDigits = 20;

// One bad value fails the whole list. NaN and infinity are rejected by isfinite before the
// comparison, and the limit itself is allowed: with limit 1000, -1000 passes and 1000.5 does not.
bool WithinAll(std::initializer_list<double> values, double limit) {
    for (double v : values)
        if (!(std::isfinite(v) && std::fabs(v) <= limit)) return false;
    return true;
}

bool SaneDiagramValues(const DiagramSettings& d) {
    return WithinAll({d.originX, d.originY, d.relWidth, d.relHeight, d.relDepth, d.viewAngle,
                      d.relFontSize, d.tickSize, d.captionGap, d.titleGap, d.lineSpacing,
                      d.subSupSize, d.subSupShift, d.legendX, d.legendY},
                     kPageLimit);
}

// ReadAxis calls this before the record reaches the axis. Page measures get the limit 1000 and
// scale values 1e150, so the product of two scale values is at most 1e300 and still fits a double.
bool SaneAxisValues(const AxisRecord& a) {
    return WithinAll({a.endGap, a.startGap, a.tickOutside, a.tickLabelGap, a.labelTitleGap,
                      a.gridSegment, a.position, a.gridSegment2, a.position2, a.oldAngle},
                     kPageLimit) &&
           WithinAll({a.rangeMin, a.rangeMax, a.tickStep, a.displayFactor, a.displayOffset},
                     kScaleLimit) &&
           a.minDigits >= 0 && a.minDigits <= kMaxLabelDigits;
}

bool SanePlotRecordValues(const PlotRecord& record) {
    if (!WithinAll({record.paperHeight, record.paperWidth}, 1e6)) return false;
    // Only a version 0 record keeps a font size in the two bytes at offset 8, so later versions
    // are done once the paper size has passed. The value is copied out with memcpy because the
    // struct has no member of that meaning.
    if (record.version != 0) return true;
    int16_t oldFontSize;
    std::memcpy(&oldFontSize, reinterpret_cast<const char*>(&record) + 8, sizeof oldFontSize);
    return oldFontSize >= kOldFontSizeMin && oldFontSize <= kOldFontSizeMax;
}

// Writes a fixed record as a new entry of the type; the container is closed on
// an error.
const char* WriteObject(xdfile& file, uint16_t type, uint16_t id, const void* head,
                        uint32_t headSize, const void* body, uint32_t bodySize) {
    uint32_t entry = 0;
    if (const char* error = file.NewEntry(&entry, id)) return error;
    int32_t code = file.WriteChecked(head, headSize);
    // The body may be null when its size is 0, as for a plot written without colours. Head and
    // body together form one entry, and CompleteEntry gets the sum in 64 bits so that it cannot
    // wrap.
    if (code == 0 && bodySize > 0) code = file.WriteChecked(body, bodySize);
    if (code != 0) {
        file.AbortWrite();
        return Text(code);
    }
    if (const char* error = file.CompleteEntry(entry, type, uint64_t{headSize} + bodySize)) {
        file.AbortWrite();
        return error;
    }
    return nullptr;
}

// Ordinals count from 0 within one type, so the number of entries present is also the ordinal the
// next one will get. The headers use this to name objects that are written after them.
uint16_t Count(const xdfile& file, uint16_t type) {
    return static_cast<uint16_t>(file.CountEntries(type));
}

// Tick bit pairs folded onto their lower bit (either bit set).
uint16_t FoldTickPairs(uint16_t flags) {
    // Example: flags 0x000E has binary 10 in pair 0 and 11 in pair 1, so bits 0 and 2 are set and
    // the result is 0x0005. The upper bit of a pair is never set in the result.
    uint16_t folded = 0;
    for (int32_t pair = 0; pair < 8; ++pair) {
        if (flags & (3u << (2 * pair))) folded |= uint16_t(1u << (2 * pair));
    }
    return folded;
}

// An axis id of an old 2-D layout (two axes per group) in the three-per-group
// numbering.
int32_t RenumberOld2D(int32_t id) {
    // Old ids 0, 1, 2, 3 become 0, 1, 3, 4: the group is id / 2 and the place in it id % 2, while
    // the third place of each new group stays free in a 2-D diagram.
    return 3 * (id / 2) + id % 2;
}

void UpgradeAxis(Axis& axis, int32_t id, int32_t type) {
    // The stored version is read once and the steps run from oldest to newest, so a version 0 axis
    // passes through all of them. Only the last line raises recordVersion, which keeps a second
    // call from scaling tickStep again.
    const int32_t v = axis.recordVersion;
    if (v <= 1) {
        // Up to version 1 minorTicks held the number of parts and tickStep the length of one part.
        // Example: 5 parts of step 2 become 4 minor ticks and a step of 10. The old count is kept
        // aside because it is needed after minorTicks has changed.
        const int32_t old = axis.minorTicks;
        axis.minorTicks = int16_t(old - 1);
        axis.tickStep *= old;
        if (axis.IsLogarithmic() && old >= 2 && old <= 32768) axis.minorPattern = -2;
    }
    if (v <= 2) {
        // Only the four low flag bits survive from these versions. On X axes of contour diagrams
        // the higher bit of each pair also switches on the lower one: 0x00FA is cut to 0x000A and
        // becomes 0x000F.
        axis.tickFlags &= 0x000F;
        if (id % 3 == kAxisX && type == kDiagramContour) {
            if (axis.tickFlags & 0x2) axis.tickFlags |= 0x1;
            if (axis.tickFlags & 0x8) axis.tickFlags |= 0x4;
        }
        axis.oldTickPlacement = 0;
    }
    if (v <= 3 && axis.scaleType == 0) axis.SetScaleType(0, axis.scaleData);
    axis.recordVersion = kAxisRecordVersion;
}

// The diagram type of a version-0 axis stored without its diagram, from its old
// angle; the id renumbered for a 2-D diagram.
int32_t DeriveOldAxisType(const Axis& axis, int32_t& id) {
    constexpr double kRightAngle = 1.570796326794;
    int32_t type = kDiagram3D;
    // The angle is compared exactly, so only a value stored as this very constant or as 0 can lead
    // to a 2-D diagram; any other angle means 3-D. At the right angle the axis name decides, where
    // a 'Y' or "Rechte" means 2-D.
    if (axis.oldAngle == kRightAngle) {
        type = (std::strchr(axis.axisName, 'Y') || std::strstr(axis.axisName, "Rechte"))
                   ? kDiagram2D
                   : kDiagram3D;
    } else if (axis.oldAngle == 0) {
        // In the three-per-group numbering these ids start a group. Of them only 0 and 6 also
        // start a group with two axes per group, so for those two the second grid fields decide:
        // both zero means 2-D. Ids 3 and 9 stay 3-D, and any other id is taken as 2-D.
        const bool crossing = id == 0 || id == 3 || id == 6 || id == 9;
        if (!crossing) {
            type = kDiagram2D;
        } else if ((id == 0 || id == 6) && axis.gridSegment2 == 0 && axis.position2 == 0) {
            type = kDiagram2D;
        }
    }
    // The id is renumbered after the tests above, which need the stored one. Example: old 2-D id 6
    // starts group 3 and becomes 9.
    if (type == kDiagram2D) id = RenumberOld2D(id);
    return type;
}

// The data-set arrays a curve's kind needs; false when they are missing.
bool DataFitKind(const Arry* x, const Arry* y, const Arry* z, int32_t kind) {
    if (!x || !y) return false;
    return kind != 3 || z;
}

void DeleteArrays(Arry* arrays[3]) {
    for (int32_t i = 0; i < 3; ++i) {
        delete arrays[i];
        arrays[i] = nullptr;
    }
}

} // namespace

// Writing ---------------------------------------------------------------------------

const char* WriteDiagram(xdfile& file, const Diagram& diagram, uint16_t entryId,
                         const char* description) {
    // The entry id decides what goes along. A template entry has no curves but a curve template,
    // falling back to the diagram's first curve; a bare entry has neither; any other id writes the
    // curves and the template if there is one.
    const bool withCurves = entryId != kDiagramTemplateId && entryId != kDiagramBareId;
    const Curve* curveTemplate = nullptr;
    if (entryId == kDiagramTemplateId) {
        curveTemplate = diagram.curveTemplate ? diagram.curveTemplate : diagram.CurveAt(0);
    } else if (entryId != kDiagramBareId) {
        curveTemplate = diagram.curveTemplate;
    }
    // The header goes out before the objects it names, so it stores the ordinals they are about to
    // get. With 6 axes already in the container firstAxis is 6. Axes, curves and the template must
    // therefore follow in unbroken runs of their type, and axisCount must match what the loop
    // below writes.
    DiagramRecordHeader header{};
    header.tag = kDiagramHeaderTag;
    header.settingsLength = sizeof(DiagramSettings);
    header.axisCount = uint16_t(diagram.CountAxes(true));
    header.firstAxis = Count(file, kXdfAxis);
    header.curveCount = withCurves ? uint16_t(diagram.curveCount) : 0;
    header.firstCurve = Count(file, kXdfCurve);
    header.hasTemplate = curveTemplate ? 1 : 0;
    header.templateOrdinal = Count(file, kXdfCurveTemplate);
    StrCopyN(header.description, description, sizeof header.description);
    if (const char* error =
            WriteObject(file, kXdfDiagram, entryId, &header, sizeof header,
                        static_cast<const DiagramSettings*>(&diagram), sizeof(DiagramSettings)))
        return error;

    // Axes are written one after another without gaps, although the ids may have some. The entry
    // id keeps the place: with axes 0, 1 and 4 present, the third one written still says that it
    // belongs to group 1, place 1.
    for (int32_t id = 0; diagram.axisGroups.IsValidGroup(id / 3); ++id) {
        const Axis* axis = diagram.AxisById(id);
        if (!axis) continue;
        const auto axisEntryId = uint16_t(diagram.diagramType * 4096 + id);
        if (const char* error = file.WriteBlob(kXdfAxis, static_cast<const AxisRecord*>(axis),
                                               kAxisBlobSize, axisEntryId))
            return error;
    }
    // List order becomes ordinal order, so reading the run back and adding each curve restores the
    // sequence. Arrays and parameter blobs written between two curves do no harm, as ordinals are
    // counted per type.
    if (withCurves) {
        for (const Curve* curve = diagram.firstCurve; curve; curve = curve->next) {
            if (const char* error = WriteCurve(file, *curve, entryId, description, false))
                return error;
        }
    }
    if (curveTemplate) return WriteCurve(file, *curveTemplate, entryId, description, true);
    return nullptr;
}

const char* WriteCurve(xdfile& file, const Curve& curve, uint16_t entryId, const char* description,
                       bool asTemplate) {
    // Works on a copy because the curve is const. The live constants and modes of the slots
    // overwrite the stored fields of the copy, and ApplyStoredExtras takes them back from there
    // when the curve is read.
    CurveRecord record;
    std::memcpy(&record, static_cast<const CurveRecord*>(&curve), sizeof record);
    for (int32_t slot = 0; slot < 6; ++slot) {
        const ExtraSlot& extra = curve.ExtraSlotAt(slot);
        std::memcpy(&record.extraConstantsStored[slot], &extra.constant, sizeof(double));
        std::memcpy(&record.extraModesStored[slot], &extra.mode, sizeof(int16_t));
    }
    const CurveData* data = curve.Data();
    const int32_t number = data ? data->dataSetNumber : -1;
    // The low byte of the file kind is ignored when testing for the project family. Only in a
    // project can a curve with a data set number of 0 or more refer to that set; in any other
    // container its arrays are written along with it.
    const bool project = (file.GetFileKind() & ~0xFFu) == kProjectFileFamily;
    const bool referenced = !asTemplate && number >= 0 && project;
    const int32_t arraysOfSet = curve.dataKind == 3 ? 3 : 2;

    CurveRecordHeader header{};
    header.tag = kCurveHeaderTag;
    header.recordLength = sizeof(CurveRecord);
    header.dataSetNumber = -1;
    if (!asTemplate) {
        header.dataSetOrdinal = referenced ? kReferencedDataSet : Count(file, kXdfDataSet);
        header.extraArrays = uint16_t(curve.ExtraArrayMask());
        // The extra arrays come after the curve's own data arrays, which are not written yet.
        // Example: with 10 arrays in the file and dataKind 3 the first extra one gets ordinal 13;
        // for a referenced data set nothing comes between and it gets 10.
        header.firstExtraArray = uint16_t(Count(file, kXdfArray) + (referenced ? 0 : arraysOfSet));
        header.dataSetNumber = number;
    }
    header.contourRecord = curve.Contour() ? uint16_t(1 + Count(file, kXdfContourParams)) : 0;
    header.labelRecord = curve.DataLabels() ? uint16_t(1 + Count(file, kXdfDataLabelParams)) : 0;
    StrCopyN(header.description, description, sizeof header.description);
    if (const char* error = WriteObject(file, asTemplate ? kXdfCurveTemplate : kXdfCurve, entryId,
                                        &header, sizeof header, &record, sizeof record))
        return error;

    // The data set has to be written before the extra arrays, because firstExtraArray in the
    // header already counts on that order. A template carries no data, and a referenced set is
    // stored elsewhere in the project.
    if (!asTemplate && !referenced) {
        const d3DPtrSet& set = curve.DataArrays();
        const Arry* arrays[3] = {set.X, set.Y, arraysOfSet == 3 ? set.Z : nullptr};
        if (const char* error =
                file.WriteDataSetArrays(arrays, arraysOfSet == 3 ? kXdfGridKind : 2, 0, description,
                                        uint16_t(arraysOfSet == 3 ? kXdfGridKind : 2)))
            return error;
    }
    // The arrays go out in rising slot order, empty slots left out. The reader hands them to the
    // wanted slots in the same order, so changing the order here would put arrays into the wrong
    // slots.
    for (int32_t slot = 0; slot < 6 && !asTemplate; ++slot) {
        const Arry* array = curve.ExtraSlotAt(slot).array;
        if (!array) continue;
        if (const char* error = file.WriteArray(*array, 0, uint16_t(slot))) return error;
    }
    if (const DataLabelParams* labels = curve.DataLabels()) {
        if (const char* error =
                file.WriteBlob(kXdfDataLabelParams, labels, sizeof(DataLabelParams), 0))
            return error;
    }
    if (const ContourParams* contour = curve.Contour()) {
        if (const char* error =
                file.WriteBlob(kXdfContourParams, contour, sizeof(ContourParams), 0))
            return error;
    }
    return nullptr;
}

const char* WritePlotRecord(xdfile& file, const PlotRecord& record, const int32_t* colors,
                            uint16_t entryId) {
    // The caller's colors must hold colorCount values of 4 bytes each. Without colours the stored
    // count is set to 0 in a copy of the record, so that a reader does not look for bytes that are
    // not there.
    const uint32_t colorBytes = colors ? uint32_t{record.colorCount} * 4 : 0;
    PlotRecord stored = record;
    if (!colors) stored.colorCount = 0;
    return WriteObject(file, kXdfPlot, entryId, &stored, sizeof stored, colors, colorBytes);
}

// Reading ---------------------------------------------------------------------------

const char* ReadAxis(xdfile& file, int32_t n, Axis& axis, int32_t* axisId, int32_t* diagramType) {
    AxisRecord record;
    uint16_t entryId = 0;
    if (const char* error = file.ReadFixedBlob(n, kXdfAxis, &record, kAxisBlobSize, &entryId))
        return error;
    // The check runs on the local record, so a rejected axis leaves the caller's object untouched.
    // The copy afterwards fills only the AxisRecord part of the axis.
    if (!SaneAxisValues(record)) return Text(kFileUnknownDiagram);
    TerminateTexts(record);
    std::memcpy(static_cast<AxisRecord*>(&axis), &record, sizeof record);
    // The caller's id and type count only when both pointers are given and both values are 0 or
    // more; passing -1 asks for the stored ones.
    const bool callerKnows = axisId && diagramType && *axisId >= 0 && *diagramType >= 0;
    int32_t id = entryId & kAxisIdMask;
    int32_t type = (entryId >> kAxisTypeShift) & kAxisTypeMask;
    // From version 3 on the entry id is believed. Older records take the caller's id and type when
    // known; without them a version 0 axis has its type derived from the old angle, while versions
    // 1 and 2 use the entry id. This must be settled before UpgradeAxis, which depends on both
    // values.
    if (axis.recordVersion < 3 && callerKnows) {
        id = *axisId;
        type = *diagramType;
    } else if (axis.recordVersion == 0) {
        type = DeriveOldAxisType(axis, id);
    }
    UpgradeAxis(axis, id, type);
    if (axisId) *axisId = id;
    if (diagramType) *diagramType = type;
    return nullptr;
}

namespace {

// The extra-field slots take their constants and modes from the stored copies.
void ApplyStoredExtras(Curve& curve, int32_t storedVersion) {
    for (int32_t slot = 0; slot < 6; ++slot) {
        ExtraSlot& extra = curve.ExtraSlotAt(slot);
        double constant;
        int16_t mode;
        std::memcpy(&constant, &curve.extraConstantsStored[slot], sizeof constant);
        std::memcpy(&mode, &curve.extraModesStored[slot], sizeof mode);
        // storedVersion is the number found in the file, not the one after the upgrade. Before
        // version 11 a slot in array mode could hold some other constant; only 0 and 1 are kept,
        // so 0.5 becomes 0.
        if (storedVersion < 11 && mode == kExtraArray && constant != 0 && constant != 1)
            constant = 0;
        extra.constant = constant;
        extra.mode = mode;
    }
}

// The data of a curve record: its data set (or the reference to it) and the
// extra-field arrays into the slots the header names.
const char* ReadCurveData(xdfile& file, Curve& curve, const CurveRecordHeader& header,
                          int32_t storedVersion, bool referencesOnly) {
    const int32_t kind = curve.dataKind == 3 ? 3 : 2;
    Arry* arrays[3] = {};
    // There are three ways to the data: only the reference is set, the referenced set is looked up
    // by its number, or the curve's own set is read by ordinal. The last two fill arrays, which
    // belong to this function until SetArrays takes them.
    if (header.dataSetOrdinal == kReferencedDataSet) {
        if (referencesOnly) {
            curve.SetDataSetReference(header.dataSetNumber, true);
        } else {
            if (const char* error = file.FindDataSetObject(header.dataSetNumber, arrays))
                return error;
            if (kind == 2) {
                delete arrays[2];
                arrays[2] = nullptr;
            }
        }
    } else if (const char* error =
                   file.ReadDataSetArrays(header.dataSetOrdinal, arrays, 0, -1, nullptr, nullptr)) {
        return error;
    }
    // Skipped when only the reference was set, since there are no arrays to check then. A curve
    // that is not of kind 3 drops any third array first, because ClassifyXYZ would otherwise judge
    // the shape with Z included.
    if (!(header.dataSetOrdinal == kReferencedDataSet && referencesOnly)) {
        if (kind == 2) {
            delete arrays[2];
            arrays[2] = nullptr;
        }
        // The same shape check as for curves made in the program: X and Y of a
        // curve of equal length, a 3-D grid's Z shaped by X and Y.
        if (!DataFitKind(arrays[0], arrays[1], arrays[2], kind) ||
            SetKindFromFlags(ClassifyXYZ(arrays[0], arrays[1], arrays[2])) != kind) {
            DeleteArrays(arrays);
            return Text(kFileUnknownCurve);
        }
        curve.SetArrays(arrays[0], arrays[1], arrays[2], true, true);
        if (curve.Data()) curve.Data()->dataSetNumber = header.dataSetNumber;
    }

    // After the data: new data clear the slots.
    ApplyStoredExtras(curve, storedVersion);
    // Records older than version 10 hold an ordinal that is too high by dataKind: a stored 8 with
    // dataKind 2 means that reading starts at array 6.
    int32_t ordinal = header.firstExtraArray;
    if (storedVersion < 10) ordinal -= curve.dataKind;
    // Bits 0 to 3 hold the number of arrays, bits 4 to 9 the slots they belong to. Example: 0x0142
    // means two arrays, the first for slot 2 and the second for slot 4. Without slot bits the
    // arrays go to the slots in array mode, which is why the modes must have been applied before.
    const int32_t count = header.extraArrays & 0xF;
    const bool masked = (header.extraArrays & 0x3F0) != 0;
    int32_t read = 0;
    for (int32_t slot = 0; slot < 6 && read < count; ++slot) {
        const bool wanted = masked ? (header.extraArrays & (0x10u << slot)) != 0
                                   : curve.ExtraSlotAt(slot).mode == kExtraArray;
        if (!wanted) continue;
        Arry* array = nullptr;
        if (const char* error = file.ReadArray(ordinal + read, &array, 0, -1)) return error;
        curve.SetExtraArrayRaw(slot, array);
        ++read;
    }
    return nullptr;
}

// A parameter blob named by a curve header (1 + its ordinal, 0 for none) handed
// to `take`.
template <typename Params, typename Take>
const char* ReadParams(xdfile& file, uint16_t reference, uint16_t type, Take take) {
    if (reference == 0) return nullptr;
    // The reference is one above the ordinal so that 0 can mean none: 3 names the blob with
    // ordinal 2. What take returns is the result, so it can still refuse parameters that were read
    // without error.
    Params params{};
    if (const char* error =
            file.ReadFixedBlob(reference - 1, type, &params, sizeof params, nullptr))
        return error;
    return take(params);
}

} // namespace

// The curve is filled step by step, so an error after the record was accepted leaves it partly
// read. ReadDiagramCurves and the clipboard copier pass a curve made for the purpose and drop it
// on an error.
const char* ReadCurve(xdfile& file, int32_t n, Curve& curve, char* description, bool asTemplate,
                      bool referencesOnly) {
    if (const char* error = file.SeekEntry(n, asTemplate ? kXdfCurveTemplate : kXdfCurve))
        return error;
    CurveRecordHeader header;
    if (const char* error = file.ReadRaw(&header, sizeof header)) return error;
    // Tag and length are tested before the record is read, as the bytes that follow fit
    // CurveRecord only when the stored length equals its size.
    if (header.tag != kCurveHeaderTag || header.recordLength != sizeof(CurveRecord))
        return Text(kFileUnknownCurve);
    CurveRecord record;
    if (const char* error = file.ReadRaw(&record, sizeof record)) return error;
    CopyDescription(description, header.description);
    TerminateTexts(record);

    // The curve may hold something already. It is reset before the record is copied over its
    // CurveRecord part, and labels and contour parameters are dropped explicitly because a curve
    // without stored ones, or of version 0, returns without setting new ones.
    curve.Reset(kDiagram2D);
    curve.DropContourParams();
    curve.DropDataLabels();
    std::memcpy(static_cast<CurveRecord*>(&curve), &record, sizeof record);
    const int32_t storedVersion = record.recordVersion;
    curve.UpgradeRecord();
    // A template has no data, so its slots can be filled at once. For other curves ReadCurveData
    // does this, after the arrays are in place.
    if (asTemplate) ApplyStoredExtras(curve, storedVersion);
    if (!asTemplate) {
        if (const char* error = ReadCurveData(file, curve, header, storedVersion, referencesOnly))
            return error;
    }
    // For version 0 the label and contour references of the header are not followed.
    if (storedVersion == 0) return nullptr;
    if (const char* error =
            ReadParams<DataLabelParams>(file, header.labelRecord, kXdfDataLabelParams,
                                        [&](const DataLabelParams& labels) -> const char* {
                                            // Unlike the text fields, which are cut to fit, a
                                            // label format without its terminator makes the whole
                                            // curve fail.
                                            if (!labels.FormatTerminated())
                                                return Text(kFileStringTooLong);
                                            curve.SetDataLabels(labels);
                                            return nullptr;
                                        }))
        return error;
    return ReadParams<ContourParams>(file, header.contourRecord, kXdfContourParams,
                                     [&](const ContourParams& contour) -> const char* {
                                         curve.SetContourParams(contour);
                                         return nullptr;
                                     });
}

namespace {

const char* ReadDiagramAxes(xdfile& file, Diagram& diagram, const DiagramRecordHeader& header) {
    const int32_t version = diagram.recordVersion;
    const bool old2D = version < 4 && diagram.diagramType == kDiagram2D;
    for (int32_t k = 0; k < header.axisCount; ++k) {
        const int32_t ordinal = header.firstAxis + k;
        if (file.FindEntryIndex(ordinal, kXdfAxis) < 0) return Text(kFileUnknownObject);
        int32_t id = file.FindEntryId(ordinal, kXdfAxis) & kAxisIdMask;
        // Only the place in the diagram is renumbered here, for example from entry id 3 to 4. The
        // new id is then used for the insertion and for the upgrade of old axis records.
        if (old2D) id = RenumberOld2D(id);
        // The axis takes the place the diagram gives it, whatever its own record
        // says.
        int32_t givenId = id;
        // Passing both id and type makes ReadAxis use them for axis records older than version 3.
        // It may overwrite givenId and type with what a newer record says; id stays as it is and
        // decides the place.
        int32_t type = diagram.diagramType;
        auto axis = std::make_unique<Axis>();
        if (const char* error = ReadAxis(file, ordinal, *axis, &givenId, &type)) return error;
        if (!diagram.InsertAxis(id % 3, id / 3, axis.release())) return Text(kFileUnknownDiagram);
    }
    // A second pass, made once all axes are in their places. It uses the diagram's version, not
    // the axis records' own, which ReadAxis has already raised to the current one.
    for (int32_t id = 0; diagram.axisGroups.IsValidGroup(id / 3); ++id) {
        Axis* axis = diagram.AxisById(id);
        if (!axis) continue;
        if (version == 0 && axis->maxRoundingError == 0) axis->maxRoundingError = 10;
        if (version <= 2) {
            if (id % 3 == kAxisX) axis->tickLabelGap -= 0.67;
            axis->maxRoundingError = 10;
        }
        // A link is 1 plus the id of another axis, with 0 for none, so it needs the same
        // renumbering as the ids. Example: link 4 means old id 3, which is now 4, so the link
        // becomes 5.
        if (old2D && axis->link > 0) axis->link = int16_t(1 + RenumberOld2D(axis->link - 1));
    }
    return nullptr;
}

const char* ReadDiagramCurves(xdfile& file, Diagram& diagram, const DiagramRecordHeader& header,
                              uint32_t flags, bool referencesOnly) {
    if (flags & kReadCurves) {
        for (int32_t k = 0; k < header.curveCount; ++k) {
            std::unique_ptr<Curve> curve(Curve::ConstructEmpty(kDiagram2D));
            if (!curve) return Text(kFileNoRoomForCurves);
            if (const char* error =
                    ReadCurve(file, header.firstCurve + k, *curve, nullptr, false, referencesOnly))
                return error;
            diagram.AddCurve(curve.release());
        }
    }
    // A header that promises a template while the container holds no template entry at all is not
    // an error; the diagram is just read without one.
    if ((flags & kReadTemplate) && header.hasTemplate && file.CountEntries(kXdfCurveTemplate) > 0) {
        std::unique_ptr<Curve> curve(Curve::ConstructEmpty(kDiagram2D));
        if (!curve) return Text(kFileNoRoomForCurves);
        if (const char* error =
                ReadCurve(file, header.templateOrdinal, *curve, nullptr, true, referencesOnly))
            return error;
        diagram.SetCurveTemplate(curve.release());
    }
    return nullptr;
}

} // namespace

const char* ReadDiagram(xdfile& file, int32_t n, Diagram& diagram, uint32_t flags,
                        char* description, bool referencesOnly) {
    if (const char* error = file.SeekEntry(n, kXdfDiagram)) return error;
    DiagramRecordHeader header;
    if (const char* error = file.ReadRaw(&header, sizeof header)) return error;
    if (header.tag != kDiagramHeaderTag || header.settingsLength != sizeof(DiagramSettings))
        return Text(kFileUnknownDiagram);
    // Read into a diagram of its own, so that a damaged record leaves the caller's
    // diagram as it was.
    auto fresh = std::make_unique<Diagram>();
    if (const char* error =
            file.ReadRaw(static_cast<DiagramSettings*>(fresh.get()), sizeof(DiagramSettings)))
        return error;
    // The type and the values are checked before anything uses them: the type steers the reading
    // of the axes and the upgrades that follow.
    if (!IsKnownDiagramType(fresh->diagramType) || !SaneDiagramValues(*fresh))
        return Text(kFileUnknownDiagram);
    TerminateTexts(*fresh);
    // From here on the caller's description is filled even when a later step fails; only the
    // diagram itself is kept back until the end.
    CopyDescription(description, header.description);
    fresh->ResetRuntime();
    if (flags & kReadAxes) {
        if (const char* error = ReadDiagramAxes(file, *fresh, header)) return error;
    }
    if (const char* error = ReadDiagramCurves(file, *fresh, header, flags, referencesOnly))
        return error;
    // The upgrade has to come last. ReadDiagramAxes still needs the stored diagram version, and
    // the version 0 step folds the tick flags of axes that must already be there.
    UpgradeDiagramSettings(*fresh);

    // Reached only when everything was read, so the caller's old contents are given up just when
    // their replacement is complete.
    diagram.Clear();
    fresh->MoveContents(diagram, kMoveSettings | kMoveAxes | kMoveCurves | kMoveTemplate);
    return nullptr;
}

void UpgradeDiagramSettings(Diagram& d) {
    // Done for every version: a gap of 0 or less says that the frame is hidden. A stored -5
    // becomes a gap of 5 with frameShown 0. A positive gap leaves frameShown as it was stored.
    if (d.frameGap <= 0) {
        d.frameGap = int16_t(-d.frameGap);
        d.frameShown = 0;
    }
    d.layoutDirty = 1;
    // The later tests need the version as stored, since recordVersion is changed further down.
    // Both versions this function ends with take the early return on another call, so steps such
    // as the scaling by 1.3 are not repeated.
    const int32_t v = d.recordVersion;
    if (v == kDiagramPaletteVersion || v >= kDiagramRecordVersion) return;
    if (v == 0) {
        d.minorTickSize = 60;
        d.gridLineWidth = 50;
        d.subSupShift *= 1.3;
        // In version 0 records a colour index above 16 or a flag above 1 is taken as a sign that
        // the fields hold no usable values. The legend fields are tested first, and the background
        // and data area only when those failed; either way the lamps are reset.
        if (d.oldLegendColorIndex > 16 || d.legendTransparent > 1) {
            d.oldLegendColorIndex = 0;
            d.legendTransparent = 0;
            if (d.oldBackgroundColorIndex > 16 || d.oldDataAreaColorIndex > 16) {
                d.oldBackgroundColorIndex = 0;
                d.oldDataAreaColorIndex = 0;
                d.legendFlags = 0;
            }
            d.ResetLamps();
        } else if (d.ignoreFaceOrientation > 1) {
            d.ResetLamps();
        }
        d.legendTitle[0] = 0;
        d.legendFlags = 0;
        if (d.diagramType == kDiagram2D) {
            for (int32_t id = 0; d.axisGroups.IsValidGroup(id / 3); ++id) {
                // Applied on top of UpgradeAxis, which has already cut the flags of older axis
                // records to four bits. Example: 0x000A becomes 0x0005.
                if (Axis* axis = d.AxisById(id)) axis->tickFlags = FoldTickPairs(axis->tickFlags);
            }
        }
        d.frameIncludes = 5;
    }
    if (v <= 3) {
        // A diagram seen straight from above with a depth over 100 times its height is turned into
        // a contour diagram. Example: width 0.6, height 0.005 and depth 0.8 pass, as 0.8 is more
        // than 0.5; the result has depth 0.4, height 0.6 and view angle 40.
        if (d.diagramType != kDiagram2D && d.relDepth > 100 * d.relHeight &&
            std::fabs(d.viewAngle - 90) <= 1e-5) {
            d.SetType(kDiagramContour, false);
            d.viewAngle = 40;
            d.relDepth /= 2;
            d.relHeight = d.relWidth;
        }
        d.maxContoursPerLevel = 250;
    }
    if (v <= 4) d.legendFontSize = 100;
    if (v <= 5) {
        d.legendBackground = -5;
        d.backgroundColor = -5;
        d.dataAreaColor = -5;
        // Diagrams up to version 5 end at the palette version, and the last line of the function
        // leaves that alone. The others that get this far end at kDiagramRecordVersion.
        d.recordVersion = kDiagramPaletteVersion;
    }
    if (v <= 5 || v == 7) {
        // The cast goes through DiagramSettings because the offsets count from the start of that
        // part, not from the start of the Diagram object.
        auto* bytes = reinterpret_cast<unsigned char*>(static_cast<DiagramSettings*>(&d));
        std::memset(bytes + kStaleSettingsStart, 0, kStaleSettingsEnd - kStaleSettingsStart);
    }
    if (v <= 5 || v == 7 || v == 8) d.areaColorDensity = int16_t(d.interpolationDensity);
    if (d.recordVersion != kDiagramPaletteVersion) d.recordVersion = kDiagramRecordVersion;
}

const char* ReadPlotRecord(xdfile& file, int32_t n, PlotRecord& record, int32_t* colors) {
    if (const char* error = file.SeekEntry(n, kXdfPlot)) return error;
    PlotRecord stored;
    if (const char* error = file.ReadRaw(&stored, sizeof stored)) return error;
    if (stored.tag != kPlotRecordTag || !SanePlotRecordValues(stored))
        return Text(kFileUnknownPlot);
    Terminate(stored.faceName);
    Terminate(stored.title);
    record = stored;
    if (!colors) return nullptr;
    // The caller's colors must have room for kPlotPaletteSize values. More stored colours are not
    // read, but record.colorCount keeps the larger number, so users of the record have to limit it
    // themselves.
    const int32_t wanted =
        record.colorCount < kPlotPaletteSize ? record.colorCount : kPlotPaletteSize;
    // Missing or damaged colours do not fail the plot: the record is still returned, with
    // colorCount 0.
    if (file.ReadRaw(colors, uint32_t(wanted) * 4)) record.colorCount = 0;
    return nullptr;
}

// Plot window values ---------------------------------------------------------------

namespace {

// The fields a plot window and its record share as they are.
using PlotValueFields =
    RecordFields<ArrayField<&PlotWindowValues::title, &PlotRecord::title>,
                 Field<&PlotWindowValues::paperWidth, &PlotRecord::paperWidth>,
                 Field<&PlotWindowValues::paperHeight, &PlotRecord::paperHeight>,
                 ArrayField<&PlotWindowValues::fontValues, &PlotRecord::fontValues>,
                 ArrayField<&PlotWindowValues::fontBytes, &PlotRecord::fontBytes>,
                 ArrayField<&PlotWindowValues::faceName, &PlotRecord::faceName>,
                 Field<&PlotWindowValues::decimalComma, &PlotRecord::decimalComma>,
                 Field<&PlotWindowValues::middleDot, &PlotRecord::middleDot>,
                 Field<&PlotWindowValues::fileNamePrintPos, &PlotRecord::fileNamePrintPos>>;

} // namespace

void PlotValuesFromRecord(const PlotRecord& record, const int32_t* colors, PlotWindowValues& out) {
    out = PlotWindowValues{};
    const int32_t count = std::min<int32_t>(record.colorCount, kPlotPaletteSize);
    // Without colours the palette count is 0 whatever the record says. The background of older
    // records relies on this below.
    out.paletteCount = colors ? count : 0;
    for (int32_t i = 0; i < out.paletteCount; ++i)
        out.palette[i] = colors[i];
    PlotValueFields::FromRecord(record, out);
    Terminate(out.title);
    Terminate(out.faceName);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    if (record.version >= 3) {
        out.background = record.background;
    } else {
        // Before version 3 the two bytes at offset 10 hold a palette index instead of a colour. An
        // index outside the palette gives -5, and so does every index when no colours were passed.
        int16_t index;
        std::memcpy(&index, bytes + 10, sizeof index);
        out.background = index >= 0 && index < out.paletteCount ? out.palette[index] : -5;
    }
    if (record.version <= 1) {
        out.hasOption = true;
        out.option = record.option;
    }
    // Must run after the shared fields were copied, because it replaces the font size and paper
    // size taken over from there.
    if (record.version == 0) {
        // The older geometry: a font size and the paper as area and aspect.
        constexpr double kOldPaperUnit = 2.614720725068;
        int16_t d;
        std::memcpy(&d, bytes + 8, sizeof d);
        // A value above 0 is scaled by 7.5, any other by -10, then rounded to the nearest whole
        // number: 10 gives 75 and -12 gives 120.
        out.fontValues[0] = int16_t(std::floor(d * (d <= 0 ? -10 : 7.5) + 0.5));
        const double e = record.paperHeight;
        const double g = record.paperWidth;
        // Here paperHeight holds width over height, and paperWidth the root of the area times the
        // unit. Example: a ratio of 4 and 10 units give width 2 * 10 = 20 and height 10 / 2 = 5. A
        // ratio of 0 or less leaves the copied sizes.
        if (e > 0) {
            out.paperWidth = std::sqrt(e) * g / kOldPaperUnit;
            out.paperHeight = g / std::sqrt(e) / kOldPaperUnit;
        }
        if (out.option == 0) out.option = 100;
    }
}

void PlotRecordFromValues(const PlotWindowValues& values, uint16_t diagramCount, PlotRecord& out) {
    out = PlotRecord{};
    out.tag = kPlotRecordTag;
    // Only the number of colours goes into the record. The palette itself is passed separately to
    // WritePlotRecord, which then reads this many values from it.
    out.colorCount = kPlotPaletteSize;
    out.diagramCount = diagramCount;
    out.background = values.background;
    out.option = values.option;
    out.version = kPlotRecordVersion;
    PlotValueFields::ToRecord(values, out);
    Terminate(out.title);
    Terminate(out.faceName);
}

// Whole plots --------------------------------------------------------------------------

const char* WritePlotPage(xdfile& file, const PlotRecord& record, const int32_t* colors,
                          const PlotPage& page) {
    // The caller's diagramCount and firstDiagram are replaced in a copy. The plot record is
    // written first, so firstDiagram is the ordinal that the first diagram written below will get.
    PlotRecord stored = record;
    stored.diagramCount = uint16_t(page.Count());
    stored.firstDiagram = Count(file, kXdfDiagram);
    if (const char* error = WritePlotRecord(file, stored, colors, kPlotRecordId)) return error;
    for (int32_t i = 0; i < page.Count(); ++i) {
        const PlotPageEntry* entry = page.EntryAt(i);
        if (!entry->diagram) continue;
        if (const char* error = WriteDiagram(file, *entry->diagram, kDiagramFullId, entry->name))
            return error;
    }
    return nullptr;
}

const char* ReadDiagramPage(xdfile& file, int32_t first, int32_t count, PlotPage& page,
                            bool referencesOnly) {
    // Everything is collected in a page of its own, so an error at any diagram leaves the caller's
    // page unchanged and frees what was read so far.
    PlotPage fresh;
    for (int32_t k = 0; k < count; ++k) {
        auto diagram = std::make_unique<Diagram>();
        char name[kXdfDescriptionSize] = {};
        if (const char* error =
                ReadDiagram(file, first + k, *diagram, kReadAll, name, referencesOnly))
            return error;
        auto* entry = new PlotPageEntry(diagram.release(), 1);
        StrCopyN(entry->name, name, sizeof entry->name);
        fresh.Append(entry);
    }
    // The old page's entries go with `fresh`.
    page.SwapWith(fresh);
    return nullptr;
}

const char* ReadPlotPage(xdfile& file, int32_t n, PlotRecord& record, int32_t* colors,
                         PlotPage& page, bool referencesOnly) {
    // Record and colours are read into locals and handed over only after the diagrams have
    // succeeded, so the record, colours and page of the caller change together or not at all.
    PlotRecord read;
    int32_t readColors[kPlotPaletteSize] = {};
    if (const char* error = ReadPlotRecord(file, n, read, readColors)) return error;
    if (const char* error =
            ReadDiagramPage(file, read.firstDiagram, read.diagramCount, page, referencesOnly))
        return error;
    record = read;
    if (colors) std::memcpy(colors, readColors, sizeof readColors);
    return nullptr;
}

// The clipboard copier ----------------------------------------------------------------

const char* CopyPlotObjectToClipboard(win::HWND window, xdfile& file, uint16_t type,
                                      int32_t ordinal, uint16_t id) {
    XtdClipbdFile clip;
    char description[kXdfDescriptionSize] = {};
    int32_t format = -1;
    switch (type) {
    case kXdfDiagram: {
        Diagram diagram;
        // With referencesOnly false the arrays of referenced data sets are loaded into the curves,
        // so WriteDiagram has the data at hand when the target is not a project.
        if (const char* error = ReadDiagram(file, ordinal, diagram, kReadAll, description, false))
            return error;
        if (const char* error = WriteDiagram(clip, diagram, id, description)) return error;
        format = kClipDiagram;
        break;
    }
    case kXdfAxis: {
        // The axis is passed on byte for byte without ReadAxis. It keeps its stored version and
        // its own entry id, whose type bits a later ReadAxis needs; the id argument is not used
        // here.
        AxisRecord record;
        uint16_t entryId = 0;
        if (const char* error =
                file.ReadFixedBlob(ordinal, kXdfAxis, &record, kAxisBlobSize, &entryId))
            return error;
        if (const char* error = clip.WriteBlob(kXdfAxis, &record, kAxisBlobSize, entryId))
            return error;
        format = kClipAxis;
        break;
    }
    case kXdfCurve: {
        std::unique_ptr<Curve> curve(Curve::ConstructEmpty(kDiagram2D));
        if (const char* error = ReadCurve(file, ordinal, *curve, description, false, false))
            return error;
        if (const char* error = WriteCurve(clip, *curve, id, description, false)) return error;
        format = kClipCurve;
        break;
    }
    case kXdfPlot: {
        PlotRecord record;
        int32_t colors[kPlotPaletteSize] = {};
        if (const char* error = ReadPlotRecord(file, ordinal, record, colors)) return error;
        // Count and start are saved before firstDiagram is set to 0, the ordinal of the first
        // diagram in the new container. They still address the diagrams in the source file.
        const int32_t diagrams = record.diagramCount;
        const int32_t first = record.firstDiagram;
        record.firstDiagram = 0;
        // ReadPlotRecord fills at most kPlotPaletteSize colours but leaves a larger count in the
        // record. Without this limit WritePlotRecord would read past the end of the local array.
        if (record.colorCount > kPlotPaletteSize) record.colorCount = kPlotPaletteSize;
        if (const char* error = WritePlotRecord(clip, record, colors, id)) return error;
        for (int32_t k = 0; k < diagrams; ++k) {
            Diagram diagram;
            const int32_t n = first + k;
            // Each diagram keeps its own entry id, since WriteDiagram decides from it whether
            // curves and a template are written.
            const uint16_t diagramId = file.FindEntryId(n, kXdfDiagram);
            if (const char* error = ReadDiagram(file, n, diagram, kReadAll, description, false))
                return error;
            if (const char* error = WriteDiagram(clip, diagram, diagramId, description))
                return error;
        }
        format = kClipPlot;
        break;
    }
    default:
        return kClipTypeNotCopiedText;
    }
    return clip.CopyToClipboard(window, nullptr, format);
}

void InstallPlotClipboardCopier() {
    // The copier is registered as a plain function, so its parameters and result must keep
    // matching what SetClipObjectCopier accepts.
    SetClipObjectCopier(CopyPlotObjectToClipboard);
}
