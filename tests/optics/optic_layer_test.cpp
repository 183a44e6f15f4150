// Tests of optics layers: templates, the stored 304-byte form, free-carrier
// peaks, copies, names and the shown values of peaks.
#include "optics/optic_layer.h"

#include "core/arrays/arry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Copies the bytes with memcpy because many offsets in the packed record are not multiples of the
// type's size, for example the double at 68, and reading through a cast pointer there would be
// undefined. The caller must keep at plus sizeof(T) inside the buffer.
template <class T> T AtOpticLayer(const void* bytes, size_t at) {
    T v{};
    std::memcpy(&v, static_cast<const char*>(bytes) + at, sizeof v);
    return v;
}

// Gives each point its own values so that a shifted or swapped array shows up: X is 1000, 2000,
// ..., Y is 2, 3, ... and Z is 0, 0.1, .... Tests may call it again on the same reference with
// another count to move from one point to two.
void FillReference(OptikRef& ref, int32_t points) {
    ref.X.Construct1D(kArryDouble, points);
    ref.Y.Construct1D(kArryDouble, points);
    ref.Z.Construct1D(kArryDouble, points);
    for (int32_t i = 0; i < points; ++i) {
        ref.X.At1D<double>(i) = 1000.0 * (i + 1);
        ref.Y.At1D<double>(i) = 2.0 + i;
        ref.Z.At1D<double>(i) = 0.1 * i;
    }
}

// Compares with exact equality, since storing and reading back must not change a bit of a value.
// The index in a failure message is the position in these local lists, not an offset in the
// struct. A new field is compared once it is added to both lists at the same position.
void ExpectSameParams(const OpticLayerParams& a, const OpticLayerParams& b) {
    const double da[] = {
        a.thickness,        a.thicknessRange,     a.coherence,        a.scattering,
        a.indexE0,          a.resonanceEnergy,    a.resonanceDamping, a.bandGap,
        a.bandEdgeExponent, a.absorptionStrength, a.urbachEnergy,     a.smoothing,
        a.height,           a.position,           a.defectPrefactor,  a.defectExponent,
        a.freeCarrier[0],   a.freeCarrier[1],     a.freeCarrier[2]};
    const double db[] = {
        b.thickness,        b.thicknessRange,     b.coherence,        b.scattering,
        b.indexE0,          b.resonanceEnergy,    b.resonanceDamping, b.bandGap,
        b.bandEdgeExponent, b.absorptionStrength, b.urbachEnergy,     b.smoothing,
        b.height,           b.position,           b.defectPrefactor,  b.defectExponent,
        b.freeCarrier[0],   b.freeCarrier[1],     b.freeCarrier[2]};
    // The bound comes from da alone, so db must hold the same fields in the same order. A shorter
    // db would be read past its end.
    for (size_t i = 0; i < std::size(da); ++i)
        EXPECT_EQ(da[i], db[i]) << "field " << i;
    // The switches and counts are widened to int32_t so that one loop can compare them. The braces
    // reject a field that would be narrowed.
    const int32_t ia[] = {a.radialInhomogeneity, a.bandEdgeOn, a.nAlphaEForm, a.peaksOn,
                          a.freeCarriersOn,      a.ownBasisOn, a.subLayers,   a.mixingModel};
    const int32_t ib[] = {b.radialInhomogeneity, b.bandEdgeOn, b.nAlphaEForm, b.peaksOn,
                          b.freeCarriersOn,      b.ownBasisOn, b.subLayers,   b.mixingModel};
    for (size_t i = 0; i < std::size(ia); ++i)
        EXPECT_EQ(ia[i], ib[i]) << "switch " << i;
    EXPECT_STREQ(a.name, b.name);
}

