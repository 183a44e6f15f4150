// Saving a master into its own file and the small master settings: its weight
// and whether the image-processing file stores it as well. The master is written
// through the plain image export (type and file), never through the window's
// save dialog, which offers the masters and would come back here.
#include "image/window/masters/master_files.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/masters/master_frame.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "image/io/image_export.h"
#include "image/window/files/image_save_dialogs.h"
#include "platform/qt/message_box.h"
#include "image/window/masters/master_kind_names.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/image_window_codes.h"

#include <cctype>
#include <strings.h>

namespace {

FileDialogData& FilesOf(ImageWindow& view, int32_t kind) {
    return kind == kMasterFlat ? view.FlatFiles() : view.CorrFiles();
}

void SetMasterWeight(ImageWindow& view, int32_t kind) {
    MasterFrame& master = *view.Master(kind);
    int32_t weight = master.weight;
    // The dialog keeps the texts' addresses while it runs.
    const std::string caption =
        MasterKindText(kind, MasterNaming::FlatDark, "Gewicht des Master-%s definieren");
    const std::string prompt = MasterKindText(kind, MasterNaming::FlatDark,
                                              "Gewicht des vorhandenen Master-%s:\n(Für spätere "
                                              "Angabe mit Nachkommastellen\n  hier null angeben!)");
    IntInputDialog dialog(&view.AsWindow(), caption.c_str(), prompt.c_str(), &weight, 0, 2147483647,
                          18326);
    if (dialog.RunModal() != win::IDOK) return;
    master.weight = weight;
    view.MarkModified();
}

void EditMasterDescription(ImageWindow& view, int32_t kind) {
    MasterFrame& master = *view.Master(kind);
    const std::string caption =
        MasterKindText(kind, MasterNaming::FlatDark, "Beschreibung des Master-%s:");
    CmntDialog dialog(&view.AsWindow(), &master.name, nullptr, caption.c_str());
    if (dialog.RunModal() == win::IDOK) view.MarkModified();
}

} // namespace

std::string ProposeMasterName(const std::string& lastName, int32_t weight) {
    const size_t slash = lastName.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string base = lastName;
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > nameStart)
        base.resize(dot);
    size_t end = base.size();
    while (end > nameStart + 1 && std::isdigit(static_cast<unsigned char>(base[end - 1])))
        --end;
    if (end < base.size()) {
        if (end >= nameStart + 3 && base.compare(end - 2, 2, "_S") == 0)
            end -= 2;
        else if (end > nameStart + 1 && (base[end - 1] == '-' || base[end - 1] == '_'))
            --end;
        base.resize(end);
    }
    return base + "_S" + std::to_string(weight);
}

bool SaveMaster(ImageWindow& view, int32_t kind) {
    MasterFrame& master = *view.Master(kind);
    if (master.IsEmpty()) return false;
    FileDialogData& files = FilesOf(view, kind);
    const std::string previous = files.NameBuffer();
    // The image types of the export replace the folder dialog's own only here.
    const std::string filter = files.Filter();
    const int32_t filterIndex = files.FilterIndex();
    if (master.KeptByPath() && !master.path.IsEmpty())
        files.SetName(master.path.Text(), 0);
    else if (!previous.empty())
        files.SetName(ProposeMasterName(previous, master.weight).c_str(), 0);
    files.SetParent(&view.AsWindow());
    // FITS first: a master keeps every one of its 16 bits there.
    files.SetFilterIndex(kExportFits);
    ImageExportRequest request;
    request.mode = 1; // the file dialog asks before a file is replaced
    // A master held as a plane is grey; its records are made for the writing only.
    if (master.image.IsGrey() || ((master.flags & kMasterRaw) && kind != kMasterFlat))
        request.flags = kExportGrey;
    Arry expanded;
    const int32_t saved =
        SaveImageAs(view, files, &request, &master.image.RecordsFor(expanded), master.name.Text());
    const std::string path = files.GetName();
    files.SetFilter(filter.c_str());
    files.SetFilterIndex(filterIndex);
    if (saved == 0) {
        files.SetName(previous.c_str(), kSetNameEmptyToo);
        return false;
    }
    if (saved == 1) {
        // An 8-bit file would correct with less than the master holds.
        if (win::ShowMessageBox(&view.AsWindow(),
                                MasterKindText(kind, MasterNaming::FlatDark,
                                               "Achtung: Das gewählte Format für die Master-%s "
                                               "Datei besitzt nur 8 Bit Auflösung!\nSoll die "
                                               "auslagerte Datei trotzdem zur Korrektur "
                                               "verwendet werden?"),
                                MasterKindText(kind, MasterNaming::FlatDark, "Master-%s speichern"),
                                win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES) {
            if (master.KeptByPath() && ::strcasecmp(master.path.Text(), path.c_str()) == 0) {
                master.flags &= ~uint32_t(kMasterByPath);
                view.MarkModified();
            }
            return true;
        }
    }
    master.path.Assign(path.c_str());
    master.flags = (master.flags & ~uint32_t(3)) | kMasterByPath;
    view.MarkModified();
    return true;
}

bool MasterFileCommand(ImageWindow& view, int32_t id) {
    switch (id) {
    case CM_BV_SAVEDARK:
    case CM_BV_SAVEFLAT:
        SaveMaster(view, id == CM_BV_SAVEFLAT ? kMasterFlat : kMasterDark);
        return true;
    case CM_BV_DARKWEIGHT:
    case CM_BV_FLATWEIGHT:
        SetMasterWeight(view, id == CM_BV_FLATWEIGHT ? kMasterFlat : kMasterDark);
        return true;
    case CM_BV_DARKTEXT:
    case CM_BV_FLATTEXT:
        EditMasterDescription(view, id == CM_BV_FLATTEXT ? kMasterFlat : kMasterDark);
        return true;
    case CM_BV_DARKSTOREALSO:
    case CM_BV_FLATSTOREALSO: {
        MasterFrame& master = *view.Master(id == CM_BV_FLATSTOREALSO ? kMasterFlat : kMasterDark);
        master.flags ^= kMasterStoreAnyway;
        view.MarkModified();
        return true;
    }
    default:
        return false;
    }
}
