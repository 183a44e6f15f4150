// A 3-D or contour diagram with X, Y and Z axes and one curve z(x, y) sampled
// from a function on a grid, for the tests of the surface and contour painters.
#pragma once

#include "core/arrays/arry.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_styles.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct SurfaceFixture {
    DiagramPtr owned;
    Diagram& d;
    Curve* curve = nullptr;

    // nx x values from x0 to x1 and ny y values from y0 to y1; the axes span the
    // same ranges and z from z0 to z1.
    SurfaceFixture(int32_t type, int32_t nx, int32_t ny, double (*f)(double, double),
                   const double range[6])
        : owned(MakeDiagram(type)), d(*owned) {
        for (int32_t kind = 0; kind < 3; ++kind) {
            AxisDescEx desc;
            desc.Init(kind, 0);
            desc.SetDescPositions(0, 0);
            AddAxisFromDescEx(d, desc);
            AxesOf(d).AxisAt(kind, 0)->SetRange(range[2 * kind], range[2 * kind + 1], 0);
        }
        auto* x = new Arry;
        x->Construct1D(kArryDouble, nx);
        for (int32_t i = 0; i < nx; ++i)
            x->At1D<double>(i) = range[0] + (range[1] - range[0]) * i / (nx - 1);
        auto* y = new Arry;
        y->Construct1D(kArryDouble, ny);
        for (int32_t k = 0; k < ny; ++k)
            y->At1D<double>(k) = range[2] + (range[3] - range[2]) * k / (ny - 1);
        auto* z = new Arry;
        const int32_t sizes[2] = {nx, ny};
        z->ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t k = 0; k < ny; ++k)
                *static_cast<double*>(z->Array2DElementPtr(i, k)) =
                    f(x->At1D<double>(i), y->At1D<double>(k));
        curve = AddCurveFromArrays(d, x, y, z, 1, true, false);
    }

    // Contour settings: option word, level mode and up to 20 level values.
    void SetContours(uint16_t word, int16_t levelMode, const double* values, int16_t count) {
        ContourParams p = DefaultContourParams;
        p.SetOptionWord(word);
        Put16(p, 74, levelMode);
        Put16(p, 76, count);
        for (int16_t i = 0; i < count; ++i)
            std::memcpy(p.bytes + 294 + 8 * i, &values[i], sizeof(double));
        curve->SetContourParams(p);
    }
    static void Put16(ContourParams& p, int32_t offset, int16_t v) {
        std::memcpy(p.bytes + offset, &v, sizeof v);
    }
};

// Start and end pixels of every line a recording device drew: a MoveTo or LineTo
// followed by a LineTo.
inline std::vector<std::array<int, 4>> Segments(const std::vector<std::string>& calls) {
    std::vector<std::array<int, 4>> out;
    int x = 0, y = 0;
    for (const std::string& c : calls) {
        int a = 0, b = 0;
        if (std::sscanf(c.c_str(), "MoveTo %d %d", &a, &b) == 2) {
            x = a;
            y = b;
        } else if (std::sscanf(c.c_str(), "LineTo %d %d", &a, &b) == 2) {
            out.push_back({x, y, a, b});
            x = a;
            y = b;
        }
    }
    return out;
}