TEST(LayerTemplates, CopyTheirBlocksAndFallBackToGlass) {
    struct Case {
        int32_t number;
        const char* name;
        double thickness;
        double indexE0;
        int16_t bandEdge;
        double gap;
        int32_t subLayers;
        int peaks;
    };
    // The last two rows lie outside templates 0 to 3. Both get the glass values, but -1 leaves the
    // name empty while 9 keeps "Glas".
    const Case cases[] = {
        {0, "Glas", 1000, 1.52, 0, 1.754, 1, 0}, {1, "a-Si:H", 1000, 3.4, 1, 1.754, 10, 0},
        {2, "i-ZnO", 100, 1.7, 1, 3.5, 10, 0},   {3, "ZnO:Al", 400, 1.7, 1, 3.5, 10, 1},
        {-1, "", 1000, 1.52, 0, 1.754, 1, 0},    {9, "Glas", 1000, 1.52, 0, 1.754, 1, 0},
    };
    for (const Case& c : cases) {
        // Adds the template number to each failure below, which would otherwise not tell which row
        // broke.
        SCOPED_TRACE(c.number);
        OpticLayer layer(c.number);
        EXPECT_STREQ(layer.p.name, c.name);
        EXPECT_EQ(layer.p.thickness, c.thickness);
        EXPECT_EQ(layer.p.indexE0, c.indexE0);
        EXPECT_EQ(layer.p.bandEdgeOn, c.bandEdge);
        EXPECT_EQ(layer.p.bandGap, c.gap);
        EXPECT_EQ(layer.p.subLayers, c.subLayers);
        EXPECT_EQ(layer.peaks.Count(), c.peaks);
        // Zero even for template 3, whose free carriers have already been turned into the one peak
        // counted above.
        EXPECT_EQ(layer.p.freeCarriersOn, 0);
        EXPECT_EQ(layer.p.coherence, 1.0);
        EXPECT_EQ(layer.p.resonanceDamping, 0.125);
        EXPECT_EQ(layer.p.absorptionStrength, 3769.0);
        EXPECT_EQ(layer.p.ownBasisOn, 1);
    }
}

TEST(OpticLayer, TemplateWithFreeCarriersGetsItsPeak) {
    OpticLayer layer(3);
    ASSERT_EQ(layer.peaks.Count(), 1);
    const GaussPeak& peak = layer.peaks.Peaks()[0];
    EXPECT_EQ(peak.kind, 4);
    EXPECT_EQ(peak.position, 0.0);
    // With the template's 1e20 and 50 the quotient is 2e18, which gives a width of about 2889.84.
    EXPECT_DOUBLE_EQ(peak.width, 1e20 / 50.0 * 1.4449198792821248e-15);
    // The amplitude is divided by the layer's indexE0, here 1.7, giving about 10701.98. The same
    // carriers in a layer of another index therefore get another amplitude.
    EXPECT_DOUBLE_EQ(peak.amplitude, 50.0 * 363.8673706738604 / 1.7);
    EXPECT_EQ(peak.fraction, 1.0);
    EXPECT_EQ(layer.p.peaksOn, 1);
    // Building the peak clears the request, so a later AddFreeCarrierPeak does not add the same
    // carriers twice.
    EXPECT_EQ(layer.p.freeCarriersOn, 0);
}

TEST(OpticLayer, FreeCarrierPeakDeactivatesPeaksThatWereOff) {
    OpticLayer layer(0);
    // With the switch off the call reports false and inserts nothing.
    EXPECT_FALSE(layer.AddFreeCarrierPeak());
    GaussPeak active = GaussSet::DefaultPeak();
    active.kind = 1;
    // Inserting into the set leaves the layer's peaksOn at 0, so these two peaks have a kind but
    // do not count as switched on. Adding the carrier peak turns peaksOn on, and without setting
    // their kind to 0 they would suddenly take effect.
    layer.peaks.Insert(-1, &active);
    layer.peaks.Insert(-1, &active);
    layer.p.freeCarriersOn = 1;
    layer.p.freeCarrier[2] = 0.5;
    ASSERT_TRUE(layer.AddFreeCarrierPeak());
    ASSERT_EQ(layer.peaks.Count(), 3);
    EXPECT_EQ(layer.peaks.Peaks()[0].kind, 4);
    // The third carrier value gives the position: 0.5 becomes about 4032.88.
    EXPECT_DOUBLE_EQ(layer.peaks.Peaks()[0].position, 0.5 * 8065.752010388688);
    EXPECT_EQ(layer.peaks.Peaks()[1].kind, 0);
    EXPECT_EQ(layer.peaks.Peaks()[2].kind, 0);

    // With peaks already on, the existing ones stay active.
    layer.peaks.SetKind(1, 2);
    // The first call cleared the switch, so it must be set again before another peak can be made.
    layer.p.freeCarriersOn = 1;
    ASSERT_TRUE(layer.AddFreeCarrierPeak());
    EXPECT_EQ(layer.peaks.Count(), 4);
    // The new peak goes to index 0 and moves the others up by one, so the peak given kind 2 at
    // index 1 is now found at index 2.
    EXPECT_EQ(layer.peaks.Peaks()[2].kind, 2);
}

