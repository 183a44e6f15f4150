// Changing the master of an image window's list as a person does it: a double
// click on a line of the list dialog (Strg+L) and OK, or a double click on a
// line of the manual alignment dialog (Strg+M). The list is re-referenced to
// the new master, its image is shown, the sections follow, and the questions
// come as the list's transformations demand.
#include "support/shell/window_menus_check.h"
#include "image_window_fixture.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/stack/list/image_list.h"
#include "image/window/view/image_commands.h"
#include "image/window/align/manual_align.h"
#include "platform/qt/controls.h"
#include "uikit/controls/drag_list.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "image/window/file_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kListDialogLines = 1305;

class MasterChangeTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        for (int k = 0; k < 3; ++k)
            paths.push_back(
                Write("m" + std::to_string(k) + ".fits", 64, 48, uint16_t(1000 * (k + 1))));
        ImageList& list = view->List();
        for (uint32_t k = 0; k < paths.size(); ++k)
            list.AddFromBuffer(paths[k].c_str(), 1);
        ASSERT_TRUE(view->FileOps().ListFromSelection());
        // Frame 1 lies 3 pixels right and 2 up of the master, frame 2 one left.
        Align(1, 768, 512);
        Align(2, -256, 0);
        list.sections[0].x = AxisRange{10, 20, 1};
        list.sections[0].y = AxisRange{10, 20, 1};
        view->SectionOps().SetActive(&list.sections[0]);
        Settle();
    }

    // A grey FITS image whose pixels rise from `base` left to right.
    std::string Write(const std::string& name, int32_t w, int32_t h, uint16_t base) {
        Arry a;
        MakePixelArray(a, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint16_t v = uint16_t(base + x);
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
            }
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_EQ(WriteFitsImage(path, a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    // A marked entry aligned by a shift with a similarity of ten star pairs.
    void Align(uint32_t slot, float x, float y) {
        ImageListEntry& e = *view->List().Entry(slot);
        e.shiftX = x;
        e.shiftY = y;
        e.SetMarked(true);
        e.DeriveLinearTrans();
        e.trans.N_match = 10;
    }
    // The grey value of the image on display at (x, y).
    int32_t ShownValue(int32_t x, int32_t y) {
        const Arry* image = view->GetSourceArray();
        return image ? PixelAt(*image, x, y)->g : -1;
    }

    static void DoubleClickLine(win::Window& dialog, int id, int line) {
        auto* box = dynamic_cast<win::ListBox*>(static_cast<win::Dialog&>(dialog).GetDlgItem(id));
        ASSERT_NE(box, nullptr);
        QListWidget* w = box->List();
        const QPoint at = w->visualItemRect(w->item(line)).center();
        QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QPointer<QWidget> viewport = w->viewport();
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        // The second release of a real double click: without it QTest keeps the button
        // held for every later test's mouse events.
        if (viewport) QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Strg+L; the line is double-clicked and the dialog left with OK.
    void ChooseInListDialog(int line) {
        driver.OnNextModal([line](win::Window& w) {
            DoubleClickLine(w, kListDialogLines, line);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_L, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    std::vector<ImageListEntry> Entries() const {
        std::vector<ImageListEntry> out;
        for (uint32_t s = 0; s < view->List().Count(); ++s)
            out.push_back(*view->List().Entry(s));
        return out;
    }
    // Byte for byte, apart from the image sizes a line's preview stores.
    static bool SameEntries(std::vector<ImageListEntry> a, std::vector<ImageListEntry> b) {
        for (std::vector<ImageListEntry>* v : {&a, &b})
            for (ImageListEntry& e : *v)
                e.width = e.height = 0;
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(ImageListEntry)) == 0;
    }

    QTemporaryDir dir;
    std::vector<std::string> paths;
    win::TestDriver driver;
};

// A double click tags the line, OK asks "Bild 2 als Master wählen?" and Yes
// makes it the master: the others are re-referenced, the old master joins the
// frames, its image is shown, section 1 moves onto the same stars and stays
// active.
TEST_F(MasterChangeTest, ListDialogMakesTheTaggedLineTheMaster) {
    EXPECT_EQ(ShownValue(5, 5), 1005);
    driver.AnswerNextBox(win::IDYES);
    ChooseInListDialog(1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Bild 2 als Master wählen?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Master-Bild wechseln");
    const ImageList& list = view->List();
    EXPECT_EQ(list.master, 1);
    EXPECT_TRUE(list.Entry(1)->IsUntransformed());
    EXPECT_FLOAT_EQ(list.Entry(0)->shiftX, -768.0f);
    EXPECT_FLOAT_EQ(list.Entry(0)->shiftY, -512.0f);
    EXPECT_TRUE(list.Entry(0)->IsMarked());
    EXPECT_FLOAT_EQ(list.Entry(2)->shiftX, -1024.0f);
    EXPECT_FLOAT_EQ(list.Entry(2)->shiftY, -512.0f);
    EXPECT_EQ(ShownValue(5, 5), 2005);
    EXPECT_EQ(list.sections[0].x.start, 13u);
    EXPECT_EQ(list.sections[0].y.start, 12u);
    EXPECT_EQ(list.sections[0].x.count, 20u);
    EXPECT_EQ(view->SectionOps().ActiveSectionIndex(), 0);
    EXPECT_TRUE(view->IsModified());
}

// "Master mit Doppelklick ohne Bestätigung" with only similarity transformations
// of order 1: the change asks nothing.
TEST_F(MasterChangeTest, WithoutConfirmationAndSimilaritiesNothingIsAsked) {
    view->SetAutoApplyList(ImageDocument::kListMasterWithoutAsking);
    ChooseInListDialog(2);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(view->List().master, 2);
    EXPECT_EQ(ShownValue(5, 5), 3005);
    EXPECT_FLOAT_EQ(view->List().Entry(1)->shiftX, 1024.0f);
}

// "Bild als Master wählen" of the lines' menu (the menu button) tags the
// selected line like the double click.
TEST_F(MasterChangeTest, TheListMenuChoosesTheSelectedLineAsMaster) {
    view->SetAutoApplyList(ImageDocument::kListMasterWithoutAsking);
    driver.OnNextModal([this](win::Window& w) {
        auto* box =
            dynamic_cast<win::ListBox*>(static_cast<win::Dialog&>(w).GetDlgItem(kListDialogLines));
        box->SetSelIndex(2);
        driver.ChooseNextMenuItem(1361);
        win::TestDriver::Click(w, 1112);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->AsWindow().Widget()->setFocus();
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_L, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    EXPECT_EQ(view->List().master, 2);
    EXPECT_EQ(ShownValue(5, 5), 3005);
}

// Choosing the master again changes nothing and asks nothing.
TEST_F(MasterChangeTest, ChoosingTheMasterAgainChangesNothing) {
    const std::vector<ImageListEntry> before = Entries();
    ChooseInListDialog(0);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(view->List().master, 0);
    EXPECT_TRUE(SameEntries(Entries(), before));
    EXPECT_EQ(ShownValue(5, 5), 1005);
    EXPECT_EQ(view->List().sections[0].x.start, 10u);
}

// What the list holds that the change cannot carry over is asked about in
// place of the plain question; No leaves the list and the image as they were.
TEST_F(MasterChangeTest, WarningsComeFirstAndNoKeepsEverything) {
    struct Case {
        const char* name;
        void (*prepare)(ImageList& list);
        const char* text;
    };
    const Case cases[] = {
        {"new master not aligned",
         [](ImageList& l) {
             l.Entry(1)->ClearGeometry();
             l.Entry(1)->trans.order = 0;
         },
         "Das ausgewählte Bild ist noch nicht justiert.\nWenn es als Master-Bild gewählt wird, "
         "gehen alle Justierungen verloren!\nTrotzdem fortfahren?"},
        {"cubic frame", [](ImageList& l) { l.Entry(2)->trans.order = 3; },
         "Die Bilderliste enthält Transformationen 3. Ordnung, die bei einem Masterwechsel nicht "
         "korrekt angepasst werden können!\nTrotzdem fortfahren?"},
        {"anisotropic frame", [](ImageList& l) { l.Entry(2)->trans.cy[2] = 1.1; },
         "Die Bilderliste enthält anisotrope Transformationen, die bei einem Masterwechsel nicht "
         "korrekt angepasst werden können!\nTrotzdem fortfahren?"},
        {"distortion data on the new master",
         [](ImageList& l) {
             l.Entry(1)->trans.order = 4;
             l.Entry(2)->trans.cy[2] = 1.1; // the distortion question comes first
         },
         "Der neue Master besitzt Daten zur Verzeichnungskorrektur, die eventuell noch angepasst "
         "werden müssen!\nTrotzdem fortfahren?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.ClearBoxes();
        c.prepare(view->List());
        const std::vector<ImageListEntry> before = Entries();
        driver.AnswerNextBox(win::IDNO);
        ChooseInListDialog(1);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text, c.text);
        EXPECT_EQ(driver.Boxes()[0].caption, "Master-Bild wechseln");
        EXPECT_EQ(view->List().master, 0);
        EXPECT_TRUE(SameEntries(Entries(), before));
        EXPECT_EQ(ShownValue(5, 5), 1005);
        Align(1, 768, 512);
        Align(2, -256, 0);
    }
    // Yes to a warning changes the master without asking again.
    view->List().Entry(2)->trans.order = 3;
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDYES);
    ChooseInListDialog(1);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(view->List().master, 1);
}

// Without a master the window's own image would go: that is asked, and then
// nothing more.
TEST_F(MasterChangeTest, WithoutAMasterTheImageOnDisplayIsAskedFor) {
    Arry local;
    MakePixelArray(local, 64, 48);
    view->SetLocalImage(local);
    // The local image switched the list off, with the warning.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Achtung: Die Bilderliste wurde deaktiviert!");
    driver.ClearBoxes();
    view->List().master = -1;
    // The list dialog asks first whether to use the list again.
    driver.AnswerNextBox(win::IDOK);
    driver.AnswerNextBox(win::IDYES);
    ChooseInListDialog(1);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[1].caption, "Master-Bild auswählen");
    EXPECT_EQ(driver.Boxes()[1].text, "Wenn eine Datei als Master-Bild gewählt wird, geht das "
                                      "aktuelle Bild verloren!\nTrotzdem fortfahren?");
    EXPECT_EQ(view->List().master, 1);
    EXPECT_EQ(view->LocalImage().NumDims(), 0);
    EXPECT_EQ(ShownValue(5, 5), 2005);
}

// A new master whose file cannot be read is reported and the list stays as it
// was (the master, the alignments, the sections).
TEST_F(MasterChangeTest, AnUnreadableNewMasterLeavesTheListAsItWas) {
    view->SetAutoApplyList(ImageDocument::kListMasterWithoutAsking);
    view->List().SetEntry(1, (paths[1] + ".fehlt").c_str());
    const std::vector<ImageListEntry> before = Entries();
    ChooseInListDialog(1);
    // The line's preview and the change each report the file.
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find(".fehlt"), std::string::npos);
    EXPECT_EQ(view->List().master, 0);
    EXPECT_TRUE(SameEntries(Entries(), before));
    EXPECT_EQ(view->List().sections[0].x.start, 10u);
    EXPECT_EQ(ShownValue(5, 5), 1005);
}

// Manual alignment: a double click on a line makes its entry the master; with
// the same size the dialog goes on with the new master (the entry unmarked,
// its line the master's), with another size it closes and opens again.
TEST_F(MasterChangeTest, ManualAlignmentActivatesALineAsTheNewMaster) {
    bool masterTagged = false, frameChecked = true;
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        driver.AnswerNextBox(win::IDYES);
        DoubleClickLine(w, kManualAlignList, 2);
        auto* box = dynamic_cast<ChkDragList*>(dialog.GetDlgItem(kManualAlignList));
        ASSERT_NE(box, nullptr);
        masterTagged = box->IsTagged(2);
        frameChecked = box->IsChecked(2);
        caption = dialog.GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->AsWindow().Widget()->setFocus();
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_M, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(view->List().master, 2);
    EXPECT_FALSE(view->List().Entry(2)->IsMarked());
    EXPECT_TRUE(masterTagged);
    EXPECT_FALSE(frameChecked);
    EXPECT_EQ(caption.rfind("Ausrichten (", 0), 0u) << caption;
    EXPECT_EQ(caption.find("m2.fits"), std::string::npos) << caption;
    bool asked = false;
    for (const win::RecordedBox& b : driver.Boxes())
        asked = asked || b.text == "Bild 3 als Master wählen?";
    EXPECT_TRUE(asked);

    // A larger frame as the new master: the dialog opens again on it.
    paths.push_back(Write("gross.fits", 80, 60, 4000));
    view->List().AddFromBuffer(paths.back().c_str(), 1);
    view->List().Entry(3)->position = 3;
    Align(3, 512, 0);
    driver.OnNextModal([&](win::Window& w) {
        driver.AnswerNextBox(win::IDYES);
        DoubleClickLine(w, kManualAlignList, 3);
    });
    int32_t reopenedWidth = 0;
    driver.OnNextModal([&](win::Window& w) {
        reopenedWidth = view->GetSourceArray() ? view->GetSourceArray()->DimSize(0) : 0;
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->AsWindow().Widget()->setFocus();
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_M, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    EXPECT_EQ(driver.ModalRuns(), 3);
    EXPECT_EQ(view->List().master, 3);
    EXPECT_EQ(reopenedWidth, 80);
}

// "Ausschnitt 1/2 definieren" belong to the image list: greyed while it is empty.
TEST_F(ImageWindowTest, ListSectionToolsNeedListEntries) {
    EXPECT_FALSE(menucheck::Choose(*frame, CM_BV_SECTIONTOOL_1));
    EXPECT_FALSE(menucheck::Choose(*frame, CM_BV_SECTIONTOOL_1 + 1));
    EXPECT_TRUE(menucheck::Choose(*frame, CM_BV_SECTIONTOOL_3));
    view->List().AddFromBuffer("/nacht/m0.fits", 1);
    EXPECT_TRUE(menucheck::Choose(*frame, CM_BV_SECTIONTOOL_1 + 1));
    Settle();
    EXPECT_EQ(view->MouseTool(), 1);
}

} // namespace
