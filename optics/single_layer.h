// The single-layer model: one film on a substrate at normal incidence, with the
// interface reflectances of both film faces, the film's transmission factor
// exp(-alpha d), an interference term weighted by the layer's coherence and
// scattering, and a Simpson average over the layer's thickness range. Also the
// direct inversion of a measured absorptance into the absorption coefficient.
#pragma once

#include <cstdint>

class Arry;
class OpticsEvaluation;

// Prepares R1, R2 and F (the evaluation's single-layer terms) for `series`,
// which becomes the evaluation's current series, from the index array of the
// layer computed last (eval.index) and, when given, the absorption coefficient
// (k = alpha / (4 pi nu), else k = 0). A single index value is spread, with the
// terms, over the derived abscissa when that has more than one point.
void PrepareSingleLayer(OpticsEvaluation& eval, int32_t series, const Arry* alpha);
// The film's absorption term at thickness d + offset (nm) of layer 0 into out.
void FilmAbsorptionFactor(OpticsEvaluation& eval, double offset, const Arry& alpha, Arry& out);
// The absorptance averaged over layer 0's thickness range (Simpson's rule, with
// radial weighting when the layer is radially inhomogeneous); the terms must be
// prepared.
void SingleLayerAbsorptance(OpticsEvaluation& eval, const Arry& alpha, Arry& out);
// The absorptance model of series: single-layer evaluation from layer 0's alpha
// and index; multilayer the thin-film absorptance, mean of both polarisations.
void ModelAbsorptance(OpticsEvaluation& eval, Arry& out, int32_t series);
// Alpha from the measured absorptance of the current series, by the coherent
// formula at the nominal thickness; at least 0.001, and 0.001 where the result
// is not finite. The terms must be prepared.
void AlphaFromAbsorptance(OpticsEvaluation& eval, Arry& alpha);
// The current layer's index from its model, the terms for series without alpha,
// then AlphaFromAbsorptance. True when that is exact: the layer has no
// thickness range (range or thickness below 0.001 nm) and is fully coherent.
bool TryDirectAbsorptanceInversion(OpticsEvaluation& eval, Arry& alpha, int32_t series);