TEST(OpticLayerRecord, BytesOfALayer) {
    OpticLayer layer(1);
    layer.p.thicknessRange = 7.5;
    layer.p.radialInhomogeneity = 1;
    layer.p.nAlphaEForm = 1;
    layer.p.peaksOn = 1;
    layer.p.mixingModel = kMixMaxwellGarnett;
    layer.p.defectExponent = 0.25;
    FillReference(layer.reference, 3);
    layer.reference.SetSource("ref.dat", 4);
    ASSERT_TRUE(layer.SetVolumeFraction("Var a=1; vf = a*z;"))
        << layer.volumeFraction.compiled.ErrorText();

    OpticLayerRecord record;
    // Fills the record with a pattern that is not zero, so a byte ToRecord forgets to write fails
    // the zero checks on the name's tail and on the last bytes.
    std::memset(&record, 0xCC, sizeof record);
    layer.ToRecord(record);
    const void* b = &record;
    EXPECT_EQ(AtOpticLayer<double>(b, 0), 1000.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 8), 3.4);
    EXPECT_EQ(AtOpticLayer<double>(b, 16), 0.125);
    EXPECT_EQ(AtOpticLayer<double>(b, 24), 3.4);
    EXPECT_EQ(AtOpticLayer<double>(b, 32), 1.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 40), 0.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 48), 12.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 56), 7.5);
    EXPECT_EQ(AtOpticLayer<int16_t>(b, 64), 1);
    EXPECT_EQ(AtOpticLayer<int16_t>(b, 66), 1);
    // Two 16-bit values at 64 and 66 put this double at 68. The record has no padding here, and
    // aligning the struct would shift this field and those after it.
    EXPECT_EQ(AtOpticLayer<double>(b, 68), 57.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 76), 2.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 84), 3769.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 92), 1.754);
    EXPECT_EQ(AtOpticLayer<double>(b, 100), 0.5);
    EXPECT_EQ(AtOpticLayer<double>(b, 108), 293000.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 116), 2.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 124), 0.1);
    EXPECT_EQ(AtOpticLayer<double>(b, 132), 0.25);
    EXPECT_EQ(AtOpticLayer<int16_t>(b, 140), 1);
    EXPECT_EQ(AtOpticLayer<int16_t>(b, 142), 1);
    EXPECT_EQ(AtOpticLayer<int16_t>(b, 144), 0);
    EXPECT_EQ(AtOpticLayer<double>(b, 146), 1e20);
    EXPECT_EQ(AtOpticLayer<double>(b, 154), 50.0);
    EXPECT_EQ(AtOpticLayer<double>(b, 162), 0.0);
    // Own basis, reference data, its source and the volume function are all present here, so the
    // four bits add up to 15.
    EXPECT_EQ(AtOpticLayer<uint16_t>(b, 170), 0x1 | 0x2 | 0x4 | 0x8);
    // FromRecord relies on this value to decide whether the name, the sublayer count and the
    // mixing model can be taken from the record.
    EXPECT_EQ(AtOpticLayer<uint32_t>(b, 172), 0x8765A4A1u);
    EXPECT_STREQ(static_cast<const char*>(b) + 176, "a-Si:H");
    // "a-Si:H" and its terminator take 7 bytes, so the rest of the 80-byte name, from 183 to 255,
    // must be zero.
    for (size_t i = 176 + 7; i < 256; ++i)
        EXPECT_EQ(AtOpticLayer<uint8_t>(b, i), 0) << i;
    EXPECT_EQ(AtOpticLayer<int32_t>(b, 256), 10);
    EXPECT_EQ(AtOpticLayer<int16_t>(b, 260), 2);
    // The 42 bytes after the mixing model fill the record up to 304 and are written as zero.
    for (size_t i = 262; i < 304; ++i)
        EXPECT_EQ(AtOpticLayer<uint8_t>(b, i), 0) << i;
}

