// The dielectric model of a layer: n, k and the absorption coefficient alpha over
// the evaluation's abscissa from the layer's background index, single resonance,
// own n,k table, absorption peaks and band edge (power law, Urbach tail,
// defects), and the complex index of every medium of the stack for the thin-film
// computation.
//
// The results land in the evaluation's shared work arrays (index = n,
// indexWavenumber = n times the wavenumber, extinction = k) and stay there until
// the next layer is computed; callers that need two layers copy them away.
#pragma once

#include "optics/thin_film.h"

#include <cstdint>

class Arry;
class OpticsEvaluation;

// n and k of the layer at `layer` (looked up as LayerList::At does). With kOnly
// only k is computed and written; the background then comes from the current
// index array (the layer computed last in full), which stays unchanged.
void ComputeLayerNK(OpticsEvaluation& eval, int32_t layer, bool kOnly);

// Alpha (1/cm) of the layer into `out` (a double array, one value per point).
// mode > 0 computes n and k first; mode 0 only when the layer has peaks or an
// n,k table, or a band edge in the n*alpha*E form; mode < 0 k only, and only
// when the layer has peaks or an n,k table. Without a band edge the band-edge
// part is a floor of 1e-33.
void ComputeLayerAlpha(OpticsEvaluation& eval, int32_t layer, Arry& out, int32_t mode);
// ComputeLayerAlpha with mode 1.
void ComputeLayerAlphaFull(OpticsEvaluation& eval, int32_t layer, Arry& out);

// N = n - i k of medium `medium` into `out` (resized to the points): the layers
// below the layer count (1 in a single-layer evaluation), then the substrate,
// then the ambient of the series last computed (also for negative numbers).
// The band-edge absorption counts as k here.
void MediumIndexCallback(OpticsEvaluation& eval, int32_t medium, ComplexArray& out);
// MediumIndexCallback with the evaluation's fit override applied to its layer.
void FitMediumIndexCallback(OpticsEvaluation& eval, int32_t medium, ComplexArray& out);

// Thin-film index providers around MediumIndexCallback and FitMediumIndexCallback.
IndexProvider LayerIndexProvider(OpticsEvaluation& eval);
IndexProvider FitLayerIndexProvider(OpticsEvaluation& eval);

// An approximation of the Dawson integral F(x) = exp(-x^2) * integral 0..x of
// exp(t^2) dt, within about 0.5 % (exact to 1e-9 near 0 and at large x).
double DawsonApprox(double x);
