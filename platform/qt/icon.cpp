// Icon resources by id.
#include "platform/qt/icon.h"

#include "platform/base/win_constants.h"
#include "platform/qt/window.h"

#include <map>

namespace win {
namespace {

std::map<int, QIcon>& Registry() {
    static std::map<int, QIcon> registry;
    return registry;
}

} // namespace

void RegisterIconResource(int id, const QIcon& icon) {
    if (icon.isNull())
        Registry().erase(id);
    else
        Registry()[id] = icon;
}

std::unique_ptr<Icon> LoadIconResource(int id, int cx, int cy) {
    auto it = Registry().find(id);
    if (it == Registry().end()) return nullptr;
    if (cx <= 0 || cy <= 0) {
        cx = GetSystemMetrics(SM_CXICON);
        cy = GetSystemMetrics(SM_CYICON);
    }
    // One image at the asked size, as the system's loader makes it.
    const QPixmap pixmap = it->second.pixmap(QSize(cx, cy));
    if (pixmap.isNull()) return nullptr;
    return std::make_unique<Icon>(QIcon(pixmap), cx, cy);
}

} // namespace win
