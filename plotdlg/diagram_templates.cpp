// Template diagrams read from plot files: the file chosen by the user, the
// diagram of the file asked for when it holds several.
#include "plotdlg/diagram_styles.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "plot/model/diagram_ptr.h"
#include "plot/model/plot_records.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Lets the user choose a plot file and reads one diagram from it. ChooseDiagramTemplate prepares a
// FileDialogData, runs the open dialog and passes the same object to ReadDiagramOfFile, which
// takes the file name from it and shows errors through it. Null stands for a cancelled choice or
// an error already shown; otherwise the caller owns the diagram.
constexpr const char* kTemplateFilter = "Diagrammdateien (*.dgm)|*.dgm|Alle Dateien (*.*)|*.*|";

void PrepareSelection(FileDialogData& selection, win::Window* window) {
    selection.SetFilter(kTemplateFilter);
    selection.SetDefaultExtension("dgm");
    selection.SetParent(window);
}

} // namespace

Diagram* ReadDiagramOfFile(FileDialogData& selection, uint32_t flags, int32_t index) {
    xdfile file;
    if (const char* error = file.OpenFile(selection.GetName(), false)) {
        selection.ShowError(error);
        return nullptr;
    }
    const int32_t count = file.CountEntries(kXdfDiagram);
    if (count <= 0) {
        selection.ShowError("Die Datei enthält keine Diagramme!");
        return nullptr;
    }
    if (index >= count) {
        selection.ShowError("Die Datei enthält das gewünschte Diagramm nicht!");
        return nullptr;
    }
    if (index == -1) {
        index = InputIndex(selection.Parent(), count - 1, count, "Diagrammauswahl",
                           "Welches Diagramm soll geöffnet werden?", kDiagStyleHelp);
        // A negative answer ends the read without a message.
        if (index < 0) return nullptr;
    } else if (index < -1) {
        // With three diagrams, -2 becomes 2, the last one.
        index = count - 1;
    }
    // The holder frees a partly read diagram when ReadDiagram fails; release hands over a complete
    // one.
    DiagramPtr diagram(NewDiagramToRead());
    // The mask drops other bits: of 133 = 128 + 4 + 1, the 128 is removed.
    if (const char* error =
            ReadDiagram(file, index, *diagram, flags & (kReadAxes | kReadCurves | kReadTemplate),
                        nullptr, false)) {
        selection.ShowError(error);
        return nullptr;
    }
    return diagram.release();
}

Diagram* ChooseDiagramTemplate(win::Window* window, const char* name, int32_t index) {
    FileDialogData selection;
    PrepareSelection(selection, window);
    std::unique_ptr<ProfileKey> section{GetProfileKey(window, "Diag2D", nullptr)};
    if (section) section->ReadWorkDir(selection);
    if (name && *name) selection.SetName(name, 0);
    if (!selection.RunOpenDialog(kTemplateCaption)) return nullptr;
    // The folder is stored before the file is read, so it is remembered even if reading fails.
    if (section) {
        const std::string folder =
            std::filesystem::path(selection.GetName()).parent_path().string();
        section->WriteRecentDir(folder.c_str());
    }
    return ReadDiagramOfFile(selection, kTemplateReadFlags, index);
}
