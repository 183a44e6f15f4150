// Tests of the generic image reader: every source kind read row by row and as a
// whole, bitmaps of every depth, row-wise decoders that fail, scaling,
// correction, demosaicing in place and display bitmaps.
#include "image/io/image_file_iter.h"

#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/pixels/bitmap_import.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares the sizes first, so that no index leaves b, then all 8 bytes of each pixel: the fourth
// word counts as well as the three colours.
bool SamePixels(const Arry& a, const Arry& b) {
    if (a.DimSize(0) != b.DimSize(0) || a.DimSize(1) != b.DimSize(1)) return false;
    for (int y = 0; y < a.DimSize(1); ++y)
        for (int x = 0; x < a.DimSize(0); ++x)
            if (std::memcmp(PixelAt(a, x, y), PixelAt(b, x, y), 8) != 0) return false;
    return true;
}

// The pixels the reader's cursor delivers one by one, into an array.
Arry ReadByCursor(ImageFileIter& reader) {
    // Puts the cursor back on the first pixel, so a reader that has already been read can be
    // passed in again.
    reader.InitCursor();
    Arry out;
    MakePixelArray(out, reader.CursorWidth(), reader.CursorHeight());
    int count = 0;
    // The pixel under the cursor is read before each step, so the source must hold at least one.
    // NextRow moves on by one pixel here, not by a whole row, as the count below confirms.
    do {
        dRGB16 px;
        reader.GetPixelRecord(px);
        *PixelAt(out, reader.CursorX(), reader.CursorY()) = px;
        ++count;
    } while (reader.NextRow());
    // Pixels are stored at the cursor's own position, so a repeated one would merely overwrite
    // itself; the count reveals it.
    EXPECT_EQ(count, reader.CursorWidth() * reader.CursorHeight());
    return out;
}

// Red depends on the column, green on the row and blue on their sum, so a shifted or flipped read
// changes some word. Pixel (1, 1) is 1007, 2003, 600.
Arry Ramp(int w, int h) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *PixelAt(a, x, y) =
                MakeRGB16(uint16_t(1000 * x + 7), uint16_t(2000 * y + 3), uint16_t(300 * (x + y)));
    return a;
}

// A decoder stand-in delivering rows of 8- or 16-bit samples; each row's
// samples encode the picture row (from the top) and column. Fails at one row
// when asked to.
class FakeStream : public ImageRowStream {
public:
    // The buffer holds one row: 4 pixels of 4 channels at 16 bits take 32 bytes. failAt counts
    // rows from the top, and its default of -1 matches no row.
    FakeStream(int w, int h, int channels, bool sixteen, int failAt = -1)
        : w(w), h(h), channels(channels), sixteen(sixteen), failAt(failAt),
          row(size_t(w) * channels * (sixteen ? 2 : 1)) {}
    int32_t Width() const override { return w; }
    int32_t Height() const override { return h; }
    int32_t Channels() const override { return channels; }
    bool Is16Bit() const override { return sixteen; }
    // remaining is the number of rows still to come, this one included, so with 3 rows the first
    // call, with 3, yields top index 2, the bottom row. The pointer returned leads into the
    // stream's own buffer, which the next call overwrites.
    const char* LoadRow(int32_t remaining) override {
        const int top = remaining - 1;
        ++loads;
        if (top == failAt) return nullptr;
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                // For top 2 and x 3 the channels hold 23, 73, 123 and 173; the tests below expect
                // these numbers.
                const int v = 10 * top + x + 50 * c;
                if (sixteen) {
                    // Multiplying by 257 puts the value into both bytes, 23 becoming 0x1717, so a
                    // 16-bit sample differs from an 8-bit one that was merely shifted up.
                    const uint16_t word = uint16_t(v * 257);
                    // Copied bytewise because the buffer consists of char and is not declared with
                    // the alignment of a 16-bit word.
                    std::memcpy(&row[(size_t(x) * channels + c) * 2], &word, 2);
                } else {
                    row[size_t(x) * channels + c] = char(v);
                }
            }
        }
        return row.data();
    }
    const char* ErrorText() const override { return "Zeile defekt"; }
    int loads = 0;

