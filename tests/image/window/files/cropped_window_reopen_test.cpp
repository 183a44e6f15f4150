// A window whose frames are cropped ("Eingangsbilder zuschneiden (Crop)")
// keeps its crop in the bad-pixel data, a table of numbers and not a picture.
// Three grey frames chosen with Strg+O, cropped, the master dark, flat and bias
// loaded from their files (cut to the crop), the frames aligned, regions and a
// section drawn and shown alone: saved as a *.dim file ("Bildbearbeitung
// speichern unter...") and as a project, each reopens ("Bildbearbeitungsdatei
// öffnen...", "Projekt öffnen") without a message, with the same picture, crop,
// masters, list, alignment, regions, sections, active section and settings.
#include "support/shell/shell_fixture.h"
#include "crop_and_alignment.h"
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/xdf_container.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/fits_file.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/files/window_file_commands.h"
#include "image/window/image_window_codes.h"
#include "image/window/masters/master_load.h"
#include "image/window/section_operations.h"
#include "image/window/view/image_commands.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "shell/client/projects.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds one cropped, aligned image window, records its state, saves it, closes it and compares
// the state of the reopened window with the record. CroppedWindow() does the building through the
// fixture's file and dialog helpers. Snapshot::Of() copies what counts out of a live window into
// plain values, and ExpectSame() compares two such copies. The order matters: the first snapshot
// has to be taken before the new-project command, which leaves no document window to read from.
// The file dialog hook is shared state that each helper arms for one dialog.
constexpr int32_t kSavedWidth = 64, kSavedHeight = 48;

// The shape and the bytes of an array, its view taken as a whole block.
std::string Contents(const Arry& a) {
    // Returns early, so two arrays without dimensions compare equal whatever their type.
    if (a.NumDims() == 0) return "leer";
    std::string out = std::to_string(a.Type());
    // Counts the elements while the sizes are written: a 3 x 2 table gives "x3x2" behind its type
    // and n = 6, which is 48 bytes of doubles.
    int64_t n = 1;
    for (int32_t d = 0; d < a.NumDims(); ++d) {
        out += "x" + std::to_string(a.DimSize(d));
        n *= a.DimSize(d);
    }
    // The bytes are read below as one run from FirstPtr(), so they come from a copy and not from
    // `a`, whose elements need not lie side by side.
    Arry whole;
    whole.CopyConstruct(a, a.Type(), 0);
    // The length is passed explicitly because the data may hold zero bytes, at which a C string
    // would end.
    return out + ":" + std::string(whole.FirstPtr(), size_t(n * whole.ElemSize()));
}

std::string Text(const NewStr& s) {
    // A std::string must not be built from a null pointer. Null and empty text therefore compare
    // equal.
    return s.Text() ? s.Text() : "";
}

// The type and sizes at the front of Contents().
std::string Shape(const std::string& contents) {
    // The type and sizes hold no colon, so the first one ends them even if the raw bytes contain
    // more. Without a colon, as in "leer", find() gives npos and substr() returns the whole text.
    return contents.substr(0, contents.find(':'));
}

// What a person would see change: the picture, the crop and masters, the
// list with its alignment, the regions, sections and settings.
struct Snapshot {
    std::string picture, badPixels, regions, alignArray;
    // The dark, flat and bias: pixels as the window holds them, name, path,
    // weight and flags.
    std::vector<std::string> masters;
    // Value-initialised because Of() does not look at GetCrop()'s result and ExpectSame() compares
    // this struct byte by byte.
    BadPixelCrop crop{};
    std::vector<std::string> names;
    // Four values per list entry in one flat row: shiftX, shiftY, angle, scaling. Entry i starts
    // at 4 * i, so three frames give twelve values.
    std::vector<float> shifts;
    std::vector<int32_t> flags;
    int32_t master = -1;
    bool listOn = false;
    ImageRect sections[3]{};
    int32_t activeSection = -1;
    std::vector<uint16_t> manualAlign;
    uint16_t format = 0;
    uint16_t procFlags = 0;

