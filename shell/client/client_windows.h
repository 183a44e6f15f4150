// The client's document windows: the walks over them, the finders, the query
// every window answers, the active window, and the counters that give new
// windows their ids.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>
#include <functional>
#include <vector>

class DMDIChild;
class IdxSel;
class Velquo;
namespace win {
class Window;
}

// The codes of the walk over the document windows (WindowQuery::code). The
// negative ones are answered by the client for every document window, or passed
// on as a message; the others are handed to the windows, each kind answering
// those it knows.
enum WindowQueryCode : int32_t {
    kWqRedraw = 0,
    kWqSetsInView = 1,    // sets flagged for the data view
    kWqSetsModified = 2,  // sets flagged modified
    kWqNames = 3,         // the sets' names changed
    kWqSetReplaced = 4,   // set arg's arrays are replaced (value 0: about to be)
    kWqSearch = 5,        // the data view that shows the sets
    kWqPalette = 7,       // ptr: the client's colour table
    kWqCurveStyle = 8,    // value: the set whose curve style changed, -1 all
    kWqSetsMoved = 9,     // value, arg, extra: the move of sets in the chain
    kWqById = -500,       // ptr := the window with id value
    kWqNthOfKinds = -499, // result := the arg-th window of the kinds in value
    kWqZOrder = -498,     // ptr: the z-order list that receives the windows
    kWqByTitle = -497,    // result := the window whose title matches ptr
    kWqPlots = -496,      // counts the plot windows, ptr := one of them
    kWqFillList = -495,   // adds the windows of kinds arg to the list result
    kWqCloseQuery = -494, // value := whether all may close
    kWqChangedSinceProject = -493,
    kWqSetStateBit = -492, // state bit 1 := value not 0
    kWqRecordInProject = -491,
    kWqMarkSaved = -490,
    kWqLayerBits = -489,    // value |= the layer bits of every window
    kWqSetLayerBits = -488, // layer bits of value set (arg not 0) or cleared
    kWqAddLayerWhereShared = -487,
    kWqAddLayerWhereOnly = -486,
    kWqRemoveLayer = -485,
    kWqLayerCloseQuery = -484,
    kWqTakeRanks = -483, // ptr: the list of z ranks the windows take
    kWqListRanks = -482, // ptr: the list the windows' z ranks are added to
    kWqDestroy = -481,
    kWqCommandWindow = -480,
    kWqNoticeFit = -479,   // the data-set notice arg with result to fit windows
    kWqNoticePlot = -478,  // the same to plot windows
    kWqNoticeImage = -477, // the same to image windows
    kWqPrinterChanged = -476,
    kWqSaveSettings = -475,
    kWqShowHidden = -474, // hidden windows are shown far outside the area
};

// The record handed to every document window in a walk.
struct WindowQuery {
    int32_t code = 0;
    int32_t value = 0;
    int32_t arg = 0;
    int32_t extra = 0;
    void* ptr = nullptr;
    void* result = nullptr;
};

// Window-id counters of the client, in their stored order.
enum WindowCounter : int {
    kCntDataView,
    kCntPlot,
    kCntInputGrid,
    kCntEditor,
    kCntOptics,
    kCntFit,
    kCntImage,
    kCntCount
};

class ClientWindows {
public:
    explicit ClientWindows(Velquo& client) : client_(client) {}
    ClientWindows(const ClientWindows&) = delete;
    ClientWindows& operator=(const ClientWindows&) = delete;

    // Window ids.
    using CounterTable = int32_t[kCntCount];

    int32_t* Counter(WindowCounter kind) { return &counters_[kind]; }
    // The counters as a project stores them and a kept workspace exchanges them.
    CounterTable& Counters() { return counters_; }
    int32_t* OtherCounter() { return &otherCounter_; }
    // A window with the id is gone: the counter that issued it steps back.
    void IdReleased(int32_t id);

    // Document windows in child order, without those parked while a project opens.
    std::vector<DMDIChild*> DocumentWindows() const;
    // Calls fn for each child; the next child is fetched first, so fn may destroy
    // the child it was given.
    void ForEachChild(const std::function<void(win::Window&)>& fn);
    // The query walk over the document windows.
    void QueryWindows(WindowQuery& query);
    DMDIChild* FindChildById(int32_t id);
    DMDIChild* ActiveChild() const;
    void ActivateWindow(DMDIChild* child);
    // 0 all may close, 1 any changed since the project was saved.
    bool WindowsQuery(int32_t type, int32_t mask);
    // The windows kept out of every walk (a project's that is not shown).
    std::vector<win::Window*>& Parked() { return parked_; }

    // Finders (masks are kind bits, -1 all kinds).
    struct ZEntry {
        win::HWND handle;
        DMDIChild* window;
        int32_t rank;
    };
    // n >= 0: the n-th window of the kinds; -1000: the one with the focus; -999
    // the topmost.
    DMDIChild* FindWindowOfKinds(uint32_t mask, int32_t n);
    // Modes: 0 equal, 2 begins with, 4 ends with, 6 contains; +1 with regard to case.
    DMDIChild* FindChildByTitle(uint32_t mask, const char* text, int32_t mode);
    DMDIChild* FindCommandWindow();
    // id 0: the current plot, or the only plot window.
    DMDIChild* FindPlotWindow(int32_t id);
    int32_t CurrentPlot() const { return currentPlot_; }
    void SetCurrentPlot(int32_t id) { currentPlot_ = id; }
    int32_t FillWindowList(IdxSel* list, int32_t mask, int32_t excludedId);
    // The diagrams of the plot window with the id into the list, the current one
    // selected (value index + 1); no such plot: value 0 selected, 0 returned.
    int32_t FillDiagramList(IdxSel* list, int32_t plotId);
    void PropagateDataSet(int32_t mode, int32_t n);
    void RefreshDataSetViews(int32_t n) { PropagateDataSet(0, n); }
    void BroadcastSettingsWrite();

private:
    Velquo& client_;
    CounterTable counters_ = {100, 15302, 5102, 5202, 5302, 10302, 20302};
    int32_t otherCounter_ = 25302;
    int32_t currentPlot_ = 0;
    std::vector<win::Window*> parked_;
};
