// Automatic alignment from the image window: twenty synthetic star fields on
// disk (each turned by up to 5 degrees, scaled by 1.01, shifted, with its own
// noise; fixed seeds) in the list of a window that shows the master. Ctrl+A, the
// settings dialog confirmed with Enter, the run in its modeless progress dialog,
// the result log: every stored transformation lies within 0.05 px of the truth at
// the field's corners. The list then goes out as text and as *.dim and comes back
// equal; the settings dialog's refusals and the run's pause and cancel.
#include "image/window/align/auto_align.h"
#include "image/window/align/manual_align.h"
#include "image/stack/align/align_settings.h"

#include "support/shell/shell_fixture.h"
#include "crop_and_alignment.h"
#include "grey_star_frame.h"
#include "stack_memory_reset.h"
#include "support/image/stack/star_field.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/stack_options.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/image_commands.h"
#include "image/window/stack/stack_command.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/progress_dialog.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"
#include "image/window/script/window_script.h"
#include "image/window/masters/master_load.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/settings/image_settings.h"
#include "support/platform/qt/file_dialog_answer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWAutoAlign = 320;
constexpr int32_t kHAutoAlign = 240;
constexpr int32_t kFramesAutoAlign = 20;

// The frame's geometry: a master pixel (x, y) shows up at frame pixel map(x, y).
struct Truth {
    double angle = 0.0; // radians
    double scale = 1.0;
    double dx = 0.0, dy = 0.0;
    void Map(double& x, double& y) const {
        const double cx = kWAutoAlign / 2.0, cy = kHAutoAlign / 2.0, px = x - cx, py = y - cy;
        x = cx + dx + (std::cos(angle) * px - std::sin(angle) * py) / scale;
        y = cy + dy + (std::sin(angle) * px + std::cos(angle) * py) / scale;
    }
};

class AutoAlignTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        StarField master(kWAutoAlign, kHAutoAlign);
        master.AddRandom(45, 2026, 4000.0, 30000.0, 18.0, 40);
        ASSERT_EQ(master.stars.size(), 45u);
        paths.push_back(Write("master.fits", GreyStarFrame(master, 6.0, 99)));
        truths.push_back(Truth{});
        std::mt19937 random(51);
        std::uniform_real_distribution<double> angle(-5.0, 5.0), shift(-6.0, 6.0);
        for (int32_t k = 0; k < kFramesAutoAlign; ++k) {
            Truth t;
            t.angle = angle(random) * M_PI / 180.0;
            t.scale = 1.01;
            t.dx = shift(random);
            t.dy = shift(random);
            paths.push_back(Write("light" + std::to_string(k) + ".fits",
                                  GreyStarFrame(MovedStars(master, t, 10.0), 6.0, 100 + k)));
            truths.push_back(t);
        }
        // Whether the reader gives the rows in the order they were written.
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Load(paths[0].c_str(), 0, true, 1));
        const Arry* a = reader.GetArray();
        ASSERT_NE(a, nullptr);
        const std::vector<uint16_t> written = master.Pixels(6.0, 99);
        int32_t same = 0;
        for (int32_t x = 0; x < kWAutoAlign; ++x)
            same += PixelAt(*a, x, 0)->g == written[size_t(x)];
        flipped = same < kWAutoAlign / 2;
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        ResetStackMemory();
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
    std::string Write(const std::string& name, const Arry& a) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_EQ(WriteFitsImage(path, a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    // Every frame on disk written again as a grey FITS.
    void RewriteGrey() {
        for (const std::string& path : paths) {
            ImageFileIter reader(nullptr, nullptr);
            ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1));
            Arry colour;
            colour.Copy(*reader.GetArray(), 0);
            ASSERT_EQ(WriteFitsImage(path, colour, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        }
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // A window showing the master with the master and the frames in its list.
    ImageWindow* OpenWindow(int32_t frames = kFramesAutoAlign) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Settle();
        if (!f || !f->View()) return nullptr;
        ImageWindow* view = f->View();
        ImageFileIter reader(nullptr, nullptr);
        if (!reader.Load(paths[0].c_str(), 0, true, 1) || !reader.GetArray()) return nullptr;
        Arry first;
        first.Copy(*reader.GetArray(), 0);
        view->SetLocalImage(first);
        std::string names;
        for (int32_t k = 0; k <= frames; ++k)
            names += paths[size_t(k)] + '\0';
        names += '\0';
        ImageList& list = view->List();
        list.AddFromBuffer(names.data(), uint32_t(frames + 1));
        list.master = 0;
        list.active = true;
        return view;
    }
    static void Press(ImageWindow& view, int key, Qt::KeyboardModifiers keys) {
        view.AsWindow().Widget()->setFocus();
        QTest::keyClick(view.AsWindow().Widget(), Qt::Key(key), keys);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // Pumps until `done` holds or 120 s passed.
    static bool PumpUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Ctrl+A; the settings dialog acts by `settings` (Enter by default); the run
    // goes to its end and the result dialog's text is kept.
    bool Align(ImageWindow& view, std::function<void(win::Window&)> settings = {}) {
        if (!settings)
            settings = [this](win::Window& w) {
                settingsCaption = w.GetWindowText();
                win::TestDriver::PressKey(w, Qt::Key_Return);
            };
        resultText.clear();
        bool shown = false;
        driver.OnNextModal(std::move(settings));
        driver.OnNextModal([&](win::Window& w) {
            resultCaption = w.GetWindowText();
            resultText = static_cast<win::Dialog&>(w).GetDlgItemText(15438);
            shown = true;
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        Press(view, Qt::Key_A, Qt::ControlModifier);
        return PumpUntil([&] { return shown; });
    }
    // The largest distance at the four corners between the entry's
    // transformation and the truth, in pixels.
    double CornerError(const ImageListEntry& e, const Truth& truth) const {
        const TRANS t = e.trans;
        const double corners[4][2] = {
            {0, 0}, {kWAutoAlign - 1, 0}, {0, kHAutoAlign - 1}, {kWAutoAlign - 1, kHAutoAlign - 1}};
        double worst = 0.0;
        for (const auto& c : corners) {
            // The star lists count from the image centre in the reader's rows.
            double x = c[0] - kWAutoAlign / 2, y = c[1] - kHAutoAlign / 2;
            t.Apply(x, y, t.order);
            double tx = c[0], ty = flipped ? kHAutoAlign - 1 - c[1] : c[1];
            truth.Map(tx, ty);
            if (flipped) ty = kHAutoAlign - 1 - ty;
            worst =
                std::max(worst, std::hypot(x - (tx - kWAutoAlign / 2), y - (ty - kHAutoAlign / 2)));
        }
        return worst;
    }

    QTemporaryDir dir;
    std::vector<std::string> paths;
    std::vector<Truth> truths;
    bool flipped = false;
    win::TestDriver driver;
    std::string settingsCaption, resultCaption, resultText;
};

TEST_F(AutoAlignTest, TwentyTurnedScaledFramesAlignWithinFiveHundredthsOfAPixelAndSurviveSaving) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Align(*view));
    EXPECT_EQ(settingsCaption, "Bilder automatisch ausrichten:");
    EXPECT_EQ(resultCaption, "Ausrichtungs-Ergebnis");
    EXPECT_NE(resultText.find("< MASTER ("), std::string::npos) << resultText;
    EXPECT_NE(resultText.find("21: light19.fits: "), std::string::npos) << resultText;
    const ImageList& list = view->List();
    ASSERT_EQ(list.Count(), uint32_t(kFramesAutoAlign + 1));
    double worst = 0.0;
    for (int32_t k = 1; k <= kFramesAutoAlign; ++k) {
        SCOPED_TRACE(k);
        const ImageListEntry& e = *list.Entry(uint32_t(k));
        ASSERT_GE(e.trans.order, 1) << resultText;
        EXPECT_TRUE(e.flags & kEntryMatchStored);
        EXPECT_TRUE(e.IsMarked());
        EXPECT_GE(e.stars, 12);
        EXPECT_EQ(e.width, kWAutoAlign);
        worst = std::max(worst, CornerError(e, truths[size_t(k)]));
    }
    EXPECT_LT(worst, 0.05) << resultText;
    RecordProperty("worst_corner_px", std::to_string(worst));
    EXPECT_TRUE(view->IsModified());
    // A second run: every frame is aligned and marked now, so none is a candidate.
    ASSERT_TRUE(Align(*view));
    EXPECT_NE(resultText.find("Kein Bild erfüllt die Auswahlkriterien!"), std::string::npos)
        << resultText;

    // The list as text, read into another window.
    const std::string text = dir.filePath("liste.txt").toStdString();
    const auto choose = [](const std::string& path) {
        win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            win::SetFileDialogHookForTesting({});
            return std::optional<win::FileDialogResult>(result);
        });
    };
    choose(text);
    view->Send(win::WM_COMMAND, CM_BV_EXPORTLIST, 0);
    BitmapFrame* other = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(other, nullptr);
    choose(text);
    other->View()->Send(win::WM_COMMAND, CM_BV_IMPORTLIST, 0);
    const ImageList& fromText = other->View()->List();
    ASSERT_EQ(fromText.Count(), list.Count());
    EXPECT_EQ(fromText.master, 0);
    for (uint32_t s = 0; s < list.Count(); ++s) {
        SCOPED_TRACE(s);
        const ImageListEntry &a = *list.Entry(s), &b = *fromText.Entry(s);
        EXPECT_STREQ(fromText.Name(s), list.Name(s));
        EXPECT_EQ(b.IsMarked(), a.IsMarked());
        EXPECT_EQ(b.deviation, a.deviation);
        if (s == 0) {
            // The master's row holds no transformation nor star properties:
            // it reads back untransformed.
            EXPECT_TRUE(b.IsUntransformed());
            continue;
        }
        EXPECT_EQ(b.trans.order, a.trans.order);
        EXPECT_EQ(b.trans.N_ok, a.trans.N_ok);
        EXPECT_EQ(b.stars, a.stars);
        EXPECT_LT(CornerError(b, truths[s]), 0.05);
        // The text keeps six digits: the corners move by far less than 1/100 px.
        for (const auto& c :
             {std::pair{0.0, 0.0}, std::pair{double(kWAutoAlign), double(kHAutoAlign)}}) {
            double ax = c.first, ay = c.second, bx = c.first, by = c.second;
            const TRANS ta = a.trans, tb = b.trans;
            ta.Apply(ax, ay, ta.order);
            tb.Apply(bx, by, tb.order);
            EXPECT_LT(std::hypot(ax - bx, ay - by), 0.01);
        }
    }

    // The window as *.dim (Ctrl+S, "Bildbearbeitung"), opened in a third window:
    // the list byte for byte.
    const std::string dim = dir.filePath("ausgerichtet.dim").toStdString();
    driver.OnNextModal([](win::Window& dialog) {
        win::TestDriver::Click(dialog, 18972);
        win::TestDriver::Click(dialog, win::IDOK);
    });
    choose(dim);
    Press(*view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(view->IsModified());
    BitmapFrame* third = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(third, nullptr);
    choose(dim);
    win::Window::RouteCommand(&third->View()->AsWindow(), CM_BV_OPENDIM);
    Settle();
    const ImageList& fromDim = third->View()->List();
    ASSERT_EQ(fromDim.Count(), list.Count());
    EXPECT_EQ(fromDim.master, list.master);
    for (uint32_t s = 0; s < list.Count(); ++s) {
        EXPECT_STREQ(fromDim.Name(s), list.Name(s));
        EXPECT_EQ(std::memcmp(fromDim.Entry(s), list.Entry(s), kImageListEntrySize), 0) << s;
    }
}

// The settings dialog: a threshold that finds no master star is refused and the
// dialog comes back with what was entered; "Jetzt Master ... analysieren" tells
// how many stars the master has; Escape starts nothing. A run paused by Escape in
// its progress dialog and then cancelled keeps what it aligned so far.
// Grey FITS frames (one plane) are searched from the reader's samples; the
// result is the same as through pixel arrays.
TEST_F(AutoAlignTest, GreyFramesAlignFromTheirSamples) {
    ASSERT_NO_FATAL_FAILURE(RewriteGrey());
    ImageFileIter probe(nullptr, nullptr);
    probe.keepSamples = true;
    ASSERT_TRUE(probe.Load(paths[1].c_str(), 0, true, 1));
    EXPECT_EQ(probe.Kind(), kSourceSamples);
    constexpr int32_t kGreyFrames = 6;
    ImageWindow* view = OpenWindow(kGreyFrames);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Align(*view));
    double worst = 0.0;
    for (int32_t k = 1; k <= kGreyFrames; ++k) {
        SCOPED_TRACE(k);
        const ImageListEntry& e = *view->List().Entry(uint32_t(k));
        ASSERT_GE(e.trans.order, 1) << resultText;
        EXPECT_TRUE(e.IsMarked());
        EXPECT_EQ(e.width, kWAutoAlign);
        EXPECT_EQ(e.height, kHAutoAlign);
        worst = std::max(worst, CornerError(e, truths[size_t(k)]));
    }
    EXPECT_LT(worst, 0.05) << resultText;
}

