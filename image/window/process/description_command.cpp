// "Beschreibung bearbeiten" of the image window.
#include "image/window/process/description_command.h"

#include "core/strings/new_str.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "platform/qt/response_table.h"
#include "image/window/file_operations.h"
#include "image/window/image_window_codes.h"

#include <string>

namespace {

constexpr int32_t kDescriptionHelp = 7668;

void EditDescription(ImageWindow& view) {
    // An empty description starts as the default one, which is not kept unchanged.
    std::string start = view.Description().Text() ? view.Description().Text() : "";
    const bool empty = start.empty();
    if (empty) view.FileOps().BuildDefaultDescription(start);
    NewStr text;
    text.Assign(start.c_str());
    const std::string caption =
        "Beschreibung von " + (view.Frame() ? view.Frame()->GetWindowText() : std::string());
    CmntDialog dialog(view.Frame(), &text, caption.c_str(), kDescriptionHelp);
    if (dialog.RunModal() != win::IDOK) return;
    const std::string edited = text.Text() ? text.Text() : "";
    if (edited == start) return;
    view.Description().Assign(edited.c_str());
    view.MarkModified();
    view.UpdateTitle();
}

} // namespace

bool DescriptionCommand(ImageWindow& view, int32_t id) {
    if (id != CM_BV_EDITDESCRIPTION) return false;
    EditDescription(view);
    return true;
}

bool DescriptionEnabler(win::CommandEnabler& ce) {
    if (int(ce.id) != CM_BV_EDITDESCRIPTION) return false;
    ce.Enable(true);
    return true;
}
