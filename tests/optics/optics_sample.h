// A small optics evaluation for the tests of the model, the inversions and the
// derived data: a measurement over given wavenumbers and one plain layer
// (constant index, no band edge, no peaks) on the default substrate.
#pragma once

#include "core/arrays/arry.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// The host of computations without a window: its defaults answer every
// question with No and never stop an iteration.
inline OpticsHost& SilentOpticsHost() {
    static OpticsHost host;
    return host;
}

inline Arry TestArray(const std::vector<double>& values) {
    Arry a;
    a.Construct1D(kArryDouble, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(static_cast<int32_t>(i)) = values[i];
    return a;
}

inline std::vector<double> TestValues(const Arry& a) {
    std::vector<double> v;
    if (a.NumDims() != 1) return v;
    for (int32_t i = 0; i < a.Length(); ++i)
        v.push_back(a.Value1D(i));
    return v;
}

// Every value of a one-dimensional array lies within tolerance of expected; an
// empty array fails.
inline ::testing::AssertionResult AllNear(const Arry& a, double expected, double tolerance) {
    const std::vector<double> v = TestValues(a);
    if (v.empty()) return ::testing::AssertionFailure() << "no values";
    for (size_t i = 0; i < v.size(); ++i)
        if (!(std::fabs(v[i] - expected) <= tolerance))
            return ::testing::AssertionFailure()
                   << "value " << i << " is " << v[i] << ", not " << expected;
    return ::testing::AssertionSuccess();
}

struct OpticsSample {
    OpticsEvaluation eval;
    OpticLayer* layer = nullptr;

    // Single-layer evaluation (current -1) or a multilayer one with layer 0
    // current; the layer has index n and thickness d (nm).
    OpticsSample(const std::vector<double>& wavenumbers, double n, double d, bool single) {
        eval.data.X = TestArray(wavenumbers);
        eval.derived.X = TestArray(wavenumbers);
        eval.layers.Clear();
        layer = eval.layers.InsertNew(-1, 0);
        layer->p.indexE0 = n;
        layer->p.thickness = d;
        layer->p.bandEdgeOn = 0;
        layer->p.peaksOn = 0;
        layer->p.ownBasisOn = 0;
        layer->p.thicknessRange = 0.0;
        layer->p.coherence = 1.0;
        layer->p.scattering = 0.0;
        eval.layers.SetCurrent(single ? -1 : 0);
    }
    // Series 0 or 1 with a data type.
    void SetSeries(int32_t series, int32_t type, const std::vector<double>& values) {
        if (series == 0) {
            eval.data.Y = TestArray(values);
            eval.dataType = static_cast<int16_t>(type);
        } else {
            eval.data.Z = TestArray(values);
            eval.data.dataType2 = type;
        }
    }
};

// Records what the computation showed and answers questions from a script.
struct RecordingHost : OpticsHost {
    std::vector<std::string> errors;
    std::vector<std::string> notes;
    std::vector<std::string> questions;
    bool answer = false;
    int recomputes = 0;
    void RequestRecompute() override { ++recomputes; }
    void ErrorBox(const char* caption, const char* text) override {
        errors.push_back(std::string(caption) + "|" + text);
    }
    void Note(const char* title, const char* text) override {
        notes.push_back(std::string(title) + "|" + text);
    }
    bool AskYesNo(const char* title, const char* text) override {
        questions.push_back(std::string(title) + "|" + text);
        return answer;
    }
};