TEST_F(AutoAlignTest, SettingsDialogRefusesAStarlessMasterAndARunPausesAndCancels) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    std::string kept;
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, 19310, "9000");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([&](win::Window& w) {
        kept = static_cast<win::Dialog&>(w).GetDlgItemText(19310);
        win::TestDriver::TypeText(w, 19310, "7");
        win::TestDriver::Click(w, kAutoMatchAnalyse);
    });
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); });
    Press(*view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Achtung:");
    EXPECT_EQ(driver.Boxes()[0].text,
              "Im Masterframe konnten nicht genügend Sterne identifiziert werden!");
    EXPECT_EQ(kept, "9000");
    EXPECT_EQ(driver.Boxes()[1].caption, "Master ausrichten:");
    EXPECT_EQ(driver.Boxes()[1].text.rfind("In der grünen Farbebene des Masters wurden ", 0), 0u)
        << driver.Boxes()[1].text;
    EXPECT_NE(driver.Boxes()[1].text.find("Mittlerer Stern-Durchmesser: "), std::string::npos);
    EXPECT_DOUBLE_EQ(view->Alignment().stars.threshold, 7.0);
    for (uint32_t s = 1; s < view->List().Count(); ++s)
        EXPECT_EQ(view->List().Entry(s)->trans.order, 0) << s;

    // A run, paused after its first frames and then cancelled.
    bool shown = false;
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    driver.OnNextModal([&](win::Window& w) {
        resultText = static_cast<win::Dialog&>(w).GetDlgItemText(15438);
        shown = true;
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    Press(*view, Qt::Key_A, Qt::ControlModifier);
    ProgressLogDialog* progress = nullptr;
    for (win::Window* child : view->AsWindow().Children())
        if (auto* p = dynamic_cast<ProgressLogDialog*>(child); p && p->IsCreated()) progress = p;
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetWindowText(), "Ausrichtung wird durchgeführt:");
    ASSERT_TRUE(PumpUntil([&] { return view->List().Entry(1)->trans.order > 0; }));
    win::TestDriver::PressKey(*progress, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return progress->RunState() == 0; }));
    EXPECT_EQ(progress->GetDlgItemText(win::IDOK), "&Fortsetzen");
    int32_t aligned = 0;
    for (uint32_t s = 1; s < view->List().Count(); ++s)
        aligned += view->List().Entry(s)->trans.order > 0;
    Settle();
    win::TestDriver::PressKey(*progress, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return shown; }));
    int32_t after = 0;
    for (uint32_t s = 1; s < view->List().Count(); ++s)
        after += view->List().Entry(s)->trans.order > 0;
    EXPECT_EQ(after, aligned);
    EXPECT_GE(aligned, 1);
    EXPECT_LT(aligned, kFramesAutoAlign);
    EXPECT_NE(resultText.find("2: light0.fits: "), std::string::npos) << resultText;
}