TEST(OpticLayerRecord, FlagsFollowReferenceSourceAndFunction) {
    OpticLayer layer(0);
    // The glass template has its own basis switched on, which would set a flag and spoil the
    // comparison with 0.
    layer.p.ownBasisOn = 0;
    OpticLayerRecord record;
    layer.ToRecord(record);
    EXPECT_EQ(record.flags, 0);

    // One point is no reference data, so neither bit 1 nor bit 2.
    FillReference(layer.reference, 1);
    layer.reference.SetSource("one.dat", 1);
    layer.ToRecord(record);
    EXPECT_EQ(record.flags, 0);

    // Two points are the smallest reference that counts. The source is removed as well, because
    // "one.dat" from the step above would now set its own bit.
    FillReference(layer.reference, 2);
    layer.reference.SetSource(nullptr);
    layer.ToRecord(record);
    EXPECT_EQ(record.flags, 0x2);
}

TEST(OpticLayerRecord, RoundTripKeepsTheParameters) {
    OpticLayer layer(2);
    layer.p.scattering = 0.3;
    layer.p.mixingModel = kMixBruggeman;
    std::strcpy(layer.p.name, "ZnO Probe 7");
    OpticLayerRecord record;
    layer.ToRecord(record);
    // The constant at 48 is not read back.
    record.constant12 = -1.0;
    // Starts from a different template, so a field that FromRecord leaves out keeps a wrong value:
    // thickness would stay 1000 instead of 100, and indexE0 3.4 instead of 1.7.
    OpticLayer back(1);
    back.FromRecord(record);
    ExpectSameParams(back.p, layer.p);
    EXPECT_STREQ(back.p.name, "ZnO Probe 7");
    EXPECT_EQ(back.p.subLayers, 10);
    EXPECT_EQ(back.p.mixingModel, kMixBruggeman);
    EXPECT_EQ(back.p.ownBasisOn, 1);
}

TEST(OpticLayerRecord, WithoutMagicNameCountAndMixingAreDefaults) {
    OpticLayer layer(1);
    layer.p.mixingModel = kMixEpsProportional;
    OpticLayerRecord record;
    layer.ToRecord(record);
    // Without the magic the stored 55 sublayers and the mixing model must be ignored, giving 1 and
    // 0. The older fields are still read, so indexE0 becomes 3.4 and not the 1.52 of glass.
    record.magic = 0;
    record.subLayers = 55;
    record.flags = 0;
    OpticLayer back(0);
    back.FromRecord(record);
    EXPECT_STREQ(back.p.name, "");
    EXPECT_EQ(back.p.subLayers, 1);
    EXPECT_EQ(back.p.mixingModel, 0);
    EXPECT_EQ(back.p.ownBasisOn, 0);
    EXPECT_EQ(back.p.indexE0, 3.4);
}

