// The small master settings: its weight, its description and whether the
// image-processing file stores it as well; and the name proposed when a master
// is saved into its own file.
#include "image/window/masters/master_files.h"
#include "image/calib/masters/master_frame.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "image/window/masters/master_kind_names.h"
#include "platform/qt/window.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/image_window_codes.h"

#include <cctype>

namespace {

// The weight asked; true when it was confirmed.
bool SetMasterWeight(win::Window& owner, MasterFrame& master, int32_t kind) {
    // The dialog edits this copy, so a cancelled dialog leaves the master's weight as it was.
    int32_t weight = master.weight;
    // The dialog keeps the texts' addresses while it runs.
    const std::string caption =
        MasterKindText(kind, MasterNaming::FlatDark, "Gewicht des Master-%s definieren");
    const std::string prompt = MasterKindText(kind, MasterNaming::FlatDark,
                                              "Gewicht des vorhandenen Master-%s:\n(Für spätere "
                                              "Angabe mit Nachkommastellen\n  hier null angeben!)");
    IntInputDialog dialog(&owner, caption.c_str(), prompt.c_str(), &weight, 0, 2147483647, 18326);
    if (dialog.RunModal() != win::IDOK) return false;
    master.weight = weight;
    return true;
}

// The description edited; true when it was confirmed.
bool EditMasterDescription(win::Window& owner, MasterFrame& master, int32_t kind) {
    const std::string caption =
        MasterKindText(kind, MasterNaming::FlatDark, "Beschreibung des Master-%s:");
    // The dialog gets the master's own name field, so nothing is copied back here; the result only
    // tells whether it was confirmed.
    CmntDialog dialog(&owner, &master.name, nullptr, caption.c_str());
    return dialog.RunModal() == win::IDOK;
}

} // namespace

// For "dark_S120.fit" and weight 30 the extension goes, then "120", then "_S", and the result is
// "dark_S30". A name without trailing digits keeps its whole base, and an empty one gives just
// "_S30".
std::string ProposeMasterName(const std::string& lastName, int32_t weight) {
    const size_t slash = lastName.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string base = lastName;
    // A dot counts only behind the first character of the file name, so dots in folder names and a
    // leading dot stay.
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > nameStart)
        base.resize(dot);
    size_t end = base.size();
    // The cast is needed because isdigit is undefined for negative char values, which letters such
    // as umlauts can have. A name made of digits keeps its first one: "2024" becomes "2".
    while (end > nameStart + 1 && std::isdigit(static_cast<unsigned char>(base[end - 1])))
        --end;
    if (end < base.size()) {
        // "_S" goes only if at least one character of the name remains before it, and a single '-'
        // or '_' likewise: "flat-12" becomes "flat".
        if (end >= nameStart + 3 && base.compare(end - 2, 2, "_S") == 0)
            end -= 2;
        else if (end > nameStart + 1 && (base[end - 1] == '-' || base[end - 1] == '_'))
            --end;
        base.resize(end);
    }
    return base + "_S" + std::to_string(weight);
}

// Any id that is not listed counts as dark, so this is no test of whether an id belongs to these
// commands.
int32_t MasterFileKind(int32_t id) {
    switch (id) {
    case CM_BV_SAVEFLAT:
    case CM_BV_FLATWEIGHT:
    case CM_BV_FLATTEXT:
    case CM_BV_FLATSTOREALSO:
        return kMasterFlat;
    default:
        return kMasterDark;
    }
}

bool EditMasterCommand(win::Window& owner, MasterFrame& master, int32_t id) {
    // The kind only selects the dialog texts; the caller has to pass the master that belongs to
    // the id.
    const int32_t kind = MasterFileKind(id);
    switch (id) {
    case CM_BV_DARKWEIGHT:
    case CM_BV_FLATWEIGHT:
        return SetMasterWeight(owner, master, kind);
    case CM_BV_DARKTEXT:
    case CM_BV_FLATTEXT:
        return EditMasterDescription(owner, master, kind);
    case CM_BV_DARKSTOREALSO:
    case CM_BV_FLATSTOREALSO:
        // The command is a toggle without a dialog, so it counts as a change each time.
        master.flags ^= kMasterStoreAnyway;
        return true;
    default:
        return false;
    }
}
