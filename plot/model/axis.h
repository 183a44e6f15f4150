// The axis record, the descriptors new axes are built from, and the axis groups
// of a diagram.
#pragma once

#include <cstddef>
#include <cstdint>

class Diagram;

// Axis kinds; an axis id is kind + 3 x group.
enum : int32_t { kAxisX = 0, kAxisY = 1, kAxisZ = 2, kAxisKinds = 3 };

inline constexpr int32_t kAxisRecordVersion = 3;

// Bits of AxisRecord::lineFlags.
enum : uint16_t { kAxisNoLine = 0x1 };

#pragma pack(push, 1)
// The stored part of an axis (548 bytes, little-endian).
struct AxisRecord {
    uint8_t reserved0[4];
    int16_t scaleType; // 1 undivided, 2 linear, 3 and 4 logarithmic
    double rangeMin;
    double rangeMax;
    int16_t reversed;
    double endGap;
    double startGap;
    double tickStep;
    int16_t unlabelledTicks;
    int16_t minorTicks;
    int16_t minorPattern;
    double tickOutside;
    double displayFactor;
    double displayOffset;
    int16_t minDigits;
    double tickLabelGap;
    double labelTitleGap;
    double gridSegment;
    double position;
    double gridSegment2;
    double position2;
    uint16_t
        tickFlags; // one bit per side: 0x01/0x02 ticks, 0x04/0x08 not at minor, 0x10/0x20 labels
    double oldAngle;
    uint8_t layout3D[8];
    char title[256];
    char axisName[16];
    int16_t link; // 0 or 1 + id of the reference axis
    int16_t maxRoundingError;
    int16_t recordVersion;
    int16_t oldTickPlacement;
    int16_t scaleData;
    int16_t labelMinorTicks;
    uint16_t lineFlags;
    int16_t reserved1;
    uint8_t reserved2[16];
    int16_t reserved3;
    int16_t reserved4;
    int16_t freeLabelFormat;
    char labelFormat[80];
    uint8_t reserved5[12];
};
#pragma pack(pop)

static_assert(sizeof(AxisRecord) == 548, "stored axis record");
static_assert(offsetof(AxisRecord, scaleType) == 4);
static_assert(offsetof(AxisRecord, rangeMin) == 6);
static_assert(offsetof(AxisRecord, reversed) == 22);
static_assert(offsetof(AxisRecord, tickStep) == 40);
static_assert(offsetof(AxisRecord, tickOutside) == 54);
static_assert(offsetof(AxisRecord, minDigits) == 78);
static_assert(offsetof(AxisRecord, gridSegment) == 96);
static_assert(offsetof(AxisRecord, position2) == 120);
static_assert(offsetof(AxisRecord, tickFlags) == 128);
static_assert(offsetof(AxisRecord, oldAngle) == 130);
static_assert(offsetof(AxisRecord, title) == 146);
static_assert(offsetof(AxisRecord, axisName) == 402);
static_assert(offsetof(AxisRecord, link) == 418);
static_assert(offsetof(AxisRecord, recordVersion) == 422);
static_assert(offsetof(AxisRecord, scaleData) == 426);
static_assert(offsetof(AxisRecord, lineFlags) == 430);
static_assert(offsetof(AxisRecord, freeLabelFormat) == 454);
static_assert(offsetof(AxisRecord, labelFormat) == 456);
static_assert(offsetof(AxisRecord, reserved5) == 536);

// What a new axis is built from.
struct AxisDesc {
    double position = 0;
    int32_t scaleType = 2;
    char axisName[16] = {};
    double gridSegment = 0;
    int32_t link = 0;
    uint32_t axisId = 0;

    // Named "X1-Achse", "Y2-Achse", ...; odd groups stand at 1 + 0.05 x (group div
    // 2), even ones at -0.05 x (group div 2); grid segment -0.01 in group 0.
    void Init(int32_t kind, int32_t group);
    // Init, with the names of groups 0 and 1 ("X-Achse", "Y-Achse", "Obere Achse",
    // "Rechte Achse"); group 1 axes are undivided and linked to group 0.
    void InitDefaultName(int32_t kind, int32_t group);
};

