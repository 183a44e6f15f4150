// Tests of the JPEG section reader and the EXIF description on files built byte by
// byte: both byte orders, GPS, the Canon maker note, comments, IPTC and XMP, and
// damaged blocks (truncated at every length, corrupted bytes, offset loops).
#include "image/io/exif_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A TIFF-structured EXIF block in one byte order.
class Tiff {
public:
    // Writes the 8-byte header: the order mark, 42, and the offset of the first directory. That
    // offset is fixed at 8, right behind the header, so the first Directory() call has to come
    // before anything else is added to the block.
    explicit Tiff(bool motorola) : mm(motorola) {
        Append(mm ? "MM" : "II");
        U16(42);
        U32(8);
    }

    // Count is the number of values, not bytes, and Directory() writes it as given without
    // comparing it with the size of value. Three rationals, for example, have count 3 and a value
    // of 24 bytes.
    struct Entry {
        uint32_t tag;
        uint32_t format;
        uint32_t count;
        Bytes value; // in the block's byte order
    };

    // Two bytes, not yet padded: Directory() fills the slot with zeros behind them, so 6 becomes
    // 00 06 00 00 in Motorola order and 06 00 00 00 in Intel order.
    Bytes Short(uint32_t v) const {
        Bytes b;
        Put(b, v, 2);
        return b;
    }
    Bytes Shorts(const std::vector<uint32_t>& values) const {
        Bytes b;
        for (uint32_t v : values)
            Put(b, v, 2);
        return b;
    }
    Bytes Long(uint32_t v) const {
        Bytes b;
        Put(b, v, 4);
        return b;
    }
    // Signed pairs go through uint32_t, which keeps their two's complement bits: -2 is stored as
    // FFFFFFFE. The same helper therefore serves formats 5 and 10.
    Bytes Rationals(const std::vector<std::pair<int32_t, int32_t>>& values) const {
        Bytes b;
        for (const auto& [n, d] : values) {
            Put(b, uint32_t(n), 4);
            Put(b, uint32_t(d), 4);
        }
        return b;
    }
    // Static because text has no byte order. The closing zero belongs to the value and must be
    // counted in the entry, so "Nikon" has count 6.
    static Bytes Ascii(const std::string& s) {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        return b;
    }

    // Writes a directory at the end of the block, values after it; returns the
    // directory's offset and sets `linkAt` to the offset of its link.
    uint32_t Directory(const std::vector<Entry>& entries, uint32_t* linkAt = nullptr) {
        const uint32_t start = uint32_t(block.size());
        U16(uint32_t(entries.size()));
        // Values start behind the entry count (2 bytes), the entries (12 each) and the link (4).
        // Two entries at offset 8 put the first value at 8 + 2 + 24 + 4 = 38.
        uint32_t values = start + 2 + 12 * uint32_t(entries.size()) + 4;
        // Keeps pointers into entries instead of copies; they stay valid because entries outlives
        // this call.
        std::vector<std::pair<uint32_t, const Bytes*>> later;
        for (const Entry& e : entries) {
            U16(e.tag);
            U16(e.format);
            U32(e.count);
            // A value of up to 4 bytes stands in the slot itself, at its front in both byte
            // orders; a longer one is replaced by its offset.
            if (e.value.size() <= 4) {
                Bytes v = e.value;
                v.resize(4, 0);
                block.insert(block.end(), v.begin(), v.end());
            } else {
                U32(values);
                later.push_back({values, &e.value});
                // No padding is added, so a value of odd length, such as the 7 bytes of "D7000X",
                // leaves the next one at an odd offset.
                values += uint32_t(e.value.size());
            }
        }
        if (linkAt) *linkAt = uint32_t(block.size());
        // A link of 0 ends the chain of directories. A caller that wants another target patches it
        // through linkAt.
        U32(0);
        for (const auto& [at, v] : later) {
            // The offsets were handed out before the values were written; this checks that each
            // value lands where its entry points.
            EXPECT_EQ(block.size(), at);
            block.insert(block.end(), v->begin(), v->end());
        }
        return start;
    }

