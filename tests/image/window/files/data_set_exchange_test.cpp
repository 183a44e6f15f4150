// The master dark and flat taken from a data set and written into one (16 bits
// per colour or three 8-bit channels), the undecoded Bayer export and the
// alignment corrected for a size change, each chosen from the image window's
// menu bar with the data-set choice answered by clicks.
#include "data_set_choice.h"
#include "image_window_fixture.h"

#include "docwin/dset_dialogs.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/window/view/compute_image.h"
#include "image/window/files/data_set_exchange.h"
#include "image/geometry/image_rect.h"
#include "image/window/view/image_commands.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/image_window_codes.h"
#include "image/window/section_operations.h"

#include <QListWidget>
#include <QTest>

#include <cstring>
#include <string>

namespace {

// A picture whose every pixel differs: red and green from the position, blue
// constant.
Arry PictureDataSetExchange(int32_t w, int32_t h, uint16_t seed) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(seed + x * 2300 + y * 7), uint16_t(y * 3100 + x),
                                          uint16_t(seed / 2 + 500));
    return a;
}

uint16_t Word(const Arry& a, int32_t x, int32_t y, int32_t c) {
    return PixelAt(a, x, y)->Word(c);
}

double Number(const Arry& a, int32_t x, int32_t y) {
    return *static_cast<const double*>(const_cast<Arry&>(a).Array2DElementPtr(x, y));
}

class DataSetExchangeTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        RegisterDataSetDialogs();
    }
    void TearDown() override {
        SetDataSetChoiceHandler(nullptr);
        ImageWindowTest::TearDown();
    }
    win::TestDriver driver;
};

struct MasterCase {
    int32_t kind;
    int fromSet, toSet16, toSet8;
    const char* kindName;
};
const MasterCase kMasters[] = {
    {kMasterDark, CM_BV_DARKFROMSET, CM_BV_DARKTOSET16, CM_BV_DARKTOSET8, "Dark"},
    {kMasterFlat, CM_BV_FLATFROMSET, CM_BV_FLATTOSET16, CM_BV_FLATTOSET8, "Flat"},
};

} // namespace

// A set's array becomes the master (named after the set, switched on); the
// master goes into another set whole, then cut to the active section, in 16 bits
// and as three 8-bit channels (red + 256 green + 65536 blue of the high bytes).
// The exports are greyed while there is no master.
TEST_F(DataSetExchangeTest, MastersComeFromADataSetAndGoIntoOthers) {
    for (const MasterCase& c : kMasters) {
        SCOPED_TRACE(c.kindName);
        const Arry picture = PictureDataSetExchange(8, 6, 1000);
        view->SetLocalImage(picture);
        view->SectionOps().SetActive(nullptr);
        Settle();
        ASSERT_TRUE(client->EnsureDataSet(3));
        EXPECT_FALSE(Choose(*view, c.toSet16)) << "greyed without the master";
        EXPECT_FALSE(Choose(*view, c.toSet8));

        client->At(1)->Z = PictureDataSetExchange(8, 6, 20000);
        std::string caption;
        PickSet(driver, 1, &caption);
        ASSERT_TRUE(Choose(*view, c.fromSet));
        EXPECT_EQ(caption, std::string("Welcher Datensatz soll als Master-") + c.kindName +
                               " importiert werden?");
        const MasterFrame& master = *view->Master(c.kind);
        ASSERT_EQ(master.image.NumDims(), 2);
        EXPECT_EQ(Word(master.image, 5, 4, 0), Word(client->At(1)->Z, 5, 4, 0));
        EXPECT_EQ(std::string(master.name.Text()),
                  std::string("Master-") + c.kindName + " aus Datensatz 1");
        EXPECT_NE(view->Settings().procFlags &
                      (c.kind == kMasterDark ? kProcDarkSubtraction : kProcFlatField),
                  0);

        PickSet(driver, 2, &caption);
        ASSERT_TRUE(Choose(*view, c.toSet16));
        EXPECT_EQ(caption, "In welchen Datensatz soll das Bild exportiert werden?");
        const VelquoData& whole = *client->At(2);
        ASSERT_EQ(whole.Z.NumDims(), 2);
        EXPECT_EQ(whole.Z.DimSize(0), 8);
        EXPECT_EQ(Word(whole.Z, 7, 5, 1), Word(master.image, 7, 5, 1));
        EXPECT_EQ(std::string(whole.Name()), master.name.Text());
        EXPECT_EQ(whole.X.DimSize(0), 8);

        // Section 1 (x 2…5, rows 1…3) active: only it goes, in 8-bit channels.
        ImageRect* section = view->SectionOps().GetSection(0);
        section->x = AxisRange{2, 4, 1};
        section->y = AxisRange{1, 3, 1};
        view->SectionOps().SetActive(section);
        PickSet(driver, 3, &caption);
        ASSERT_TRUE(Choose(*view, c.toSet8));
        const Arry& cut = client->At(3)->Z;
        ASSERT_EQ(cut.NumDims(), 2);
        ASSERT_EQ(cut.DimSize(0), 4);
        ASSERT_EQ(cut.DimSize(1), 3);
        const dRGB16 p = *PixelAt(master.image, 3, 2);
        EXPECT_EQ(Number(cut, 1, 1), (p.r >> 8) + 256.0 * (p.g >> 8) + 65536.0 * (p.b >> 8));
        view->SectionOps().SetActive(nullptr);
    }
}

