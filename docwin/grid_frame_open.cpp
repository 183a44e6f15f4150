// Opening a data-entry grid window on a set (menu command, client request 16),
// re-making one from a project, and the start-up registration with the client.
#include "docwin/grid_frame.h"
#include "docwin/grid_frame_p.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset_classify.h"
#include "datafiles/xdf_container.h"
#include "docwin/docwin_resources.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/projects.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/dset_grid.h"
#include "uikit/grid/grid_dialog.h"

#include <cstring>
#include <memory>

namespace {

// Gives a data set its one grid window, either on request or from a project record. Opening looks
// up the set, asks for one when the number is unknown, and brings up the window that the set's
// gridWindow already points to before it makes a new one. Re-making checks the record first, reads
// pending arrays from the file if the state flags announce them, and restores view and marks once
// the window exists. Both paths create the window through the same helper, and the registration at
// the end hands them to the client.
constexpr const char* kBadSetIndex = "Formatfehler: Ungültiger Datensatzindex!";

// Creates the window at the size its data call for (or the recorded one) on the
// current layer (or the recorded layers); null after a failure.
GridFrame* CreateFrame(Velquo& client, std::unique_ptr<GridFrame> frame, const d2DSet& shown,
                       const ProjectWindowRecord* record) {
    // A Z grid opens 640 by 480, other data 320 by 480. Recorded sizes replace this only when both
    // are positive.
    const bool grid = (GridClasses(shown) & kXyzGrid) != 0;
    int32_t w = grid ? GridFrame::kGridWidth : GridFrame::kWidth;
    int32_t h = GridFrame::kHeight;
    win::POINT at{-1, -1};
    int32_t layer = client.Layers().CurrentLayer() - 1;
    if (record) {
        if (record->w > 0 && record->h > 0) {
            w = record->w;
            h = record->h;
        }
        at = win::POINT{record->x, record->y};
        frame->SetLayerWord(record->layerWord);
        // A nonzero recorded layer word has already placed the window, so no current layer is
        // passed. A zero word leaves it on the current one.
        if (record->layerWord) layer = -1;
    }
    if (!frame->CreateWithSize(w, h, layer, record ? &at : nullptr)) return nullptr;
    // Ownership leaves the unique_ptr only after a successful creation; a failed frame is
    // destroyed on return.
    return frame.release();
}

} // namespace

GridFrame* OpenInputGrid(Velquo& client, int32_t n) {
    for (;;) {
        // A negative or unknown n ends up here, and a refused set comes back as -1 to ask again.
        if (!client.At(n)) {
            n = AskSetToEdit(client, &client, client.ActiveDataSet());
            if (n < 0) return nullptr;
        }
        VelquoData* set = client.At(n);
        if (!set) return nullptr;
        if (auto* open = static_cast<GridFrame*>(set->gridWindow)) {
            if (open->IsIconic()) open->ShowWindow(win::SW_RESTORE);
            open->BringWindowToTop();
            // Adds the current layer and keeps the others: layer 3 sets bit 0x4 in the layer word.
            if (const int32_t layer = client.Layers().CurrentLayer(); layer >= 1 && layer <= 16)
                open->SetLayerWord(open->LayerWord() | (1u << (layer - 1)));
            client.Windows().ActivateWindow(open);
            return open;
        }
        if (!CanShowInGrid(*set)) {
            // With fewer than two sets there is no other to choose, so the loop ends instead of
            // asking again.
            if (client.Count() < 2) return nullptr;
            ErrorBox(&client, DSetGrid::LayoutErrorText);
            n = -1;
            continue;
        }
        return CreateFrame(client, std::make_unique<GridFrame>(&client, set, nullptr), *set,
                           nullptr);
    }
}

namespace {

GridViewState StateOf(const ProjectWindowRecord& record) {
    GridViewState state{};
    static_assert(sizeof state <= sizeof record.values);
    // The state is copied bytewise out of the record's value area; the assertion keeps the copy
    // within it.
    std::memcpy(&state, record.values, sizeof state);
    return state;
}

bool HasPendingInput(const GridViewState& state) {
    return (state.flags & (kGridStatePending | kGridStateNotInStep)) != 0;
}

} // namespace

const char* CheckInputGridRecord(Velquo& client, const ProjectWindowRecord& record) {
    const GridViewState state = StateOf(record);
    const VelquoData* set = client.At(state.owner);
    if (!set) return kBadSetIndex;
    // Without input of its own the window shows the set itself.
    if (!HasPendingInput(state) && !CanShowInGrid(*set)) return kBadSetIndex;
    return nullptr;
}

const char* InputGridFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                 int32_t windowId) {
    // Checked here too, so that set below cannot be null.
    if (const char* error = CheckInputGridRecord(client, record)) return error;
    GridViewState state = StateOf(record);
    VelquoData* set = client.At(state.owner);
    const bool pending = HasPendingInput(state);
    d2DSet input;
    if (pending) {
        Arry* arrays[3] = {};
        if (const char* error =
                file.ReadDataSetArrays(-1, arrays, 0, kArryDouble, nullptr, nullptr))
            return error;
        Arry* members[3] = {&input.X, &input.Y, &input.Z};
        for (int i = 0; i < 3; ++i) {
            if (!arrays[i]) continue;
            // The arrays read from the file belong to this function: their contents are swapped
            // into input and the emptied objects deleted. A missing array leaves its member empty.
            members[i]->Swap(*arrays[i]);
            delete arrays[i];
        }
        input.noZ = input.Z.NumDims() > 0 ? 0 : 1;
    }
    // A set that already has a grid window keeps it as it is, and the record counts as done.
    if (set->gridWindow) return nullptr;
    d2DSet* shown = pending ? &input : nullptr;
    GridFrame* frame =
        CreateFrame(client, std::make_unique<GridFrame>(&client, set, shown, windowId),
                    *(pending ? &input : set), &record);
    if (!frame) return "Fehler beim Erzeugen des Eingabefensters";
    if (GridDialog* dialog = frame->Dialog()) {
        dialog->Grid()->SetViewState(state);
        if (state.flags & kGridStatePending) frame->ModifiedState(1);
        dialog->SetSyncState((state.flags & kGridStateNotInStep) ? 1 : 0);
        // Comes last because the caption shows the marks set just before.
        frame->UpdateCaption();
    }
    return nullptr;
}

void RegisterInputGridWindows() {
    RegisterDocwinResources();
    SetProjectWindowMaker(kInputGridProjectKind, &InputGridFromProject);
    SetProjectWindowCheck(kInputGridProjectKind, &CheckInputGridRecord);
    // The menu command names no set, so -1 makes OpenInputGrid ask for one.
    SetClientCommand(CM_INPUTGRID, CM_INPUTGRID,
                     [](Velquo& client, int) { OpenInputGrid(client, -1); });
    SetInputGridHandler(
        [](Velquo& client, int32_t n) { return OpenInputGrid(client, n) != nullptr; });
}
