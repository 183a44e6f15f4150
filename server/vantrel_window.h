// VantrelWindow, the plot server's view: the plot window that shows, edits, loads
// and saves one diagram object. An object view keeps its diagram in the stream
// "Diagramm" of a storage (an XDF container with the plot information, the plot's
// file name, the plot record and the diagrams) and is drawn at its object size
// and resolution; the stand-alone view is a plain plot window on plot files.
#pragma once

#include "datafiles/dialogs/recent_commands.h"
#include "plotwin/plot_window.h"
#include "server/storage/object_storage.h"
#include "server/ole_plot_info.h"

#include <cstdint>
#include <string>
#include <vector>

class ProfileKey;

// The root of the server's settings.
inline constexpr const char* kServerProfileRoot = "Software\\Halvorn\\Vantrel";
// Every error box of the server carries this caption.
inline constexpr const char* kServerErrorCaption = "OLE Plot-Server - Fehler:";
// The name of the object's stream in its storage.
inline constexpr const char* kDiagramStreamName = "Diagramm";
// The stream in which the server keeps the object's size (int32 cx, cy in pixels).
inline constexpr const char* kExtentStreamName = "Objektgröße";

// The view's own commands.
inline constexpr uint32_t CM_SERVER_UPDATE = 14384;
inline constexpr uint32_t CM_SERVER_ASINDOCUMENT = 14385;
inline constexpr uint32_t CM_SERVER_CLOSE = 14386;
inline constexpr uint32_t CM_SERVER_EXIT = kExitCommand;
inline constexpr uint32_t CM_SERVER_ABSOLUTESCALE = 14387;
inline constexpr uint32_t CM_SERVER_LAYOUT = 6915;
inline constexpr uint32_t CM_SERVER_HELP = 11701;
inline constexpr uint32_t CM_SERVER_HELP_USE = 11703;
inline constexpr uint32_t CM_SERVER_OLD_HELP = 11704;
inline constexpr uint32_t CM_SERVER_ABOUT = 11705;
// The about box's template.
inline constexpr int kServerAboutTemplate = 14388;

// The server's dialog templates (the about box), registered once.
void RegisterServerResources();

// A settings section under the server's root (wParam 3: the machine-wide key);
// the caller deletes it.
ProfileKey* OpenServerKey(win::WPARAM which, const char* section);

class VantrelWindow : public PlotWindow {
public:
    // The stand-alone view (remote false) or an object view. File arguments are
    // loaded by the set-up: the stand-alone view loads them as plot files.
    VantrelWindow(win::Window* parent, bool remote, std::vector<std::string> fileArguments = {});
    ~VantrelWindow() override;
    VQ_DECLARE_RESPONSE_TABLE(VantrelWindow);

    bool IsRemote() const { return remote_; }

    // The object in a storage: LoadPart reads the stream "Diagramm" (an error is
    // shown under the server's caption; what was read until then stays), SavePart
    // writes it anew (a selection-only request writes nothing). True when done
    // without an error.
    bool LoadPart(ObjectStorage& storage);
    bool SavePart(ObjectStorage& storage, bool selectionOnly = false);
    // The object in a storage file: opened (the error shown, the view unchanged
    // on a damaged file) and saved back through a temporary file.
    bool OpenObjectFile(const char* path);
    bool SaveObjectFile();
    const std::string& ObjectPath() const { return objectPath_; }

    // A 4 by 3 inch object on the window's screen; the resolution becomes 100.
    win::SIZE GetPartSize();
    win::SIZE Extent() const { return extent_; }
    void SetExtent(win::SIZE extent) { extent_ = extent; }
    // The container's scale of the object in percent (100: as large as its extent).
    uint16_t ScalePercent() const { return scale_; }

    // The screen's dots per inch from the context (the window's own when null or
    // not valid); 120 each and false when none is known.
    bool GetScreenDpi(const win::DC* dc, int32_t& dpiX, int32_t& dpiY) const;

    // At an end that nobody can be asked about (a signal, a lost display): a
    // changed diagram goes into a crash save of its own, without any box,
    // and its name into the settings for the next start. True when there was
    // nothing to keep or it was kept.
    bool KeepAtEnd();
    // At the start: names the crash saves of the last runs in one box, once.
    void NameLastCrashSave();

    // The diagram window's change handling, then the object counts as modified.
    int32_t OnDiagramChanged(const void* change) override;
    void Paint(win::DC& dc, bool erase) override;
    void UpdateCaption(const char* text) override;
    bool CanClose() override;
    bool EvCommandEnable(win::CommandEnabler& ce) override;
    // A recent-file or recent-folder entry of the file menu loads through the
    // plot window's recent lists; every other command goes to the plot window.
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

    // Commands.
    void CmUpdate();
    void CmAsInDocument();
    void CmClose();
    void CmLoadPlot();
    void CmLayout();
    bool CmAbsoluteScale();
    void CmAbsoluteScaleCommand() { CmAbsoluteScale(); }
    void CmHelp();
    void CmHelpUse();
    void CmOldHelp();
    // The about box, run modally over the view.
    void CmAbout();
    void EvTimer(win::UINT id);
    win::LRESULT EvGetProfileKey(win::WPARAM which, win::LPARAM section);

    // The resolution in both places (the plot information and the view's copy).
    void SetResolution(int16_t resolution);
    int16_t Resolution() const { return info.resolution; }

    OlePlotInfo info;
    // The plot window's copy of the resolution, kept equal to the information's.
    int16_t resolutionCopy = 100;
    uint8_t objectModified = 0;
    int32_t viewMode = 1; // 1 the plot fills the window, 0 or -1 as in the document
    // The device mapping of the last screen paint.
    win::SIZE windowExtent{120, 120};
    win::SIZE viewportExtent{120, 120};

protected:
    void SetupWindow() override;

private:
    // Loads the file arguments: plot files, the diagrams of further files added
    // after a yes.
    void LoadFileArguments();
    // The records in front of plot record `plotIndex` (a directory index): the
    // plot's file name and the plot information; false when no usable plot
    // information was found.
    bool ReadLeadingRecords(xdfile& file, int32_t plotIndex);

    bool remote_;
    std::vector<std::string> fileArguments_;
    win::SIZE extent_{0, 0};
    uint16_t scale_ = 100;
    std::string objectPath_;
    ObjectStorage storage_;
};
