// The image windows' recent lists and the commands of their menu entries.
#include "image/window/recent_images.h"

#include "datafiles/dialogs/recent_files.h"
#include "platform/qt/menu.h"

#include <utility>
#include <vector>

// Feeds the image windows' recent list and offers its entries in a pop-up; both functions pick the
// list through kImageRecentKind, so a path added by one appears in the other's menu.
void AddRecentImageFile(const char* path) {
    AddKindRecentFile(kImageRecentKind, path);
}

void AppendRecentImageFiles(win::Menu& popup) {
    RecentMenu& files = KindFileMenu(kImageRecentKind);
    std::vector<win::MenuItem> run;
    for (int32_t i = 0; i < files.Count(); ++i) {
        win::MenuItem item;
        if (!files.GetItemText(i, item.text)) continue;
        // Counted by list index, not by position in run: a skipped entry leaves a gap and the
        // later ones keep their own commands.
        item.id = files.Base() + i;
        run.push_back(std::move(item));
    }
    if (run.empty()) return;
    win::MenuItem separator;
    separator.flags = win::MF_SEPARATOR;
    popup.Items().push_back(separator);
    popup.Items().insert(popup.Items().end(), run.begin(), run.end());
}
