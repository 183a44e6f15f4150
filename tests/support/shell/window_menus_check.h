// Checks that a window kind's merged menu and keys answer every command: each
// item of the menu bar that stays enabled when its pop-up opens reaches a
// handler, and each key of an accelerator table reaches a handler or an enabler
// that greys it.
#pragma once

#include "platform/qt/accel.h"
#include "platform/qt/qtext.h"
#include "platform/qt/window.h"
#include "shell/client/client_commands.h"
#include "shell/frame/dec_mdi_frame.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace menucheck {

// The titles of the menu bar's pop-ups, as the person sees them.
inline std::vector<std::string> BarTitles(const DecMDIFrame& frame) {
    std::vector<std::string> titles;
    for (QAction* a : frame.MainWindow()->menuBar()->actions())
        titles.push_back(win::FromQString(a->text()));
    return titles;
}

// The ids of the enabled items of the menu bar that nothing answers, each after
// a blank; the project menu's recent-file anchor is only a place its enabler
// fills with the list.
inline std::string EnabledButUnanswered(DecMDIFrame& frame) {
    win::Window* start = frame.CommandStart();
    std::string missing;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        QMetaObject::invokeMethod(menu, "aboutToShow", Qt::DirectConnection);
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            const int id = a->data().toInt();
            if (id <= 0 || !a->isEnabled() || id == shell::CM_RECENTPROJECTS) continue;
            if (!frame.CommandAnswered(start, id)) missing += " " + std::to_string(id);
        }
    };
    for (QAction* top : frame.MainWindow()->menuBar()->actions())
        if (top->menu()) walk(top->menu());
    return missing;
}

// The commands of an accelerator table that neither an enabler greys nor a
// handler answers. F1 and Ctrl+F1 stand in the tables, but the application's
// help keys take them first.
inline std::string UnansweredKeys(DecMDIFrame& frame, int table) {
    win::Window* start = frame.CommandStart();
    std::string missing;
    const win::AccelTable* keys = win::FindAccelTable(table);
    if (!keys) return " (no table " + std::to_string(table) + ")";
    for (const win::ACCEL& a : keys->Entries()) {
        if ((a.fVirt & win::FVIRTKEY) && a.key == win::VK_F1) continue;
        win::CommandEnabler ce;
        ce.id = a.cmd;
        if (win::Window::RouteCommandEnable(start, ce) && ce.handled && !ce.enabled) continue;
        if (!frame.CommandAnswered(start, a.cmd)) missing += " " + std::to_string(a.cmd);
    }
    return missing;
}

// The item with the id in the menu or its sub-menus, each opened as the menu bar
// opens it; null when there is none.
inline QAction* FindItem(QMenu* menu, int id) {
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* inner = FindItem(a->menu(), id)) return inner;
        } else if (a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

inline QAction* FindBarItem(const DecMDIFrame& frame, int id) {
    for (QAction* top : frame.MainWindow()->menuBar()->actions())
        if (top->menu())
            if (QAction* a = FindItem(top->menu(), id)) return a;
    return nullptr;
}

// Chooses the item as a person does from the menu bar; false when it is missing
// or disabled.
inline bool Choose(const DecMDIFrame& frame, int id) {
    QAction* a = FindBarItem(frame, id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
}

// The letter behind a menu text's "&" in lower case ("Daten&sätze" gives 's');
// 0 when the text has none.
inline QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

// The letters that two entries claim at once, each as " first/second": among
// the pop-ups of the menu bar and Alt with a letter of the accelerator tables
// (which Alt+letter reaches first), and among the entries of the bar's first
// pop-up, the file menu, opened as the person opens it. Empty when none.
inline std::string MnemonicClashes(const DecMDIFrame& frame, const std::vector<int>& tables) {
    std::string clashes;
    auto claim = [&](std::map<QChar, QString>& taken, const QString& text) {
        const QChar letter = MnemonicOf(text);
        if (letter.isNull()) return;
        const auto [at, fresh] = taken.emplace(letter, text);
        if (!fresh) clashes += " " + win::FromQString(at->second + "/" + text);
    };
    std::map<QChar, QString> bar;
    for (int table : tables) {
        const win::AccelTable* keys = win::FindAccelTable(table);
        if (!keys) continue;
        for (const win::ACCEL& a : keys->Entries()) {
            const bool altLetter = (a.fVirt & win::FVIRTKEY) && (a.fVirt & win::FALT) &&
                                   !(a.fVirt & (win::FCONTROL | win::FSHIFT)) &&
                                   std::isupper(a.key);
            if (altLetter)
                bar.emplace(QChar(a.key).toLower(), QStringLiteral("Alt+&") + QChar(a.key));
        }
    }
    const QList<QAction*> tops = frame.MainWindow()->menuBar()->actions();
    for (QAction* top : tops)
        claim(bar, top->text());
    if (tops.isEmpty() || !tops.front()->menu()) return clashes;
    QMenu* file = tops.front()->menu();
    QMetaObject::invokeMethod(file, "aboutToShow", Qt::DirectConnection);
    std::map<QChar, QString> items;
    for (QAction* a : file->actions())
        if (!a->isSeparator()) claim(items, a->text());
    return clashes;
}

} // namespace menucheck
