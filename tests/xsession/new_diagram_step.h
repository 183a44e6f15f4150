// The step a new plot of a data set asks for in the real program: the type of
// its diagram in "Diagramm erzeugen".
#pragma once

#include "x_session.h"

#include <QDeadlineTimer>

// Return in "Diagramm erzeugen" takes the type offered; false when the dialog
// did not come or did not go.
inline bool TakeOfferedDiagram(XSession& session) {
    const QString style = session.WaitForWindow("^Diagramm erzeugen$");
    return !style.isEmpty() && session.Focus(style) && session.Keys({"Return"}) &&
           session.WaitUntilGone("^Diagramm erzeugen$");
}

// A new diagram made with Strg+N in vantrel's view (its dialog answered with
// Return); the view takes the keys only after a click into it. False when the
// dialog did not come or did not go.
inline bool MakeVantrelDiagram(XSession& session) {
    const QString window = session.ServerWindow();
    QString dialog;
    const QDeadlineTimer deadline(60000);
    while (dialog.isEmpty() && !deadline.hasExpired()) {
        if (!session.Focus(window) || !session.Click(window, 400, 300) || !session.Keys({"ctrl+n"}))
            return false;
        dialog = session.WaitForWindow("^Diagramm erzeugen$", 2000);
    }
    return !dialog.isEmpty() && session.Focus(dialog) && session.Keys({"Return"}) &&
           session.WaitUntilGone("^Diagramm erzeugen$");
}