// A frame that cannot be read asks "Fehler beim Lesen von:" with Abort, Retry
// and Ignore: Retry reads it once more, Ignore goes on with the next frame. Closing
// the image window while a run goes on ends the run without a dangling dialog.
TEST_F(AutoAlignTest, UnreadableFrameIsRetriedOnRequestAndClosingTheWindowEndsTheRun) {
    // Frame 3 becomes a file that is no image.
    {
        std::ofstream broken(paths[3], std::ios::binary | std::ios::trunc);
        broken << "kein Bild";
    }
    ImageWindow* view = OpenWindow(5);
    ASSERT_NE(view, nullptr);
    driver.AnswerNextBox(win::IDRETRY);
    driver.AnswerNextBox(win::IDIGNORE);
    ASSERT_TRUE(Align(*view));
    std::vector<std::string> readErrors;
    for (const win::RecordedBox& box : driver.Boxes())
        if (box.caption == "Fehler beim Lesen von:") {
            readErrors.push_back(box.text);
            EXPECT_EQ(box.buttons,
                      (std::vector<std::string>{"Abbrechen", "Wiederholen", "Ignorieren"}));
        }
    ASSERT_EQ(readErrors.size(), 2u) << resultText;
    EXPECT_EQ(readErrors[0].rfind(paths[3] + ":\n\n", 0), 0u) << readErrors[0];
    EXPECT_EQ(view->List().Entry(3)->trans.order, 0);
    for (uint32_t s : {1u, 2u, 4u, 5u})
        EXPECT_GE(view->List().Entry(s)->trans.order, 1) << s;
    EXPECT_NE(resultText.find("4: light2.fits: "), std::string::npos) << resultText;

    // A second window with the whole list (readable again), closed while its run
    // goes on.
    std::filesystem::copy_file(paths[4], paths[3],
                               std::filesystem::copy_options::overwrite_existing);
    ImageWindow* other = OpenWindow();
    ASSERT_NE(other, nullptr);
    auto* frame = static_cast<BitmapFrame*>(other->Parent());
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    Press(*other, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return other->List().Entry(2)->trans.order > 0; }));
    driver.AnswerNextBox(win::IDNO); // the save question
    frame->CloseWindow();
    Settle();
    win::App::Instance().DeleteCondemned();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (DMDIChild* w : client->Windows().DocumentWindows())
        EXPECT_NE(w, frame);
}

