// The program's HTML help pages: the page of a topic, opened in the desktop's
// browser or, without one, in the program's own viewer.
#include "uikit/dialogs/help_pages.h"

#include "platform/base/win_constants.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "platform/qt/window.h"
#include "uikit/dialogs/help_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <string>
#include <utility>

#include "velquo_source_paths.h"

using namespace win;

namespace {
QString g_helpFolder;
std::function<bool(const QString&)> g_opener;
// The window the program's own viewer stands over.
QPointer<QWidget> g_owner;

// The page's address: the file, and the anchor behind a "#".
QUrl PageUrl(const QString& page) {
    const qsizetype hash = page.lastIndexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(hash < 0 ? page : page.left(hash));
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    return url;
}
} // namespace

void SetHelpFolderForTesting(const QString& folder) {
    g_helpFolder = folder;
}

QString HelpFolder() {
    if (!g_helpFolder.isEmpty()) return g_helpFolder;
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString installed = exeDir + QStringLiteral("/../share/velquo/help");
    if (QFileInfo::exists(installed)) return QFileInfo(installed).canonicalFilePath();
    return QStringLiteral(VELQUO_SOURCE_DIR "/resources/help");
}

void SetHelpOpenerForTesting(std::function<bool(const QString&)> opener) {
    g_opener = std::move(opener);
}

QString HelpTopicPage(const QString& topic) {
    const QString folder = HelpFolder();
    const QString own = folder + QStringLiteral("/%1.html").arg(topic);
    if (QFileInfo::exists(own)) return own;
    // Several topics share a page: the table names it.
    QFile table(folder + QStringLiteral("/topics.txt"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    while (!table.atEnd()) {
        const QStringList fields =
            QString::fromUtf8(table.readLine()).simplified().split(QLatin1Char(' '));
        if (fields.size() != 2 || fields[0] != topic) continue;
        const QString page = folder + QLatin1Char('/') + fields[1];
        return QFileInfo::exists(PageUrl(page).toLocalFile()) ? page : QString();
    }
    return {};
}

namespace {

// The help id of a control from a table of (control id, help id) pairs ended by a
// 0 control id; 0 when the window is not in it.
uintptr_t ControlHelpId(Window* window, uintptr_t table) {
    if (!window || window->GetId() == 0 || !table) return 0;
    for (auto* pair = reinterpret_cast<const uint32_t*>(table); pair[0] != 0; pair += 2)
        if (int(pair[0]) == window->GetId()) return pair[1];
    return 0;
}

// Places the viewer over the middle of its owner, inside the screen's free area
// (the desktop's panels left out), its window manager's title bar and frame
// included, so that no part of it lies past an edge of the screen.
void FitHelpViewerOnScreen(QWidget& viewer, QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    // Room for the title bar and borders, which are not known before the window is shown.
    constexpr int kFrameWidth = 16, kFrameHeight = 48;
    const QSize size(std::max(200, std::min(720, free.width() - kFrameWidth)),
                     std::max(150, std::min(560, free.height() - kFrameHeight)));
    viewer.resize(size);
    const QSize outer = size + QSize(kFrameWidth, kFrameHeight);
    QRect place(QPoint(0, 0), outer);
    place.moveCenter(owner ? owner->frameGeometry().center() : free.center());
    place.moveLeft(std::clamp(place.left(), free.left(),
                              std::max(free.left(), free.right() + 1 - outer.width())));
    place.moveTop(std::clamp(place.top(), free.top(),
                             std::max(free.top(), free.bottom() + 1 - outer.height())));
    viewer.move(place.topLeft());
}

// The program's own help viewer, for a desktop without a launcher for HTML
// pages: one window over the frame, its links followed inside it. It is a
// window of its own, not the frame's child: a dialog's run disables the frame,
// and Qt would disable the viewer with it, so that the help of the dialog could
// not be read while the dialog stands.
void ShowHelpViewer(const QString& page) {
    static QPointer<QTextBrowser> viewer;
    if (!viewer) {
        QWidget* owner = g_owner;
        viewer = new QTextBrowser;
        viewer->setWindowFlags(Qt::Window);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setAttribute(Qt::WA_QuitOnClose, false);
        viewer->setObjectName(QStringLiteral("HelpViewer"));
        FitHelpViewerOnScreen(*viewer, owner);
        // It goes with the frame it stands over.
        if (owner) QObject::connect(owner, &QObject::destroyed, viewer, &QObject::deleteLater);
        QObject::connect(viewer, &QTextBrowser::sourceChanged, viewer, [] {
            const QString title = viewer->documentTitle();
            viewer->setWindowTitle(title.isEmpty() ? QStringLiteral("Hilfe") : title);
        });
    }
    // A dialog of Qt's modality blocks every window but its own: over one, the
    // viewer becomes a window of that dialog's (shown again to be let through).
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != viewer && modal->windowHandle()) {
        viewer->winId();
        QWindow* window = viewer->windowHandle();
        if (window && window->transientParent() != modal->windowHandle()) {
            viewer->hide();
            window->setTransientParent(modal->windowHandle());
        }
    }
    viewer->setSource(PageUrl(page));
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

// Hands the page to the desktop's launcher; the program's viewer shows it when
// there is no launcher or the launcher cannot open it (it ends with an error).
void OpenWithDesktop(const QString& page) {
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        if (!QDesktopServices::openUrl(PageUrl(page))) ShowHelpViewer(page);
        return;
    }
    auto* process = new QProcess(qApp);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, page](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) ShowHelpViewer(page);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, page](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         ShowHelpViewer(page);
                         process->deleteLater();
                     });
    process->start(launcher, {PageUrl(page).toString()});
}

} // namespace

bool ShowHelpPage(Window* window, uint32_t command, uintptr_t data, QWidget* owner) {
    g_owner = owner;
    // Closing needs nothing: the pages live in the desktop's browser.
    if (command == 2) return false;
    // The switch to an older help system: the HTML pages are the one system here.
    if (command == 34567) return false;
    const QString folder = HelpFolder();
    QString page;
    uintptr_t context = 0;
    switch (command) {
    case 1:
        context = data;
        break;
    case 10:
        context = ControlHelpId(window, data);
        if (!context) return false;
        break;
    case 12:
        context = ControlHelpId(window, data);
        if (!context) context = 5011;
        break;
    case kHelpKeyword:
        if (data) {
            const QString word = ToQString(reinterpret_cast<const char*>(data)).toLower();
            page = HelpTopicPage(QStringLiteral("kw-") + word);
        }
        break;
    default:
        break;
    }
    if (context) page = HelpTopicPage(QString::number(qulonglong(context)));
    if (page.isEmpty()) page = folder + QStringLiteral("/index.html");
    if (!QFileInfo::exists(PageUrl(page).toLocalFile())) {
        const std::string text = "Die Hilfedatei " + FromQString(page) + " ist nicht vorhanden!";
        ShowMessageBox(window, text, "Fehler beim Starten der Hilfe:", MB_OK | MB_ICONERROR);
        return false;
    }
    if (g_opener) {
        if (!g_opener(page)) ShowHelpViewer(page);
    } else {
        OpenWithDesktop(page);
    }
    return true;
}
