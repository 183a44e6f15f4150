/*
 * Carries the RAW reading options of a master computation from the window's settings through an
 * option dialog to the frame readers. The source's capability bits come first, since they decide
 * which boxes and fields are open. PresetRawOptions then fills the dialog's flags, gain and offset
 * before it runs, and TakeRawOptions turns the entries into a MasterRunOptions afterwards. That
 * record sets up the readers and supplies the text on how a RAW master was read. The window's
 * settings are not changed by the dialog's RAW entries; only the RAW choice is remembered here
 * between runs.
 */
#include "image/window/masters/master_raw.h"

#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/window/masters/master_options.h"

#include <cstdio>

namespace {

// -1 until a run declines the RAW master, then 0; a later run that takes it again makes it 1. Both
// -1 and 1 preset the box as checked.
int32_t g_rawChoice = -1;

// What the options offer for a list of frames of each source: MLV frames all
// but the white balance, camera RAW frames everything, other files holding a
// sensor's mosaic the raw options, the raw data and the black level.
constexpr uint32_t kCapsOfMlv = kCapRawOptions | kCapAutoBlack | kCapRawData | kCapAutoSaturation;
constexpr uint32_t kCapsOfCameraRaw = kCapsOfMlv | kCapWhiteBalance;
constexpr uint32_t kCapsOfMosaic = kCapRawOptions | kCapRawData | kCapBiasField;

// A negative bit stands for a box the dialog lacks, as the flat dialog's RAW master (-1), and must
// return before the shift, which is undefined for negative counts.
void SetBit(uint32_t& word, int bit, bool on) {
    if (bit < 0) return;
    if (on)
        word |= 1u << bit;
    else
        word &= ~(1u << bit);
}

bool Effective(uint32_t flags, uint32_t enabled, int bit) {
    return bit >= 0 && (flags & enabled & (1u << bit)) != 0;
}

} // namespace

// Judges a list by its first file alone; without files the image on display decides. A file that
// can't be opened or loaded gives 0, which leaves the RAW fields disabled and the settings' values
// in force.
uint32_t MasterSourceCapabilities(ImageSettings& settings, const DisplayedRawKind& shown,
                                  const std::vector<std::string>& files) {
    if (!files.empty()) {
        ImageFileIter header(&settings, nullptr);
        if (!header.OpenInfo(files.front().c_str(), 0, 1)) return 0;
        const int32_t code = ImageFormatCode(header.format);
        if (code == kImageMlv) return kCapsOfMlv;
        if (code == kImageCameraRaw) return kCapsOfCameraRaw;
        // Other files only when they hold a sensor's Bayer mosaic, which the
        // reader tells when it reads the frame with the window's settings, and
        // the window shows raw data that a RAW dark could correct.
        if (!shown.rawData) return 0;
        // The header can't tell a mosaic, so the frame is really loaded; the cheaper tests above
        // spare that cost where they already decide.
        ImageFileIter frame(&settings, nullptr);
        if (!frame.Load(files.front().c_str(), 0, true, 1)) return 0;
        return IsRawDataFormat(frame.format) && frame.bayerResult >= 0 ? kCapsOfMosaic : 0;
    }
    uint32_t caps = 0;
    if (shown.rawData) caps |= kCapRawOptions | kCapRawData;
    if (shown.cameraRawOrMlv) caps |= kCapAutoBlack | kCapAutoSaturation;
    if (shown.cameraRaw && !(settings.rawFlags & kRawMonochrome)) caps |= kCapWhiteBalance;
    if (shown.otherRaw) caps |= kCapBiasField;
    return caps;
}

int32_t& RememberedRawChoice() {
    return g_rawChoice;
}

void PresetRawOptions(const ImageSettings& s, uint32_t caps, RawBoxBits bits, uint32_t& flags,
                      uint32_t& enabled, double& gain, double& offset) {
    gain = s.rawGain;
    // The dialog shows the offset with the opposite sign: a setting of -12 appears as 12, and
    // TakeRawOptions negates it back to -12.
    offset = -s.rawOffset;
    SetBit(flags, bits.whiteBalance, !(s.rawFlags & kRawCameraWhiteBalanceOff));
    // The black level field counts as automatic for every value but 1.
    SetBit(flags, bits.autoBlack, (s.rawFlags & kRawBlackLevelMask) != (1 << kRawBlackLevelShift));
    SetBit(flags, bits.autoSaturation, !(s.rawFlags & kRawAutoSaturationOff));
    SetBit(enabled, bits.autoBlack, caps & kCapAutoBlack);
    SetBit(enabled, bits.autoSaturation, caps & kCapAutoSaturation);
    SetBit(enabled, bits.whiteBalance, caps & kCapWhiteBalance);
    const bool rawBox = (caps & kCapRawOptions) && (caps & kCapRawData);
    SetBit(enabled, bits.rawMaster, rawBox);
    SetBit(flags, bits.rawMaster, g_rawChoice != 0);
    // A RAW master starts from neutral values instead of the window's. Sources without auto-black,
    // such as mosaic files, keep the gain and offset from the settings.
    if (rawBox && g_rawChoice != 0 && (caps & kCapAutoBlack)) {
        SetBit(flags, bits.whiteBalance, false);
        SetBit(flags, bits.autoBlack, false);
        SetBit(flags, bits.autoSaturation, false);
        gain = 1.0;
        offset = 0.0;
    }
}

