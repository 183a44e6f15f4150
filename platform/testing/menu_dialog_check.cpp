// Dialogs opened through the menu bar and checked as they are shown.
#include "platform/testing/menu_dialog_check.h"

#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/base/win_constants.h"
#include "platform/qt/help.h"
#include "platform/qt/mnemonic_p.h"
#include "platform/qt/qtext.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace win {
namespace {

constexpr int kPollMs = 20;
constexpr int kWaitMs = 10000;
// A window that is not modal may show a little after its item returned.
constexpr int kModelessWaitMs = 2000;

QString ItemText(const QAction& a) {
    return ShownText(a.text()).section(QLatin1Char('\t'), 0, 0).trimmed();
}

// Messages are UTF-8, as those of the layout checks.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Letters two of the program's own texts share, which stay (the start of each
// text): the curve dialog's colour "&Oberseite" and its button "K&onturlinien
// und -flächen" (the page "&Kurve" keeps K); the help button "&Hilfe" of the
// ready-made dialogs beside "&Höhe:" of the image section, "&Helligkeit, …" of
// the edge fading and "&Helligkeitsgrenze …" of the background brush. Alt on
// the letter goes to them in turn.
bool KeptSharedLetter(const std::string& problem) {
    static const char* const kKept[][2] = {
        {"\"&Oberseite\"", "\"K&onturlinien und -fl"},
        {"\"&Höhe:\"", "\"&Hilfe\""},
        {"\"&Helligkeit, über der Pixel unverändert bleiben:", "\"&Hilfe\""},
        {"\"&Helligkeitsgrenze für die Korrektur", "\"&Hilfe\""},
    };
    const size_t at = problem.find("mnemonic used twice: ");
    if (at == std::string::npos) return false;
    const std::string pair = problem.substr(at);
    // The messages are UTF-8, the texts here program text.
    for (const auto& kept : kKept)
        if (pair.find(Utf8(ToQString(kept[0]))) != std::string::npos &&
            pair.find(Utf8(ToQString(kept[1]))) != std::string::npos)
            return true;
    return false;
}

std::string JoinPath(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items)
        out += (out.empty() ? "" : " > ") + Utf8(ToQString(i));
    return out;
}

// The windows a person could be looking at: shown top-level widgets that are
// not pop-ups, tool tips or menus.
QSet<QWidget*> ShownWindows() {
    QSet<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QMenu*>(w)) continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
        shown.insert(w);
    }
    return shown;
}

// The window that came since `before`: the modal one first.
QWidget* NewWindow(const QSet<QWidget*>& before) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && !before.contains(modal)) return modal;
    for (QWidget* w : ShownWindows())
        if (!before.contains(w)) return w;
    return nullptr;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& found,
            const std::string& prefix = {}) {
    for (const std::string& p : found)
        to.push_back(prefix + p);
}

// Ends the window as Cancel would.
void CloseAsCancel(QWidget& w) {
    if (auto* dialog = dynamic_cast<Dialog*>(Window::FromExactWidget(&w))) {
        dialog->Destroy(IDCANCEL);
    } else if (auto* d = qobject_cast<QDialog*>(&w)) {
        d->reject();
    } else {
        w.close();
    }
}

// The Qt key of a letter or digit in upper case (Latin-1 letters have their
// own codes); 0 for other characters.
int KeyOf(char letter) {
    const auto u = static_cast<unsigned char>(letter);
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || (u >= 0xC0 && u <= 0xDE)) return u;
    return 0;
}

// Whether the keys are in `target` (or in the open list of a combo box, or a
// widget it stands for).
bool HasKeys(const QWidget& target) {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (focus == &target || target.isAncestorOf(focus)) return true;
    if (auto* box = qobject_cast<const QComboBox*>(&target); box && box->view() == focus)
        return true;
    return target.focusProxy() == focus;
}

// A control to hold the keys before a letter is pressed: one that takes them
// and is not `target`.
QWidget* OtherFocus(QWidget& window, const QWidget& target) {
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w != &target && !target.isAncestorOf(w) && w->isVisibleTo(&window) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractButton*>(w))
            return w;
    return nullptr;
}

