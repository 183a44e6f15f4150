// The image settings as XDF record type 39: the 252 bytes, then the free
// gradation curve as a data set; reading brings records of older versions up to
// the current one.
#include "image/calib/settings/image_settings.h"

#include "datafiles/xdf_container.h"

#include <bit>

namespace {

// Marks a record whose further sub-records came from a newer program: callers
// treat it as a failed read.
const char kNewerSubRecords[] = "";

constexpr uint16_t kSubRecordCurve = 0x0001;

uint16_t Shift8(int16_t value) {
    return static_cast<uint16_t>(static_cast<uint16_t>(value) << 8);
}

} // namespace

void UpgradeImageSettings(ImageSettingsRecord& r) {
    const uint16_t v = r.version;
    if (v >= kImageSettingsVersion) return;
    if (v == 0) {
        // 8-bit offsets become 16-bit ones.
        r.offset = static_cast<int16_t>(Shift8(r.offset));
        r.channelOffset[0] = static_cast<int16_t>(Shift8(r.channelOffset[0]));
        r.channelOffset[1] = static_cast<int16_t>(Shift8(r.channelOffset[1]));
    }
    if (v <= 1) r.format ^= 0x0040;
    if (v <= 2) {
        r.rawGain = 1.0;
        r.rawOffset = 0.0;
    }
    if (v <= 3) {
        // The old black-level switch (bit 4) becomes mode 1 ("nie korrigieren").
        const uint16_t oldSwitch = r.rawFlags & 0x0010;
        r.rawFlags = static_cast<uint16_t>((r.rawFlags & ~kRawBlackLevelMask) | (oldSwitch << 1));
    }
    if (v <= 4) {
        // 8-bit points to 16 bits, in unsigned 32-bit arithmetic as stored.
        r.blackPoint = r.blackPoint * 65535u / 255u;
        r.whitePoint = r.whitePoint * 65535u / 255u;
    }
    if (v <= 5) {
        r.darkTemp = kDefaultTemperatureCode;
        r.biasTemp = kDefaultTemperatureCode;
        r.tempCoeff = kDefaultTemperatureCoefficient;
        r.hotPixelLimit = kDefaultHotPixelLimit;
        if (r.procFlags & kProcOldDarkSwitch)
            r.procFlags &= static_cast<uint16_t>(~(kProcOldDarkSwitch | kProcDarkSubtraction));
    }
    r.version = kImageSettingsVersion;
}

const char* WriteImageSettings(ImageSettings& settings, xdfile& file) {
    const bool withCurve = GradationHasCurve(settings);
    settings.subRecords = withCurve ? kSubRecordCurve : 0;
    const ImageSettingsRecord& record = settings.Record();
    if (const char* error = file.WriteBlob(kXdfColorSettings, &record, sizeof record, 0))
        return error;
    if (!withCurve) return nullptr;
    return file.WriteDataSet(settings.curve, 2, 0, nullptr, 0);
}

const char* ReadImageSettings(ImageSettings& settings, xdfile& file, int32_t n) {
    ImageSettingsRecord record{};
    if (const char* error =
            file.ReadFixedBlob(n, kXdfColorSettings, &record, sizeof record, nullptr))
        return error;
    const uint32_t recordIndex = file.Current();
    UpgradeImageSettings(record);

    // The curve is read aside, so that a damaged one leaves the settings as they were.
    d2DSet curve;
    curve.noZ = 1;
    if (record.subRecords & kSubRecordCurve) {
        file.NextEntry();
        if (const char* error = file.ReadDataSet(-1, curve, -2, nullptr, nullptr)) return error;
    }
    settings.Record() = record;
    settings.curve.X.Swap(curve.X);
    settings.curve.Y.Swap(curve.Y);
    settings.curve.Z.Reset();
    settings.curve.noZ = 1;

    // Sub-records of a newer program follow the curve: step over the whole object,
    // so that the next entry is the record behind it.
    const int32_t k = std::popcount(record.subRecords);
    if (k <= 1) return nullptr;
    file.SetCurrent(recordIndex);
    if (const char* error = file.SkipObject(-1, kXdfColorSettings, true)) return error;
    return kNewerSubRecords;
}
