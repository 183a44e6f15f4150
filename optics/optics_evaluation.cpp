// The state of an optics evaluation.
#include "optics/optics_evaluation.h"

#include "optics/optics_types.h"

// Sets up the single-layer starting state and derives the series combination flags afresh from the
// current settings.
OpticsEvaluation::OpticsEvaluation() {
    layers.InsertNew(0, 0);
    layers.SetCurrent(-1);
}

int32_t OpticsEvaluation::CombinationFlags() const {
    return SeriesCombinationFlags(SeriesCount(), dataType, data.dataType2, ambient[0], ambient[1]);
}
