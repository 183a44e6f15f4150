// Qt's German translations and the application font.
#include "platform/qt/ui_setup.h"

#include "platform/qt/dialog.h"
#include "platform/qt/qt_dialog_text.h"
#include "platform/qt/system_clipboard.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>

namespace win {

namespace {

// Qt lays out the main window's tool bars, docks and central area by starting
// an animation for each, of no length when nothing is to glide, and hands it
// to its deferred deletion once done. That deletion waits for the event loop
// turn of the handler that is running: a command file that opens and closes
// windows for an hour would keep every layout's animations. The program's
// windows take their places at once.
class NoAnimationStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Widget_Animation_Duration) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

bool SetupUserInterface() {
    static QTranslator* translator = nullptr;
    static bool loaded = false;
    if (!qApp) return false;
    if (!dynamic_cast<NoAnimationStyle*>(QApplication::style()))
        QApplication::setStyle(
            new NoAnimationStyle(QStyleFactory::create(QApplication::style()->name())));
    QApplication::setFont(DefaultDialogFont());
    // Both programs share the desktop's clipboard with each other and with other
    // programs, so copies of data sets, diagrams and plots travel between them.
    SystemClipboard::Install();
    PrepareQtDialogsWhenShown();
    if (translator) return loaded;
    translator = new QTranslator(qApp);
    // The program speaks German whatever the desktop's language is.
    loaded = translator->load(QStringLiteral("qtbase_de"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded) QCoreApplication::installTranslator(translator);
    return loaded;
}

} // namespace win