private:
    int w, h, channels;
    bool sixteen;
    int failAt;
    std::vector<char> row;
};

TEST(ImageFileIterTest, CursorReadingEqualsWholeReadingForEverySource) {
    // Borrowed array.
    Arry ramp = Ramp(5, 3);
    // A reader built on an array borrows it, so ramp has to outlive the reader.
    ImageFileIter borrowed(ramp);
    EXPECT_EQ(borrowed.Kind(), kSourceBorrowedArray);
    Arry whole;
    ASSERT_TRUE(borrowed.ReadArray(whole));
    EXPECT_TRUE(SamePixels(whole, ramp));
    EXPECT_TRUE(SamePixels(ReadByCursor(borrowed), ramp));

    // Bitmaps of every depth: the cursor's pixels, the whole read and the
    // import all agree.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        auto dib = Dib::Create(5, 3, bits);
        // Each colour follows its own formula, so exchanged channels show up. The middle one
        // wraps: i = 86 gives 258, stored as 2.
        for (int i = 0; i < dib->PaletteSize(); ++i)
            dib->Palette()[i] = RgbQuad{uint8_t(i), uint8_t(3 * i), uint8_t(255 - i), 0};
        // The whole stride is filled, padding included, so the bytes behind the fifth pixel are
        // not simply zero and a reader that runs into them delivers wrong colours.
        for (int y = 0; y < 3; ++y)
            for (int64_t i = 0; i < dib->Stride(); ++i)
                dib->Row(y)[i] = char(37 * y + 11 * i + 5);
        Arry imported;
        // The import has to come before HoldDib, since the bitmap is moved into the reader there.
        // A null result means success.
        ASSERT_EQ(ImportBitmap(nullptr, imported, *dib, kImportPixels), nullptr);
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.HoldDib(std::move(dib)));
        EXPECT_TRUE(SamePixels(ReadByCursor(reader), imported)) << bits;
        // The cursor has already run to the end; a bitmap source must still be able to go back to
        // a single pixel.
        reader.Seek(3, 2);
        EXPECT_EQ(reader.GetChannel(1), PixelAt(imported, 3, 2)->g) << bits;
        ASSERT_TRUE(reader.ReadArray(whole)) << bits;
        EXPECT_TRUE(SamePixels(whole, imported)) << bits;
    }

    // Row-wise decoders, 8 bits with alpha and 16 bits.
    for (bool sixteen : {false, true}) {
        ImageFileIter reader(nullptr, nullptr);
        // The fourth channel is alpha, which the reader delivers in the pixel's tag word.
        ASSERT_TRUE(reader.HoldRowStream(std::make_unique<FakeStream>(4, 3, 4, sixteen)));
        EXPECT_FALSE(reader.IsRandomAccess());
        const Arry byCursor = ReadByCursor(reader);
        // Cursor row 0 is the picture's bottom row (top index 2).
        const dRGB16 p = *PixelAt(byCursor, 3, 0);
        // An 8-bit colour becomes the high byte of its word, 23 × 256 = 5888, while a 16-bit
        // sample is taken as it is, 23 × 257 = 5911.
        EXPECT_EQ(p.r, sixteen ? 23 * 257 : 23 * 256);
        EXPECT_EQ(p.b, sixteen ? 123 * 257 : 123 * 256);
        // Alpha of 8 bits is not shifted up like the colours: 173 stays 173.
        EXPECT_EQ(p.tag, sixteen ? 173 * 257 : 173); // alpha
        // The cursor has used up the rows, so the whole read has to request them from the decoder
        // again.
        ASSERT_TRUE(reader.ReadArray(whole));
        EXPECT_TRUE(SamePixels(whole, byCursor)) << sixteen;
    }
}

TEST(ImageFileIterTest, FailingRowLeavesTheDecodersTextAndNoImage) {
    ImageFileIter reader(nullptr, nullptr);
    // The failing row is the picture's top one, which comes last when rows are delivered from the
    // bottom: two good rows are already in when the error occurs, and still no partial image may
    // come out.
    ASSERT_TRUE(reader.HoldRowStream(std::make_unique<FakeStream>(4, 3, 3, false, 0)));
    Arry target = Ramp(2, 2);
    EXPECT_FALSE(reader.ReadArray(target));
    EXPECT_STREQ(reader.ErrorText(), "Zeile defekt");
    EXPECT_EQ(reader.ErrorState(), -1);
    EXPECT_EQ(target.DimSize(0), 2); // unchanged
    EXPECT_EQ(reader.GetArray(), nullptr);
}