// A window that opened the first grey frame as a file (so that the crop applies
// to every frame read) with the others in its list.
ImageWindow* OpenGreyList(Velquo& client, const std::vector<std::string>& paths, int32_t frames) {
    BitmapFrame* f = NewBitmapFrame(client, -1, nullptr, false, nullptr);
    QApplication::processEvents();
    if (!f || !f->View()) return nullptr;
    ImageWindow* view = f->View();
    if (!view->Script().OpenImageFileRequest(paths[0].c_str(), 0)) return nullptr;
    std::string names;
    for (int32_t k = 1; k <= frames; ++k)
        names += paths[size_t(k)] + '\0';
    names += '\0';
    ImageList& list = view->List();
    if (list.Count() != 1) return nullptr;
    list.AddFromBuffer(names.data(), uint32_t(frames));
    list.master = 0;
    list.active = true;
    return view;
}

// The crop changed after the master dark and flat of the frames' whole size were
// loaded at an earlier crop (and cut to it) gives both their whole frames back.
// "Bilder manuell ausrichten" and Ctrl+A read the frames with the window's bad
// pixels and a RAW dark that the reader subtracts, never with the dark and flat
// as they are on display, so both go through without a message: the manual
// dialog shows and searches the first frame, and the run aligns and measures
// every frame, as in a window with the same crops and no masters; with "Dark ist
// RAW" off and on, for larger and for smaller frames.
TEST_F(AutoAlignTest,
       AChangedCropAfterTheMastersWereLoadedAlignsManuallyAndAutomaticallyAsWithoutThem) {
    constexpr int32_t kUsed = 5;
    ASSERT_NO_FATAL_FAILURE(RewriteGrey());
    Arry dark, flat;
    MakeGreyMasters(dark, flat, kWAutoAlign, kHAutoAlign, 30, 20);
    const std::string darkPath = Write("dark.fits", dark), flatPath = Write("flat.fits", flat);
    const CropMargins first{12, 8, 10, 6};
    struct Change {
        const char* name;
        CropMargins crop;
        bool asked;
    };
    for (const Change& change : {Change{"larger frames", {4, 8, 10, 2}, false},
                                 Change{"smaller frames", {20, 16, 14, 12}, true}})
        for (const bool darkIsRaw : {false, true}) {
            SCOPED_TRACE(std::string(change.name) + (darkIsRaw ? ", Dark ist RAW" : ""));
            driver.ClearBoxes();
            // The same crops, with and without the masters.
            std::vector<ImageListEntry> entries[2];
            std::string offsets[2];
            QImage pictures[2];
            for (const bool masters : {true, false}) {
                ImageWindow* view = OpenGreyList(*client, paths, kUsed);
                ASSERT_NE(view, nullptr);
                ImageSettings& settings = view->Settings();
                settings.rawFlags = uint16_t(darkIsRaw ? settings.rawFlags | kRawDarkIsRaw
                                                       : settings.rawFlags & ~kRawDarkIsRaw);
                ASSERT_EQ(SetCropByDialog(driver, *view, first, kWAutoAlign, kHAutoAlign),
                          kCropQuestion);
                if (masters) {
                    for (const auto& [id, path] : {std::pair{CM_BV_LOADDARK, darkPath},
                                                   std::pair{CM_BV_LOADFLAT, flatPath}}) {
                        const FileDialogAnswer answer(path);
                        view->Send(win::WM_COMMAND, id, 0);
                        QApplication::processEvents();
                    }
                    for (const int32_t kind : {kMasterDark, kMasterFlat})
                        ASSERT_EQ(view->Master(kind)->image.DimSize(0),
                                  uint32_t(kWAutoAlign - first.left - first.right))
                            << kind;
                    ASSERT_NE(settings.procFlags & kProcDarkSubtraction, 0u);
                    ASSERT_NE(settings.procFlags & kProcFlatField, 0u);
                }
                ASSERT_EQ(SetCropByDialog(driver, *view, change.crop, kWAutoAlign, kHAutoAlign),
                          change.asked ? kCropQuestion : "");
                // The change gave the masters their whole frames back.
                if (masters) {
                    for (const int32_t kind : {kMasterDark, kMasterFlat})
                        ASSERT_EQ(view->Master(kind)->image.DimSize(0), uint32_t(kWAutoAlign))
                            << kind;
                }
                // "Bilder manuell ausrichten": the first frame as the dialog shows
                // and searches it, then closed.
                view->List().sections[0].x = AxisRange{60, 160, 1};
                view->List().sections[0].y = AxisRange{50, 120, 1};
                driver.OnNextModal([&](win::Window& w) {
                    auto& dialog = static_cast<win::Dialog&>(w);
                    offsets[masters] = dialog.GetDlgItemText(19404);
                    pictures[masters] =
                        dialog.GetDlgItem(kManualAlignFirstPicture + 2)->Widget()->grab().toImage();
                    win::TestDriver::Click(dialog, 19490); // "Schließen"
                });
                view->Send(win::WM_COMMAND, CM_BV_MANUALALIGN, 0);
                Settle();
                ASSERT_FALSE(pictures[masters].isNull());
                ASSERT_TRUE(Align(*view));
                for (const auto& box : driver.Boxes())
                    ADD_FAILURE() << box.caption << ": " << box.text;
                for (int32_t k = 1; k <= kUsed; ++k)
                    entries[masters].push_back(*view->List().Entry(uint32_t(k)));
            }
            EXPECT_FALSE(offsets[1].empty());
            EXPECT_EQ(offsets[1], offsets[0]);
            EXPECT_TRUE(pictures[1] == pictures[0]);
            for (int32_t k = 0; k < kUsed; ++k) {
                SCOPED_TRACE(k);
                const ImageListEntry& a = entries[1][size_t(k)];
                const ImageListEntry& b = entries[0][size_t(k)];
                EXPECT_GE(a.trans.order, 1) << resultText;
                EXPECT_GE(a.stars, 10);
                ExpectSameAlignment(a, b);
            }
        }
}

} // namespace

