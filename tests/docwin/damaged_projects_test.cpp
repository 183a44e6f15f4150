// Damaged projects (tests/data/damaged, made by mutating projects the program
// wrote) opened as the program opens them, with the command window and data
// views registered, through "Projekt öffnen". A damaged window record costs
// that window only: the project opens with its data sets and other windows and
// a message names the window left out. Damage in the data sets refuses the
// project with an error box, and the open work (data, windows, name, changed
// state) stays as it was.
#include "support/docwin/cmd_frame_fixture.h"

#include "support/shell/shell_fixture.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "shell/client/client_commands.h"
#include "shell/client/projects.h"
#include "shell/client/velquo_data.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

enum Outcome {
    kRefused,      // refused, and the open work stays as it was
    kOpens,        // the damage is made harmless and the project opens
    kOpensLacking, // opens without the damaged window, which a message names
};

struct DamagedProject {
    // A file of tests/data/damaged; null: a project whose data-set record
    // carries a data-label format that runs past its field, made by the test.
    const char* file;
    Outcome outcome;
    // The window named as not opened (kOpensLacking) and its id.
    const char* lacking = nullptr;
    int32_t lackingId = 0;
};

class DamagedProjectTest : public ShellTest, public ::testing::WithParamInterface<DamagedProject> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        RegisterCommandWindow();
        RegisterDataViewWindows();
    }
    void TearDown() override {
        SetProjectWindowMaker(kCmdProjectKind, nullptr);
        ResetCommandVariables();
        ShellTest::TearDown();
    }
    // "Projekt öffnen" from the menu, its file dialog answered with the name.
    void OpenFromMenu(const std::string& name) {
        win::SetFileDialogHookForTesting([name](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {name};
            return std::optional<win::FileDialogResult>(result);
        });
        client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_OPENPROJECT), 0);
        win::SetFileDialogHookForTesting(nullptr);
        QApplication::processEvents();
    }
    win::TestDriver driver;
    QTemporaryDir dir;
};