TEST(ImageFileIterTest, SeekOnRowWiseAndRandomSources) {
    ImageFileIter reader(nullptr, nullptr);
    auto stream = std::make_unique<FakeStream>(4, 3, 3, false);
    ASSERT_TRUE(reader.HoldRowStream(std::move(stream)));
    ASSERT_NE(reader.Seek(2, 1), nullptr);
    // Row 1 of 3 is the middle one from either end, so the sample is 12, delivered as 3072.
    EXPECT_EQ(reader.GetChannel(0), (10 * 1 + 2) * 256);
    // Row 3 is one past the last: Seek returns null and leaves the reader at its end.
    EXPECT_EQ(reader.Seek(0, 3), nullptr);
    EXPECT_TRUE(reader.AtEnd());

    Arry ramp = Ramp(4, 3);
    ImageFileIter held(nullptr, nullptr);
    // HoldArray takes over the array it is given, hence a copy, which leaves ramp with this test.
    auto copy = std::make_unique<Arry>();
    copy->Copy(ramp, 0);
    ASSERT_TRUE(held.HoldArray(std::move(copy)));
    // Row 0 after row 2 is a step backwards, which a held array has to allow.
    for (int y : {2, 0, 1})
        ASSERT_NE(held.Seek(1, y), nullptr) << y;
    // The last seek was to row 1, whose green is 2000 × 1 + 3.
    EXPECT_EQ(held.GetChannel(1), 2003);
}

TEST(ImageFileIterTest, EmptySourcesGiveNothingWithoutError) {
    Arry empty;
    ImageFileIter reader(nullptr, nullptr);
    // An array without pixels is turned down and the reader stays without a source; this is not
    // treated as an error, and the queries below answer with null or 0.
    EXPECT_FALSE(reader.SetArray(empty));
    EXPECT_EQ(reader.Kind(), kSourceNone);
    EXPECT_EQ(reader.GetArray(), nullptr);
    EXPECT_FALSE(reader.HasError());
    EXPECT_FALSE(reader.HoldDib(nullptr));
    EXPECT_EQ(reader.GetChannel(0), 0);
}

TEST(ImageFileIterTest, ScalingSaturatesAndSparesBorrowedArrays) {
    Arry image;
    MakePixelArray(image, 2, 1);
    *PixelAt(image, 0, 0) = MakeRGB16(0x8000, 0x7FFF, 100);
    PixelAt(image, 1, 0)->tag = 0x1234;
    // The factor is in 256ths, so 256 means unchanged, and 0 is taken the same way. Neither makes
    // a copy: the reader still borrows the caller's array.
    for (uint32_t unchanged : {0u, 256u}) {
        ImageFileIter reader(image);
        ASSERT_TRUE(reader.ScalePixels(unchanged));
        EXPECT_EQ(reader.Kind(), kSourceBorrowedArray);
    }
    ImageFileIter reader(image);
    // Doubling: 0x8000 would become 0x10000 and is held at 0xFFFF, while 0x7FFF becomes 0xFFFE and
    // just fits. The tag word is carried over unscaled.
    ASSERT_TRUE(reader.ScalePixels(512));
    EXPECT_EQ(reader.Kind(), kSourceHeldArray);
    const Arry* scaled = reader.GetArray();
    EXPECT_EQ(PixelAt(*scaled, 0, 0)->r, 0xFFFF);
    EXPECT_EQ(PixelAt(*scaled, 0, 0)->g, 0xFFFE);
    EXPECT_EQ(PixelAt(*scaled, 0, 0)->b, 200);
    EXPECT_EQ(PixelAt(*scaled, 1, 0)->tag, 0x1234);
    EXPECT_EQ(PixelAt(image, 0, 0)->r, 0x8000); // the caller's array is untouched

    // An 8-bit bitmap source: byte × factor.
    auto dib = Dib::Create(1, 1, 24);
    // A 24-bit bitmap stores blue, green, red, so byte 2 is red and byte 1 green.
    dib->Row(0)[2] = char(200);
    dib->Row(0)[1] = char(100);
    ImageFileIter fromDib(nullptr, nullptr);
    fromDib.HoldDib(std::move(dib));
    ASSERT_TRUE(fromDib.ScalePixels(384));
    EXPECT_EQ(PixelAt(*fromDib.GetArray(), 0, 0)->r, 0xFFFF); // 200 × 384 ≥ 0xFFFF
    // 100 × 384 = 38400, the same as widening the byte to 25600 first and then scaling by 1.5.
    EXPECT_EQ(PixelAt(*fromDib.GetArray(), 0, 0)->g, 38400);
    EXPECT_EQ(PixelAt(*fromDib.GetArray(), 0, 0)->tag, dRGB16::kTag);
}