namespace {

// A stack whose frames have no alignment yet aligns them as it reads them
// ("Noch nicht ausgerichtete Bilder automatisch ausrichten", on by default): the
// alignment settings are confirmed first, the source list takes each alignment
// over (within 0.05 px of the truth at the corners), the log shows in
// "Ausrichtungs-Ergebnis", and the stack of the aligned frames keeps the
// master's brightest star as bright, where unaligned frames would smear it.
TEST_F(AutoAlignTest, AStackAlignsItsUnalignedFramesOnTheFly) {
    constexpr int32_t kUsed = 5;
    // The combined mean, and the frame-by-frame job at twice the size.
    for (const int16_t scaling : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(scaling);
        ImageWindow* view = OpenWindow(kUsed);
        ASSERT_NE(view, nullptr);
        ImageList& list = view->List();
        for (uint32_t s = 0; s < list.Count(); ++s)
            list.Entry(s)->SetMarked(true);
        list.stackOptions = kStackLimitInterpolation;
        list.stackScaling = scaling;
        ASSERT_EQ(list.CountUnaligned(), kUsed);
        bool shown = false;
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        driver.OnNextModal([this](win::Window& w) {
            settingsCaption = w.GetWindowText();
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        driver.OnNextModal([&](win::Window& w) {
            resultCaption = w.GetWindowText();
            resultText = static_cast<win::Dialog&>(w).GetDlgItemText(15438);
            shown = true;
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
        ASSERT_TRUE(PumpUntil([&] { return shown; }));
        EXPECT_EQ(settingsCaption, "Bilder automatisch ausrichten:");
        EXPECT_EQ(resultCaption, "Ausrichtungs-Ergebnis");
        EXPECT_NE(resultText.find("light4.fits: "), std::string::npos) << resultText;
        for (int32_t k = 1; k <= kUsed; ++k) {
            SCOPED_TRACE(k);
            const ImageListEntry& e = *list.Entry(uint32_t(k));
            ASSERT_GE(e.trans.order, 1) << resultText;
            EXPECT_LT(CornerError(e, truths[size_t(k)]), 0.05) << resultText;
        }
        EXPECT_EQ(list.CountUnaligned(), 0);
        ImageWindow* result = nullptr;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<BitmapFrame*>(w); f && f->View() != view) result = f->View();
        ASSERT_NE(result, nullptr);
        const int32_t factor = scaling == 0 ? 1 : 2;
        ASSERT_EQ(result->LocalImage().DimSize(0), kWAutoAlign * factor);
        // The master's brightest pixel, and the stack there.
        const Arry& master = view->LocalImage();
        int32_t bx = 0, by = 0;
        for (int32_t y = 0; y < kHAutoAlign; ++y)
            for (int32_t x = 0; x < kWAutoAlign; ++x)
                if (PixelAt(master, x, y)->g > PixelAt(master, bx, by)->g) {
                    bx = x;
                    by = y;
                }
        const double peak = PixelAt(master, bx, by)->g - 1000.0;
        double stacked = 0.0;
        for (int32_t y = by * factor; y < (by + 1) * factor; ++y)
            for (int32_t x = bx * factor; x < (bx + 1) * factor; ++x)
                stacked = std::max(stacked, PixelAt(result->LocalImage(), x, y)->g - 1000.0);
        EXPECT_GT(stacked, 0.7 * peak) << bx << ", " << by;
    }
}

} // namespace