    // Copies values and keeps no pointer into the window, so the result stays usable after the
    // window has been closed.
    static Snapshot Of(ImageWindow& view) {
        Snapshot s;
        const Arry* shown = view.GetSourceArray();
        // A window without a picture gets a text of its own, different from the "leer" of an array
        // without dimensions.
        s.picture = shown ? Contents(*shown) : "kein Bild";
        s.badPixels = Contents(view.Master(kMasterBadPixel)->image);
        // This order fixes the index that ExpectSame() reports: master 0 is the dark, 1 the flat,
        // 2 the bias.
        for (const int32_t kind : {kMasterDark, kMasterFlat, kMasterBias}) {
            const MasterFrame& m = *view.Master(kind);
            s.masters.push_back(Contents(m.image.Records()) + "|" + Text(m.name) + "|" +
                                Text(m.path) + "|" + std::to_string(m.weight) + "|" +
                                std::to_string(m.flags));
        }
        BadPixelData::GetCrop(view.Master(kMasterBadPixel)->image, s.crop);
        s.regions = Contents(view.SectionOps().Regions());
        s.alignArray = Contents(view.AlignArray());
        const ImageList& list = view.List();
        for (uint32_t i = 0; i < list.Count(); ++i) {
            s.names.push_back(list.Name(i));
            const ImageListEntry* e = list.Entry(i);
            s.shifts.insert(s.shifts.end(), {e->shiftX, e->shiftY, e->angle, e->scaling});
            s.flags.push_back(e->flags);
        }
        s.master = list.master;
        s.listOn = list.active;
        for (int32_t i = 0; i < 3; ++i)
            s.sections[i] = *view.SectionOps().GetSection(i);
        s.activeSection = view.SectionOps().ActiveSectionIndex();
        // Reads 22 values from the pointer, so the window's table must hold at least that many.
        // The value CroppedWindow() sets at index 3 lies inside this range.
        s.manualAlign.assign(view.ManualAlignSettings(), view.ManualAlignSettings() + 22);
        s.format = view.Settings().format;
        s.procFlags = view.Settings().procFlags;
        return s;
    }
};

// Uses EXPECT checks throughout, so one run shows each part that differs and not just the first.
void ExpectSame(const Snapshot& a, const Snapshot& b) {
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print the raw pixel bytes on failure. The
    // sizes are enough to tell a changed shape from changed values.
    EXPECT_TRUE(a.picture == b.picture)
        << "picture " << a.picture.size() << "/" << b.picture.size();
    EXPECT_TRUE(a.badPixels == b.badPixels) << "bad pixels";
    for (size_t k = 0; k < a.masters.size() && k < b.masters.size(); ++k)
        EXPECT_TRUE(a.masters[k] == b.masters[k])
            << "master " << k << ": " << a.masters[k].size() << "/" << b.masters[k].size()
            << " bytes, " << Shape(a.masters[k]) << " / " << Shape(b.masters[k]);
    EXPECT_EQ(std::memcmp(&a.crop, &b.crop, sizeof a.crop), 0);
    EXPECT_TRUE(a.regions == b.regions) << "regions";
    EXPECT_TRUE(a.alignArray == b.alignArray) << "alignment array";
    EXPECT_EQ(a.names, b.names);
    // Compared exactly, without tolerance: a shift or angle has to come back from the file as the
    // same float.
    EXPECT_EQ(a.shifts, b.shifts);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.master, b.master);
    EXPECT_EQ(a.listOn, b.listOn);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.sections[i].x.start, b.sections[i].x.start);
        EXPECT_EQ(a.sections[i].x.count, b.sections[i].x.count);
        EXPECT_EQ(a.sections[i].y.start, b.sections[i].y.start);
        EXPECT_EQ(a.sections[i].y.count, b.sections[i].y.count);
    }
    EXPECT_EQ(a.activeSection, b.activeSection);
    EXPECT_EQ(a.manualAlign, b.manualAlign);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.procFlags, b.procFlags);
}

class CroppedWindowReopenTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        // A fatal failure here ends SetUp() and GoogleTest skips the test body, but TearDown()
        // still runs.
        ASSERT_TRUE(dir.isValid());
        RegisterImageWindows();
    }
    void TearDown() override {
        // The command entry and the dialog hook are set through free functions and do not belong
        // to the fixture object, so they are taken back here, also after a test that stopped
        // halfway.
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        win::SetFileDialogHookForTesting(nullptr);
        ShellTest::TearDown();
    }
    static void Settle() {
        // Handling an event can post further ones, so the queue is worked through several times.
        // The fixed count keeps the wait bounded.
        for (int i = 0; i < 8; ++i)
            QApplication::processEvents();
    }
    std::string Path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    // The next file dialog chooses `names`.
    static void Choose(const std::vector<std::string>& names) {
        // The names are captured by value because the hook runs later, when the caller's list may
        // be gone.
        win::SetFileDialogHookForTesting([names](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = names;
            // The hook removes itself, so a second dialog does not get the same answer. This comes
            // after `names` has been copied to the result, since replacing the hook may destroy
            // the closure that holds them.
            win::SetFileDialogHookForTesting(nullptr);
            return std::optional<win::FileDialogResult>(result);
        });
    }
    ImageWindow* NewWindow() {
        client->Send(win::WM_COMMAND, win::WPARAM(CM_IMAGEWINDOW), 0);
        Settle();
        auto* frame = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
        // Null when the active child is missing or is no BitmapFrame; callers have to check.
        return frame ? frame->View() : nullptr;
    }
    // A project menu command whose file dialog chooses `name`.
    void ProjectCommand(int id, const std::string& name) {
        // An empty name arms no answer, for commands such as CM_NEWPROJECT that are expected to
        // ask for no file.
        if (!name.empty()) Choose({name});
        client->Send(win::WM_COMMAND, win::WPARAM(id), 0);
        // If the command opened no dialog, the answer is still waiting and would go to a later,
        // unrelated one.
        win::SetFileDialogHookForTesting(nullptr);
        Settle();
    }
    std::string BoxTexts() const {
        std::string all;
        for (const auto& b : driver.Boxes())
            all += b.text + " | ";
        return all;
    }
    std::string WriteGrey(const std::string& name, int32_t seed, int32_t level) {
        Arry picture;
        MakePixelArray(picture, kSavedWidth, kSavedHeight);
        for (int32_t y = 0; y < kSavedHeight; ++y)
            for (int32_t x = 0; x < kSavedWidth; ++x) {
                // Neighbouring columns differ by 37 and rows by 11, modulo 997, so a shifted or
                // wrongly cut picture shows up in the bytes. With seed 1 and level 3000, pixel (0,
                // 0) is 3000 + 101 = 3101 and (1, 0) is 3138. The highest possible value here,
                // 3200 + 996 = 4196, fits 16 bits.
                const auto v = uint16_t(level + ((x * 37 + y * 11 + seed * 101) % 997));
                *PixelAt(picture, x, y) = MakeRGB16(v, v, v);
            }
        const std::string path = Path(name);
        // The writer returns null on success. ASSERT cannot be used here, as it needs a function
        // returning void.
        EXPECT_EQ(WriteFitsImage(path, picture, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }

    // The window of the astronomer: three frames by Strg+O, the crop by its
    // dialog, the masters by their menu entries, the frames aligned, two
    // regions and a section.
    ImageWindow* CroppedWindow() {
        const std::vector<std::string> frames = {WriteGrey("l01.fits", 1, 3000),
                                                 WriteGrey("l02.fits", 2, 3100),
                                                 WriteGrey("l03.fits", 3, 3200)};
        Arry dark, flat;
        MakeGreyMasters(dark, flat, kSavedWidth, kSavedHeight, 30, 20);
        const std::string darkPath = Path("dark.fits"), flatPath = Path("flat.fits");
        const std::string biasPath = WriteGrey("bias.fits", 4, 100);
        EXPECT_EQ(WriteFitsImage(darkPath, dark, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        EXPECT_EQ(WriteFitsImage(flatPath, flat, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        ImageWindow* view = NewWindow();
        if (!view) return nullptr;
        view->AsWindow().Widget()->setFocus();
        Choose(frames);
        view->Send(win::WM_COMMAND, CM_BV_OPENIMAGE, 0);
        Settle();
        // Stops before the steps below, which index entries 1 and 2. The tests turn the null into
        // a failure that lists the message boxes.
        if (view->List().Count() != 3) return nullptr;
        // Has to come before the masters are loaded, because they are cut to the crop in force: 64
        // - (10 + 15) = 39 wide and 48 - (6 + 9) = 33 high.
        SetCropByDialog(driver, *view, CropMargins{10, 15, 6, 9}, kSavedWidth, kSavedHeight);
        for (const auto& [id, path] :
             {std::pair{CM_BV_LOADDARK, darkPath}, std::pair{CM_BV_LOADFLAT, flatPath},
              std::pair{CM_BV_LOADBIAS, biasPath}}) {
            // Armed anew for each master, since one answer serves one dialog.
            Choose({path});
            view->Send(win::WM_COMMAND, id, 0);
            Settle();
        }
        // The alignment as Strg+A leaves it, and its table.
        ImageList& list = view->List();
        // Frame 0 keeps the values it was loaded with; frames 1 and 2 get different ones, for
        // example shiftX 768 and 1536, so mixed-up entries would be noticed.
        for (uint32_t i = 1; i < 3; ++i) {
            ImageListEntry* e = list.Entry(i);
            e->shiftX = float(256 * (3 * i));
            e->shiftY = float(-256 * i);
            e->SetAngle(0.01 * i);
            e->deviation = int16_t(40 * i);
        }
        const int32_t tableSize[2] = {3, 2};
        // Reset first, as the window may already hold a table. The six doubles then run from -1 to
        // 1.5 in steps of 0.5.
        view->AlignArray().Reset();
        view->AlignArray().ConstructN(kArryDouble, 2, tableSize);
        for (int32_t i = 0; i < 6; ++i)
            reinterpret_cast<double*>(view->AlignArray().Data())[i] = 0.5 * i - 1;
        view->ManualAlignSettings()[3] = 7;
        Arry& regions = view->SectionOps().Regions();
        const int32_t regionSize[2] = {4, 2};
        regions.Reset();
        regions.ConstructN(kArryDouble, 2, regionSize);
        // Eight doubles for the 4 x 2 array above. The two sizes must stay in step, because the
        // memcpy copies sizeof boxes bytes without looking at the target.
        const double boxes[8] = {2, 5, 3, 6, 20, 8, 10, 7};
        std::memcpy(regions.Data(), boxes, sizeof boxes);
        // The last of the three sections. Columns 4 to 23 and rows 3 to 17 lie inside the cropped
        // 39 x 33 picture.
        ImageRect* section = view->SectionOps().GetSection(2);
        section->x = AxisRange{4, 20, 1};
        section->y = AxisRange{3, 15, 1};
        view->SectionOps().SetActive(section);
        // The list, tables and section were written directly into the window's data, so the change
        // is announced by hand.
        view->MarkModified();
        // grab() renders the widget even when it is not on screen. The reopened windows are
        // painted the same way before their snapshot, so both sides are compared in the same
        // state.
        view->AsWindow().Widget()->grab();
        Settle();
        return view;
    }

    // Deleted with its files when the fixture goes. GoogleTest builds a fixture per test, so a
    // frame removed by one test is still there for the other.
    QTemporaryDir dir;
    win::TestDriver driver;
};

TEST_F(CroppedWindowReopenTest, ACroppedWindowReopensFromItsDimFileAndItsProject) {
    ImageWindow* view = CroppedWindow();
    ASSERT_NE(view, nullptr) << BoxTexts();
    BadPixelCrop crop{};
    // These checks make sure the crop really took effect; otherwise two uncropped windows could
    // compare equal and the test would prove nothing.
    ASSERT_TRUE(BadPixelData::GetCrop(view->Master(kMasterBadPixel)->image, crop));
    ASSERT_EQ(crop.left, 10);
    ASSERT_EQ(view->GetSourceArray()->DimSize(0), kSavedWidth - 25);
    ASSERT_EQ(view->Master(kMasterDark)->image.DimSize(0), kSavedWidth - 25);
    ASSERT_EQ(view->Master(kMasterFlat)->image.DimSize(1), kSavedHeight - 15);
    ASSERT_EQ(view->Master(kMasterBias)->image.DimSize(0), kSavedWidth - 25);
    ASSERT_EQ(view->SectionOps().ActiveSectionIndex(), 2);
    const Snapshot before = Snapshot::Of(*view);
    driver.ClearBoxes();

    // "Bildbearbeitung speichern unter...": the name, then the description's OK.
    const std::string dim = Path("crop.dim");
    Choose({dim});
    // Registered before the command is sent, because the description dialog opens while Send() is
    // still running.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
    view->AsWindow().Widget()->setFocus();
    view->Send(win::WM_COMMAND, CM_BV_SAVEDIMAS, 0);
    Settle();
    ASSERT_TRUE(driver.Boxes().empty()) << BoxTexts();
    const std::string project = Path("crop.dpr");
    ProjectCommand(shell::CM_SAVEPROJECTAS, project);
    // Shows that the save went through, before the window it was made from is closed.
    ASSERT_EQ(client->Projects().ProjectName(), project) << BoxTexts();
    ASSERT_TRUE(driver.Boxes().empty()) << BoxTexts();

    struct Road {
        const char* name;
        bool project;
    };
    for (const Road road : {Road{"Projekt", true}, Road{"*.dim", false}}) {
        SCOPED_TRACE(road.name);
        // Both roads start from an empty client. From here on `view`, and `again` of the round
        // before, must not be used.
        ProjectCommand(shell::CM_NEWPROJECT, "");
        ASSERT_EQ(client->Windows().DocumentWindows().size(), 0u);
        driver.ClearBoxes();
        ImageWindow* again = nullptr;
        if (road.project) {
            ProjectCommand(shell::CM_OPENPROJECT, project);
            const auto windows = client->Windows().DocumentWindows();
            ASSERT_EQ(windows.size(), 1u) << BoxTexts();
            again = dynamic_cast<BitmapFrame*>(windows[0])->View();
        } else {
            // The document is loaded into an existing window, so one is made first; opening a
            // project brings its own.
            again = NewWindow();
            ASSERT_NE(again, nullptr);
            Choose({dim});
            again->AsWindow().Widget()->setFocus();
            again->Send(win::WM_COMMAND, CM_BV_OPENDIM, 0);
            Settle();
        }
        EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
        again->AsWindow().Widget()->grab();
        Settle();
        ExpectSame(before, Snapshot::Of(*again));
    }
}

// A project whose list names a frame that is gone since it was saved: "Projekt
// öffnen" names that frame in one box and brings the window back with the rest
// (the list with every entry, the crop, the masters and the alignment); the
// frames that are there stay where they were.
TEST_F(CroppedWindowReopenTest, AProjectWhoseFrameIsGoneNamesItAndKeepsTheRest) {
    ImageWindow* view = CroppedWindow();
    ASSERT_NE(view, nullptr) << BoxTexts();
    const Snapshot before = Snapshot::Of(*view);
    const std::string project = Path("gone.dpr");
    driver.ClearBoxes();
    ProjectCommand(shell::CM_SAVEPROJECTAS, project);
    ASSERT_EQ(client->Projects().ProjectName(), project) << BoxTexts();
    ProjectCommand(shell::CM_NEWPROJECT, "");
    ASSERT_EQ(client->Windows().DocumentWindows().size(), 0u);
    // The middle frame, removed once the project is saved and closed, so its absence first matters
    // when the project is opened again.
    const std::string gone = Path("l02.fits");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
    // Boxes from the earlier steps must not count towards the single one expected below.
    driver.ClearBoxes();
    ProjectCommand(shell::CM_OPENPROJECT, project);
    const auto windows = client->Windows().DocumentWindows();
    ASSERT_EQ(windows.size(), 1u) << BoxTexts();
    ImageWindow* again = dynamic_cast<BitmapFrame*>(windows[0])->View();
    ASSERT_NE(again, nullptr);
    // Fatal, because the next lines read Boxes()[0].
    ASSERT_EQ(driver.Boxes().size(), 1u) << BoxTexts();
    EXPECT_EQ(driver.Boxes()[0].caption, "Bilderliste:");
    EXPECT_EQ(driver.Boxes()[0].text,
              "1 von 3 Bildern der Bilderliste ist nicht vorhanden:\n" + gone);
    again->AsWindow().Widget()->grab();
    Settle();
    // The full comparison holds here too: the missing frame keeps its name, shifts and flags in
    // the list of three.
    ExpectSame(before, Snapshot::Of(*again));
}

} // namespace
