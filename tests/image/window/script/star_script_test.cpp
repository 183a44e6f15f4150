// The star operations of the command language run from a command file in the
// command window: FINDSTARS measures the stars of an image window into a table,
// MATCHSTARS matches two tables, or a table against the window's master stars,
// and the transformation comes back as the 23 values of a TRANS.
#include "support/docwin/cmd_frame_fixture.h"
#include "grey_star_frame.h"
#include "support/image/stack/star_field.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/align/master_stars.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "platform/qt/message_box.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class StarScriptTest : public CmdFrameTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        CmdFrameTest::SetUp();
        RegisterImageWindows();
        win::SetMessageBoxHook([this](const win::MessageBoxRequest& box) {
            boxes.push_back(box.text);
            return win::IDOK;
        });
    }
    void TearDown() override {
        win::SetMessageBoxHook(nullptr);
        SetObjectKindHandler(kCoImage, nullptr);
        CmdFrameTest::TearDown();
    }
    std::string Script(const std::string& content) {
        EXPECT_TRUE(scripts.isValid());
        const std::string name =
            scripts.path().toStdString() + "/sterne" + std::to_string(files.size()) + ".dcm";
        std::ofstream(name, std::ios::binary) << content;
        files.push_back(name);
        return name;
    }
    ImageWindow* OpenImageWindow(const Arry& image) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        if (!f || !f->View()) return nullptr;
        f->View()->SetLocalImage(image);
        return f->View();
    }
    // The text the window printed behind the statement (NaN when none).
    double Value(const std::string& statement) const {
        std::istringstream lines(Text());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind(statement, 0) != 0) continue;
            // The answer stands on the line below its statement.
            std::string answer;
            if (!std::getline(lines, answer)) return NAN;
            return std::atof(answer.c_str());
        }
        return NAN;
    }
    std::string Shown(const std::string& statement) const {
        std::istringstream lines(Text());
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(statement, 0) == 0) {
                std::string answer;
                std::getline(lines, answer);
                return answer;
            }
        return {};
    }
    QTemporaryDir scripts;
    std::vector<std::string> files;
    std::vector<std::string> boxes;
};

TEST_F(StarScriptTest, FindAndMatchStarsFromACommandFile) {
    // Master and frame: the same 40 stars, the frame shifted by (6.5, -4.25).
    StarField master(400, 300), frame(400, 300);
    master.AddRandom(40, 5, 6000.0, 30000.0, 25.0, 30);
    for (TrueStar s : master.stars) {
        s.x += 6.5;
        s.y -= 4.25;
        frame.Add(s);
    }
    ImageWindow* first = OpenImageWindow(GreyStarFrame(master, 8.0, 1));
    ImageWindow* second = OpenImageWindow(GreyStarFrame(frame, 8.0, 2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int32_t firstId = static_cast<BitmapFrame*>(first->Parent())->WindowId();
    const int32_t secondId = static_cast<BitmapFrame*>(second->Parent())->WindowId();

    ASSERT_EQ(firstId, kImageWindowFirstId + 1);
    ASSERT_EQ(secondId, kImageWindowFirstId + 2);
    // A third window shows sky without stars.
    ASSERT_NE(OpenImageWindow(GreyStarFrame(StarField(200, 150), 8.0, 3)), nullptr);

    // The first window's master stars, as its alignment finds them (centred).
    StarImageHost& host = *first;
    ASSERT_GE(AnalyseMaster(host, nullptr, nullptr, nullptr, true, 0), 20);

    const std::string script = Script(
        "HANDLE A = IMAGE(1), B = IMAGE(2)\r\n"
        "VAR TA = A.FINDSTARS(2, 0, 100), EA = GETERROR()\r\n"
        "VAR TB = B.FINDSTARS(2, 0, 100)\r\n"
        "VAR TC = B.FINDSTARS(2, 1, 100)\r\n"
        "VAR M = MATCHSTARS(TA, TB), W = A.MATCHSTARS(TC)\r\n"
        "HANDLE S = IMAGE(3)\r\n"
        "VAR TS = S.FINDSTARS(2, 0, 100, 1, 5, 10)\r\n"
        "?GETERROR()\r\n"
        "?EA\r\n?DIMS(TA)\r\n?M[0]\r\n?M[1]\r\n?M[2]\r\n?M[3]\r\n?M[9]\r\n?M[10]\r\n?M[11]\r\n"
        "?M[17]\r\n?M[21]\r\n?W[1]\r\n?W[9]\r\n?DIMS(TS)\r\n");
    EXPECT_EQ(window->Send(WM_CMDRUNFILE, 17, reinterpret_cast<win::LPARAM>(script.c_str())),
              kRunEnded)
        << Text();
    EXPECT_EQ(Value("?EA"), 0) << Text();
    EXPECT_EQ(Value("?DIMS(TA)"), 2);
    // Table to table: the frame's stars are the master's moved by (6.5, -4.25).
    EXPECT_EQ(Value("?M[0]"), 1) << "order";
    EXPECT_NEAR(Value("?M[1]"), 6.5, 0.02);
    EXPECT_NEAR(Value("?M[9]"), -4.25, 0.02);
    EXPECT_NEAR(Value("?M[2]"), 1.0, 1e-3);
    EXPECT_NEAR(Value("?M[3]"), 0.0, 1e-3);
    EXPECT_NEAR(Value("?M[10]"), 0.0, 1e-3);
    EXPECT_NEAR(Value("?M[11]"), 1.0, 1e-3);
    EXPECT_GE(Value("?M[17]"), 30) << "pairs used";
    EXPECT_EQ(Value("?M[21]"), 40) << "the master's stars";
    // The window's own master stars against the frame's centred table.
    EXPECT_NEAR(Value("?W[1]"), 6.5, 0.02) << Text();
    EXPECT_NEAR(Value("?W[9]"), -4.25, 0.02);
    // No stars above ten sigma: GETERROR gives 3, and the table (one row of
    // not-a-numbers) can still be held in a variable.
    EXPECT_EQ(Value("?GETERROR()"), 3) << Text();
    EXPECT_EQ(Value("?DIMS(TS)"), 2) << Text();
    for (const std::string& b : boxes)
        ADD_FAILURE() << b;
}

} // namespace
