// Per-point work on the optics evaluation's spectral arrays: the conversions
// between the program's double arrays and plain vectors, and the wavenumber of
// every point, shared by the layer model, the model driver and the inversions.
#pragma once

#include <cstddef>
#include <vector>

class Arry;
class OpticsEvaluation;

using Values = std::vector<double>;

// The wavenumber of every point: the abscissa, or the fixed wavenumber of a
// kinetic or goniometric measurement (whose abscissa is time or angle).
Values Wavenumbers(const OpticsEvaluation& eval);
// The number of points of the measured abscissa.
size_t PointCount(const OpticsEvaluation& eval);

// The values of a one-dimensional array of exactly `points` elements; ArryError
// (unequal sizes) for any other shape.
Values ReadArray(const Arry& a, size_t points);
// The values of a one-dimensional array of any length; empty for anything else.
Values ReadValues(const Arry& a);
// As ReadArray, but a single value is spread over the points.
Values ReadSpread(const Arry& a, size_t points);
// Makes `a` a one-dimensional double array holding v.
void WriteArray(Arry& a, const Values& v);
Arry ToArry(const Values& v);
