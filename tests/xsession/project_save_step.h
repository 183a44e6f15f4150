// The step that saves the open work as a project in the real program:
// "Projekt speichern" (Strg+Shift+S) with the whole path typed into its name,
// and the step that opens one.
#pragma once

#include "x_session.h"

#include <QFile>
#include <QThread>

// The project saved under `project` from the main window; false when the
// dialog did not come or go, or the file did not appear.
inline bool SaveProjectAs(XSession& session, const QString& project) {
    if (!session.FocusMain() || !session.Keys({"ctrl+shift+s"})) return false;
    if (session.WaitForWindow("^Projekt .*speichern").isEmpty()) return false;
    if (!session.Keys({"ctrl+a"}) || !session.Type(project) || !session.Keys({"Return"}) ||
        !session.WaitUntilGone("^Projekt .*speichern"))
        return false;
    return XSession::WaitForFile(project);
}

// "Projekt öffnen" (Strg+Shift+O) from the main window with the whole path
// typed into its name; false when the dialog did not come or go.
inline bool OpenProject(XSession& session, const QString& project) {
    return session.FocusMain() && session.Keys({"ctrl+shift+o"}) &&
           !session.WaitForWindow("Projekt .*ffnen").isEmpty() && session.Type(project) &&
           session.Keys({"Return"}) && session.WaitUntilGone("Projekt .*ffnen");
}