TEST(OpticLayerRecord, OutOfRangeCountsAndUnterminatedNames) {
    struct Case {
        int32_t stored;
        int32_t read;
    };
    // The count is limited to 1 through 1000: 0 and -3 become 1, 1000 stays, and 70000 becomes
    // 1000.
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{1000, 1000}, Case{70000, 1000}}) {
        OpticLayerRecord record;
        OpticLayer(0).ToRecord(record);
        record.subLayers = c.stored;
        // An unknown mixing model falls back to 0 instead of being passed on.
        record.mixingModel = 9;
        // Leaves no terminator in the 80 bytes. Reading must keep 79 characters and end the name
        // itself, or strlen would run past the field.
        std::memset(record.name, 'A', sizeof record.name);
        OpticLayer back(0);
        back.FromRecord(record);
        EXPECT_EQ(back.p.subLayers, c.read) << c.stored;
        EXPECT_EQ(back.p.mixingModel, 0);
        EXPECT_EQ(std::strlen(back.p.name), 79u);
    }
}

TEST(OpticLayerRecord, FreeCarriersInARecordBecomeAPeak) {
    OpticLayer layer(0);
    layer.p.freeCarriersOn = 1; // set behind the layer's back, as an old file has it
    // Differs from the usual 50, so the amplitude of about 5984.66 proves that the peak was built
    // from the record's values and not from the template's.
    layer.p.freeCarrier[1] = 25.0;
    OpticLayerRecord record;
    layer.ToRecord(record);
    OpticLayer back(0);
    back.FromRecord(record);
    ASSERT_EQ(back.peaks.Count(), 1);
    EXPECT_EQ(back.peaks.Peaks()[0].kind, 4);
    EXPECT_DOUBLE_EQ(back.peaks.Peaks()[0].amplitude, 25.0 * 363.8673706738604 / 1.52);
    // Reading turns the switch into a peak just as constructing from a template does. The record
    // had peaksOn at 0, yet the layer ends with it at 1.
    EXPECT_EQ(back.p.freeCarriersOn, 0);
    EXPECT_EQ(back.p.peaksOn, 1);
}

TEST(OpticLayer, CopyParametersCutsAnUnterminatedName) {
    // A copy of the template, so overwriting its name does not change the shared table.
    OpticLayerParams block = LayerTemplates[1];
    std::memset(block.name, 'x', sizeof block.name);
    OpticLayer layer(0);
    layer.CopyParameters(block);
    EXPECT_EQ(std::string(layer.p.name), std::string(79, 'x'));
    EXPECT_EQ(layer.p.indexE0, 3.4);
}

TEST(OpticLayer, AssignCopiesEverythingIndependently) {
    OpticLayer source(1);
    GaussPeak peak = GaussSet::DefaultPeak();
    peak.kind = 2;
    source.peaks.Insert(0, &peak);
    FillReference(source.reference, 4);
    source.reference.SetSource("Si.nk", 12);
    std::strcpy(source.reference.description, "Silizium");
    ASSERT_TRUE(source.SetVolumeFraction("Var off=0.25; vf = off + z;"))
        << source.volumeFraction.compiled.ErrorText();
    // Changed after compiling, so the text still says 0.25. The copy must take over the current
    // value: at z = 0.25 it yields 0.5 + 0.25 = 0.75, where a fresh compile of the text would
    // yield 0.5.
    source.volumeFraction.params.values[0] = 0.5;

    OpticLayer copy(0);
    copy.Assign(source);
    EXPECT_STREQ(copy.p.name, "a-Si:H");
    ASSERT_EQ(copy.peaks.Count(), 1);
    EXPECT_EQ(copy.peaks.Peaks()[0].kind, 2);
    // Each layer must own its peaks. A shared array would let edits to one layer change the other.
    EXPECT_NE(copy.peaks.Peaks(), source.peaks.Peaks());
    ASSERT_EQ(copy.reference.X.Length(), 4);
    EXPECT_EQ(copy.reference.Y.Value1D(3), 5.0);
    EXPECT_STREQ(copy.reference.Source(), "Si.nk");
    EXPECT_EQ(copy.reference.SourceId(), 12);
    EXPECT_STREQ(copy.reference.description, "Silizium");
    EXPECT_STREQ(copy.VolumeFractionText(), "Var off=0.25; vf = off + z;");
    double vf = 0.0;
    ASSERT_TRUE(copy.volumeFraction.compiled.EvalNumber(0.25, vf));
    EXPECT_DOUBLE_EQ(vf, 0.75);

    // Changes the source after the copy; the copy must still hold the first Y value, 2.0, that
    // FillReference gave it.
    source.reference.Y.At1D<double>(0) = -1.0;
    EXPECT_EQ(copy.reference.Y.Value1D(0), 2.0);
}