struct AxisDescEx : AxisDesc {
    double position2 = 0;
    double gridSegment2 = 0;

    // Positions from the table of the spatial arrangement (by group mod 4 and
    // kind), grid segments 0.
    void Init(int32_t kind, int32_t group);
    void SetDescPositions(double first, double second) {
        position = first;
        position2 = second;
    }
    void SetDescGridSegments(double first, double second) {
        gridSegment = first;
        gridSegment2 = second;
    }
};

// An axis: the stored record and the run-time state after it.
class Axis : public AxisRecord {
public:
    // Defaults only.
    Axis();
    static Axis* ConstructFromDesc(Diagram* diagram, const AxisDesc& desc);
    static Axis* ConstructFromDescEx(Diagram* diagram, const AxisDescEx& desc);
    static Axis* ConstructNamed(Diagram* diagram, double position, const char* name);
    // A copy of the stored record of another axis (run-time part fresh).
    static Axis* ConstructCopy(const Axis& other);

    // Every stored field to its default, run-time part reset.
    void InitDefaults();
    // Type 0 is type 1 without axis line; leaving the undivided types clears the
    // no-line bit; for types above 2 a sub-option of 0 or more sets scaleData.
    void SetScaleType(int32_t type, int32_t subOption);
    // By list index -2 .. 4; other indexes change nothing.
    void SetScaleTypeByIndex(int32_t index);
    // 0 clears, 1 sets the tick bits of a side (0x11 and 0x22); other values keep
    // them; 0x8000 is always cleared.
    void SetOptionBits(int32_t a, int32_t b);
    void SetTitle(const char* text);
    // A text sets the format and switches it on; null only switches it off.
    void SetLabelFormat(const char* text);
    void SetAxisName(const char* text);

    int32_t Kind() const { return int32_t(axisId % 3); }

    Diagram* owner = nullptr;
    int16_t sideSign = 1;
    uint32_t axisId = 0;
    int32_t diagramType = 2;
};

// Up to three axes X, Y, Z (owned) and the next group.
struct AxisGroup {
    Axis* axes[3] = {nullptr, nullptr, nullptr};
    AxisGroup* next = nullptr;

    ~AxisGroup();
    // Deletes one axis and clears its slot.
    void DeleteAxis(int32_t kind);
};
static_assert(sizeof(AxisGroup) == 32, "three axes and the link");

// Stores an axis in a slot, deleting the one that was there.
void SetGroupAxis(AxisGroup* group, int32_t kind, Axis* axis);
bool IsEmptyGroup(const AxisGroup* group);

// The owned list of axis groups of a diagram, numbered from 0.
class AxisGroupList {
public:
    AxisGroupList() = default;
    ~AxisGroupList() { Clear(); }
    AxisGroupList(const AxisGroupList&) = delete;
    AxisGroupList& operator=(const AxisGroupList&) = delete;

    AxisGroup* GroupAt(int32_t n) const;
    bool IsValidGroup(int32_t n) const { return n >= 0 && n < count; }
    // Before index n; appends for a negative n or one not below the count.
    // Returns the new count.
    int32_t InsertGroup(AxisGroup* group, int32_t n);
    AxisGroup* DetachGroup(int32_t n);
    void DeleteGroup(int32_t n);
    void Clear();
    int32_t Count() const { return count; }
    AxisGroup* First() const { return first; }

private:
    AxisGroup* first = nullptr;
    int32_t count = 0;
};

// counter + 1, back to 0 at n.
int32_t NextKind(int32_t counter, int32_t n);
// id + 1, skipping to the next group when the kind reaches `kinds`.
int32_t NextAxisId(int32_t id, int32_t kinds);
// (value + step) mod n, non-negative; 0 for n of 0 or less.
int32_t WrapIndex(int32_t value, int32_t step, int32_t n);
