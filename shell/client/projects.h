// The project file *.dpr: an XDF container holding the project header, the data
// sets, one record per document window, the command-line variables and the layer
// names; the stored records and the registry of the window kinds' re-makers.
#pragma once

#include "plot/model/curve.h"

#include <cstddef>
#include <cstdint>

class Velquo;
class xdfile;

inline constexpr uint32_t kProjectFileKind = 0x50726A01; // "Prj", version byte 1
inline constexpr uint16_t kProjectMagic = 0x6622;
inline constexpr uint16_t kProjectWindowMagic = 0x6601;
inline constexpr uint32_t kProjectSetMagic = 0x664F;
inline constexpr uint16_t kCustomLayerNames = 2336;
inline constexpr int32_t kProjectKindCount = 9;
inline constexpr int32_t kPlotCounterBase = 15302;

#pragma pack(push, 1)
struct ProjectHeader {
    uint16_t magic;
    uint16_t version;
    int32_t setRecords;
    int32_t lastSet;
    uint32_t flags; // 1 description, 2 command variables, 0x100 << i recent list i
    uint32_t kinds;
    int32_t counters[7]; // minus the initial values
    int32_t zero48;
    uint16_t windowCounts[12]; // by group in the write order
    int32_t activeSet;
    int32_t currentPlot; // minus 15302
    int32_t managerPosition;
    uint32_t palette[16];
    int32_t readTarget;
    uint16_t userTools;
    uint16_t layerWord;
    int32_t currentLayer;
    uint8_t zero164[396];
};
static_assert(sizeof(ProjectHeader) == 560);
static_assert(offsetof(ProjectHeader, counters) == 20);
static_assert(offsetof(ProjectHeader, windowCounts) == 52);
static_assert(offsetof(ProjectHeader, activeSet) == 76);
static_assert(offsetof(ProjectHeader, palette) == 88);
static_assert(offsetof(ProjectHeader, readTarget) == 152);
static_assert(offsetof(ProjectHeader, layerWord) == 158);
static_assert(offsetof(ProjectHeader, currentLayer) == 160);

struct ProjectWindowRecord {
    uint16_t magic;
    uint16_t zero2;
    uint16_t kind;
    uint16_t index; // window id minus the first id of its kind
    int32_t x, y, w, h;
    uint32_t style;
    uint32_t zero28;
    uint16_t recordType; // not 0: the window's own record follows
    uint16_t second;
    uint32_t zero36;
    int32_t values[11];
    uint32_t layerWord;
};
static_assert(sizeof(ProjectWindowRecord) == 88);
static_assert(offsetof(ProjectWindowRecord, style) == 24);
static_assert(offsetof(ProjectWindowRecord, recordType) == 32);
static_assert(offsetof(ProjectWindowRecord, values) == 40);
static_assert(offsetof(ProjectWindowRecord, layerWord) == 84);

struct ProjectSetRecord {
    uint32_t magic;
    int32_t number;
    uint32_t flags; // shape bits, 0x10000 grid, 0x20000 name, 0x40000 source, 0x80000 labels
    uint8_t zero12[32];
    CurveLayoutRecord layout;
};
static_assert(sizeof(ProjectSetRecord) == 222);
static_assert(offsetof(ProjectSetRecord, layout) == 44);
#pragma pack(pop)

// The window kinds in the order their groups are written.
inline constexpr int32_t kProjectWriteOrder[kProjectKindCount] = {0, 7, 6, 1, 2, 5, 4, 3, 8};
// The first window id of a project kind.
int32_t ProjectKindFirstId(int32_t kind);

// Re-makes a window of a project kind from its record: the file stands on the
// window's own record when the record announces one. Returns an error text or
// null. Each window subsystem registers its re-maker at start-up.
using ProjectWindowMaker = const char* (*)(Velquo& client, const ProjectWindowRecord& record,
                                           xdfile& file, int32_t id);
void SetProjectWindowMaker(int32_t kind, ProjectWindowMaker maker);
ProjectWindowMaker GetProjectWindowMaker(int32_t kind);
// The test a kind's re-maker makes of a record before it reads anything else:
// an error text or null. Saving runs it on every window's record, so that no
// project is written that its reader would refuse.
using ProjectWindowCheck = const char* (*)(Velquo& client, const ProjectWindowRecord& record);
void SetProjectWindowCheck(int32_t kind, ProjectWindowCheck check);
ProjectWindowCheck GetProjectWindowCheck(int32_t kind);

// The project-description window, installed by the document windows: `store`
// hands the open window's text to the client's description storage before a
// save, `modified` tells whether the open window holds unsaved changes, and
// `retitle` makes the window's caption anew after the project's name changed.
struct ProjectDescriptionHooks {
    void (*store)(Velquo& client) = nullptr;
    bool (*modified)(Velquo& client) = nullptr;
    void (*retitle)(Velquo& client) = nullptr;
};
void SetProjectDescriptionHooks(const ProjectDescriptionHooks& hooks);

// A stored style brought to the present format: the older version tags are
// upgraded; an unknown tag gives the default style.
void UpgradeStoredLayout(CurveLayoutRecord& layout);
