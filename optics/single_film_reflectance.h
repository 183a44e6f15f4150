// The single-film reflectance model: the closed-form reflectance of one
// absorbing film on a thick substrate, with the incoherent reflections inside
// the substrate, averaged over the film's thickness range; and the direct
// inversion of a measured reflectance into the film's absorption coefficient.
#pragma once

#include <cstdint>

class Arry;
class OpticsEvaluation;

// Stores series as the evaluation's current series and recomputes its
// scattering factor.
void SelectSeries(OpticsEvaluation& eval, int32_t series);
// Fills the evaluation's film coefficients P1..P4, Q1, Q2, S1, S2 from alpha
// (k = alpha / (4 pi nu)), the current layer index array, the ambient index of
// the current series and the substrate index, and the series' inverse
// back-surface reflectance 1/Rb (infinite when substrate and ambient match).
// A single alpha over a longer abscissa spreads the coefficients and the index
// arrays over it.
void FilmCoefficients(OpticsEvaluation& eval, const Arry& alpha);
// The reflectance at thickness d + offset (nm) of the model layer from the
// coefficients of the last FilmCoefficients, with alpha the same array.
void FilmReflectance(OpticsEvaluation& eval, double offset, const Arry& alpha, Arry& out);
// FilmCoefficients(alpha), then the reflectance averaged over the layer's
// thickness range.
void AveragedFilmReflectance(OpticsEvaluation& eval, const Arry& alpha, Arry& out);
// The model reflectance of series: in a single-layer evaluation (unless
// forceMultilayer) the averaged single-film reflectance of layer 0's model;
// otherwise the thin-film computation, the mean of both polarisations.
void ModelReflectance(OpticsEvaluation& eval, Arry& out, int32_t series, bool forceMultilayer);
// Alpha of the model layer from the measured series of the current series,
// taken as the reflectance of the film on a semi-infinite substrate, with the
// coefficients of a non-absorbing film; at least ln(1.001) / d (also where the
// result is not finite). The layer's index array must be current.
void AlphaFromReflectance(OpticsEvaluation& eval, Arry& out);
// The model layer's n, series selected, then AlphaFromReflectance.
void AlphaFromMeasurement(OpticsEvaluation& eval, Arry& out, int32_t series);
// AlphaFromMeasurement into out; true when the averaged model reflectance with
// that alpha matches the measured series within `tolerance` at every point (the
// direct inversion neglects k in the coefficients and the substrate's back
// surface, so it is exact only where these do not matter).
bool AlphaFromReflection(OpticsEvaluation& eval, Arry& out, int32_t series, double tolerance);
// Before the index of a single film is iterated against a reflectance: the
// model layer's n and k, and series selected.
void PrepareReflectionInversion(OpticsEvaluation& eval, int32_t series);
