// DatLdr, the record that a measurement or evaluation file is read into before
// the optics window takes it over.
#pragma once

#include "core/strings/new_str.h"
#include "optics/layer_list.h"
#include "optics/optic_data.h"

#include <cstdint>
#include <memory>

// The window's settings block as evaluation files store it.
inline constexpr int32_t kTrnSettingsSize = 74;

// Abscissa unit codes of loaded data.
enum AbscissaUnit : int32_t {
    kUnitWavenumber = 0,
    kUnitEv = 1,
    kUnitNm = 2,
    kUnitMicrometre = 3,
    kUnitEv2 = 4,
    kUnitAngstrom = 5,
    kUnitKinetic = 6,
    kUnitGoniometric = 7,
};

class DatLdr : public OpticData {
public:
    static constexpr int32_t kNoDataType = 15;
    static constexpr int32_t kResultPending = -4;
    static constexpr int32_t kOverWavelength = 78;
    static constexpr int32_t kOverEnergy = 101;

    DatLdr() = default;
    explicit DatLdr(const char* name) : fileName(name) {}
    DatLdr(const DatLdr&) = delete;
    DatLdr& operator=(const DatLdr&) = delete;

    // Every field back to its initial value except the load mode and the file
    // name; texts, layers, settings block and arrays emptied.
    void Reset();
    // X of as many points as Y, a ramp from a to b; with `wavelengths` X becomes
    // 1e7 / X (nm to 1/cm).
    void SetAbscissaRamp(double a, double b, bool wavelengths);
    // The silicon substrate of infrared files.
    void SetSiliconSubstrate();
    // Restricts X, Y and Z to {start, count, step}, each made a private copy first
    // while the copy flag is set; the flag is cleared. Values outside the arrays
    // are cut to them.
    void SetRange(int32_t start, int32_t count, int32_t step);

    // -1 replace the measurement, 2 add it as second series.
    int32_t loadMode = -1;
    // Not owned; the title of messages.
    const char* fileName = nullptr;
    int32_t fileKind = 0;
    int32_t result = kResultPending;
    // 1 model parameters of an old evaluation, 2 the abscissa needs unit
    // conversion, 0 otherwise.
    int32_t takeOverMode = 0;
    int32_t dataType[2] = {kNoDataType, kNoDataType};
    int32_t unitCode = kUnitEv;
    double photonEnergy = 0.0; // eV, non-spectral measurements
    double angle = 0.0;        // degrees
    int32_t abscissaKind = kOverWavelength;
    // A cut view must first become a private copy.
    int32_t copyOnRange = 1;
    LayerList layers;
    // The settings block of an evaluation file; null when the file had none.
    std::unique_ptr<uint8_t[]> settings;
    double ambient[2] = {1.0, 1.0};
    double substrateIndex = 1.52;
    int32_t substrateFlag = 0;
    NewStr caption[2];
    // Empty on success.
    NewStr message;
};
