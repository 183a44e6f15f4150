// The plot server's application and its message loop.
#include "server/vantrel_app.h"

#include "core/errors/any_error.h"
#include "platform/base/win_constants.h"
#include "platform/qt/message_box.h"

namespace {

constexpr const char* kUnhandledCaption = "Unbehandelte Exception abgefangen:";
constexpr const char* kUnknownOrigin = "Fehler unbekannter Herkunft.";

} // namespace

VantrelApp::VantrelApp(int& argc, char** argv) : QApplication(argc, argv) {}

int VantrelApp::MessageLoop() {
    // A failure never leaves a handler (notify shows it), so the loop ends only
    // when the program quits.
    return exec();
}

bool VantrelApp::notify(QObject* receiver, QEvent* event) {
    return Guard([&] { return QApplication::notify(receiver, event); });
}

bool VantrelApp::Guard(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const AnyError& error) {
        win::ShowMessageBox(nullptr, error.Message(), kUnhandledCaption,
                            win::MB_OK | win::MB_ICONHAND);
    } catch (...) {
        win::ShowMessageBox(nullptr, kUnknownOrigin, kUnhandledCaption,
                            win::MB_OK | win::MB_ICONHAND);
    }
    return false;
}