// Alt and the letter of a text or check box that no other control of the
// dialog uses moves the keys to it: a check box gets them, a text passes them
// to its buddy. A window that a box's click opens is closed again.
void CheckLetters(Dialog& dialog, std::vector<std::string>& problems) {
    QWidget* self = dialog.Widget();
    std::map<char, int> uses;
    std::vector<std::pair<Window*, char>> targets;
    for (Window* c : dialog.Children()) {
        QWidget* w = c->Widget();
        if (!w || !w->isVisibleTo(self)) continue;
        const bool label = qobject_cast<QLabel*>(w) != nullptr;
        if (label && (c->GetStyle() & SS_NOPREFIX)) continue;
        if (!label && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QGroupBox*>(w)) continue;
        const std::string text = c->GetWindowText();
        const char key = MnemonicOf(text);
        if (!key) continue;
        // The quick selection's "&1 &2 &+" picks list entries with its digits.
        if (label && MnemonicOf(text.substr(text.find('&') + 2))) {
            for (std::size_t at = text.find('&'); at != std::string::npos;
                 at = text.find('&', at + 2))
                if (const char digit = MnemonicOf(text.substr(at))) ++uses[digit];
            continue;
        }
        ++uses[key];
        if ((label || qobject_cast<QCheckBox*>(w)) && w->isEnabled()) targets.emplace_back(c, key);
    }
    for (const auto& [control, key] : targets) {
        if (uses[key] != 1 || !KeyOf(key)) continue;
        // The curve dialog's "Lampe &2:" shares its digit with the quick
        // selection of the curve list (Alt+1, Alt+2, ...), which takes it first;
        // both are the program's own.
        if (control->GetWindowText() == "Lampe &2:") continue;
        QWidget* w = control->Widget();
        // An earlier letter may have ticked a box that greys or hides this one.
        if (!w->isEnabled() || !w->isVisibleTo(self)) continue;
        const std::string name = "\"" + Utf8(ToQString(control->GetWindowText())) + "\": ";
        QWidget* target = w;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            target = l->buddy();
            if (!target) {
                problems.push_back(name + "its letter leads to no control");
                continue;
            }
            if (!target->isVisibleTo(self) || !target->isEnabled()) continue;
        }
        // A list a box opened as it got the keys is closed first with Escape,
        // as a person does.
        for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QApplication::processEvents();
        }
        if (!self->isVisible()) {
            problems.push_back(name + "Escape in a box's list closed the dialog");
            return;
        }
        QWidget* start = OtherFocus(*self, *target);
        if (!start) continue;
        start->setFocus(Qt::OtherFocusReason);
        // A box whose click asks something: the question is closed, named.
        QTimer guard;
        bool opened = false;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == self) return;
            opened = true;
            CloseAsCancel(*modal);
        });
        guard.start(kPollMs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(KeyOf(key)), Qt::AltModifier);
        TestDriver::ReleaseModifiers();
        QApplication::processEvents();
        guard.stop();
        if (!self->isVisible()) {
            problems.push_back(name + "its letter closed the dialog");
            return;
        }
        // A box that acts (its click opens a window) is a button to the person.
        if (opened) {
            QApplication::setActiveWindow(self);
            (void)QTest::qWaitForWindowActive(self);
            continue;
        }
        // A tick may hand the keys on to the field it enables, the next control.
        const auto next = std::find(dialog.Children().begin(), dialog.Children().end(), control);
        const bool handedOn = !qobject_cast<QLabel*>(w) && next != dialog.Children().end() &&
                              next + 1 != dialog.Children().end() && (*(next + 1))->Widget() &&
                              HasKeys(*(*(next + 1))->Widget());
        if (!HasKeys(*target) && !handedOn) {
            const QWidget* got = QApplication::focusWidget();
            const Window* gotWindow = got ? Window::FromWidget(got) : nullptr;
            problems.push_back(name + "Alt+" + Utf8(ToQString(std::string(1, key))) + " leads to " +
                               (gotWindow ? Utf8(ToQString(gotWindow->GetWindowText())) + " (" +
                                                std::to_string(gotWindow->GetId()) + ")"
                                          : std::string("no control")));
        }
    }
}

