// Reference optical data computed from the evaluation: the lists of the
// reference records in a file, and n and k over the measurement's wavenumbers
// from the displayed data, from the layer model, from a measured pair of
// optical constants, or from a spectrum free of interference and absorption.
// The commands around them (questions, export) belong to the optics window.
#pragma once

#include "optics/optics_values.h"

#include <cstdint>
#include <string>
#include <vector>

class OpticsEvaluation;
class OpticsHost;
class xdfile;

// The descriptions of the reference records of an open container, in file
// order; a record whose header cannot be read is left out.
std::vector<std::string> ListReferences(xdfile& file);
// The same for the file `name`, opened read-only. The open error text, null on
// success (the list is then empty).
const char* ListReferences(const char* name, std::vector<std::string>& descriptions);

// Whether k can be taken from displayed values of `quantity` (1 Alpha, 2
// Log(Alpha), 8 k, 9 Eps1, 10 Eps2, 12 Alpha*E, 13 W(a*E), 14 1/(a*n*E),
// 16 (Alpha*E)^2).
bool IsReferenceQuantity(int32_t quantity);
// k from displayed values D of such a quantity, with the film index n and the
// evaluation's wavenumbers (nu; E = nu x 1.23981e-4). False for another
// quantity or values of another length.
bool ExtinctionFromDisplayed(const OpticsEvaluation& eval, int32_t quantity, const Values& d,
                             const Values& n, Values& k);
// k = alpha / (4 pi nu).
Values ExtinctionFromAlpha(const OpticsEvaluation& eval, const Values& alpha);
// n and k of layer `layer` of the model (its index and its full absorption).
void ReferenceFromModel(OpticsEvaluation& eval, int32_t layer, Values& n, Values& k);
// n and k from a measured pair of optical constants (eps, n,k or Psi,Delta).
void ReferenceFromMeasurements(OpticsEvaluation& eval, Values& n, Values& k);
// The index of a transparent slab from its transmission, n = (1 + sqrt|1 -
// T^2|) / T, and from the reflection R of one face, n = (1 + sqrt R) / (1 -
// sqrt R).
double IndexFromTransmission(double t);
double IndexFromSingleFaceReflection(double r);
// n of a series free of interference and absorption (k = 0): a transmission
// series, or a reflection series of one face (singleFace) or of a slab (then
// T = 1 - R).
void ReferenceFromTransparentSpectrum(const Values& series, bool reflection, bool singleFace,
                                      Values& n, Values& k);

// Alpha of the model layer from the measured data: from a measured pair of
// optical constants directly, from transmission, reflection or absorptance of
// the same sample by inverting both series, else from the first series of one
// of those kinds alone. The quantity Alpha on success, -1 without such data;
// the inversions' errors are thrown.
int32_t AlphaFromMeasuredData(OpticsEvaluation& eval, OpticsHost& host, Values& alpha);
// n (the model layer's index) and k from the displayed data: k from the first
// series whose display quantity for `selector` is a reference quantity, when its
// displayed values exist, else from AlphaFromMeasuredData. With several layers
// the host is asked first whether the current layer's index shall serve. False
// when the user declined or alpha could not be computed (the reason went to
// the host's error box).
bool ReferenceFromData(OpticsEvaluation& eval, OpticsHost& host, int32_t selector, Values& n,
                       Values& k);