    // Overwrites four bytes in place, in the block's byte order. Nothing is checked: at + 4 must
    // not exceed the block's size.
    void Patch32(uint32_t at, uint32_t v) {
        Bytes b;
        Put(b, v, 4);
        std::memcpy(block.data() + at, b.data(), 4);
    }
    // The offset slot of entry i of the directory at dir.
    static uint32_t ValueSlot(uint32_t dir, uint32_t i) { return dir + 2 + 12 * i + 8; }

    // All offsets count from the start of this buffer, not from the start of the section or the
    // file.
    Bytes block;

private:
    // Appends the low n bytes of v and drops higher bits. For 0x0280 and n = 2, Motorola order
    // shifts by 8 and then 0 and gives 02 80; Intel order gives 80 02.
    void Put(Bytes& b, uint32_t v, int n) const {
        for (int i = 0; i < n; ++i) {
            const int shift = mm ? 8 * (n - 1 - i) : 8 * i;
            b.push_back(uint8_t(v >> shift));
        }
    }
    void U16(uint32_t v) { Put(block, v, 2); }
    void U32(uint32_t v) { Put(block, v, 4); }
    void Append(const char* s) { block.insert(block.end(), s, s + std::strlen(s)); }

    bool mm;
};

void Marker(Bytes& file, uint8_t marker, const Bytes& payload) {
    file.push_back(0xFF);
    file.push_back(marker);
    // The length counts its own two bytes but not the marker, and is stored high byte first: a
    // 6-byte payload gives 00 08. Payloads must stay within 65533 bytes to fit the field.
    const size_t length = payload.size() + 2;
    file.push_back(uint8_t(length >> 8));
    file.push_back(uint8_t(length));
    file.insert(file.end(), payload.begin(), payload.end());
}

