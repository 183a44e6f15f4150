// The window and button icons are vector drawings in resources/icons, compiled
// into the program and registered by their resource ids.
#include "shell/docwin/window_icons.h"

#include "platform/qt/icon.h"
#include "shell/shell_resources.h"

#include <QApplication>
#include <QIcon>

// Generated from resources/icons at build time.
void RegisterIconResources();

void RegisterWindowIcons() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterIconResources();
    // The program's icon is one of the shell's resources.
    RegisterShellResources();
    // Dialogs and windows without an icon of their own show the program's.
    const QIcon program = win::NamedIconResource("velquo");
    if (!program.isNull()) QApplication::setWindowIcon(program);
}

int WindowIconOfId(int32_t windowId) {
    struct Range {
        int32_t first, last;
        int icon;
    };
    // The window-id ranges of the kinds.
    static constexpr Range kRanges[] = {
        {100, 5098, kDataViewIcon},
        {5099, 5100, kCommandWindowIcon},
        {5101, 5101, kProjectDescriptionIcon},
        {5102, 5201, kInputGridIcon},
        {5202, 5301, kEditorWindowIcon},
        {5302, 10301, kOpticsWindowIcon},
        {10302, 15301, kFitWindowIcon},
        {15302, 20301, kPlotWindowIcon},
        {20302, 25301, kImageWindowIcon},
    };
    for (const Range& r : kRanges)
        if (windowId >= r.first && windowId <= r.last) return r.icon;
    return 0;
}