TEST(OpticLayer, FeaturesAndNamePrefix) {
    OpticLayer layer(0);
    EXPECT_FALSE(layer.HasFeature(0x7));
    layer.p.bandEdgeOn = 1;
    EXPECT_TRUE(layer.HasFeature(0x2));
    EXPECT_FALSE(layer.HasFeature(0x1 | 0x4));
    layer.p.peaksOn = 1;
    EXPECT_TRUE(layer.HasFeature(0x1));
    FillReference(layer.reference, 1);
    EXPECT_FALSE(layer.HasFeature(0x4));
    FillReference(layer.reference, 2);
    EXPECT_TRUE(layer.HasFeature(0x4));
    // Bit 0x4 needs both conditions: at least two reference points and the layer's own basis
    // switched on.
    layer.p.ownBasisOn = 0;
    EXPECT_FALSE(layer.HasFeature(0x4));

    EXPECT_TRUE(layer.PrefixName("Kopie von "));
    EXPECT_STREQ(layer.p.name, "Kopie von Glas");
    // A name that already starts with the prefix is left alone and reported as false, so repeated
    // copying does not pile up prefixes.
    EXPECT_FALSE(layer.PrefixName("Kopie von "));
    // Fills the name to its full 79 characters. The prefix takes 10, so 69 of the old characters
    // remain and the end of the name is cut.
    std::memset(layer.p.name, 'n', 79);
    layer.p.name[79] = '\0';
    EXPECT_TRUE(layer.PrefixName("Kopie von "));
    EXPECT_EQ(std::string(layer.p.name), "Kopie von " + std::string(69, 'n'));
}

TEST(PeakValues, ShownAndStoredValuesPerKind) {
    const double indexE0 = 1.9;
    for (int16_t kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        const double shown[4] = {2.5, 0.8, 1.3, 0.3};
        GaussPeak peak{};
        PeakFromShown(peak, kind, shown, indexE0);
        EXPECT_EQ(peak.kind, kind);
        // The fourth shown value is the complement of the stored fraction: 1 - 0.3 = 0.7, for each
        // kind.
        EXPECT_DOUBLE_EQ(peak.fraction, 0.7);
        double back[4];
        PeakToShown(peak, indexE0, back);
        // The eV conversions of free-carrier positions are not exact inverses.
        const double tolerance = kind == 4 ? 3e-5 : 1e-12;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(back[i], shown[i], tolerance * std::fabs(shown[i]));
    }
    // Free carriers: stored as AddFreeCarrierPeak makes them.
    const double shown[4] = {50.0, 1e20, 0.5, 0.0};
    GaussPeak peak{};
    PeakFromShown(peak, 4, shown, indexE0);
    // Kind 4 is shown in another order than freeCarrier: the first shown value is freeCarrier[1],
    // the second is freeCarrier[0], and the third gives the position.
    EXPECT_DOUBLE_EQ(peak.position, 0.5 * 8065.752010388688);
    EXPECT_DOUBLE_EQ(peak.width, 1e20 / 50.0 * 1.4449198792821248e-15);
    EXPECT_DOUBLE_EQ(peak.amplitude, 50.0 * 363.8673706738604 / indexE0);
    // Drude: the width is a relaxation time.
    const double drude[4] = {1.0, 2.0, 0.0, 1.0};
    PeakFromShown(peak, 3, drude, indexE0);
    // The stored width is this constant divided by the shown width, so a larger shown value gives
    // a smaller stored one. Here d is about 13.307, and a shown width of 2 is stored as about
    // 6.654.
    const double d = 1e10 / (std::sqrt(2.0 * M_PI) * 299792458.0);
    EXPECT_DOUBLE_EQ(peak.width, d / 2.0);
}

} // namespace