Bytes ExifPayload(const Bytes& tiff) {
    // These six bytes come before the TIFF header and are not part of its offsets.
    Bytes p = {'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), tiff.begin(), tiff.end());
    return p;
}

// A JPEG up to the start of scan: the given sections, a frame header of
// 640 × 480 with 3 components (or the given process and components), a scan header.
Bytes Jpeg(const std::vector<std::pair<uint8_t, Bytes>>& sections, uint8_t sof = 0xC0,
           uint8_t components = 3) {
    Bytes f = {0xFF, 0xD8};
    for (const auto& [m, p] : sections)
        Marker(f, m, p);
    // Sample precision 8, then height before width, high byte first: 0x01E0 = 480 and 0x0280 =
    // 640.
    Bytes frame = {8, 0x01, 0xE0, 0x02, 0x80, components};
    for (uint8_t c = 0; c < components; ++c) {
        // Each component takes three bytes: its id counted from 1, sampling factors 1 x 1, and
        // quantization table 0.
        frame.push_back(uint8_t(c + 1));
        frame.push_back(0x11);
        frame.push_back(0);
    }
    Marker(f, sof, frame);
    // The scan header names one component whatever the frame declares; the tests need the marker
    // to be reached, not a picture that decodes.
    Marker(f, 0xDA, {1, 1, 0, 0, 63, 0});
    f.push_back(0x12); // scan data
    return f;
}

struct Parsed {
    bool scanReached;
    std::string text;
};

Parsed Parse(const Bytes& file) {
    ExifInfo info;
    // fmemopen takes a non-const buffer, so the file is copied; the copy must live until fclose.
    Bytes copy = file;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    EXPECT_NE(f, nullptr);
    Parsed r;
    r.scanReached = ReadJpegSections(info, f);
    std::fclose(f);
    // Describe runs after the file is closed and also when the scan was not reached, so tests can
    // look at the text of broken files too.
    info.Describe(r.text);
    return r;
}

// A camera block with the usual values, in either byte order.
Bytes CameraTiff(bool motorola, bool withGps) {
    Tiff t(motorola);
    uint32_t link;
    // Entries 6 and 7 point to the EXIF and GPS directories. Their offsets are unknown until those
    // are written, so they hold 0 and are patched below by position; inserting or reordering
    // entries here means changing those indices.
    const uint32_t ifd0 = t.Directory(
        {
            {271, 2, 6, Tiff::Ascii("Nikon")},
            {272, 2, 7, Tiff::Ascii("D7000X")},
            {274, 3, 1, t.Short(6)},
            {282, 5, 1, t.Rationals({{300, 1}})},
            {296, 3, 1, t.Short(2)},
            {306, 2, 20, Tiff::Ascii("2024:05:01 10:00:00")},
            {34665, 4, 1, t.Long(0)},
            {34853, 4, 1, t.Long(0)},
        },
        &link);
    // The sensor width follows from 4000 pixels at 4000/24 pixels per unit, where unit 4 is the
    // millimetre: 24 mm. The 35 mm equivalent is then 50 * 36 / 24 = 75 mm. The ISO value 2 is a
    // coded one and is expected as 400.
    const uint32_t exif = t.Directory({
        {33434, 5, 1, t.Rationals({{1, 250}})},
        {33437, 5, 1, t.Rationals({{28, 10}})},
        {34855, 3, 1, t.Short(2)},
        {36867, 2, 20, Tiff::Ascii("2024:05:02 11:30:00")},
        {37380, 10, 1, t.Rationals({{-2, 3}})},
        {37383, 3, 1, t.Short(5)},
        {37385, 3, 1, t.Short(25)},
        {37386, 5, 1, t.Rationals({{50, 1}})},
        {40962, 4, 1, t.Long(4000)},
        {41486, 5, 1, t.Rationals({{4000, 24}})},
        {41488, 3, 1, t.Short(4)},
        {41987, 3, 1, t.Short(1)},
    });
    // With the first directory at 8, the slot of entry 6 is 8 + 2 + 72 + 8 = 90.
    t.Patch32(Tiff::ValueSlot(ifd0, 6), exif);
    if (withGps) {
        // GPS tags are numbered on their own from small values. Each coordinate is three rationals
        // for degrees, minutes and seconds; 1534/100 makes 15.34 seconds.
        const uint32_t gps = t.Directory({
            {1, 2, 2, Tiff::Ascii("N")},
            {2, 5, 3, t.Rationals({{48, 1}, {30, 1}, {1534, 100}})},
            {3, 2, 2, Tiff::Ascii("E")},
            {4, 5, 3, t.Rationals({{11, 1}, {34, 1}, {5, 1}})},
            {5, 1, 1, {0}},
            {6, 5, 1, t.Rationals({{520, 1}})},
        });
        t.Patch32(Tiff::ValueSlot(ifd0, 7), gps);
    } else {
        t.Patch32(Tiff::ValueSlot(ifd0, 7), 0xFFFFFF);
    }
    return t.block;
}

TEST(ExifInfoTest, BothByteOrdersGiveTheSameDescription) {
    const Parsed intel = Parse(Jpeg({{0xE1, ExifPayload(CameraTiff(false, true))}}));
    const Parsed motorola = Parse(Jpeg({{0xE1, ExifPayload(CameraTiff(true, true))}}));
    ASSERT_TRUE(intel.scanReached);
    ASSERT_TRUE(motorola.scanReached);
    // Once both texts are equal, the one comparison with the expected text below covers both byte
    // orders.
    EXPECT_EQ(intel.text, motorola.text);
    // The date is that of tag 36867, which wins over tag 306 in the first directory. The
    // resolution is that of the frame header, not the 4000 of tag 40962.
    const std::string expected = "Camera make  : Nikon\r\n"
                                 "Camera model : D7000X\r\n"
                                 "Date/Time  : 2024:05:02 11:30:00\r\n"
                                 "Resolution   : 640 x 480\r\n"
                                 "Orientation  : rotate 90\r\n"
                                 "Flash used   : Yes (auto)\r\n"
                                 "Focal length : 50.0mm  (35mm equivalent: 75mm)\r\n"
                                 "CCD width  : 24.00mm\r\n"
                                 "Exposure time: 0.0040 s \r\n"
                                 "Aperture   : f/2.8\r\n"
                                 "ISO equiv.   : 400\r\n"
                                 "Exposure bias: -0.67\r\n"
                                 "Whitebalance : Manual\r\n"
                                 "Metering Mode: pattern\r\n"
                                 "GPS Latitude : N 48d 30m 15.34s\r\n"
                                 "GPS Longitude: E 11d 34m  5s\r\n"
                                 "GPS Altitude :  520.00m\r\n";
    EXPECT_EQ(intel.text, expected);
}

TEST(ExifInfoTest, ShutterSpeedApertureValueAndDateFallbacks) {
    for (bool mm : {false, true}) {
        Tiff t(mm);
        // Shutter speed and aperture are given as powers of two: 8 means 1/2^8 = 0.0039 s, and 6
        // means 2^(6/2) = f/8.0. The direct tags 33434 and 33437 are left out so that these values
        // have to be used.
        t.Directory({
            {306, 2, 20, Tiff::Ascii("2020:01:01 00:00:00")},
            {36868, 2, 20, Tiff::Ascii("2021:01:01 00:00:00")}, // a date is set already
            {37377, 10, 1, t.Rationals({{8, 1}})},
            {37378, 5, 1, t.Rationals({{6, 1}})},
        });
        const Parsed p = Parse(Jpeg({{0xE1, ExifPayload(t.block)}}));
        EXPECT_NE(p.text.find("Date/Time  : 2020:01:01 00:00:00\r\n"), std::string::npos);
        EXPECT_NE(p.text.find("Exposure time: 0.0039 s \r\n"), std::string::npos) << p.text;
        EXPECT_NE(p.text.find("Aperture   : f/8.0\r\n"), std::string::npos) << p.text;
    }
}

TEST(ExifInfoTest, NoExifGivesResolutionAndProcessLinesOnly) {
    const Parsed baseline = Parse(Jpeg({}));
    EXPECT_TRUE(baseline.scanReached);
    EXPECT_EQ(baseline.text, "Resolution   : 640 x 480\r\n");
    // Frame marker C2 stands for progressive, and a single component for black and white. A
    // baseline colour file gets neither line, as the check above shows.
    const Parsed progressive = Parse(Jpeg({}, 0xC2, 1));
    EXPECT_EQ(progressive.text, "Resolution   : 640 x 480\r\n"
                                "Color/bw   : Black and white\r\n"
                                "Jpeg process : Progressive\r\n");
}

TEST(ExifInfoTest, StartAndEndMarkersDecideTheResult) {
    // The first byte is wrong, so the scan marker that follows must not count.
    EXPECT_FALSE(Parse({0x00, 0xD8, 0xFF, 0xDA}).scanReached);
    // An end marker before any scan is a failure even though the file is well formed up to there.
    Bytes eoi = {0xFF, 0xD8};
    Marker(eoi, 0xFE, {'x'});
    eoi.insert(eoi.end(), {0xFF, 0xD9});
    EXPECT_FALSE(Parse(eoi).scanReached);
    // Fill bytes before a marker are skipped.
    Bytes fill = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF};
    // Marker() puts its FF at index 5. After the erase the bytes run FF D8 FF FF FF FE, which is
    // two fill bytes and then the comment marker.
    Marker(fill, 0xFE, {'a', 'b'});
    fill.erase(fill.begin() + 5); // the marker's own 0xFF already stands before it
    Marker(fill, 0xDA, {1, 1, 0, 0, 63, 0});
    const Parsed p = Parse(fill);
    EXPECT_TRUE(p.scanReached);
    EXPECT_NE(p.text.find("Comment    : ab\r\n"), std::string::npos) << p.text;
}