// A set without an image is refused with the master's name in the message, and
// the master stays as it was.
TEST_F(DataSetExchangeTest, ASetWithoutImageIsRefusedAsMaster) {
    view->SetLocalImage(PictureDataSetExchange(8, 6, 1000));
    Settle();
    ASSERT_TRUE(client->EnsureDataSet(1));
    std::string caption;
    PickSet(driver, 1, &caption);
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(*view, CM_BV_FLATFROMSET));
    ASSERT_EQ(driver.Boxes().size(), 1u) << AllBoxTexts(driver);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Der ausgewählte Datensatz kann nicht als Master-Flat verwendet werden!");
    EXPECT_TRUE(view->Master(kMasterFlat)->IsEmpty());
}

// "... als Bayer-Bild in 16 Bit" is greyed for a colour image; for a mosaic it
// writes the rendered image with the mosaic left undecoded, which differs from
// the decoded export of "Bild in Datensatz, 16 Bit pro Farbe".
TEST_F(DataSetExchangeTest, TheBayerExportKeepsTheMosaic) {
    Arry mosaic;
    MakePixelArray(mosaic, 8, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint16_t v = uint16_t(((x + y) & 1) ? 40000 : 3000 + 500 * x);
            *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
        }
    view->SetLocalImage(mosaic);
    Settle();
    ASSERT_TRUE(client->EnsureDataSet(2));
    EXPECT_FALSE(Choose(*view, CM_BV_EXPORTBAYER16)) << "greyed for a colour image";

    ImageSettings& s = view->Settings();
    s.format = uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer | (2 << kFormatMatrixShift));
    view->ImageChanged();
    Settle();
    std::string caption;
    PickSet(driver, 1, &caption);
    ASSERT_TRUE(Choose(*view, CM_BV_EXPORTBAYER16));
    PickSet(driver, 2, &caption);
    ASSERT_TRUE(Choose(*view, CM_BV_EXPORT_FIRST));
    Arry undecoded;
    ASSERT_TRUE(ComputeImage(*view, &undecoded, kCiUndecoded, nullptr));
    const Arry& bayer = client->At(1)->Z;
    const Arry& decoded = client->At(2)->Z;
    ASSERT_EQ(bayer.NumDims(), 2);
    ASSERT_EQ(decoded.NumDims(), 2);
    bool differs = false;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(std::memcmp(PixelAt(bayer, x, y), PixelAt(undecoded, x, y), 6), 0)
                << x << "," << y;
            differs |= std::memcmp(PixelAt(bayer, x, y), PixelAt(decoded, x, y), 6) != 0;
        }
    EXPECT_TRUE(differs) << "the mosaic export equals the decoded one";
}

// "Ausrichtung an Größenänderung anpassen..." is greyed without list entries;
// the factor typed scales every entry's shift, clears the frames' sizes but the
// master's and, with the option box kept checked, scales the sections; Cancel
// changes nothing.
TEST_F(DataSetExchangeTest, AlignmentFollowsASizeChange) {
    view->SetLocalImage(PictureDataSetExchange(40, 30, 1000));
    Settle();
    EXPECT_FALSE(Choose(*view, CM_BV_ADJUSTALIGNTOSIZE));

    ImageList& list = view->List();
    const std::string names = std::string("a.png") + '\0' + "b.png" + '\0' + '\0';
    list.AddFromBuffer(names.data(), 2);
    list.SetMaster(0);
    for (uint32_t i = 0; i < 2; ++i) {
        list.Entry(i)->shiftX = 10.0f * float(i + 1);
        list.Entry(i)->shiftY = -4.0f;
        list.Entry(i)->width = 40;
        list.Entry(i)->height = 30;
    }
    ImageRect* section = view->SectionOps().GetSection(0);
    section->x = AxisRange{4, 10, 1};
    section->y = AxisRange{2, 6, 1};

    std::string caption;
    bool optionChecked = false;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        optionChecked = static_cast<win::Dialog&>(w).IsDlgButtonChecked(IDC_INPUT_OPTION);
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(*view, CM_BV_ADJUSTALIGNTOSIZE));
    EXPECT_EQ(caption, "Ausrichtungen korrigieren nach Größenänderung");
    EXPECT_TRUE(optionChecked) << "the sections are adjusted too at first";
    EXPECT_FLOAT_EQ(list.Entry(1)->shiftX, 40.0f);
    EXPECT_FLOAT_EQ(list.Entry(1)->shiftY, -8.0f);
    EXPECT_EQ(list.Entry(0)->width, 40) << "the master keeps its size";
    EXPECT_EQ(list.Entry(1)->width, 0);
    EXPECT_EQ(section->x.start, 8u);
    EXPECT_EQ(section->x.count, 20u);
    EXPECT_DOUBLE_EQ(view->ResizeFactor(), 2.0);

    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    ASSERT_TRUE(Choose(*view, CM_BV_ADJUSTALIGNTOSIZE));
    EXPECT_FLOAT_EQ(list.Entry(1)->shiftX, 40.0f);
    EXPECT_EQ(section->x.start, 8u);
}
