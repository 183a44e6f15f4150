// The fit record (XDF record type 22, 1700 bytes, little-endian, byte-packed): the
// model part that FitModel converts itself to and from, and the window part that
// the fit window fills.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kFitRecordType = 22;
inline constexpr int32_t kFitRecordId = 2401;
inline constexpr int32_t kFitRecordSize = 1700;
// The leading bytes that make up the model part (records of version 0 hold only these).
inline constexpr int32_t kFitModelPartSize = 898;
inline constexpr int32_t kFitRecordParams = 30;
inline constexpr int32_t kFitRecordTitleSize = 80;
inline constexpr int32_t kFitLabelFormatSize = 512;
inline constexpr uint16_t kFitRecordVersion = 3;
inline constexpr uint16_t kFitRecordNoModel = 0xFFFF;
// The packed position of a dialog that was not open.
inline constexpr int32_t kFitNoPosition = int32_t(0x80008000u);

#pragma pack(push, 1)

// The model part, bytes 0 to 897.
struct FitModelPart {
    uint16_t key;
    int16_t flags[kFitRecordParams];
    double values[kFitRecordParams];
    int16_t count;
    char title[kFitRecordTitleSize];
    int16_t dataSetRecord;
    char labelFormat[kFitLabelFormatSize];
};

struct FitDataSection {
    int32_t start;
    int32_t count;
    int32_t step;
};

struct FitModelRecord {
    FitModelPart model;
    FitDataSection section[2];
    uint8_t reserved[718];
    int32_t plotOptions;
    int32_t dataSetNumber;
    int32_t curvePoints;
    double curveStart;
    double curveEnd;
    int16_t weighting;
    int16_t dataArrays;
    int16_t windowFlags;
    uint16_t labelFlags;
    int32_t sectionDialogPos;
    int32_t paramDialogState;
    int32_t paramDialogOffset;
    uint16_t version;
    uint16_t isUserModel;
    uint16_t hasDataSet;
    uint16_t hasWeights;
    uint16_t curveTemplates;
    uint16_t hasDiagram;
};

#pragma pack(pop)

static_assert(sizeof(FitModelPart) == kFitModelPartSize);
static_assert(offsetof(FitModelPart, flags) == 2);
static_assert(offsetof(FitModelPart, values) == 62);
static_assert(offsetof(FitModelPart, count) == 302);
static_assert(offsetof(FitModelPart, title) == 304);
static_assert(offsetof(FitModelPart, dataSetRecord) == 384);
static_assert(offsetof(FitModelPart, labelFormat) == 386);

static_assert(sizeof(FitModelRecord) == kFitRecordSize);
static_assert(offsetof(FitModelRecord, section) == 898);
static_assert(offsetof(FitModelRecord, reserved) == 922);
static_assert(offsetof(FitModelRecord, plotOptions) == 1640);
static_assert(offsetof(FitModelRecord, dataSetNumber) == 1644);
static_assert(offsetof(FitModelRecord, curvePoints) == 1648);
static_assert(offsetof(FitModelRecord, curveStart) == 1652);
static_assert(offsetof(FitModelRecord, curveEnd) == 1660);
static_assert(offsetof(FitModelRecord, weighting) == 1668);
static_assert(offsetof(FitModelRecord, dataArrays) == 1670);
static_assert(offsetof(FitModelRecord, windowFlags) == 1672);
static_assert(offsetof(FitModelRecord, labelFlags) == 1674);
static_assert(offsetof(FitModelRecord, sectionDialogPos) == 1676);
static_assert(offsetof(FitModelRecord, paramDialogState) == 1680);
static_assert(offsetof(FitModelRecord, paramDialogOffset) == 1684);
static_assert(offsetof(FitModelRecord, version) == 1688);
static_assert(offsetof(FitModelRecord, isUserModel) == 1690);
static_assert(offsetof(FitModelRecord, hasDataSet) == 1692);
static_assert(offsetof(FitModelRecord, hasWeights) == 1694);
static_assert(offsetof(FitModelRecord, curveTemplates) == 1696);
static_assert(offsetof(FitModelRecord, hasDiagram) == 1698);
// The block copied from the fit window's state.
static_assert(offsetof(FitModelRecord, labelFlags) + sizeof(uint16_t) -
                  offsetof(FitModelRecord, dataSetNumber) ==
              32);