TEST(ExifInfoTest, CommentsSplitIntoLinesAndUnicodeCommentsAreNamed) {
    // The line feed splits the comment, the control byte 1 comes out as '?', and the final
    // carriage return leaves no trace. Of the two comment sections the first is kept.
    const Parsed p = Parse(Jpeg({{0xFE, {'f', 'i', 'r', 's', 't', '\n', 's', 'e', 'c', 1, '\r'}},
                                 {0xFE, {'i', 'g', 'n', 'o', 'r', 'e', 'd'}}}));
    EXPECT_NE(p.text.find("Comment    : first\r\nComment    : sec?\r\n"), std::string::npos)
        << p.text;
    EXPECT_EQ(p.text.find("ignored"), std::string::npos);

    Tiff t(false);
    // Tag 40092 holds two-byte characters, here "ab" and a closing zero. The text names such a
    // comment instead of converting it.
    t.Directory({{40092, 1, 6, {'a', 0, 'b', 0, 0, 0}}});
    const Parsed u = Parse(Jpeg({{0xE1, ExifPayload(t.block)}}));
    EXPECT_NE(u.text.find("Comment    : (Unicode-String!)\r\n"), std::string::npos) << u.text;

    Tiff a(true);
    // The first eight bytes name the character set and are not part of the text; the blanks at the
    // end are expected to be trimmed.
    Bytes user = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i', ' ', ' '};
    a.Directory({{37510, 7, uint32_t(user.size()), user}});
    const Parsed c = Parse(Jpeg({{0xE1, ExifPayload(a.block)}}));
    EXPECT_NE(c.text.find("Comment    : hi\r\n"), std::string::npos) << c.text;
}

