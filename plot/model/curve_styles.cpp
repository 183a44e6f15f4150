// Default style blocks and the small helpers on them.
#include "plot/model/curve_styles.h"

#include <cstring>

namespace {

// Builds the two default style blocks and reads or writes single fields of the contour block,
// which is kept as raw bytes. The Make functions zero a block, so unset fields are 0, and then
// fill in the rest; DefaultDataLabelParams and DefaultContourParams are built that way once, at
// static initialization. The ContourParams accessors do no range check, so offset plus field size
// must stay within the 454 bytes.
DataLabelParams MakeDefaultDataLabels() {
    DataLabelParams p;
    std::memset(&p, 0, sizeof p);
    p.interval = -1;
    p.angle = 30;
    p.size = 100;
    p.alignment = 0x40;
    p.colorAsCurve = -1;
    std::memcpy(p.format, " %!", 4);
    return p;
}

// Copies byte by byte because the packed block gives no alignment guarantee; the accessors below
// do the same.
void PutInt16(uint8_t* bytes, int32_t offset, int16_t v) {
    std::memcpy(bytes + offset, &v, 2);
}

ContourParams MakeDefaultContour() {
    ContourParams p;
    std::memset(&p, 0, sizeof p);
    p.SetOptionWord(0x2001);
    PutInt16(p.bytes, 2, 3);
    // Four bytes take in the terminating zero.
    std::memcpy(p.bytes + 4, " %!", 4);
    // Seven 16-bit values fill bytes 68 to 81, right up to the value written at 82.
    const int16_t row[7] = {1, 1, 1, 1, 2, 1, 1};
    for (int32_t i = 0; i < 7; ++i)
        PutInt16(p.bytes, 68 + 2 * i, row[i]);
    PutInt16(p.bytes, 82, 100);
    p.SetColorAt(kContourColorOffset, 0x00FF8080);
    const double one = 1.0;
    std::memcpy(p.bytes + kContourLevelOffsetB, &one, sizeof one);
    return p;
}

// Low two target bits: dialog form -> stored form, and back.
const uint16_t kToStored[4] = {0, 3, 1, 2};
// Must stay the inverse of kToStored: dialog 1 is stored as 3, and stored 3 reads back as 1.
const uint16_t kToDialog[4] = {0, 2, 3, 1};

} // namespace

const DataLabelParams DefaultDataLabelParams = MakeDefaultDataLabels();
const ContourParams DefaultContourParams = MakeDefaultContour();

uint16_t ContourParams::OptionWord() const {
    uint16_t v;
    std::memcpy(&v, bytes + kContourOptionOffset, 2);
    return v;
}

void ContourParams::SetOptionWord(uint16_t word) {
    std::memcpy(bytes + kContourOptionOffset, &word, 2);
}

int16_t ContourParams::Angle() const {
    return Int16At(kContourAngleOffset);
}

void ContourParams::SetAngle(int16_t angle) {
    PutInt16(bytes, kContourAngleOffset, angle);
}

int32_t ContourParams::ColorAt(int32_t offset) const {
    int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

void ContourParams::SetColorAt(int32_t offset, int32_t colour) {
    std::memcpy(bytes + offset, &colour, 4);
}

int16_t ContourParams::Int16At(int32_t offset) const {
    int16_t v;
    std::memcpy(&v, bytes + offset, 2);
    return v;
}

double ContourParams::DoubleAt(int32_t offset) const {
    double v;
    std::memcpy(&v, bytes + offset, 8);
    return v;
}

uint16_t StoredCodeTargets(uint16_t dialogTargets) {
    return uint16_t((dialogTargets & ~3u) | kToStored[dialogTargets & 3]);
}

uint16_t DialogCodeTargets(uint16_t storedTargets) {
    return uint16_t((storedTargets & ~3u) | kToDialog[storedTargets & 3]);
}
