// "Beschreibung bearbeiten" of the image window.
#include "image/window/process/description_command.h"

#include "core/strings/new_str.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "platform/qt/window.h"
#include "platform/qt/response_table.h"
#include "image/window/file_operations.h"
#include "image/window/image_window_codes.h"

#include <string>

namespace {

// Edits a description text on a copy in a modal dialog and writes it back only when the user
// confirmed a real change. DescriptionCommand lets a single command id through and passes
// EditDescription's answer on, so its true means that the text changed. DescriptionEnabler keeps
// the menu entry enabled whatever the state of the image.
constexpr int32_t kDescriptionHelp = 7668;

bool EditDescription(NewStr& description, FileOperations& files, win::Window* frame) {
    // An empty description starts as the default one, which is not kept unchanged.
    std::string start = description.Text() ? description.Text() : "";
    const bool empty = start.empty();
    if (empty) files.BuildDefaultDescription(start);
    NewStr text;
    text.Assign(start.c_str());
    const std::string caption =
        "Beschreibung von " + (frame ? frame->GetWindowText() : std::string());
    CmntDialog dialog(frame, &text, caption.c_str(), kDescriptionHelp);
    if (dialog.RunModal() != win::IDOK) return false;
    const std::string edited = text.Text() ? text.Text() : "";
    // Compared with the text the dialog started with, not the stored one: a default confirmed
    // unchanged leaves the description empty.
    if (edited == start) return false;
    description.Assign(edited.c_str());
    return true;
}

} // namespace

bool DescriptionCommand(NewStr& description, FileOperations& files, win::Window* frame,
                        int32_t id) {
    if (id != CM_BV_EDITDESCRIPTION) return false;
    return EditDescription(description, files, frame);
}

bool DescriptionEnabler(win::CommandEnabler& ce) {
    if (int(ce.id) != CM_BV_EDITDESCRIPTION) return false;
    ce.Enable(true);
    return true;
}