TEST(ExifInfoTest, CanonMakerNoteGivesIsoLightSourceAndDistance) {
    Tiff t(true); // the maker note is read in Intel order whatever the file's
    // The arrays are just long enough for the highest index used: 17 values for index 16 and 20
    // for index 19.
    std::vector<uint32_t> settings(17, 0);
    settings[16] = 18; // ISO 200
    std::vector<uint32_t> shot(20, 0);
    shot[7] = 4;    // fluorescent
    shot[19] = 250; // 2.50 m
    // Tiff::Shorts would write in the block's Motorola order, so the note needs its own writer.
    auto intel = [](const std::vector<uint32_t>& v) {
        Bytes b;
        for (uint32_t x : v) {
            b.push_back(uint8_t(x));
            b.push_back(uint8_t(x >> 8));
        }
        return b;
    };
    // The maker note is a directory in Intel order; build it by hand.
    Bytes note = {2, 0};
    const Bytes first = intel(settings);
    const Bytes second = intel(shot);
    // Appends one 12-byte entry of format 3 (short). The upper two bytes of count are fixed at
    // zero, enough for the 17 and 20 used here.
    auto entry = [&](uint16_t tag, uint32_t count, uint32_t offset) {
        const uint8_t e[12] = {uint8_t(tag),
                               uint8_t(tag >> 8),
                               3,
                               0,
                               uint8_t(count),
                               uint8_t(count >> 8),
                               0,
                               0,
                               uint8_t(offset),
                               uint8_t(offset >> 8),
                               uint8_t(offset >> 16),
                               uint8_t(offset >> 24)};
        note.insert(note.end(), e, e + 12);
    };
    uint32_t ifd0Link;
    const uint32_t ifd0 =
        t.Directory({{271, 2, 6, Tiff::Ascii("Canon")}, {34665, 4, 1, t.Long(0)}}, &ifd0Link);
    // The EXIF directory holds the note at a known place behind it.
    const uint32_t exifAt = uint32_t(t.block.size());
    // Offsets inside the note count from the start of the TIFF block, not of the note, so its
    // place must be known before it is built. Here exifAt is 44, the note starts at 44 + 2 + 12 +
    // 4 = 62, and its values at 62 + 2 + 24 + 4 = 92.
    const uint32_t noteAt = exifAt + 2 + 12 + 4;
    const uint32_t valuesAt = noteAt + 2 + 24 + 4;
    entry(1, 17, valuesAt);
    entry(4, 20, valuesAt + uint32_t(first.size()));
    note.insert(note.end(), {0, 0, 0, 0});
    note.insert(note.end(), first.begin(), first.end());
    note.insert(note.end(), second.begin(), second.end());
    const uint32_t exif = t.Directory({{37500, 7, uint32_t(note.size()), note}});
    // If the directory landed elsewhere, each offset in the note would be wrong and the later
    // checks would fail for a misleading reason.
    ASSERT_EQ(exif, exifAt);
    t.Patch32(Tiff::ValueSlot(ifd0, 1), exif);
    const Parsed p = Parse(Jpeg({{0xE1, ExifPayload(t.block)}}));
    EXPECT_NE(p.text.find("ISO equiv.   : 200\r\n"), std::string::npos) << p.text;
    EXPECT_NE(p.text.find("Light Source : Fluorescent\r\n"), std::string::npos) << p.text;
    EXPECT_NE(p.text.find("Focus dist.  : 2.50m\r\n"), std::string::npos) << p.text;
}

