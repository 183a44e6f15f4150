// Diagrams with axes and curves for the record, undo and addressing tests.
#pragma once

#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/curve_polynomial.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_settings.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"

#include <cstdint>
#include <cstring>

// X and Y of group 0 and the X axis of group 1 (id 3); two curves, the first one
// from data set 4 with an error-bar array in slot 1 and data labels, the second
// one without a data-set number.
inline Diagram* SampleDiagram(int32_t type) {
    Diagram* d = NewDiagram(type);
    std::strcpy(SettingsOf(*d).title, "Titel");
    AddAxisNamed(*d, kAxisX, 0, "X-Achse", 0);
    AddAxisNamed(*d, kAxisY, 0, "Y-Achse", 0);
    AddAxisNamed(*d, kAxisX, 1, "Obere Achse", 1);
    AxesOf(*d).AxisById(0)->SetLimits(0, 10);
    AxesOf(*d).AxisById(1)->SetLimits(-1, 5);
    Curve* first = AddCurveFromArrays(*d, Ramp(5), Ramp(5, 1), nullptr, 1, true, false);
    first->Data()->dataSetNumber = 4;
    first->SetExtraArray(1, Ramp(5, 0.5), true);
    first->EnableDataLabels(true);
    first->SetColor(3);
    first->SetName("Messung 4");
    Curve* second = AddCurveFromArrays(*d, Ramp(3, 2), Ramp(3, 7), nullptr, 1, true, false);
    second->SetColor(5);
    return d;
}

// A polynomial record of the dimension and order with ranges A and B.
inline PolynomialRecord Record(int32_t dimension, int32_t order, double a0, double a1, double b0,
                               double b1) {
    PolynomialRecord r{};
    r.dimension = int16_t(dimension);
    r.order = int16_t(order);
    r.rangeA[0] = a0;
    r.rangeA[1] = a1;
    r.rangeB[0] = b0;
    r.rangeB[1] = b1;
    return r;
}
