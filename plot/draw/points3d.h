// The elements of single data points of a three-dimensional curve: columns,
// error bars or vectors, symbols and data labels, drawn after the faces or lines
// of the surface.
#pragma once

#include "plot/device/output_device.h"

#include <cstdint>

class Curve;
class Diagram;
struct SurfaceGrid;

// Half width and depth offsets of the curve's columns in `box`.
void ColumnGeometry(const Diagram& diagram, const Curve& curve, Box3D& box);

// Columns, error bars or vectors, symbols and labels of the points of a grid
// (normalised as the faces get it), rows from the far side to the near side;
// coded columns and symbols follow the curve's colour path. A grid whose z does
// not fit its x and y draws nothing.
void DrawSurfacePoints(Diagram& diagram, const SurfaceGrid& grid, Curve& curve);
