// Qt's German translations and the application font.
#include "platform/qt/ui_setup.h"

#include "platform/qt/dialog.h"
#include "platform/qt/qt_dialog_text.h"
#include "platform/qt/system_clipboard.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace win {

bool SetupUserInterface() {
    static QTranslator* translator = nullptr;
    static bool loaded = false;
    if (!qApp) return false;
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