TEST_P(DamagedProjectTest, CostsWhatTheDamageReaches) {
    std::string path;
    if (GetParam().file) {
        path = std::string(VELQUO_TEST_DATA_DIR) + "/damaged/" + GetParam().file;
    } else {
        client->EnsureDataSet(0);
        CurveLayout& layout = client->At(0)->layout;
        layout.EnableDataLabels(true);
        std::memset(layout.dataLabels->format, 'x', sizeof layout.dataLabels->format);
        path = dir.path().toStdString() + "/kaputte_daten.dpr";
        ASSERT_TRUE(client->Projects().SaveProject(path.c_str(), 0));
        layout.EnableDataLabels(false);
    }
    // The work that is open: a saved project with a data set and the command
    // window, changed since it was saved.
    const int32_t sizes[1] = {4};
    client->EnsureDataSet(0);
    client->RenameDataSet(0, "Offen");
    client->At(0)->X.ConstructN(kArryDouble, 1, sizes);
    client->At(0)->Y.ConstructN(kArryDouble, 1, sizes);
    CmdFrame* command = FreshCommandWindow(client);
    ASSERT_NE(command, nullptr);
    const std::string saved = dir.path().toStdString() + "/offen.dpr";
    ASSERT_TRUE(client->Projects().SaveProject(saved.c_str(), 0));
    ASSERT_EQ(client->Projects().ProjectName(), saved);
    TypeInto(command->Edit(), "VAR OFFEN = 7");
    SendKey(command->Edit(), Qt::Key_Return);
    client->SetDataChanged(true);
    QApplication::processEvents();

    struct Shown {
        DMDIChild* window;
        int32_t id;
        QRect geometry;
        bool visible;
        std::string text;
    };
    const auto shown = [&] {
        std::vector<Shown> all;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            all.push_back({w, w->WindowId(), w->Widget()->geometry(), w->Widget()->isVisible(),
                           w == command ? command->Edit()->Text() : std::string()});
        return all;
    };
    const std::vector<Shown> before = shown();
    ASSERT_FALSE(before.empty());
    const DMDIChild* activeBefore = client->Windows().ActiveChild();
    const int32_t setsBefore = client->Count();

    driver.ClearBoxes();
    // The question whether the changed work is to be saved first: No.
    driver.AnswerNextBox(win::IDNO);
    OpenFromMenu(path);
    if (GetParam().outcome != kRefused) {
        ASSERT_EQ(client->Projects().ProjectName(), path);
        // The project's data sets took the place of the open ones.
        ASSERT_GT(client->Count(), 0);
        EXPECT_STRNE(client->At(0)->Name(), "Offen");
        for (DMDIChild* w : client->Windows().DocumentWindows()) {
            EXPECT_NE(w->WindowId(), GetParam().lackingId);
            if (w->Widget()) w->Widget()->grab();
        }
        QApplication::processEvents();
        if (GetParam().outcome == kOpensLacking) {
            ASSERT_FALSE(driver.Boxes().empty());
            const auto& box = driver.Boxes().back();
            EXPECT_EQ(box.caption, "Projekt öffnen - Achtung:");
            EXPECT_NE(box.text.find(path), std::string::npos) << box.text;
            EXPECT_NE(box.text.find(std::string("Nicht geöffnete Fenster:\n") + GetParam().lacking +
                                    ": "),
                      std::string::npos)
                << box.text;
        }
    } else {
        // The error is shown with the file's name; the work, its windows, name
        // and changed state are those of before.
        ASSERT_GE(driver.Boxes().size(), 2u);
        EXPECT_NE(driver.Boxes().back().text.find(path), std::string::npos)
            << driver.Boxes().back().text;
        EXPECT_EQ(client->Projects().ProjectName(), saved);
        EXPECT_TRUE(client->DataChanged());
        EXPECT_TRUE(client->Projects().ProjectModified());
        ASSERT_EQ(client->Count(), setsBefore);
        EXPECT_STREQ(client->At(0)->Name(), "Offen");
        EXPECT_EQ(client->At(0)->X.DimSize(0), 4);
        const std::vector<Shown> after = shown();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].window, before[i].window);
            EXPECT_EQ(after[i].id, before[i].id);
            EXPECT_EQ(after[i].geometry, before[i].geometry);
            EXPECT_EQ(after[i].visible, before[i].visible);
            EXPECT_EQ(after[i].text, before[i].text);
        }
        EXPECT_EQ(client->Windows().ActiveChild(), activeBefore);
        // The command window still runs lines with the variables of before.
        TypeInto(command->Edit(), "?OFFEN*6");
        SendKey(command->Edit(), Qt::Key_Return);
        EXPECT_NE(command->Edit()->Text().find("42"), std::string::npos);
    }

    // A new project after it finds nothing left over of the damaged one.
    if (client->Projects().ProjectModified()) driver.AnswerNextBox(win::IDNO);
    ASSERT_TRUE(client->Projects().OpenProject("", false));
    QApplication::processEvents();
    EXPECT_TRUE(client->Windows().DocumentWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Projects, DamagedProjectTest,
    ::testing::Values(DamagedProject{"project_dataview_index_out_of_range_uaf.dpr", kOpensLacking,
                                     "Datenansicht (Fenster 32869)", 32869},
                      DamagedProject{"cmdwindow_clear_memchr_null.dpr", kOpens},
                      DamagedProject{"project_plot_coordinate_overflow_dc.dpr", kOpensLacking,
                                     "Datenansicht (Fenster 101)", 101},
                      // A window record that ends early refuses the whole project.
                      DamagedProject{"project_cmdwindow_read_error_status_text_use_after_free.dpr",
                                     kRefused},
                      DamagedProject{nullptr, kRefused}),
    [](const ::testing::TestParamInfo<DamagedProject>& info) {
        std::string name = info.param.file ? info.param.file : "data_label_format_overrun";
        return name.substr(0, name.find('.'));
    });

} // namespace
