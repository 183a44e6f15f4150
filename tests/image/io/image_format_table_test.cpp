// Tests of the image-format table: the probe finds every format at its stage
// between the data files' signatures, the lists taken from the table keep the
// texts the dialogs show, and the names of one format are treated as one.
#include "image/io/image_formats.h"

#include "image/io/image_export.h"
#include "support/datafiles/probe_files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::Binary;
using testsupport::Bytes;
using testsupport::FromText;
using testsupport::Padded;

// Gives each test a temporary folder of its own, in which the probe finds the files made for it.
class ImageFormatTableTest : public ::testing::Test {
protected:
    TempFolder folder;

    // Takes the name as well as the content, since the probe's answer can depend on both: the same
    // bytes get different kinds under different names.
    int16_t KindOf(const std::string& name, const Bytes& bytes) {
        return testsupport::ProbedKind(folder, name, bytes);
    }
};

} // namespace

// The data files' and the images' signatures in the probe's order: a file that
// fits two of them gets the earlier.
TEST_F(ImageFormatTableTest, SignaturesInTheirOrder) {
    struct Case {
        const char* name;
        Bytes bytes;
        int16_t kind;
    };
    // The second argument is the length of the finished content, here 128 bytes.
    const Bytes xdf = Binary({0x14, 0xBB, 0xA6, 0x17, 7, 0, 0, 0}, 128);
    // Several rows differ in one point to fix the order. "BM" loses to the endings .xlsx, .tif and
    // .M07 but wins over .dat and .lnk. Text under .bmp is text, whereas two zero bytes there are
    // a bitmap. Four bytes of the PNG signature are not enough, even under .png. A FITS card with
    // its T in column 30 is recognised under any of these names, the short form just under .fits.
    // For .gz the ending before it decides.
    const Case cases[] = {
        {"a.dat", xdf, kKindXdf},
        {"a.dat", Binary({0xBE, 0xDA}), kKindSpectrometer},
        {"a.dat", Binary({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), kKindPng},
        {"a.png", Binary({0x89, 'P', 'N', 'G'}), kKindUnknown},
        {"a.dat", Bytes{0xFF, 0xD8, 0xFF}, kKindJpeg},
        {"a.dat", Padded(FromText("DATA          \xff\xff\xff\xff"), 40, 0), kKindDataHeader},
        {"a.dat", Padded(FromText("MLVI"), 40, 0), kKindMlv},
        {"a.dat", FromText("#TSG Lock-In data\r\n1 2\r\n"), kKindLockIn},
        {"a.dat", FromText("Andor Technology Multi-Channel File\n"), kKindAndor},
        {"liste.txt", FromText("##Zorbin_Image_List\r\nbild1.fit\r\n"), kKindImageList},
        {"b.fits", FromText("SIMPLE  = T\n"), kKindFits},
        {"b.dat", FromText("SIMPLE  =                    T / comment"), kKindFits},
        {"b.dat", FromText("SIMPLE  = T\n"), kKindText},
        {"x.bmp", FromText("1 2 3\n"), kKindText},
        {"x.xlsx", Binary({'B', 'M', 3, 4}), kKindSpreadsheet},
        {"x.TIF", Binary({'I', 'I', 42, 0}), kKindTiff},
        {"x.tif", Binary({'B', 'M', 0, 0}), kKindTiff},
        {"x.avi", Binary({'R', 'I', 'F', 'F'}), kKindAvi},
        {"x.mlv", Binary({0, 0}), kKindMlv},
        {"x.M07", Binary({'B', 'M', 0, 0}), kKindMlv},
        {"x.fts", Binary({0, 0}), kKindFits},
        {"m31.fits.gz", Binary({0x1f, 0x8b, 8, 0}), kKindFits},
        {"m31.txt.gz", Binary({0x1f, 0x8b, 8, 0}), kKindUnknown},
        {"x.dat", Binary({'B', 'M', 0, 0}), kKindBmp},
        {"x.lnk", Binary({'B', 'M', 0, 0}), kKindBmp},
        {"x.bmp", Binary({0, 0}), kKindBmp},
        {"x.nef", Binary({'I', 'I', 42, 0}), kKindUnknown},
        {"x.lnk", Binary({0x4C, 0, 0, 0}), kKindShortcut},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindOf(c.name, c.bytes), c.kind) << c.name << " " << int(c.kind);
}

TEST_F(ImageFormatTableTest, SensorFramesAreKnownByTheirLengthAfterEverySignature) {
    // The length alone identifies such a frame: 712320 zero bytes are one, a single byte more is
    // unknown. It is tried after the signatures, so a PNG of exactly that length stays a PNG.
    EXPECT_EQ(KindOf("frame.raw", Bytes(712320, 0)), kKindRawFrame);
    EXPECT_EQ(KindOf("frame.raw", Bytes(712321, 0)), kKindUnknown);
    Bytes png = Binary({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 712320);
    EXPECT_EQ(KindOf("frame.raw", png), kKindPng);
}

// The texts of the save and export dialogs, as they were written out by hand.
TEST(ImageFormatTable, SaveFiltersKeepTheirTexts) {
    // Each entry is a text and its patterns, both closed by a bar. The literals below are joined
    // into one string, so a break may fall inside a pattern, as in "*." and "tiff".
    EXPECT_STREQ(kImageSaveFilter,
                 "PNG - 16-Bit Farbtiefe (*.png)|*.png|PNG - 8-Bit Farbtiefe (*.png)|*.png|JPG - "
                 "JPEG komprimiert (*.jpg)|*.jpg|TIFF - 16-Bit Farbtiefe (*.tif, *.tiff)|*.tif;*."
                 "tiff|TIFF - 8-Bit Farbtiefe (*.tif)|*.tif|FITS - FITS Datei (16 Bit) (*.fits, "
                 "*.fit *.fts)|*.fits;*.fit;*.fts|BMP - Windows Bitmap (*.bmp)|*.bmp|XDF - Velquo "
                 "Datenfeld (*.xdf)|*.xdf|Bilddateien (*.bmp, *.png, *.jpg, *.tif, *.fits, *.mlv, "
                 "*.avi)|*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.fits;*.fit;*.fts;*.avi;*.mlv|Alle "
                 "Dateien (*.*)|*.*|");
    EXPECT_STREQ(kWeightsExportFilter,
                 "PNG - 16 Bit Farbtiefe (*.png)|*.png|TIFF - 16 Bit Farbtiefe (*.tif, *.tiff)|*."
                 "tif;*.tiff|FITS - 16 Bit Farbtiefe (*.fits, *.fit *.fts)|*.fits;*.fit;*.fts|XDF "
                 "- Velquo Datenfeld (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|");
    // The stack's list begins with the two formats offered at 32 bits; PNG, at 16 bits, follows
    // them.
    EXPECT_STREQ(kStackExportFilter,
                 "TIFF - 32-Bit Farbtiefe (*.tif, *.tiff)|*.tif;*.tiff|FITS - 32-Bit Farbtiefe "
                 "(*.fits, *.fit *.fts)|*.fits;*.fit;*.fts|PNG - 16-Bit Farbtiefe (*.png)|*.png|"
                 "XDF - Velquo/Korvist Datenfeld (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|");
    // The extensions run parallel to the filter's entries, so png and tif appear twice, once for
    // each bit depth. The two collective entries at the filter's end have no extension: ten
    // entries, eight extensions. Copying into strings makes the comparison one of texts, not of
    // pointers.
    const std::vector<std::string> save(kImageSaveExtensions, kImageSaveExtensions + 8);
    EXPECT_EQ(save,
              (std::vector<std::string>{"png", "png", "jpg", "tif", "tif", "fits", "bmp", "xdf"}));
    // Four extensions for five entries, "Alle Dateien" again having none; the same holds for the
    // stack below.
    const std::vector<std::string> weights(kWeightsExportExtensions, kWeightsExportExtensions + 4);
    EXPECT_EQ(weights, (std::vector<std::string>{"png", "tif", "fits", "xdf"}));
    const std::vector<std::string> stack(kStackExportExtensions, kStackExportExtensions + 4);
    EXPECT_EQ(stack, (std::vector<std::string>{"tif", "fits", "png", "xdf"}));
}

TEST(ImageFormatTable, PatternsInTheListedAndTheSaveOrder) {
    using Id = ImageFormatId;
    // The listed order starts FITS with .fit, whereas kSaveFirst moves .fits to the front and
    // keeps the rest behind it. JPEG reads the same both ways because .jpg already leads.
    EXPECT_EQ(ImageFilterPatterns({Id::kFits, Id::kJpeg}), "*.fit;*.fits;*.fts;*.jpg;*.jpeg");
    EXPECT_EQ(ImageFilterPatterns({Id::kFits, Id::kJpeg}, PatternOrder::kSaveFirst),
              "*.fits;*.fit;*.fts;*.jpg;*.jpeg");
    // kSaveOnly reduces FITS to its one save extension, but camera RAW still lists all nine of its
    // own.
    EXPECT_EQ(ImageFilterPatterns({Id::kFits, Id::kCameraRaw}, PatternOrder::kSaveOnly),
              "*.fits;*.cr2;*.cr3;*.nef;*.arw;*.dng;*.orf;*.raf;*.rw2;*.pef");
    // Gzipped and fpack'ed FITS files after the FITS extensions.
    EXPECT_EQ(AllImageFilterPatterns(),
              "*.fit;*.fits;*.fts;*.fit.gz;*.fits.gz;*.fts.gz;*.fz;*.tif;*.tiff;*.png;*.jpg;*.jpeg;"
              "*.bmp;*.avi;*.mlv;*.cr2;*.cr3;*.nef;*.arw;*.dng;*.orf;*.raf;*.rw2;*.pef");
}

TEST(ImageFormatTable, NamesOfOneFormat) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Case does not matter, and two different camera RAW endings count as one format. An empty
    // name does not match png.
    const Case cases[] = {
        {"fits", "FTS", true},  {"fits", "fit", true}, {"tif", "tiff", true},
        {"jpg", "JPEG", true},  {"xdf", "XDF", true},  {"png", "tif", false},
        {"xdf", "fits", false}, {"cr2", "nef", true},  {"", "png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameImageFormat(c.a, c.b), c.same) << c.a << " " << c.b;
    // A full path is accepted, and the last extension decides: a.fits.txt is no FITS file.
    EXPECT_TRUE(NamesImageFormat("a/b.FTS", ImageFormatId::kFits));
    EXPECT_FALSE(NamesImageFormat("a.fits.txt", ImageFormatId::kFits));
    EXPECT_TRUE(NamesCodedImageFormat("bild.JPEG"));
    EXPECT_TRUE(NamesCodedImageFormat("film.mlv"));
    // Camera RAW is an image format in the table but does not count as a coded one; a name without
    // an extension does not either.
    EXPECT_FALSE(NamesCodedImageFormat("bild.cr2"));
    EXPECT_FALSE(NamesCodedImageFormat("bild"));
    // Compares addresses: the lookup has to return the table's own row, not a copy of it. An
    // ending the table does not know gives null.
    EXPECT_EQ(ImageFormatOfName("x.DNG"), &ImageFormatOf(ImageFormatId::kCameraRaw));
    EXPECT_EQ(ImageFormatOfName("x.dim"), nullptr);
}

// A name's stem loses a packed ending with the extension it packs, any other
// name its last extension.
TEST(ImageFormatTable, StemsWithoutThePackedEndings) {
    // m31.fits.fz loses both endings, but m31.tar.gz just .gz, since .tar is not an extension that
    // is packed this way. ".fz" stays whole, as nothing would be left of it. The removal is done
    // once: L.fits.gz.fits loses its last extension and keeps the packed ending before it.
    const std::pair<const char*, const char*> cases[] = {
        {"m31.fits.gz", "m31"}, {"m31.FIT.GZ", "m31"}, {"m31.fts.gz", "m31"},
        {"m31.fits.fz", "m31"}, {"m31.fz", "m31"},     {"m31.fit.fz", "m31"},
        {"m31.fits", "m31"},    {"a.b.tif", "a.b"},    {"m31.tar.gz", "m31.tar"},
        {".fz", ".fz"},         {"plain", "plain"},    {"L.fits.gz.fits", "L.fits.gz"},
    };
    for (const auto& [name, stem] : cases)
        EXPECT_EQ(ImageNameStem(name), stem) << name;
}

// Every kind code the probe gives for an image leads the load switch to its row.
TEST(ImageFormatTable, EveryKindHasItsRowAndReader) {
    // Walks through every id below kCount, so a format added to the enum is checked here without a
    // change to the test.
    for (int32_t id = 0; id < int32_t(ImageFormatId::kCount); ++id) {
        const ImageFormat& f = ImageFormatOf(ImageFormatId(id));
        // The row found for an id must carry that id, which ties the table's order to the enum's.
        EXPECT_EQ(int32_t(f.id), id);
        EXPECT_NE(f.read, nullptr) << f.name;
        // A row with kind 0 has no kind code of its own to be found by, so the lookup is skipped
        // for it.
        if (f.kind == 0) continue;
        // Two rows with the same kind would fail here, because the lookup can return just one of
        // them.
        EXPECT_EQ(ImageFormatOfKind(f.kind), &f) << f.name;
        // XDF has its row in this table but is exempt from the demand that its kind belong to the
        // image group.
        if (f.kind != kKindXdf) {
            EXPECT_EQ(FileKindGroup(f.kind), kKindImages) << f.name;
        }
    }
    EXPECT_EQ(ImageFormatOfKind(kKindText), nullptr);
    // 0 stands for no kind and must not lead to one of the rows skipped above.
    EXPECT_EQ(ImageFormatOfKind(0), nullptr);
}
