// The two messages between the MDI client and the windows that show its data:
// the client request (a window asks the client for work; a kind in wParam, a
// ClientRequest record in lParam) and the data-set notice (the client tells a
// window that data sets changed; a notice code in wParam, a data set or a record
// in lParam). Senders and receivers on every level name the codes from here.
#pragma once

#include "platform/base/win_constants.h"
#include "platform/base/win_types.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>

struct ClientRequest;
namespace win {
class Window;
}

// Kinds of the client request (wParam).
enum ClientRequestKind : int32_t {
    kCrTransferIn = 0,
    kCrTransferOut = 1,
    kCrTransferOutStyled = 2,
    kCrShowInView = 3,
    kCrFindPlot = 4,
    kCrFillWindowList = 5,
    kCrFillDiagramList = 6,
    kCrNewPlot = 7,
    kCrSetChanged = 8,
    kCrCommandText = 9,
    kCrSectionDialog = 10,
    kCrSectionDialogEx = 11,
    kCrPlotSelection = 12,
    kCrObject = 13,
    kCrInputGrid = 16,
    kCrToolEvent = 18,
    kCrToolRun = 19,
    kCrToolDrop = 20,
};

// Answers of client requests (and of the frame's argument hand-out): handled;
// kind kCrInputGrid only: an input grid was opened or brought up.
inline constexpr int32_t kRequestDone = 1000;
inline constexpr int32_t kRequestRefused = 1001;

// Sub-kinds of kind kCrObject (the record's Number).
enum ClientObjectKind : int32_t {
    kCoChain = 0,
    kCoCopySet = 1,
    kCoSelectors = 2,
    kCoDataView = 3,
    kCoPlot = 4,
    kCoFit = 5,
    kCoOptics = 6,
    kCoImage = 7,
    kCoDataSet = 8,
    kCoClipboardWrite = 9,
    kCoClipboardRead = 10,
    kCoUserTool = 11,
    kCoToolBlock = 12,
};

// lParam of kind kCrSetChanged besides a set's number: every set counts as
// modified, or the windows of the sets already marked modified update.
inline constexpr intptr_t kSetChangedAll = -1;
inline constexpr intptr_t kSetChangedMarked = -2;

// Codes of the data-set notice. The kinds of window read different codes: a
// fit window learns of renumbered sets by kFitNoticeRenumbered, plot and image
// windows by kNoticeRenumbered; plot windows learn of one changed set by
// kNoticeSetChanged, image windows of changed sets by kNoticeSetsChanged.
enum DataSetNoticeCode : int32_t {
    // To fit windows, lParam a query of the sets concerned or a set's number.
    kNoticeRedraw = 0,
    kNoticeSetReplaced = 1,  // the arrays of set lParam were replaced
    kNoticeSetReplacing = 2, // the arrays of set lParam are about to be replaced
    kNoticeSetsModified = 3,
    kNoticeArraysReplaced = 4,
    kFitNoticeRenumbered = 5, // lParam: the renumbering record
    kNoticeSetsRenamed = 6,
    // To plot windows, lParam the data set.
    kNoticeSetChanged = 8,
    kNoticeSetGoing = 14,
    kNoticeSetShown = 15, // the window answers 1 when a curve refers to the set
    // To plot and image windows, lParam the renumbering record.
    kNoticeRenumbered = 17,
    // To image windows, lParam a query of the modified sets.
    kNoticeSetsChanged = 22,
};

// Sends a client request to the MDI client of the main frame; the client's
// answer, or 0 without a client. Most kinds carry a ClientRequest record; a few
// carry a block of their own.
int64_t SendToClient(win::Window* sender, ClientRequestKind kind, win::LPARAM lParam);
// Asks `client` (kind kCrPlotSelection) whether the change a data-set notice
// carries in its lParam concerns data set `set`; false without a client.
bool ChangeConcernsSet(win::Window* client, int32_t set, win::LPARAM change);
inline int64_t SendToClient(win::Window* sender, ClientRequestKind kind, ClientRequest* record) {
    return SendToClient(sender, kind, reinterpret_cast<win::LPARAM>(record));
}