// Keeps the help topics asked for while it lives, in place of the launcher
// that was installed.
class TopicRecorder : public HelpLauncher {
public:
    TopicRecorder() : saved_(GetHelpLauncher()) { SetHelpLauncher(this); }
    ~TopicRecorder() override { SetHelpLauncher(saved_); }
    TopicRecorder(const TopicRecorder&) = delete;
    TopicRecorder& operator=(const TopicRecorder&) = delete;
    void ShowHelp(Window*, uint32_t command, uintptr_t data) override {
        if (command == HELP_CONTEXT && data != 0) topics.push_back(data);
    }
    std::vector<uintptr_t> topics;

private:
    HelpLauncher* saved_;
};

// F1 as the keyboard gives it to the widget with the focus: a dialog of the
// program's asks for its help topic, which goes into `topics`.
void F1AsksForATopic(QWidget& w, std::vector<std::string>& problems, const std::string& title,
                     std::vector<uintptr_t>* topics) {
    TopicRecorder help;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &w ? focus : &w, Qt::Key_F1);
    TestDriver::ReleaseModifiers();
    QApplication::processEvents();
    if (help.topics.empty()) problems.push_back(title + "F1 opens no help topic");
    if (topics) topics->insert(topics->end(), help.topics.begin(), help.topics.end());
}

// The checks of the window as it shows, its pages among them.
void Inspect(QWidget& w, std::vector<std::string>& problems, int pages,
             std::vector<uintptr_t>* topics) {
    const std::string title = "\"" + Utf8(w.windowTitle()) + "\": ";
    // Shortcuts and letters reach only the active window.
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) problems.push_back(title + "never became active");
    // A person sees the window once it is painted: controls that finish their
    // layout on their first paint (the grids) have done so by then.
    if (!QTest::qWaitForWindowExposed(&w)) problems.push_back(title + "never came on screen");
    // Exposed is not yet painted: on a busy machine the first paint may still be
    // queued, and a grid finishing its set-up in it would take the keys in the
    // middle of the letter checks. The window is painted now, as it is by the
    // time a person looks at it, and what the paint queued is done.
    w.repaint();
    QApplication::processEvents();
    Append(problems, LayoutProblems(w), title);
    Append(problems, ForeignWordProblems(w), title);
    auto* dialog = dynamic_cast<Dialog*>(Window::FromExactWidget(&w));
    if (!dialog) {
        // Qt's own dialogs share no letters either, and Tab reads them as well.
        Append(problems, SharedLetterProblems(w), title);
        Append(problems, TabProblems(w), title);
        return;
    }
    Append(problems, DialogProblems(*dialog), title);
    F1AsksForATopic(w, problems, title, topics);
    std::vector<std::string> letters;
    CheckLetters(*dialog, letters);
    Append(problems, letters, title);
    for (QTabBar* bar : w.findChildren<QTabBar*>()) {
        const Window* tabs = Window::FromExactWidget(bar);
        if (!bar->isVisible() || !tabs || tabs->GetId() <= 0) continue;
        Append(problems,
               PageProblems(*dialog, tabs->GetId(), pages,
                            [dialog] {
                                std::vector<std::string> found =
                                    ForeignWordProblems(*dialog->Widget());
                                CheckLetters(*dialog, found);
                                return found;
                            }),
               title);
    }
}

// Escape as the keyboard gives it to the widget with the focus; the window
// must be gone afterwards.
void EscapeCloses(QWidget& w, std::vector<std::string>& problems) {
    QPointer<QWidget> window(&w);
    QWidget* focus = QApplication::focusWidget();
    // The press may close the window and delete the widget it went to.
    QPointer<QWidget> target = focus && focus->window() == &w ? focus : &w;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    for (int i = 0; i < 3 && window && window->isVisible(); ++i)
        QApplication::processEvents();
    if (!window || !window->isVisible()) return;
    problems.push_back("\"" + Utf8(window->windowTitle()) + "\": Escape leaves the window open");
    CloseAsCancel(*window);
}

