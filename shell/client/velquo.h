// Velquo, the MDI client of the main frame and the one container of the numbered
// data sets. Its features are parts it owns, each with a header of its own: the
// document windows and their ids (client_windows.h), the layers
// (client_layers.h), the projects (client_projects.h), the data-set commands and
// transforms (dset_edits.h), the files of data sets (dset_files.h), the user
// buttons and scripts (user_tools.h); the data sets' nodes are in velquo_data.h.
// Its own state and its message handlers lie behind a private pointer
// (velquo_p.h).
#pragma once

#include "platform/qt/window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClientLayers;
class ClientProjects;
class ClientWindows;
class ColorTable;
class DataSetEdits;
class DataChain;
class DataSetDialogs;
class DSetChain;
class DsetFiles;
class IndexList;
class QMdiArea;
class SectionDialogs;
class ToolRequests;
class UserTools;
class VelquoData;
struct VelquoPrivate;
namespace win {
struct MenuItem;
}

// Velquo's response table is split: the client command table of the main menu
// (client_commands.cpp) lies below the client's own entries.
struct VelquoCommandTable {
    static const win::ResponseTable& ClassResponseTable();
};

class Velquo : public win::Window {
public:
    explicit Velquo(win::Window* frame);
    ~Velquo() override;
    VQ_DECLARE_RESPONSE_TABLE(Velquo);
    friend struct VelquoCommandTable;
    friend struct VelquoPrivate;

    // The one client of the program; null before it is built and after it is gone.
    static Velquo* Global();
    QMdiArea* Area() const;

    // The features.
    ClientWindows& Windows() const;
    ClientLayers& Layers() const;
    ClientProjects& Projects() const;
    DataSetEdits& Edits() const;
    DsetFiles& Files();
    // The user buttons and scripts and the requests waiting for the scripts.
    UserTools& Tools();
    ToolRequests& ToolQueueForTesting();

    // Data sets. Numbers count from 0; dialogs and messages show them from 1.
    DataChain& Chain();
    int32_t Count() const;
    VelquoData* At(int32_t n) const;
    int32_t ActiveDataSet() const;
    int32_t ReadTarget() const;
    bool EnsureDataSet(int32_t n);
    bool InsertDataSets(int32_t pos, int32_t count);
    bool MakeEmptyDataSet(int32_t n);
    bool DeleteDataSets(int32_t pos, int32_t count);
    bool MoveDataSets(int32_t pos, int32_t target, int32_t count);
    bool SetActiveDataSet(int32_t n);
    int RenameDataSet(int32_t n, const char* name);
    int AppendDataSetName(int32_t n, const char* text);
    int MarkDataSet(int32_t n, bool on);
    int MarkDataSetQuiet(int32_t n, bool on);
    // Bit 1 of every listed set; one notification when any changed (1 then).
    int MarkDataSets(const IndexList& sets, bool on);
    void DataSetChanged(int32_t n, bool shared);
    void DataSetChangedKeepMark(int32_t n, bool shared);
    void NotifyDataSetsChanged(bool keep);
    bool DataChanged() const;
    void SetDataChanged(bool on);
    // The text the active-set display shows ("%d. Datensatz").
    const std::string& ActiveSetTextForTesting() const;
    // The change notification of the windows (flag word, then bit 2 cleared on
    // all sets with `clear`).
    virtual void NotifyWindows(uint32_t flagWord, bool clear);
    void SetsMoved(int32_t pos, int32_t target, int32_t count);
    void DataSetGoing(VelquoData* set, int32_t n);

    // Palette.
    const ColorTable& Palette() const;
    void SetPalette(const ColorTable* colours);
    void ResetPalette();

    // The frame's caption names the project and the current layer.
    void UpdateCaption();

    // Settings.
    int32_t ToolbarShownForTesting() const;
    int32_t PreviewLimit() const;
    bool CanClose() override;
    int32_t StartupStageForTesting() const;
    // The application object sets stage 8 when it shows no splash screen.
    void SetStartupStage(int32_t stage);

    // The empty client area (client_area.cpp): panning with the left button, the
    // horizontal wheel and the context menu of the window commands.
    void InstallAreaHandling();
    static std::vector<win::MenuItem> AreaMenuItems();

    // The curve style of set n (negative: of all) changed.
    void CurveStyleChanged(int32_t n);
    // The cursor over the chain that scripts use, brought up to date.
    DSetChain* ScriptChain();

    // Start-up (startup_files.cpp).
    void LoadDefaultProject();
    // The data-set manager dialog that the start-up opens (installed by the
    // data-set management).
    void SetManagerOpenerForTesting(void (*open)(Velquo&));
    // The opener every client starts with, installed at start-up.
    static void SetDefaultManagerOpener(void (*open)(Velquo&));
    // The data-set manager the client keeps (null before it was first opened).
    DataSetDialogs* ManagerDialogs() const;
    void SetManagerDialogs(std::unique_ptr<DataSetDialogs> dialogs);
    // The section dialog the client keeps (null before it was first opened).
    SectionDialogs* SectionDialog() const;
    void SetSectionDialog(std::unique_ptr<SectionDialogs> dialog);

    // The client's private state and handlers; only its own sources know them.
    VelquoPrivate& D() const { return *d_; }

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    // The command table (client_commands.cpp).
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    bool EvCommandEnable(win::CommandEnabler& ce) override;

private:
    std::unique_ptr<VelquoPrivate> d_;
};