TEST(ExifInfoTest, OffsetLoopsEndAndKeepTheValues) {
    for (bool mm : {false, true}) {
        Tiff t(mm);
        uint32_t link;
        // The EXIF and GPS entries both point back to offset 8, the directory they stand in. The
        // flash entry comes after them, so the reader must go on with the rest of the directory
        // once it has refused the loops.
        const uint32_t ifd0 = t.Directory({{271, 2, 4, Tiff::Ascii("Loo")},
                                           {34665, 4, 1, t.Long(8)},
                                           {34853, 4, 1, t.Long(8)},
                                           {37385, 3, 1, t.Short(16)}},
                                          &link);
        // The offsets 8 above and below are written as constants and form loops only if the
        // directory really starts there.
        ASSERT_EQ(ifd0, 8u);
        t.Patch32(link, 8); // the next directory is this one again
        const Parsed p = Parse(Jpeg({{0xE1, ExifPayload(t.block)}}));
        EXPECT_TRUE(p.scanReached);
        EXPECT_NE(p.text.find("Camera make  : Loo\r\n"), std::string::npos);
        EXPECT_NE(p.text.find("Flash used   : No\r\n"), std::string::npos);
    }
}

TEST(ExifInfoTest, TruncatedAndCorruptedBlocksNeverReadOutside) {
    // Run under the address sanitizer this catches every read past a section.
    const Bytes good = CameraTiff(true, true);
    // The section length always fits the shortened block, so the section itself is intact and just
    // the offsets inside lead past its end. The frame header after it must still be read, hence
    // the resolution in each round.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        const Bytes part(good.begin(), good.begin() + long(cut));
        const Parsed p = Parse(Jpeg({{0xE1, ExifPayload(part)}}));
        EXPECT_TRUE(p.scanReached);
        ASSERT_NE(p.text.find("Resolution   : 640 x 480\r\n"), std::string::npos) << cut;
    }
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(3);
    for (int round = 0; round < 3000; ++round) {
        Bytes bad = CameraTiff(round & 1, true);
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i)
            bad[random() % bad.size()] = uint8_t(random());
        const Parsed p = Parse(Jpeg({{0xE1, ExifPayload(bad)}}));
        // Changed bytes may alter the text in many ways, so the check is that reading still gets
        // past the section to the scan.
        ASSERT_TRUE(p.scanReached);
    }
    // A file cut inside a section: the reading ends without the scan.
    const Bytes file = Jpeg({{0xE1, ExifPayload(good)}});
    // The file ends with the scan section (10 bytes) and one byte of scan data. With cut + 10 <
    // size, the longest piece stops right before the scan marker, so no piece may report it.
    for (size_t cut = 0; cut + 10 < file.size(); cut += 7)
        EXPECT_FALSE(Parse(Bytes(file.begin(), file.begin() + long(cut))).scanReached);
}

