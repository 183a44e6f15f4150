// The single-layer transmission model: one absorbing film on a thick substrate
// in air, in closed form with partial coherence, scattering losses and the
// average over the film's thickness range; and the direct inversion of a
// measured transmission into the film's absorption coefficient.
#pragma once

#include <cstdint>

class Arry;
class OpticsEvaluation;

// Stores series as the current one and prepares B = (n + 1)^3 (n + s^2) and
// D = (n - 1)^3 (n - s^2) S^2 from the model layer's index array, the substrate
// index s and the scattering factor S; a single index over a longer abscissa is
// spread over it first.
void PrepareSingleLayerTerms(OpticsEvaluation& eval, int32_t series);
// The model transmission of the film with absorption coefficient alpha (a single
// value is spread); with absorbing false the film is taken as transparent.
// Multiplied by the substrate's internal transmittance when the series'
// absorption removal is chosen but not applied.
void SingleLayerTransmission(OpticsEvaluation& eval, const Arry& alpha, Arry& out, bool absorbing,
                             int32_t series);
// The same from the terms and the sine-term coefficient F as last prepared.
void SingleLayerTransmissionWithF(OpticsEvaluation& eval, const Arry& alpha, Arry& out);
// The fit's forward model of one film with trial index n and absorption
// coefficient alpha: the index is set, the terms and the sine coefficient are
// prepared and the transmission is computed from them; with `reflection`, the
// film's reflectance too (computed first). The substrate corrections are those
// of `series`.
void SingleLayerFitTerms(OpticsEvaluation& eval, const Arry& n, const Arry& alpha, int32_t series,
                         Arry& transmission, Arry* reflection);
// The model transmission of series: the thin-film computation (mean of both
// polarisations) with several layers, else SingleLayerTransmission from layer
// 0's model, absorbing when it has a band edge, peaks or an own n,k table.
void SingleLayerSeries(OpticsEvaluation& eval, Arry& out, int32_t series);
// Alpha of the model layer from the measured transmission of series (times the
// substrate's internal transmittance when its absorption removal is chosen but
// not applied). True when the result reproduces the model exactly: an
// incoherent layer, or a coherent one without thickness range (solved by
// iteration to 1 %); partial coherence and thickness ranges are approximated.
bool AlphaFromTransmission(OpticsEvaluation& eval, Arry& out, int32_t series);