// Needs the same bits and enable mask as the preset. The settings' values are put in first, so a
// source without RAW options returns with a complete record.
void TakeRawOptions(const ImageSettings& s, uint32_t caps, RawBoxBits bits, uint32_t flags,
                    uint32_t enabled, double gain, double offset, MasterRunOptions& out,
                    int32_t bias) {
    out.capabilities = caps;
    out.rawFlags = s.rawFlags;
    out.rawGain = s.rawGain;
    out.rawOffset = s.rawOffset;
    out.rawBias = s.biasLevel;
    out.rawMaster = false;
    if (!(caps & kCapRawOptions)) return;
    uint16_t raw = s.rawFlags;
    // Ignores the enable mask, so a disabled box still passes on its preset state.
    const auto box = [&](int bit) { return bit >= 0 && (flags & (1u << bit)) != 0; };
    raw = uint16_t(box(bits.whiteBalance) ? raw & ~kRawCameraWhiteBalanceOff
                                          : raw | kRawCameraWhiteBalanceOff);
    // Unchecked forces the field to 1. Checked clears it only if it was 1, so another value, say
    // 2, survives.
    if (!box(bits.autoBlack))
        raw = uint16_t((raw & ~kRawBlackLevelMask) | (1 << kRawBlackLevelShift));
    else if ((raw & kRawBlackLevelMask) == (1 << kRawBlackLevelShift))
        raw = uint16_t(raw & ~kRawBlackLevelMask);
    raw = uint16_t(box(bits.autoSaturation) ? raw & ~kRawAutoSaturationOff
                                            : raw | kRawAutoSaturationOff);
    out.rawFlags = raw;
    out.rawGain = gain;
    if (caps & kCapBiasField)
        out.rawBias = bias;
    else
        out.rawOffset = -offset;
    // A dialog without the RAW box leaves the remembered choice alone.
    if (bits.rawMaster >= 0) {
        out.rawMaster = Effective(flags, enabled, bits.rawMaster);
        if (!out.rawMaster)
            g_rawChoice = 0;
        else if (g_rawChoice != -1)
            g_rawChoice = 1;
    }
}

// Has to run before the reader loads a frame, as it only sets the reader's parameters.
void ApplyRawOptionsToReader(const MasterRunOptions& options, ImageFileIter& reader) {
    if (!(options.capabilities & kCapRawOptions)) return;
    // The job's readers never subtract the window's dark unless handed it.
    reader.raw.rawFlags = options.rawFlags;
    reader.raw.gain = options.rawGain;
    reader.raw.offset = options.rawOffset;
    reader.raw.bias = options.rawBias;
    // Must follow the copy of the flags above, which would otherwise bring the cleared bit back.
    if (options.rawMaster) {
        reader.raw.decoding = 0;
        reader.raw.rawFlags = uint16_t(reader.raw.rawFlags & ~kRawDarkIsRaw);
    }
}

void AppendRawDescription(const MasterRunOptions& options, std::string& suffix) {
    if (!options.rawMaster) return;
    suffix += " RAW";
    // s holds what goes before the next item, and its leading blank marks that nothing has been
    // written yet. Auto-black with a gain of 1.5 gives " RAW (auto-black, gain=1.5)".
    std::string s = " (auto-";
    char text[64];
    const uint16_t raw = options.rawFlags;
    if ((raw & kRawBlackLevelMask) != (1 << kRawBlackLevelShift)) {
        suffix += s + "black";
        s = "&";
    }
    if (!(raw & kRawAutoSaturationOff)) {
        suffix += s + "saturation";
        s = "&";
    }
    if (!(raw & kRawCameraWhiteBalanceOff)) {
        suffix += s + "white";
        s = ", ";
    } else if (s[0] != ' ') {
        s = ", ";
    }
    if (options.rawGain != 1.0) {
        std::snprintf(text, sizeof text, "gain=%.3g", options.rawGain);
        suffix += s + text;
        s = ", ";
    }
    if (options.capabilities & kCapBiasField) {
        if (options.rawBias != 0) {
            std::snprintf(text, sizeof text, "bias=%d", options.rawBias);
            suffix += s + text;
            s = ", ";
        }
    } else if (options.rawOffset != 0) {
        // Negated so that the text shows the offset as it was entered in the dialog.
        std::snprintf(text, sizeof text, "offset=%.3g", -options.rawOffset);
        suffix += s + text;
        s = ", ";
    }
    if (s[0] != ' ') suffix += ")";
}
