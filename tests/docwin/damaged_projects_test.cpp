// Damaged projects (tests/data/damaged, made by mutating projects the program
// wrote) opened as the program opens them, with the command window and data
// views registered: each one is refused with an error box and the open work
// stays as it was.
#include "cmd_frame_fixture.h"

#include "../shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "platform/testing/test_driver.h"
#include "shell/client/projects.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

enum Outcome {
    kRefused,       // refused before anything changes
    kWindowRefused, // a window refused once the data were in: the project keeps no name
    kOpens,         // the damage is made harmless and the project opens
};

struct DamagedProject {
    const char* file;
    Outcome outcome;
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
        ShellTest::TearDown();
    }
    win::TestDriver driver;
};

TEST_P(DamagedProjectTest, IsRefusedAndTheOpenWorkStays) {
    // The work that is open: one data set.
    const int32_t sizes[1] = {4};
    client->EnsureDataSet(0);
    client->RenameDataSet(0, "Offen");
    const int32_t setsBefore = client->Count();
    client->At(0)->X.ConstructN(kArryDouble, 1, sizes);
    client->At(0)->Y.ConstructN(kArryDouble, 1, sizes);
    client->SetDataChanged(false);
    const size_t windowsBefore = client->DocumentWindows().size();

    driver.ClearBoxes();
    const std::string path = std::string(VELQUO_TEST_DATA_DIR) + "/damaged/" + GetParam().file;
    if (GetParam().outcome == kWindowRefused) {
        EXPECT_FALSE(client->OpenProject(path.c_str(), false));
        QApplication::processEvents();
        EXPECT_FALSE(driver.Boxes().empty());
        EXPECT_EQ(client->ProjectName(), "");
        for (DMDIChild* w : client->DocumentWindows())
            if (w->Widget()) w->Widget()->grab();
        ASSERT_TRUE(client->OpenProject("", false));
        QApplication::processEvents();
        EXPECT_TRUE(client->DocumentWindows().empty());
        return;
    }
    if (GetParam().outcome == kOpens) {
        // Opened, every window painted, then cleared by a new project.
        ASSERT_TRUE(client->OpenProject(path.c_str(), false));
        for (DMDIChild* w : client->DocumentWindows())
            if (w->Widget()) w->Widget()->grab();
        QApplication::processEvents();
        ASSERT_TRUE(client->OpenProject("", false));
        QApplication::processEvents();
        EXPECT_TRUE(client->DocumentWindows().empty());
        return;
    }
    EXPECT_FALSE(client->OpenProject(path.c_str(), false));
    QApplication::processEvents();
    EXPECT_FALSE(driver.Boxes().empty());
    ASSERT_EQ(client->Count(), setsBefore);
    EXPECT_STREQ(client->At(0)->Name(), "Offen");
    EXPECT_EQ(client->At(0)->X.DimSize(0), 4);
    EXPECT_EQ(client->DocumentWindows().size(), windowsBefore);

    // A new project after it finds nothing left over of the damaged one.
    ASSERT_TRUE(client->OpenProject("", false));
    QApplication::processEvents();
    EXPECT_TRUE(client->DocumentWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Projects, DamagedProjectTest,
    ::testing::Values(DamagedProject{"project_dataview_index_out_of_range_uaf.dpr", kRefused},
                      DamagedProject{"cmdwindow_clear_memchr_null.dpr", kOpens},
                      DamagedProject{"project_plot_coordinate_overflow_dc.dpr", kWindowRefused}),
    [](const ::testing::TestParamInfo<DamagedProject>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

} // namespace
