// The painter of the curves of two-dimensional diagrams.
#pragma once

// Makes the 2-D painter the curve painter of 2-D diagrams.
void InstallCurvePainter2D();
