// Resampling of image arrays by any factor through the sum image, the service
// the image array utilities call for factors that are not whole reductions.
#pragma once

class Arry;

// The source (a pixel array) scaled by s into the target, sampled by the
// accumulator with any coverage; false on a failure, the target unchanged.
bool ScaleImageByAccumulator(const Arry& source, Arry& target, double s);

// Installs ScaleImageByAccumulator as the image array utilities' scaler; called
// once at start-up.
void InstallImageScaler();
