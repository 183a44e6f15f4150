// The thin-film computation: reflectance, transmittance, absorptance,
// ellipsometric ratio and pseudo optical constants of a layer stack on a
// substrate, by the recursive Fresnel (Airy) method over every point of the
// evaluation's abscissa, for p- and s-polarised light.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

class OpticsEvaluation;

using ComplexArray = std::vector<std::complex<double>>;

// Fills N (already sized to the points of the abscissa) with the complex index
// n - i*k of medium j: -1 and L + 1 the ambient, 0..L-1 the layers, L the
// substrate (L = the number of layers).
using IndexProvider = std::function<void(int32_t j, ComplexArray& N)>;

// What ComputeFilm computes.
enum FilmMode : int32_t {
    kFilmTransmission = 0, // first pair T_p, T_s
    kFilmReflection = 1,   // second pair R_p, R_s
    kFilmBoth = 2,         // both
    kFilmAbsorptance = 3,  // second pair R, first pair 1 - R - T
    kFilmEllipsometry = 5, // first pair tan(Psi), Delta (radians)
    kFilmPseudoIndex = 6,  // first pair n, k of the pseudo optical constants
};

// Computes the mode for series 0 or 1 into the evaluation's result pairs
// (result1, result2, backSide: index 0 p, 1 s; at normal incidence the s entries
// are emptied) and stores the series as the last one computed. An empty provider
// takes the indexes from the layers' dielectric model (LayerIndexProvider).
// Throws AnyError when a volume-fraction function fails, and whatever the
// provider throws. Division by zero leaves infinities or NaN in the points.
void ComputeFilm(OpticsEvaluation& eval, int32_t series, int32_t mode,
                 const IndexProvider& provider);

// The branch of the square root used by the Bruggeman mixture: the principal
// root, negated when Im z > 0.
std::complex<double> BruggemanRoot(std::complex<double> z);