TEST(ExifInfoTest, IptcAndXmpSectionsAreDescribed) {
    Bytes iptc = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
    // A first resource block that is not IPTC, with an odd name and odd size.
    const Bytes other = {'8', 'B', 'I', 'M', 0x03, 0xED, 1, 'n', 0, 0, 0, 3, 'a', 'b', 'c', 0};
    // This block takes 16 bytes: its 3 data bytes are followed by a padding byte. A walk that
    // ignored the padding would miss the IPTC block behind it.
    iptc.insert(iptc.end(), other.begin(), other.end());
    // Each dataset is 1C, record 2, its number, a two-byte length and the data. Dataset 0 holds
    // the record version as a number, 00 04, not as text.
    Bytes datasets = {0x1C, 2, 0, 0, 2, 0, 4};
    auto add = [&](uint8_t dataset, const std::string& s) {
        datasets.insert(datasets.end(), {0x1C, 2, dataset, 0, uint8_t(s.size())});
        datasets.insert(datasets.end(), s.begin(), s.end());
    };
    add(5, "Sunset");
    add(20, "Nature");
    // An unknown dataset gives no line, but its length must still be used to step to the caption
    // after it.
    add(200, "skipped");
    add(120, "A long day");
    // Resource 0x0404 with an empty, padded name. The size is written into the last of four bytes,
    // so the datasets must stay below 256 bytes together; here they take 56.
    const Bytes head = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, uint8_t(datasets.size())};
    iptc.insert(iptc.end(), head.begin(), head.end());
    iptc.insert(iptc.end(), datasets.begin(), datasets.end());

    // The zero is added as a char because a string literal would end at it. The section uses the
    // same marker E1 as EXIF and is told apart by its content.
    const std::string xmpText = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                                "<x:xmpmeta>\n   \n\n <rdf:RDF a=\"1\"/>\n\t</x:xmpmeta>";
    const Bytes xmp(xmpText.begin(), xmpText.end());
    const Parsed p = Parse(Jpeg({{0xED, iptc}, {0xE1, xmp}}));
    // In the XMP part the zero and the tab appear as '?', the empty line is dropped, and the line
    // of three blanks is kept.
    const std::string expected = "Resolution   : 640 x 480\r\n"
                                 "======= IPTC data: =======\r\n"
                                 "Record vers.  : 4\r\n"
                                 "Object Name   : Sunset\r\n"
                                 "SuplementalCategories: Nature\r\n"
                                 "Caption       : A long day\r\n"
                                 "XMP: http://ns.adobe.com/xap/1.0/?<x:xmpmeta>\r\n"
                                 "XMP:    \r\n"
                                 "XMP:  <rdf:RDF a=\"1\"/>\r\n"
                                 "XMP: ?</x:xmpmeta>\r\n";
    EXPECT_EQ(p.text, expected);

    // Damaged IPTC data stop the walk quietly.
    for (size_t cut = 0; cut < iptc.size(); ++cut) {
        Bytes part(iptc.begin(), iptc.begin() + long(cut));
        std::string text;
        // DescribeIptc is called directly and expects the section to begin with its two length
        // bytes, which count themselves. The length is right for each cut, so the damage lies in
        // the resource and dataset sizes that promise more than is there.
        Bytes withLength = {uint8_t((cut + 2) >> 8), uint8_t(cut + 2)};
        withLength.insert(withLength.end(), part.begin(), part.end());
        DescribeIptc(text, withLength.data(), uint32_t(withLength.size()));
    }
}

} // namespace

TEST(ExifInfoTest, OutOfRangeValuesOfDamagedFilesBecomeZero) {
    // Each file holds one value far outside the integer range (or not finite):
    // the 35 mm focal length, the thumbnail length, the thumbnail offset.
    struct Case {
        const char* file;
        // A pointer to member lets one loop check a different field for each file.
        int32_t ExifInfo::*field;
    };
    const Case cases[] = {
        {"exif_focal35_cast.jpg", &ExifInfo::focalLength35mm},
        {"exif_thumbnail_length_cast.jpg", &ExifInfo::thumbnailSize},
        {"exif_thumbnail_offset_cast.jpg", &ExifInfo::thumbnailOffset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(VELQUO_TEST_DATA_DIR "/damaged/") + c.file;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ExifInfo info;
        // The result is left unused because it would be false here; what counts is the values
        // stored on the way.
        ReadJpegSections(info, f); // the files end before the scan
        std::fclose(f);
        EXPECT_EQ(info.*c.field, 0);
        EXPECT_GE(info.thumbnailSize, 0);
        std::string text;
        // The description must also cope with the fields that were set to zero.
        info.Describe(text);
        EXPECT_NE(text.find("Resolution   :"), std::string::npos);
    }
}