// Puts the test's modal hook back when the run is over.
class ModalHookAside {
public:
    ModalHookAside() : saved_(App::Instance().GetModalHook()) {
        App::Instance().SetModalHook(nullptr);
    }
    ~ModalHookAside() { App::Instance().SetModalHook(std::move(saved_)); }
    ModalHookAside(const ModalHookAside&) = delete;
    ModalHookAside& operator=(const ModalHookAside&) = delete;

private:
    App::ModalHook saved_;
};

// Answers the file dialogs with `file` while it lives, when one is given.
class FileAnswer {
public:
    explicit FileAnswer(const std::string& file)
        : saved_(GetFileDialogHookForTesting()), on_(!file.empty()) {
        if (!on_) return;
        SetFileDialogHookForTesting([file](const FileDialogRequest&) {
            FileDialogResult result;
            result.accepted = true;
            result.names = {file};
            return std::optional<FileDialogResult>(result);
        });
    }
    ~FileAnswer() {
        if (on_) SetFileDialogHookForTesting(std::move(saved_));
    }
    FileAnswer(const FileAnswer&) = delete;
    FileAnswer& operator=(const FileAnswer&) = delete;

private:
    FileDialogHook saved_;
    bool on_;
};

} // namespace

std::string MenuPathName(const MenuDialogPath& path) {
    std::string name;
    for (const std::string& item : path.items) {
        if (!name.empty()) name += '_';
        for (const unsigned char c : item)
            if (std::isalnum(c)) name += char(c);
    }
    return name;
}

void PrintTo(const MenuDialogPath& path, std::ostream* out) {
    *out << JoinPath(path.items);
}

QAction* FindMenuItem(QMenuBar& bar, const std::vector<std::string>& items) {
    QList<QAction*> actions = bar.actions();
    QAction* found = nullptr;
    for (const std::string& text : items) {
        found = nullptr;
        for (QAction* a : actions)
            if (!a->isSeparator() && ItemText(*a) == ToQString(text)) {
                found = a;
                break;
            }
        if (!found) return nullptr;
        if (QMenu* menu = found->menu()) {
            Q_EMIT menu->aboutToShow();
            actions = menu->actions();
        }
    }
    return found;
}

std::vector<std::string> MenuDialogProblems(TestDriver& driver, QMenuBar& bar,
                                            const MenuDialogPath& path,
                                            std::vector<uintptr_t>* topics) {
    const std::string where = JoinPath(path.items);
    QAction* item = FindMenuItem(bar, path.items);
    if (!item) return {where + ": no such item"};
    if (!item->isEnabled()) return {where + ": the item is greyed"};

    std::vector<std::string> problems;
    const ModalHookAside aside;
    const FileAnswer answer(path.file);
    const size_t boxes = driver.Boxes().size();
    const QSet<QWidget*> before = ShownWindows();
    bool seen = false;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen) return;
        QWidget* w = NewWindow(before);
        if (!w) return;
        seen = true;
        poll.stop();
        Inspect(*w, problems, path.pages, topics);
        EscapeCloses(*w, problems);
    });
    // A run that never lets its window be seen is ended here, named.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (seen) return;
        seen = true;
        problems.push_back(where + ": no window within ten seconds");
        if (QWidget* modal = QApplication::activeModalWidget()) CloseAsCancel(*modal);
    });
    poll.start();
    watchdog.start(kWaitMs);
    item->trigger();
    QDeadlineTimer modeless(kModelessWaitMs);
    while (!seen && !modeless.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    if (!seen) problems.push_back(where + ": no window came");
    seen = true;
    for (size_t i = boxes; i < driver.Boxes().size(); ++i)
        if (path.question.empty() ||
            driver.Boxes()[i].text.find(path.question) == std::string::npos)
            problems.push_back(
                where + ": a message box came: " + Utf8(ToQString(driver.Boxes()[i].caption)) +
                " | " + Utf8(ToQString(driver.Boxes()[i].text)));
    // The first page is looked at once more with the others; letters kept on
    // purpose are no problem.
    std::vector<std::string> once;
    for (std::string& p : problems)
        if (!KeptSharedLetter(p) && std::find(once.begin(), once.end(), p) == once.end())
            once.push_back(std::move(p));
    return once;
}

} // namespace win
