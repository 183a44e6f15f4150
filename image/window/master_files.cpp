// Saving a master into its own file and the small master settings: its weight
// and whether the image-processing file stores it as well. The master is written
// here directly, so that saving it never runs the image export, which would come
// back here for a master.
#include "image/window/master_files.h"

#include "core/arrays/arry.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/pixel_formats.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "image/io/fits_file.h"
#include "image/window/bitmap_view.h"
#include "image/window/window_settings.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"

#include <cctype>
#include <cstdio>

namespace {

// Any kind other than the flat is called a dark, and FilesOf divides the kinds the same way.
const char* KindName(int32_t kind) {
    return kind == kMasterFlat ? "Flat" : "Dark";
}

// The format must hold exactly one %s, for the kind's name; text beyond 255 characters is cut off.
std::string KindText(int32_t kind, const char* format) {
    char text[256];
    std::snprintf(text, sizeof text, format, KindName(kind));
    return text;
}

FileDialogData& FilesOf(BitmapView& view, int32_t kind) {
    return kind == kMasterFlat ? view.FlatFiles() : view.CorrFiles();
}

// Every pixel with equal colour words.
bool IsGrey(const Arry& image) {
    // Stops at the first coloured pixel; an image without pixels counts as grey.
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const dRGB16* p = PixelAt(image, x, y);
            if (p->r != p->g || p->g != p->b) return false;
        }
    return true;
}

bool HasExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot in a folder name does not count, as in "a.b/dark", nor does one that opens the file
    // name after a folder, as in "a/.dark".
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

void SetMasterWeight(BitmapView& view, int32_t kind) {
    MasterFrame& master = *view.GetMaster(kind);
    // The dialog works on a copy, so cancelling leaves the master's weight untouched.
    int32_t weight = master.weight;
    // The dialog keeps the texts' addresses while it runs.
    const std::string caption = KindText(kind, "Gewicht des Master-%s definieren");
    const std::string prompt = KindText(kind, "Gewicht des vorhandenen Master-%s:\n(Für spätere "
                                              "Angabe mit Nachkommastellen\n  hier null angeben!)");
    IntInputDialog dialog(&view, caption.c_str(), prompt.c_str(), &weight, 0, 2147483647, 18326);
    if (dialog.RunModal() != win::IDOK) return;
    master.weight = weight;
    view.MarkModified();
}

void EditMasterDescription(BitmapView& view, int32_t kind) {
    MasterFrame& master = *view.GetMaster(kind);
    const std::string caption = KindText(kind, "Beschreibung des Master-%s:");
    CmntDialog dialog(&view, &master.name, nullptr, caption.c_str());
    if (dialog.RunModal() == win::IDOK) view.MarkModified();
}

} // namespace

// Swaps the trailing number of the last name for the new weight: with weight 20, "m/dark_S12.fits"
// and "m/dark-007.fits" both give "m/dark_S20". The extension is dropped and the folder kept.
std::string ProposeMasterName(const std::string& lastName, int32_t weight) {
    const size_t slash = lastName.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string base = lastName;
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > nameStart)
        base.resize(dot);
    size_t end = base.size();
    // At least one character of the name stays even when it is all digits: "2024.fits" with weight
    // 5 gives "2_S5". The cast is needed because isdigit is undefined for negative char values.
    while (end > nameStart + 1 && std::isdigit(static_cast<unsigned char>(base[end - 1])))
        --end;
    if (end < base.size()) {
        // An earlier "_S" goes along with its number, so repeated saving does not pile up
        // suffixes; otherwise a single '-' or '_' before the digits goes.
        if (end >= nameStart + 3 && base.compare(end - 2, 2, "_S") == 0)
            end -= 2;
        else if (end > nameStart + 1 && (base[end - 1] == '-' || base[end - 1] == '_'))
            --end;
        base.resize(end);
    }
    return base + "_S" + std::to_string(weight);
}

// Returns true only once the file is written. An empty master, a cancelled dialog and a failed
// write all return false and leave the master unchanged.
bool SaveMaster(BitmapView& view, int32_t kind) {
    MasterFrame& master = *view.GetMaster(kind);
    if (master.IsEmpty()) return false;
    FileDialogData& files = FilesOf(view, kind);
    // Copied before SetName replaces the name, so that a cancelled or failed save can put it back.
    const std::string previous = files.NameBuffer();
    if (master.KeptByPath() && !master.path.IsEmpty())
        files.SetName(master.path.Text(), 0);
    else if (!previous.empty())
        files.SetName(ProposeMasterName(previous, master.weight).c_str(), 0);
    files.SetParent(&view);
    files.SetDialogFlags(kOfnHideReadOnly | kOfnOverwritePrompt);
    if (!files.RunSaveDialog(KindText(kind, "Master-%s speichern").c_str())) {
        files.SetName(previous.c_str(), kSetNameEmptyToo);
        return false;
    }
    std::string path = files.NameBuffer();
    if (!HasExtension(path)) path += ".fits";
    // A raw master other than the flat is written as grey whatever its colour words hold; the flat
    // has to be grey in every pixel.
    const bool grey = IsGrey(master.image) || ((master.flags & kMasterRaw) && kind != kMasterFlat);
    if (const char* error = WriteFitsImage(path, master.image, false, grey ? 0x0001 : 0,
                                           master.name.Text(), ProgramFitsWriteOptions())) {
        FileErrorBox(&view, path.c_str(), error, nullptr, 0);
        files.SetName(previous.c_str(), kSetNameEmptyToo);
        return false;
    }
    master.path.Assign(path.c_str());
    // The two lowest flag bits are cleared before kMasterByPath is set; the other flags stay.
    master.flags = (master.flags & ~uint32_t(3)) | kMasterByPath;
    view.MarkModified();
    return true;
}

// True means the id was one of these commands, not that it succeeded: a cancelled save also
// returns true. False leaves the id to the caller.
bool MasterFileCommand(BitmapView& view, int32_t id) {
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
        MasterFrame& master =
            *view.GetMaster(id == CM_BV_FLATSTOREALSO ? kMasterFlat : kMasterDark);
        // Toggles the flag, so choosing the command a second time undoes the first.
        master.flags ^= kMasterStoreAnyway;
        view.MarkModified();
        return true;
    }
    default:
        return false;
    }
}
