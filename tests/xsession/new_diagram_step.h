// The step a new plot of a data set asks for in the real program: the type of
// its diagram in "Diagramm erzeugen".
#pragma once

#include "x_session.h"

// Return in "Diagramm erzeugen" takes the type offered; false when the dialog
// did not come or did not go.
inline bool TakeOfferedDiagram(XSession& session) {
    const QString style = session.WaitForWindow("^Diagramm erzeugen$");
    return !style.isEmpty() && session.Focus(style) && session.Keys({"Return"}) &&
           session.WaitUntilGone("^Diagramm erzeugen$");
}
