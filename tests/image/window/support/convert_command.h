// "Bilder konvertieren (kalibrieren)" run as a person runs it: Return in its
// dialog, the folder and the FITS type chosen in the file dialog, then the job
// under its window "Bild-Konvertierung wird ausgeführt" until that window is
// gone.
#pragma once

#include "image/window/image_window.h"
#include "image/window/image_window_codes.h"
#include "platform/qt/app.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/window.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace convertcommand {

// The job's window while it is shown.
inline QWidget* JobWindow() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->isWindow() && w->isVisible() &&
            w->windowTitle().startsWith("Bild-Konvertierung wird ausgef"))
            return w;
    return nullptr;
}

// Lets the job run until its window is gone or `stop` (when given) holds.
inline void Pump(const std::function<bool()>& stop = {}) {
    QApplication::processEvents();
    for (int i = 0; i < 400000 && JobWindow() && !(stop && stop()); ++i)
        win::App::Instance().PumpWaitingMessages();
    QApplication::processEvents();
}

// The command's next file dialog chooses the folder `out` and the FITS type;
// its title is added to `titles` when given.
inline void ChooseFitsFolder(const std::filesystem::path& out,
                             std::vector<std::string>* titles = nullptr) {
    win::SetFileDialogHookForTesting([out, titles](const win::FileDialogRequest& request) {
        if (titles) titles->push_back(request.title);
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {(out / "ignored.fits").string()};
        result.filterIndex = 6;
        win::SetFileDialogHookForTesting({});
        return std::optional<win::FileDialogResult>(result);
    });
}

// Runs the command of `view` into the folder `out` (FITS files), then Pump.
inline void Run(win::TestDriver& driver, ImageWindow& view, const std::filesystem::path& out,
                const std::function<bool()>& stop = {}) {
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    ChooseFitsFolder(out);
    view.Send(win::WM_COMMAND, CM_BV_CONVERT, 0);
    Pump(stop);
}

} // namespace convertcommand