// A dark of one value over a w × h image, mode 1.
struct DarkCorrection {
    // Builds the flat dark and switches it on. negative chooses whether results below zero keep
    // their sign or are clamped at 0.
    DarkCorrection(int w, int h, uint16_t value, bool negative) {
        MakePixelArray(dark, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *PixelAt(dark, x, y) = MakeRGB16(value, value, value);
        corr.SetDark(&dark, nullptr);
        corr.darkOn = true;
        corr.SetMode(1);
        corr.negativeSums = negative;
    }
    // corr is given this array's address. Members are destroyed in reverse order, so dark must
    // stay declared before corr to outlive it.
    Arry dark;
    CorrIter corr;
};

TEST(ImageFileIterTest, CorrectionIsAppliedOnceAndKeepsSigns) {
    Arry image = Ramp(3, 2); // R = 7, 1007, 2007
    *PixelAt(image, 0, 0) = MakeRGB16(7, 900, 800);
    DarkCorrection d(3, 2, 500, true);
    ImageFileIter reader(image);
    ASSERT_TRUE(reader.ProcessPixels(d.corr));
    // The result goes into an array of the reader's own, which is how the borrowed image can stay
    // as it was.
    EXPECT_EQ(reader.Kind(), kSourceHeldArray);
    const Arry byCursor = ReadByCursor(reader);
    // 7 - 500 = -493, held in 16 bits as 65043; the tag word carries the information that red is
    // negative.
    EXPECT_EQ(PixelAt(byCursor, 0, 0)->r, uint16_t(7 - 500));
    EXPECT_EQ(PixelAt(byCursor, 0, 0)->tag, 0xBF9D); // negative red
    // 1007 - 500 = 507. If reading by cursor applied the dark a second time, this would come out
    // as 7.
    EXPECT_EQ(PixelAt(byCursor, 1, 0)->r, 507);
    EXPECT_EQ(PixelAt(byCursor, 2, 1)->r, 1507);
    Arry whole;
    ASSERT_TRUE(reader.ReadArray(whole));
    EXPECT_TRUE(SamePixels(whole, byCursor));
    EXPECT_EQ(PixelAt(image, 1, 0)->r, 1007); // the borrowed source stays

    // Unsigned: clamped at 0, from a bitmap source.
    auto dib = Dib::Create(3, 2, 24);
    dib->Row(1)[2] = char(1); // red 256 at (0, 1)
    dib->Row(1)[5] = char(3); // red 768 at (1, 1)
    DarkCorrection u(3, 2, 500, false);
    ImageFileIter fromDib(nullptr, nullptr);
    fromDib.HoldDib(std::move(dib));
    ASSERT_TRUE(fromDib.ProcessPixels(u.corr));
    // 256 - 500 lies below zero and is clamped; the neighbour keeps 768 - 500 = 268.
    EXPECT_EQ(PixelAt(*fromDib.GetArray(), 0, 1)->r, 0);
    EXPECT_EQ(PixelAt(*fromDib.GetArray(), 1, 1)->r, 268);
}

TEST(ImageFileIterTest, DecodesAMosaicInPlace) {
    // The samples are uneven, so the expected means also show that fractions are cut off rather
    // than rounded.
    const int rows[4][4] = {
        {12, 20, 31, 40},
        {52, 66, 70, 80},
        {93, 100, 117, 120},
        {130, 140, 150, 161},
    };
    Arry mosaic;
    MakePixelArray(mosaic, 4, 4);
    // The mosaic's samples stand in the red word alone; green and blue are 0 until decoding fills
    // them.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            *PixelAt(mosaic, x, y) = MakeRGB16(uint16_t(rows[y][x]), 0, 0);
    ImageFileIter reader(mosaic);
    BayerRowDecoder decoder;
    decoder.Init();
    // With this phase red lies where column and row are both even, blue where both are odd.
    decoder.SetPhase(BayerPhase::FromCode(2));
    ASSERT_TRUE(reader.DecodeBayer(decoder, nullptr));
    const Arry* out = reader.GetArray();
    const auto rgb = [&](int x, int y) {
        const dRGB16 p = *PixelAt(*out, x, y);
        return std::vector<int>{p.r, p.g, p.b};
    };
    // A blue site keeps its 66. Red is the mean of the four diagonal neighbours, (12 + 31 + 93 +
    // 117) / 4 = 63.25, and green that of the four direct ones, 242 / 4 = 60.5, both cut to whole
    // numbers.
    EXPECT_EQ(rgb(1, 1), (std::vector<int>{63, 60, 66}));
    EXPECT_EQ(rgb(2, 2), (std::vector<int>{117, 110, 111}));
    // A corner has a single diagonal neighbour, which supplies the missing colour unchanged. The
    // green expected here equals (3 × 20 + 52) / 4 = 28, the neighbour in the same row counting
    // three times; at (3, 3) likewise (120 + 3 × 150) / 4 = 142.5, cut to 142.
    EXPECT_EQ(rgb(0, 0), (std::vector<int>{12, 28, 66}));
    EXPECT_EQ(rgb(3, 3), (std::vector<int>{117, 142, 161}));

    ImageFileIter none(nullptr, nullptr);
    EXPECT_FALSE(none.DecodeBayer(decoder, nullptr));
}

TEST(ImageFileIterTest, SettingsGiveTheBayerPhaseAndRawValues) {
    ImageSettings settings;
    InitImageSettings(settings);
    // The matrix bits are cleared before 3 is put in, so the default value cannot mix with it.
    settings.format = uint16_t((settings.format & ~kFormatMatrixMask) | (3 << kFormatMatrixShift));
    settings.procFlags |= kProcMaskGiven;
    ImageListOptions list;
    list.fitsFlip = true;
    list.oddCompatibility = false;
    ImageFileIter reader(&settings, &list);
    // The matrix code comes back with 16 added to it.
    EXPECT_EQ(reader.bayerPhase, 3 + 16);
    EXPECT_EQ(reader.fitsFlip, 1);
    EXPECT_EQ(reader.oddCompatibility, 0);
    EXPECT_EQ(reader.bayerResult, -1);
    // Below absolute zero in degrees Celsius, so no real reading can be mistaken for this starting
    // value.
    EXPECT_EQ(reader.temperature, -274.0);
    EXPECT_EQ(reader.raw.gain, settings.rawGain);

    // Without settings and list the reader falls back to its own defaults: no Bayer phase, odd
    // compatibility on and a gain of 1.
    ImageFileIter bare(nullptr, nullptr);
    EXPECT_EQ(bare.bayerPhase, -1);
    EXPECT_EQ(bare.oddCompatibility, 1);
    EXPECT_EQ(bare.raw.gain, 1.0);
}

TEST(ImageFileIterTest, ErrorSlot) {
    ImageFileIter reader(nullptr, nullptr);
    // A message fills the slot with state 0, an error with -1.
    reader.SetMessageIfNone("Hinweis");
    EXPECT_EQ(reader.ErrorState(), 0);
    // The slot is already taken, so the first text stays, even though the newcomer is an error and
    // the older one just a message.
    reader.SetErrorIfNone(-1, "später");
    EXPECT_STREQ(reader.ErrorText(), "Hinweis");
    // Null empties the slot; SetError itself does not ask whether the slot is free.
    reader.SetError(nullptr);
    EXPECT_FALSE(reader.HasError());
    reader.SetError("kaputt");
    EXPECT_EQ(reader.ErrorState(), -1);
}

} // namespace
