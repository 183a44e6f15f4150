// The modelling driver of the optics evaluation: the model curve of every
// measured series in its displayed quantity (transmission, reflection,
// absorptance, ellipsometric angles, the current layer's optical constants), the
// difference curves data minus model, how the two polarisations of the thin-film
// results are combined, and the per-point helpers between absorption
// coefficient, extinction coefficient, energy, thickness and substrate index.
#pragma once

#include "optics/optics_values.h"

#include <complex>
#include <cstdint>

class Arry;
class OpticsEvaluation;
class OpticsHost;

// 4 pi and h c / e (eV cm): alpha = 4 pi k nu, E = nu * kEnergyPerWavenumber.
inline constexpr double kFourPi = 12.566370614359172;
inline constexpr double kEnergyPerWavenumber = 1.23981e-4;
inline constexpr double kRadToDeg = 57.29577951308232;
inline constexpr double kDegToRad = 0.017453292519943295;

// --- Per-point helpers. nu is the abscissa, or the fixed wavenumber of a
// kinetic or goniometric measurement; d0 the thickness of layer 0, multiplied per
// point by the kinetic scale and the abscissa for a kinetic measurement. A
// single value in `a` is spread over the abscissa first.

// Stores n as the current layer's index array and n nu beside it.
void SetIndexArray(OpticsEvaluation& eval, const Arry& n);
void AlphaToK(const OpticsEvaluation& eval, Arry& a); // a / (4 pi nu)
// A one-element array becomes as long as the derived abscissa (when that has
// more than one point), all elements equal.
void SpreadSingleValue(const OpticsEvaluation& eval, Arry& a);
// Copies b's elements into a when both have the same length, else a becomes a
// copy of b.
void AssignOrCopy(Arry& a, const Arry& b);
// A one-dimensional double array of n elements, all `value`.
Arry FilledArray(int32_t n, double value);
// An angle in degrees: x > 180 becomes x - 360; x < 0 becomes x + 360.
inline double WrapAngleAbove180(double x) {
    return x > 180.0 ? x - 360.0 : x;
}
inline double WrapNegativeAngle(double x) {
    return x < 0.0 ? x + 360.0 : x;
}
// The same per element.
void WrapAngleAbove180(Arry& a);
void WrapNegativeAngle(Arry& a);

// The same helpers' per-point values, for the computation's own loops.
Values SubstrateIndexValues(const OpticsEvaluation& eval, size_t points);
Values SubstrateKValues(const OpticsEvaluation& eval, size_t points);
// d0 + offset per point (the kinetic factor applied to both).
Values ThicknessValues(OpticsEvaluation& eval, size_t points, double offset = 0.0);
// 1 - s E per point (E the photon energy in eV) for the scattering coefficient s
// of the current layer (the first without a current one); all 1 when s <= 0.
Values ScatteringFactorValues(OpticsEvaluation& eval, size_t points);
// The evaluation's scattering-factor array for layer 0's coefficient; emptied
// when that is not positive or the measurement is not spectral.
void ScatteringFactorArray(OpticsEvaluation& eval);
// The index of the layer whose constants are modelled: the current one, 0 in a
// single-layer evaluation.
int32_t ModelLayerIndex(const OpticsEvaluation& eval);

// The angle of incidence in radians, 1e-10 when its sine is smaller than that.
double IncidenceAngleForPairs(const OpticsEvaluation& eval);
// The pseudo dielectric function of ellipsometric angles (degrees) at angle phi
// (radians) in an ambient of index n0, rho = tan(Psi) e^(i Delta):
// (n0 sin phi)^2 (1 + tan^2 phi ((rho - 1) / (rho + 1))^2), imaginary part negated.
std::complex<double> PseudoEpsilon(double psi, double delta, double phi, double n0);

// --- Combination of the polarisations of the thin-film results.

// The quantity (5 Abs, 6 Rfl, 7 Trn, 8 k, 9 Eps1, 10 Eps2, 11 Index, 21
// ln((1 - R)/T), 23 Delta, 24 tan(Psi)) from the evaluation's result pairs into
// out: the mean of p and s, or p alone at normal incidence. Other quantities
// leave out unchanged.
void CombineResult(const OpticsEvaluation& eval, Arry& out, int32_t quantity);
// Two outputs: 7 (mean T, mean R); 8 and 11 the first pair; 9 and 10 (a^2 - b^2,
// 2ab); 23 and 24 (a, cos b), with (a, b) the first pair.
void CombineResultPair(const OpticsEvaluation& eval, Arry& a, Arry& b, int32_t selector);

// --- Model curves.

// The model transmittance / reflectance of the evaluation at series' ambient
// index: in a single-layer evaluation the closed single-layer forms, else the
// thin-film computation with the mean of both polarisations.
void ModelTransmission(OpticsEvaluation& eval, Arry& out, int32_t series);
void ModelReflection(OpticsEvaluation& eval, Arry& out, int32_t series);

// Computes the model curve of every series with a model in the quantity of
// `selector` and, with `withDifference`, the difference curves derived data
// minus model. 1 on success; 0 after an error, which went to the host's error
// box under "Fehler bei der Modellierung!" (models already computed stay).
int32_t Model(OpticsEvaluation& eval, OpticsHost& host, int32_t selector, bool withDifference);
