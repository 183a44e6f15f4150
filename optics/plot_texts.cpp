// The measurement-type names and the model-parameter texts of optics plots.
#include "optics/plot_texts.h"

#include "core/strings/str_printf.h"
#include "optics/optic_layer.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// Supplies the measurement type names and formats a layer's parameters as plot text. The film
// data, when asked for, fill the first slot; the active peaks are formatted one by one into a
// single string, which is then cut into the slots left over. The backslash sequences are part of
// the text itself: a line break is written as a backslash and an n, two characters that count
// towards the slot length.
constexpr const char* kTypeNames[14] = {
    "Transmission", "Reflexion", "R²",         "Absorption", "log(Absorption)",
    "Extinktion",   "Phase",     "Intensität", "Messsignal", "Epsilon 1,2",
    "Epsilon 1,2",  "n, k",      "n, k",       "Psi, Delta"};

constexpr size_t kSlotChars = 255;
// 250 characters plus the five of the ellipsis line, backslash and n included, fill the last slot
// to exactly 255.
constexpr size_t kLastSlotChars = 250;

// Photon energy (eV) of one wavenumber (1/cm), and the factors between the
// free-carrier and Drude peak values and their physical forms.
constexpr double kEvPerWavenumber = 0.00012398419843;
constexpr double kConductivityFactor = 363.8673706738604;
constexpr double kCarrierFactor = 5.257591973087786e-13;
constexpr double kPlasmaFactor = 4.946253885668466e-5;
constexpr double kRelaxationFactor = 13.307282079839137;

// Kinds 3 and 4 yield an empty string unless 0x400 is set, so the caller can append the result
// without a test. Other kinds print their stored values unconverted.
std::string PeakLine(const GaussPeak& peak, double indexE0, uint32_t options) {
    const bool brief = (options & 0x800) != 0;
    switch (peak.kind) {
    case 4: {
        if (!(options & 0x400)) return {};
        const double e0 = peak.position * kEvPerWavenumber;
        const double sigma = peak.amplitude / kConductivityFactor * indexE0;
        const double carriers = peak.width * peak.amplitude / kCarrierFactor * indexE0;
        return brief ? StrPrintf("E=%.4lg \\gs=%.4lg N*=%.4lg\\n", e0, sigma, carriers)
                     : StrPrintf("E\\_0\\.= %.3lg eV, \\gs = %.4lg S/cm, N·m/m\\^*\\. = %.4lg "
                                 "1/cm\\^3\\.\\n",
                                 e0, sigma, carriers);
    }
    case 3: {
        if (!(options & 0x400)) return {};
        const double plasma = std::sqrt(peak.width * peak.amplitude) * kPlasmaFactor;
        // The relaxation time falls as the width grows: a width of 100 gives 13.307 / 100 = 0.133
        // ps.
        const double tau = kRelaxationFactor / peak.width;
        return brief ? StrPrintf("\\gwp=%.4lg \\gt=%.4lg\\n", plasma, tau)
                     : StrPrintf("\\gwp = %.4lg eV, \\gt  = %.4lg ps\\n", plasma, tau);
    }
    default:
        return brief ? StrPrintf("E=%.4lg A=%.0lf W=%.3lg\\n", peak.position, peak.amplitude,
                                 peak.width)
                     : StrPrintf("E = %.1lf cm\\^-1\\., A = %.0lf cm\\^-1\\., W = %.1lf "
                                 "cm\\^-1\\.\\n",
                                 peak.position, peak.amplitude, peak.width);
    }
}

} // namespace

const char* MeasurementTypeName(int32_t i) {
    return i >= 0 && i < 14 ? kTypeNames[i] : "";
}

ModelParameterTexts BuildModelParameterTexts(const OpticLayer& layer, uint32_t options) {
    ModelParameterTexts out;
    const OpticLayerParams& p = layer.p;
    if (options & 0x100) {
        std::string range =
            p.thicknessRange != 0 ? StrPrintf(" ± %.3lg", p.thicknessRange) : std::string();
        std::string edge = p.bandEdgeOn ? StrPrintf("\\nE\\_G\\.= %.2lf eV\\nE\\_V\\.= %.1lf meV",
                                                    p.bandGap, p.urbachEnergy)
                                        : std::string();
        out.slot[0] = StrPrintf("d = %.5lg%s nm\\nn(0) = %.2lf\\nE\\_R\\.= %.2lf eV%s", p.thickness,
                                range.c_str(), p.indexE0, p.resonanceEnergy, edge.c_str());
        out.used = 1;
    }
    if ((options & 0x200) && p.peaksOn) {
        std::string text;
        const GaussPeak* peaks = layer.peaks.Peaks();
        for (int32_t i = 0; i < layer.peaks.Count(); ++i)
            if (layer.peaks.IsActive(i)) text += PeakLine(peaks[i], p.indexE0, options);
        const int32_t first = out.used;
        int32_t slot = first;
        // Without film data, 600 characters split into 255, 255 and 90. With film data only slots
        // 1 and 2 remain: slot 1 takes 255, and the other 345 are cut to 250 plus the ellipsis.
        while (!text.empty() && slot < 3) {
            if (slot == 2 && text.size() > kSlotChars) {
                text.resize(kLastSlotChars);
                text += "\\n...";
            }
            out.slot[slot] = text.substr(0, kSlotChars);
            // The first peak slot starts a text of its own, even when film data stand before it.
            out.continues[slot] = slot > first;
            text.erase(0, out.slot[slot].size());
            ++slot;
        }
        out.used = slot;
    }
    return out;
}
