// DarkFrameSet, the dark frames of an image window: the master dark, the bias
// frame that may serve as a second dark, their compact copies for RAW readers, and
// the derived dark scaled for the sensor temperature of a frame and for weight.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"

#include <cstdint>

class ImageSettings;

// A temperature below or at this is "not given".
constexpr double kNoTemperature = -274.0;

class DarkFrameSet {
public:
    // True when the settings ask for a derived dark: temperature interpolation on
    // (a positive dark temperature code) or a dark scaling factor other than 1.0.
    static bool IsScalingOn(const ImageSettings& settings);
    // The parameters of the derived dark from the settings: scale, hot-pixel limit,
    // coefficient (°C per doubling), dark and bias temperature (a switched-off
    // temperature reads as not given); marks the set dirty.
    void TakeSettings(const ImageSettings& settings);
    // Frees the derived darks and the compact master and bias; clears dirty.
    void FreeDerived();

    // Computes the derived dark for a frame of sensor temperature T (-274: not
    // given) and black offset b, restricted to rect when given; in compact mode
    // into the compact derived dark from the compact copies. False when there is
    // nothing to compute (no derived dark and not dirty). A repeated call with the
    // same factors, hot-pixel limit and b returns at once.
    bool ComputeScaledDark(bool compact, int32_t b, double temperature, const ArrRect* rect);
    // The parameters and frames a CorrIterCopy needs: the derived dark (else the
    // master) restricted to rect; from a dirty set also compact copies of its bias
    // and master, from which the copy computes its own derived dark.
    void CopyFrom(const DarkFrameSet& src, const ArrRect* rect);
    // The black offset the last computation added; 0 without a derived dark.
    int32_t GetOffset() const;
    bool HasDerived() const { return derivedDark.NumDims() > 0 || compactDerived.NumDims() > 0; }

    // Binds a cursor: in compact mode to the compact array when it exists, else
    // to a pixel array (layout 3) or a compact plane (layout 1). The layout, 0
    // when there is no array.
    int32_t BindCursor(Arr2DIter& cursor, const Arry& array, const Arry* compactArray) const;

    Arry masterDark;
    Arry derivedDark;
    Arry bias;
    Arry compactBias;
    Arry compactMaster;
    Arry compactDerived;

    double darkTemp = kNoTemperature;
    double biasTemp = kNoTemperature;
    double coefficient = 5.0;
    double scale = 1.0;
    uint16_t hotLimit = 49152;
    int32_t blackOffset = 0;
    bool compactMode = false;
    bool dirty = false;
    int32_t offset = 0;
    double cachedC = 0.0;
    double cachedD = 0.0;
    // Whether the bias took part as the second dark in the last computation.
    bool cachedTwo = false;
    uint16_t cachedHotLimit = 0;
    int8_t direction = 0;
};

// The effective temperature of a series of dark frames: the one at which the dark
// current is the mean of the frames' dark currents, the current doubling every
// `doubling` degrees.
class EffectiveTemperature {
public:
    explicit EffectiveTemperature(double doubling) : doubling_(doubling) {}
    // A frame's sensor temperature; one not given (kNoTemperature or below), or any
    // without a positive doubling, does not count.
    void Add(double celsius);
    // The number of frames that counted.
    int32_t Known() const { return known_; }
    // doubling × log2(mean of 2^((T - T0) / doubling)) + T0, T0 the first counted
    // temperature; kNoTemperature when none counted.
    double Value() const;

private:
    double doubling_;
    double first_ = 0.0;
    double sum_ = 0.0;
    int32_t known_ = 0;
};
