// A printable diagram window ready to print: its 2-D diagram holds one curve, its
// axes are fitted and it was last drawn in a wide window.
#pragma once

#include "notice_frame.h"

#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/diag_prn_win.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"

struct DiagFixture {
    NoticeFrame frame;
    DiagPrnWin* w = nullptr;
    DiagFixture() {
        frame.Create();
        w = new DiagPrnWin(&frame, "Daten");
        w->Create();
        w->ResetDiagram(kDiagram2D);
        AddCurveFromArrays(w->Dgm(), Values({0.3, 5, 9.7}), Values({1.3, 4, 8.7}), nullptr, 1, true,
                           false);
        w->SetDrawingStopped(false);
        w->FitAxes(false);
        w->SetOutputRect(win::RECT{0, 0, 600, 400});
    }
};
