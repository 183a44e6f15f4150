// The client's own state and its handlers behind the private pointer: the parts
// it owns, the data sets, the settings, the requests of windows and scripts, and
// the messages and commands of the client's response tables. Only the client's
// sources include it.
#pragma once

#include "core/datasets/color_table.h"
#include "core/datasets/dset.h"
#include "platform/qt/response_table.h"
#include "shell/client/dset_dialog_links.h"
#include "shell/client/user_tools.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClientLayers;
class ClientProjects;
class ClientWindows;
class DataSetEdits;
class DsetFiles;
struct ClientRequest;

struct VelquoPrivate {
    explicit VelquoPrivate(Velquo& client);
    ~VelquoPrivate();

    Velquo& q;

    // The features.
    std::unique_ptr<ClientWindows> windows_;
    std::unique_ptr<ClientLayers> layers_;
    std::unique_ptr<ClientProjects> projects_;
    std::unique_ptr<DataSetEdits> edits_;
    std::shared_ptr<DsetFiles> files_;
    UserTools userTools_;
    ToolRequests toolRequests_;

    // Data sets.
    DataChain chain_;
    int32_t active_ = 0;
    int32_t readTarget_ = -1;
    std::string activeSetText_;
    bool dataChanged_ = false;
    ColorTable palette_;

    // Settings.
    int32_t startupStage_ = 0;
    int32_t toolbar_ = 1;
    int32_t statusbar_ = 1;
    int32_t previewLimit_ = 10000;
    std::string workDir_;
    std::string projectFile_;

    // Requests.
    DSetChain scriptChain_;
    win::WPARAM activeSetControl_ = 0;
    // The options of the transfers that choose their set with -4 (bit 8: the
    // overwrite box), kept while the program runs.
    int32_t transferOptions_ = 0;

    // Start-up.
    void (*openManager_)(Velquo&) = nullptr;
    std::unique_ptr<DataSetDialogs> managerDialogs_;
    std::unique_ptr<SectionDialogs> sectionDialog_;

    // Settings and messages (velquo.cpp).
    void ReadSettings();
    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);
    win::LRESULT EvWindowActive(win::WPARAM id, win::LPARAM window);
    win::LRESULT EvLayer(win::WPARAM, win::LPARAM out);
    win::LRESULT EvChangeState(win::WPARAM, win::LPARAM);
    win::LRESULT EvAltKeyTimer(win::WPARAM period, win::LPARAM);
    // Focus and layer after the data-set manager: wParam 0 focuses the window
    // lParam, 1 lets no hidden window stay active and gives the focus back.
    win::LRESULT EvLayerFocus(win::WPARAM code, win::LPARAM window);
    win::LRESULT EvFrameMoved(win::WPARAM, win::LPARAM);
    win::LRESULT EvPrinterChanged(win::WPARAM, win::LPARAM);
    win::LRESULT EvRunCommandText(win::WPARAM, win::LPARAM name);
    bool EvMouseWheel(win::UINT keys, int delta, const win::POINT& at);
    void EvTimer(win::UINT id);
    void CmResetPalette();
    // A new plot of the active data set.
    void CmCreatePlot();
    void ShowActiveSet();
    int NameChanged(VelquoData* set);

    // Start-up files (startup_files.cpp).
    void CmStartup();
    void CmStartupManager();
    void CmMenuOpened();
    win::LRESULT EvOpenArguments(win::WPARAM index, win::LPARAM drop);
    win::LRESULT EvFilesDropped(win::WPARAM drop, win::LPARAM);

    // The command table (client_commands.cpp).
    bool RunInstalledCommand(int id);
    void CmQuickSelect(win::UINT id);
    void CmToolbarSwitch();
    void CmStatusbarSwitch();
    void CeToolbarSwitch(win::CommandEnabler& ce);
    void CeStatusbarSwitch(win::CommandEnabler& ce);
    win::LRESULT EvOpenRecent(win::WPARAM code, win::LPARAM);
    win::LRESULT EvProjectMenu(win::WPARAM spread, win::LPARAM menu);
    void CmProjectPopup();
    win::LRESULT EvDropDataSets(win::WPARAM code, win::LPARAM record);

    // Requests of windows and scripts (client_requests.cpp).
    win::LRESULT EvClientRequest(win::WPARAM kind, win::LPARAM record);
    win::LRESULT EvDataSetOffer(win::WPARAM operation, win::LPARAM arg);
    win::LRESULT EvActiveSetControl(win::WPARAM control, win::LPARAM value);
    win::LRESULT ObjectRequest(ClientRequest& r);
    void ChainRequest(ClientRequest& r);
    bool DataSetCodeRequest(ClientRequest& r);
    void TransferRequest(int32_t kind, ClientRequest& r);
    void StyleRequest(int32_t n, int32_t code, const int32_t* values);
    void SelectorRequest(ClientRequest& r);
    void ClipboardWriteRequest(ClientRequest& r);
    void ClipboardReadRequest(ClientRequest& r);
    void CopySetRequest(int32_t dest, int32_t src, int32_t copyFlags);
    // Plot requests (plot_request_service.cpp): kind 13, sub-kind 4; the code in Value.
    win::LRESULT PlotRequest(ClientRequest& r);
    // The curve-style codes 1051 to 1053 and 1057 on data set n.
    bool DataSetStyleRequest(int32_t n, int32_t code, ClientRequest& r);

    // The user tools (tool_requests.cpp). The tool bars follow the user buttons
    // (WM_USER+102 to the main frame). Client request kinds 18 and 19: an event
    // for the scripts (a block of doubles, or null for the changed data sets) and
    // the run of the first waiting request. Sub-kinds 11 and 12 of kind 13: a
    // tool defined or removed, and the running request's block copied out.
    void PostToolBarState();
    void ToolEvent(const double* block);
    void RunToolRequest();
    void UserToolRequest(ClientRequest& r);
    void ToolBlockRequest(ClientRequest& r);
};

// The client's response tables reach the handlers of its parts.
template <> struct win::detail::HandlerTarget<VelquoPrivate> : PartTarget<&Velquo::D> {};
template <> struct win::detail::HandlerTarget<ClientLayers> : PartTarget<&Velquo::Layers> {};
template <> struct win::detail::HandlerTarget<ClientProjects> : PartTarget<&Velquo::Projects> {};
template <> struct win::detail::HandlerTarget<DsetFiles> : PartTarget<&Velquo::Files> {};
