// The file-information and details dialogs driven as a user meets them: the
// listings of XDF, text and binary files, the graph of an object or of raw values,
// copying, the owner's load requests, choosing files, and the details of the
// bytes at a position.
#include "datafiles/dialogs/file_info_dialog.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/bin_format_dialog.h"
#include "datafiles/dialogs/file_detail_dialog.h"
#include "support/datafiles/probe_files.h"
#include "datafiles/dialogs/info_graph.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "main_frame_test.h"
#include "platform/qt/controls.h"
#include "platform/qt/dc.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qtext.h"
#include "platform/testing/layout_check.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;

// The owner of the dialog: records the load and copy requests.
class RequestOwner : public Window {
public:
    using Window::Window;
    // Only WM_FILEINFO_REQUEST is intercepted, and it is recorded before the answer goes back, so
    // a test can check a request while the dialog is still open. Other messages keep the base
    // window's handling.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_FILEINFO_REQUEST) {
            const auto* request = reinterpret_cast<const FileInfoRequest*>(lParam);
            // The structure behind lParam belongs to the sender, so its contents are stored, not
            // the pointer. The word is kept beside it because the kind of request and the copy
            // flag travel in wParam.
            requests.push_back({wParam, *request});
            return answer;
        }
        return Window::WindowProc(msg, wParam, lParam);
    }
    struct Seen {
        WPARAM word;
        FileInfoRequest request;
    };
    // Requests accumulate in order of arrival over the whole test and are not cleared between
    // dialogs; a second request is found at index 1.
    std::vector<Seen> requests;
    // Result handed back to the dialog for a request. With 0 the dialog stays usable after a load
    // request, as the XDF test shows; the plot test sets 1 to say that the owner did the copy
    // itself.
    LRESULT answer = 0;
};

// Reads the listing row by row as the list box holds it, tabs included. Without a list box the
// result is empty, so callers check the size before indexing or use at().
std::vector<std::string> Lines(Dialog& d) {
    std::vector<std::string> lines;
    if (auto* list = d.DlgItem<ListBox>(IDC_INFO_LIST)) {
        for (int i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetString(i));
    }
    return lines;
}

// Clicks the middle of a row with real mouse events. They go to the viewport because
// visualItemRect gives viewport coordinates. The row must exist. The ASSERT leaves only this
// helper, not the calling test. With twice set, a double click follows the single one.
void ClickRow(Dialog& d, int row, bool twice = false) {
    auto* list = d.DlgItem<ListBox>(IDC_INFO_LIST);
    ASSERT_NE(list, nullptr);
    QListWidget* l = list->List();
    const QRect r = l->visualItemRect(l->item(row));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    if (twice) QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// A control that does not exist counts as hidden, so a negative check alone does not prove that
// the control is there.
bool Visible(Dialog& d, int id) {
    Window* w = d.GetDlgItem(id);
    return w && w->IsWindowVisible();
}

// The preview as a person sees it.
QImage GraphImage(Dialog& d) {
    // Grabs the widget into an image, so the tests judge painted pixels. A missing graph gives a
    // null image, which the caller has to rule out before reading pixels.
    auto* graph = d.DlgItem<InfoGraph>(IDC_INFO_GRAPH);
    return graph ? graph->Widget()->grab().toImage() : QImage();
}

// Counts the pixels that have exactly the curve colour; blended edge pixels do not count. A null
// image has no rows and gives 0.
int CurvePixels(const QImage& image) {
    int n = 0;
    const QRgb curve = qRgb(0x00, 0x00, 0xC0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == curve;
    return n;
}

// Pending messages run first so that the layout is settled before it is measured. Each layout
// problem becomes a failure of its own, marked with the screenshot's name, and the test goes on
// after it.
void ExpectWholeLayout(Window& w, const char* shot) {
    App::Instance().PumpWaitingMessages();
    for (const std::string& p : LayoutProblems(*w.Widget()))
        ADD_FAILURE() << shot << ": " << p;
    EXPECT_FALSE(SaveScreenshot(*w.Widget(), ScreenshotFolder(), shot).empty());
}

// Drags a file over the window and drops it as the desktop would; whether the
// window took the drag.
bool DropFile(Window& w, const std::string& path) {
    // Both events only point to this object, so it has to outlive the drop.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(ToQString(path))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Widget(), &enter);
    // A refused drag ends here, since a desktop would not send a drop after it. sendEvent delivers
    // at once, so the verdict is already set when it returns.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Widget(), &drop);
    return drop.isAccepted();
}

// Builds n doubles starting at 0 with a constant step: Ramp(4, 1) holds 0, 1, 2, 3 and Ramp(50, 2)
// ends at 98.
Arry Ramp(int32_t n, double step) {
    Arry array;
    array.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        array.At1D<double>(i) = i * step;
    return array;
}

// Adds an owner window to the file fixture. The base supplies the driver that answers modal
// dialogs and the folder for the test files.
class FileInfoDialogTest : public MainFrameFileTest {
protected:
    void SetUp() override {
        MainFrameFileTest::SetUp();
        owner.Attr().style = 0;
        ASSERT_TRUE(owner.Create());
        // The title reappears in parentheses in the captions of the dialogs, as in "Datei-Info
        // (Messungen)".
        owner.SetWindowText("Messungen");
    }
    void TearDown() override {
        // The hook may hold references to locals of the finished test body, so it is removed here,
        // which also happens when a test stops early.
        SetFileDialogHookForTesting({});
        MainFrameFileTest::TearDown();
    }
    // Writes a data set of X = 0 to 49 and Y = 2 X, then a text. The file comment is empty, so the
    // listing has no header lines: row 0 is the data set, the arrays follow, and row 3 is the
    // text. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::string WriteXdf() {
        const std::string name = folder.File("probe.xdf");
        XtdDataFile xdf;
        EXPECT_EQ(xdf.CreateFile(name.c_str(), 7, ""), nullptr);
        const Arry x = Ramp(50, 1);
        const Arry y = Ramp(50, 2);
        // The third place is for Z; null leaves the data set with X and Y only.
        const Arry* xy[3] = {&x, &y, nullptr};
        EXPECT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "Messung", 0), nullptr);
        EXPECT_EQ(xdf.WriteText("Notiz", 0), nullptr);
        EXPECT_EQ(xdf.Close(true), nullptr);
        return name;
    }
    RequestOwner owner;
};

TEST_F(FileInfoDialogTest, XdfTreeGraphAndLoadRequests) {
    const std::string name = WriteXdf();
    // The list of loadable types ends with 0, as no length is passed with it. 14 is the type the
    // listing shows for the data set; the text is not in the list, so it can only be loaded with
    // the whole file.
    const int32_t loadable[] = {14, 0};
    // The handler has to be registered before the dialog is started, because the call below does
    // not return until the dialog closes. It runs inside that call, so it can refer to the locals
    // of the test.
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages(); // the file is shown once the dialog runs
        EXPECT_EQ(d.GetWindowText(), "Datei-Info (Messungen)");
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_NAME), name);
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_KIND), "XDF (Typ = 7)");
        const std::vector<std::string> lines = Lines(d);
        ASSERT_EQ(lines.size(), 4u);
        // rfind with position 0 is a test for the prefix; what follows the tab is left open.
        EXPECT_EQ(lines[0].rfind(" Datensatz (ID = 14)\t", 0), 0u);
        EXPECT_EQ(lines[1].rfind(" . Array (ID = 13)\t", 0), 0u);
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_FILES), name);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_INFO_AUTO), BST_CHECKED);
        ExpectWholeLayout(w, "file_info_xdf");

        // A loadable object turns the load button into "Objekt laden".
        ClickRow(d, 0);
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_LOAD), "Objekt &laden");
        EXPECT_TRUE(d.GetDlgItem(IDC_INFO_COPY)->IsWindowEnabled());
        TestDriver::Click(d, IDC_INFO_LOAD);
        ASSERT_EQ(owner.requests.size(), 1u);
        EXPECT_EQ(owner.requests[0].word, kFileInfoObject);
        EXPECT_EQ(owner.requests[0].request.what, 2);
        EXPECT_EQ(owner.requests[0].request.objectIndex, 0);
        EXPECT_EQ(owner.requests[0].request.fileName, name);

        // A double click draws the data set instead of the list.
        ClickRow(d, 0, true);
        EXPECT_TRUE(Visible(d, IDC_INFO_GRAPH));
        EXPECT_FALSE(Visible(d, IDC_INFO_LIST));
        // The display buttons have consecutive ids from IDC_INFO_AUTO: +2 is the hex dump and +3
        // the graph.
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_INFO_AUTO + 3), BST_CHECKED);
        const QImage image = GraphImage(d);
        ASSERT_FALSE(image.isNull());
        // Y = 2 X rises from the lower left to the upper right corner.
        EXPECT_GT(CurvePixels(image), image.width() / 2);
        // These two corners lie off the rising diagonal. A curve drawn upside down would run
        // through both of them.
        EXPECT_EQ(image.pixel(image.width() - 2, image.height() - 2), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
        ExpectWholeLayout(w, "file_info_graph");

        // Back to the list; a text object is no loadable one.
        TestDriver::Click(d, IDC_INFO_AUTO);
        EXPECT_TRUE(Visible(d, IDC_INFO_LIST));
        EXPECT_FALSE(Visible(d, IDC_INFO_GRAPH));
        ClickRow(d, 3);
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_LOAD), "Datei &laden");
        TestDriver::Click(d, IDC_INFO_LOAD);
        ASSERT_EQ(owner.requests.size(), 2u);
        EXPECT_EQ(owner.requests[1].word, kFileInfoWholeFile);
        EXPECT_EQ(owner.requests[1].request.what, 2);
        // No object is meant when the whole file is requested, hence -1 in place of an index.
        EXPECT_EQ(owner.requests[1].request.objectIndex, -1);

        // A text has no graph: the display returns to Auto.
        TestDriver::Click(d, IDC_INFO_AUTO + 3);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text, kInfoNoGraphText);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_INFO_AUTO), BST_CHECKED);
        EXPECT_TRUE(Visible(d, IDC_INFO_LIST));

        // The text object is copied as plain text.
        TestDriver::Click(d, IDC_INFO_COPY);
        NewStr text;
        // The clipboard functions return null on success, like the calls that wrote the file.
        EXPECT_EQ(GetClipboardText(d.GetHandle(), text), nullptr);
        EXPECT_STREQ(text.Text(), "Notiz");
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, 1, loadable);
    // Without this count a dialog that never opened would pass unnoticed, as the checks in the
    // handler would not run. The message box shown above is not counted as a modal run.
    EXPECT_EQ(driver.ModalRuns(), 1);
}

// A data set whose Z is a grid over X and Y is drawn as one curve per Y value.
TEST_F(FileInfoDialogTest, GridDataSetIsDrawn) {
    const std::string name = folder.File("gitter.xdf");
    {
        // The block ends the life of the container before the dialog opens the same file.
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 7, "Gitter"), nullptr);
        const Arry x = Ramp(4, 1);
        const Arry y = Ramp(3, 1);
        // The first index of Z runs along the four X values and the second along the three Y
        // values, so the sizes have to match the ramps in this order.
        const int32_t sizes[2] = {4, 3};
        Arry z;
        z.ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t j = 0; j < 3; ++j)
                *static_cast<double*>(z.Array2DElementPtr(i, j)) = i * j;
        const Arry* xyz[3] = {&x, &y, &z};
        ASSERT_EQ(xdf.WriteDataSetArrays(xyz, 3, 0, "Feld", 0), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        EXPECT_EQ(Lines(d).at(1), "Gitter");
        // Unlike the file of WriteXdf, this one has a comment, which puts header lines above the
        // objects and moves the data set from row 0 to row 3.
        ClickRow(d, 3, true); // the data set below the three header lines
        auto* graph = d.DlgItem<InfoGraph>(IDC_INFO_GRAPH);
        ASSERT_NE(graph, nullptr);
        EXPECT_TRUE(Visible(d, IDC_INFO_GRAPH));
        ASSERT_EQ(graph->Curves().size(), 3u);
        // The curve for the third Y value has j = 2, so i * j gives 0, 2, 4, 6 over the four X
        // values.
        EXPECT_EQ(graph->Curves()[2].y, (std::vector<double>{0, 2, 4, 6}));
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, 1, nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
}

// Follows one text file through the numbered listing, a copied line, the hex dump and back to
// Auto.
TEST_F(FileInfoDialogTest, TextListingCopiesALineAndAsksForTheLine) {
    const std::string name = Write("werte.txt", "t U\n1 2\n3 4\n");
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_KIND), "Ascii-Text");
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"1: t U", "2: 1 2", "3: 3 4"}));
        // Without loadable types the load button stays disabled.
        EXPECT_FALSE(d.GetDlgItem(IDC_INFO_LOAD)->IsWindowEnabled());
        // The number in front belongs to the listing alone: row 1 shows "2: 1 2", but the
        // clipboard receives the line as it stands in the file.
        ClickRow(d, 1);
        TestDriver::Click(d, IDC_INFO_COPY);
        NewStr text;
        EXPECT_EQ(GetClipboardText(d.GetHandle(), text), nullptr);
        EXPECT_STREQ(text.Text(), "1 2");
        // As hex dump: the separator, two lines of 8 bytes... here one of 12.
        TestDriver::Click(d, IDC_INFO_AUTO + 2);
        const std::vector<std::string> hex = Lines(d);
        // The file has 12 bytes. At eight bytes a row that makes one full row and one of four, and
        // the separator is the third line.
        ASSERT_EQ(hex.size(), 3u);
        EXPECT_EQ(hex[0], "------ 0x0000 (0) ------");
        // The line feeds, 0a, appear as dots in the text column, so "t U" and "1 2" each end in a
        // dot.
        EXPECT_EQ(hex[1], " 0000:\t74 20 55 0a  31 20 32 0a \tt U.1 2.");
        TestDriver::Click(d, IDC_INFO_AUTO);
        EXPECT_EQ(Lines(d).size(), 3u);
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, kInfoFilterText, nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
}

// Draws bytes without any known structure: the format dialog comes up first, and only its OK leads
// to a graph.
TEST_F(FileInfoDialogTest, RawValuesAreDrawnAfterTheBinaryFormat) {
    std::string bytes;
    // The values rise from 0 to 19 and then fall from 20 to 1, which puts the peak of 20 at index
    // 20. Each one is below 128, so the sign makes no difference to them.
    for (int i = 0; i < 40; ++i)
        bytes += static_cast<char>(i < 20 ? i : 40 - i);
    const std::string name = Write("roh.bin", bytes);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        EXPECT_EQ(d.GetDlgItemText(IDC_INFO_KIND), "unbekannt/binär");
        // Cancelling the binary format returns to Auto.
        driver.OnNextModal([&](Window& f) { TestDriver::Click(f, IDCANCEL); });
        // The click runs the format dialog to its end before it returns, which is why its handler
        // was registered one step earlier. The checks after it already see the outcome.
        TestDriver::Click(d, IDC_INFO_AUTO + 3);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_INFO_AUTO), BST_CHECKED);
        EXPECT_TRUE(Visible(d, IDC_INFO_LIST));
        // Bytes without sign, all of them.
        driver.OnNextModal([&](Window& f) {
            auto& format = dynamic_cast<Dialog&>(f);
            EXPECT_EQ(format.GetDlgItemText(IDC_BIN_LENGTH).find("(40 Bytes)") != std::string::npos,
                      true);
            TestDriver::Click(format, IDC_BIN_BYTE);
            TestDriver::Click(format, IDC_BIN_SIGNED);
            TestDriver::TypeText(format, IDC_BIN_COUNT, "40");
            TestDriver::Click(format, IDOK);
        });
        TestDriver::Click(d, IDC_INFO_AUTO + 3);
        EXPECT_TRUE(Visible(d, IDC_INFO_GRAPH));
        auto* graph = d.DlgItem<InfoGraph>(IDC_INFO_GRAPH);
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->Curves().size(), 1u);
        EXPECT_EQ(graph->Curves()[0].y.size(), 40u);
        EXPECT_EQ(graph->Curves()[0].y[19], 19);
        const QImage image = GraphImage(d);
        // A peak in the middle: the curve reaches the top only near the centre.
        int topmost = image.height(), topX = -1;
        // Searches from the top row down. The break leaves only the inner loop; the condition on
        // topX ends the outer one, so the leftmost curve pixel of the highest row remains.
        for (int y = 0; y < image.height() && topX < 0; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(0, 0, 0xC0)) {
                    topmost = y;
                    topX = x;
                    break;
                }
        // Forty points span 39 intervals. At a width of 390 the expected place is 190 and the peak
        // at index 20 lies near 200, which is within the tolerance of 19.
        EXPECT_NEAR(topX, image.width() * 19 / 39, image.width() / 20);
        EXPECT_LT(topmost, image.height() / 8);
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, 1, nullptr);
    // The information dialog itself and two format dialogs, one cancelled and one confirmed.
    EXPECT_EQ(driver.ModalRuns(), 3);
}

// Replaces the system's open dialog with a hook that plays back prepared answers and keeps what it
// was asked.
TEST_F(FileInfoDialogTest, ChoosingFilesThroughTheOpenDialog) {
    const std::string first = Write("eins.txt", "1 2\n3 4\n");
    const std::string second = Write("zwei.txt", "5 6\n7 8\n");
    std::vector<FileDialogRequest> asked;
    // The first call chooses zwei.txt; the second has no value and stands for a cancelled dialog.
    std::vector<std::optional<std::string>> answers = {second, std::nullopt};
    SetFileDialogHookForTesting([&](const FileDialogRequest& request) {
        asked.push_back(request);
        FileDialogResult result;
        if (!answers.empty() && answers.front()) {
            result.accepted = true;
            result.names = {*answers.front()};
        }
        // Each call uses up one answer. Once they are gone, the result stays as constructed,
        // without a file.
        if (!answers.empty()) answers.erase(answers.begin());
        return result;
    });
    // The file shown last opens at once.
    driver.OnNextModal([&](Window& w) { TestDriver::Click(w, IDCANCEL); });
    ShowFileInfoDialogFor(&owner, first.c_str(), nullptr, 1, nullptr);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"1: 1 2", "2: 3 4"}));
        EXPECT_TRUE(asked.empty());
        TestDriver::Click(d, IDC_INFO_BROWSE);
        App::Instance().PumpWaitingMessages(); // the button posts its command
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Datei für Info auswählen");
        EXPECT_EQ(asked[0].filter.rfind("Velquo Daten (*.xdf)|*.xdf|Fitdateien", 0), 0u);
        EXPECT_EQ(asked[0].filterIndex, kInfoFilterText);
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"1: 5 6", "2: 7 8"}));
        auto* files = d.DlgItem<ComboBox>(IDC_INFO_FILES);
        ASSERT_NE(files, nullptr);
        ASSERT_EQ(files->GetCount(), 2);
        // The file shown last stands at the top, so eins.txt has moved down to the second place.
        EXPECT_EQ(files->GetString(0), second);
        // Cancelling the open dialog leaves the dialog as it is.
        TestDriver::Click(d, IDC_INFO_BROWSE);
        App::Instance().PumpWaitingMessages(); // the button posts its command
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"1: 5 6", "2: 7 8"}));
        TestDriver::Click(d, IDCANCEL);
    });
    // No name is given here, so the dialog takes eins.txt from the run before without asking. The
    // filter passed along is the one that the open dialog later starts with.
    ShowFileInfoDialog(&owner, nullptr, kInfoFilterText, nullptr);
    EXPECT_EQ(asked.size(), 2u);
}

// File only forms a path and nothing is written to it, so opening fails. The listing then carries
// the name, the error heading and a reason whose wording is left open.
TEST_F(FileInfoDialogTest, MissingFileIsNamedInTheList) {
    const std::string name = folder.File("fehlt.xdf");
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        const std::vector<std::string> lines = Lines(d);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], name);
        EXPECT_EQ(lines[1], "Fehler :");
        EXPECT_FALSE(lines[2].empty());
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, 1, nullptr);
}

// The details: the bytes at a position read as every type, the dump by type.
TEST_F(FileInfoDialogTest, DetailsShowTheBytesAtThePosition) {
    std::string bytes = "ABCDEFGHIJKLMNOPQRST";
    const std::string name = Write("zwanzig.bin", bytes);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        EXPECT_EQ(d.GetWindowText(), "Datei-Info -- Details (Messungen)");
        // Only the part in parentheses is checked; the figure in front of it may be formatted
        // freely.
        EXPECT_NE(d.GetDlgItemText(IDC_DETAIL_LENGTH).find(" (20 Bytes)"), std::string::npos);
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_BYTE_SIGNED), "65");
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_BYTE_SIGNED + 2), "'A'  |  0x41");
        // The value is read with the lowest byte first: 41 42 43 44 becomes 0x44434241.
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_BYTE_SIGNED + 8), "0x44434241");
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_DUMP).substr(0, 16), " 0000:\t41 42 43 ");
        ExpectWholeLayout(w, "file_details");
        // Three bytes before the end, read as Long.
        TestDriver::TypeText(d, IDC_DETAIL_POSITION, "17");
        TestDriver::Click(d, IDC_DETAIL_TYPE0 + 2);
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_DUMP), " 0011:\t52 53 54 \tRST");
        // Two bytes are still there: 52 53 read as 0x5352 is 21330. The fields after this one need
        // four bytes or more and stay empty instead of showing a value read past the end.
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_BYTE_SIGNED + 3), "21330");
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_BYTE_SIGNED + 6), "");
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_FLOAT), "");
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_FLOAT + 1), "");
        // The step button of eight lines reads "80" for Long Double.
        TestDriver::Click(d, IDC_DETAIL_TYPE0 + 5);
        // Eight lines of 10 bytes each.
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_STEP_LINES), "80");
        // The position field steps by the chosen size with the arrow keys.
        TestDriver::TypeText(d, IDC_DETAIL_POSITION, "0");
        TestDriver::Click(d, IDC_DETAIL_TYPE0 + 1);
        // The key goes to the control that has the focus, so the position field must have it
        // before the arrow is pressed.
        TestDriver::Focus(d, IDC_DETAIL_POSITION);
        TestDriver::PressKey(d, Qt::Key_Up);
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_POSITION), "2");
        // The chosen type has two bytes, so one step leads from 0 to 2. From there 43 44 and 45 46
        // read as 4443 and 4645.
        EXPECT_EQ(d.GetDlgItemText(IDC_DETAIL_DUMP).substr(0, 16), " 0002:\t4443\t4645");
        TestDriver::Click(d, IDCANCEL);
    });
    InspectFile(&owner, name.c_str());
    EXPECT_EQ(driver.ModalRuns(), 1);
}

// Drops files on both dialogs. The first byte tells which file is being inspected: 53 is the
// character 5 of andere.txt and 49 the character 1 of werte.txt.
TEST_F(FileInfoDialogTest, DroppedFilesAreShown) {
    const std::string text = Write("werte.txt", "1 2\n3 4\n");
    const std::string other = Write("andere.txt", "5 6\n7 8\n");
    const std::string empty = Write("leer.bin", "");
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        // The new listing is there as soon as the drop returns; no messages need to be pumped in
        // between.
        EXPECT_TRUE(DropFile(d, other));
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"1: 5 6", "2: 7 8"}));
        auto* files = d.DlgItem<ComboBox>(IDC_INFO_FILES);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->GetString(0), other);
        // The details take a dropped file in place of theirs, but not an empty one.
        driver.OnNextModal([&](Window& details) {
            auto& dd = dynamic_cast<Dialog&>(details);
            EXPECT_EQ(dd.GetDlgItemText(IDC_DETAIL_BYTE_SIGNED), "53");
            // The drop itself is taken even though the file is then refused with a message. The
            // details go on showing the previous file, so its first byte is still 53.
            EXPECT_TRUE(DropFile(dd, empty));
            ASSERT_EQ(driver.Boxes().size(), 1u);
            EXPECT_NE(driver.Boxes()[0].text.find("Datei ist leer"), std::string::npos);
            EXPECT_EQ(dd.GetDlgItemText(IDC_DETAIL_BYTE_SIGNED), "53");
            EXPECT_TRUE(DropFile(dd, text));
            EXPECT_EQ(dd.GetDlgItemText(IDC_DETAIL_BYTE_SIGNED), "49");
            // Both text files are 8 bytes long, so the length alone would not show that the file
            // has changed.
            EXPECT_NE(dd.GetDlgItemText(IDC_DETAIL_LENGTH).find("(8 Bytes)"), std::string::npos);
            TestDriver::Click(details, IDCANCEL);
        });
        TestDriver::Click(d, IDC_INFO_DETAILS);
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, text.c_str(), nullptr, 1, nullptr);
    EXPECT_EQ(driver.ModalRuns(), 2);
}

// A plot record that no copier of this layer takes: refused, unless the owner
// copies it; it has no graph here either.
TEST_F(FileInfoDialogTest, ObjectsTheClipboardCannotTakeGoToTheOwner) {
    const std::string name = folder.File("plot.xdf");
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 3, ""), nullptr);
        // The length counts the eight letters of the text, without a terminating zero.
        ASSERT_EQ(xdf.WriteBlob(kXdfPlot, "Diagramm", 8, 0), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        ClickRow(d, 0);
        EXPECT_TRUE(d.GetDlgItem(IDC_INFO_COPY)->IsWindowEnabled());
        TestDriver::Click(d, IDC_INFO_COPY);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find(kInfoNoCopyText), std::string::npos);
        TestDriver::Click(d, IDC_INFO_AUTO + 3);
        ASSERT_EQ(driver.Boxes().size(), 2u);
        EXPECT_EQ(driver.Boxes()[1].text, kInfoNoGraphText);
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, 1, nullptr);
    // No loadable types were given, so the dialog refused the copy without asking the owner.
    EXPECT_TRUE(owner.requests.empty());

    const int32_t loadable[] = {kXdfPlot, 0};
    owner.answer = 1;
    // The two messages of the first run would otherwise still be counted in the second.
    driver.ClearBoxes();
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        ClickRow(d, 0);
        TestDriver::Click(d, IDC_INFO_COPY);
        EXPECT_TRUE(driver.Boxes().empty());
        ASSERT_EQ(owner.requests.size(), 1u);
        // The copy flag is added to the word of an ordinary object request, so an owner has to
        // test the flag to tell copying from loading.
        EXPECT_EQ(owner.requests[0].word, kFileInfoObject | kFileInfoCopy);
        EXPECT_EQ(owner.requests[0].request.what, 2);
        EXPECT_EQ(owner.requests[0].request.objectIndex, 0);
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, 1, loadable);
}

// A range of raw values goes to the clipboard as an array; an empty file does not.
TEST_F(FileInfoDialogTest, RawRangeIsCopiedAsAnArray) {
    const std::string name = Write("roh.bin", std::string("\x01\x02\x03\x04\x05\x06", 6));
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        driver.OnNextModal([&](Window& f) {
            TestDriver::Click(f, IDC_BIN_BYTE + 1); // 16-bit words
            TestDriver::Click(f, IDC_BIN_SIGNED);
            // The offset is in bytes and the count in values. Skipping 01 02 leaves 03 04 and 05
            // 06, which read as 0x0403 and 0x0605, lowest byte first.
            TestDriver::TypeText(f, IDC_BIN_OFFSET, "2");
            TestDriver::TypeText(f, IDC_BIN_COUNT, "2");
            TestDriver::Click(f, IDOK);
        });
        TestDriver::Click(d, IDC_INFO_COPY);
        // The places start as null because the reader need not fill all of them. The arrays it
        // returns belong to the caller and are deleted below; deleting an empty place does
        // nothing.
        Arry* arrays[3] = {};
        ASSERT_EQ(ReadClipboardArrays(d.GetHandle(), arrays, -1, nullptr), nullptr);
        // A single array may arrive in the second place or in the first, and either is accepted.
        const Arry* got = arrays[1] ? arrays[1] : arrays[0];
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->Length(), 2);
        EXPECT_EQ(got->Value1D(0), 0x0403);
        EXPECT_EQ(got->Value1D(1), 0x0605);
        for (Arry* a : arrays)
            delete a;
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, 1, nullptr);
    EXPECT_TRUE(driver.Boxes().empty());

    const std::string empty = Write("leer.bin", "");
    driver.OnNextModal([&](Window& w) {
        App::Instance().PumpWaitingMessages();
        TestDriver::Click(w, IDC_INFO_COPY);
        TestDriver::Click(w, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, empty.c_str(), nullptr, 1, nullptr);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Datei ist leer"), std::string::npos);
    // Two information dialogs and one format dialog.
    EXPECT_EQ(driver.ModalRuns(), 3); // no format dialog for the empty file
}

// An entry of the recent files that can no longer be read leaves the combo.
TEST_F(FileInfoDialogTest, UnreadableRecentEntryIsRemoved) {
    const std::string first = Write("eins.txt", "1 2\n3 4\n");
    const std::string second = Write("zwei.txt", "5 6\n7 8\n");
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        EXPECT_TRUE(DropFile(d, second));
        auto* files = d.DlgItem<ComboBox>(IDC_INFO_FILES);
        // The dropped file is on top and eins.txt below it. The arrow keys that follow rely on
        // this order.
        ASSERT_EQ(files->GetCount(), 2);
        // Back to the first with the keyboard.
        TestDriver::Focus(d, IDC_INFO_FILES);
        TestDriver::PressKey(d, Qt::Key_Down);
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"1: 1 2", "2: 3 4"}));
        // The second goes away on the disk, then the user picks it.
        ASSERT_EQ(unlink(second.c_str()), 0);
        // Picking an entry with the keyboard does not move it to the top; otherwise Up would not
        // lead back to zwei.txt.
        TestDriver::PressKey(d, Qt::Key_Up);
        ASSERT_EQ(files->GetCount(), 1);
        EXPECT_EQ(files->GetString(0), first);
        // The listing names the error in its second row, just as for a file that was missing from
        // the start.
        EXPECT_EQ(Lines(d).at(1), "Fehler :");
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, first.c_str(), nullptr, 1, nullptr);
}

// An owner with a long title gets a shortened caption: the 12 characters of "Datei-Info (", 65 of
// the title and three dots make 80. The closing parenthesis is dropped with the rest. Without an
// owner the caption is the bare text.
TEST_F(FileInfoDialogTest, CaptionsStayWithin80Characters) {
    EXPECT_EQ(InfoCaption("Datei-Info", nullptr), "Datei-Info");
    owner.SetWindowText(std::string(100, 'x'));
    const std::string caption = InfoCaption("Datei-Info", &owner);
    EXPECT_EQ(caption.size(), 80u);
    EXPECT_EQ(caption.substr(0, 13), "Datei-Info (x");
    EXPECT_EQ(caption.substr(77), "...");
}

// An empty file has no byte to show, so a message takes the place of the dialog. No handler is
// registered because no modal run is expected.
TEST_F(FileInfoDialogTest, DetailsOfAnEmptyFile) {
    const std::string name = Write("leer.bin", "");
    InspectFile(&owner, name.c_str());
    EXPECT_EQ(driver.ModalRuns(), 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei ist leer!"), std::string::npos);
}

// The buttons that were waiting for these dialogs open them.
TEST_F(FileInfoDialogTest, BinaryFormatAndTextImportOpenTheInformation) {
    const std::string name = Write("werte.txt", "1 2\n3 4\n");
    BinImportFormat format;
    // The outer handler registers the inner one before it clicks, since the details run inside
    // that click. Both dialogs are cancelled from the inside out.
    driver.OnNextModal([&](Window& w) {
        EXPECT_TRUE(dynamic_cast<Dialog&>(w).GetDlgItem(IDC_BIN_INSPECT)->IsWindowEnabled());
        driver.OnNextModal([&](Window& details) {
            EXPECT_EQ(dynamic_cast<Dialog&>(details).GetDlgItemText(IDC_DETAIL_BYTE_SIGNED), "49");
            TestDriver::Click(details, IDCANCEL);
        });
        TestDriver::Click(w, IDC_BIN_INSPECT);
        TestDriver::Click(w, IDCANCEL);
    });
    RunBinFmtDialog(&owner, &format, 8, name.c_str());
    EXPECT_EQ(driver.ModalRuns(), 2);

    TextFormat text;
    driver.OnNextModal([&](Window& w) {
        EXPECT_TRUE(dynamic_cast<Dialog&>(w).GetDlgItem(IDC_TEXT_FILE_INFO)->IsWindowEnabled());
        driver.OnNextModal([&](Window& info) {
            App::Instance().PumpWaitingMessages();
            EXPECT_EQ(Lines(dynamic_cast<Dialog&>(info)),
                      (std::vector<std::string>{"1: 1 2", "2: 3 4"}));
            TestDriver::Click(info, IDCANCEL);
        });
        TestDriver::Click(w, IDC_TEXT_FILE_INFO);
        TestDriver::Click(w, IDCANCEL);
    });
    // The import was cancelled after the information had been closed, so it reports false.
    EXPECT_FALSE(RunTextInDialog(&owner, &text, name.c_str()));
    // The count runs on through the test: two from the binary format above and two from the text
    // import.
    EXPECT_EQ(driver.ModalRuns(), 4);
}

} // namespace

namespace {

// Stands in for the program's image readers. The lines are separated by CR LF, and the listing is
// expected to split them there. The last one depends on the name passed in: if the dialog handed
// over something else, it would read "File: ?" and the test would fail.
bool DescribeForTest(const char* fileName, std::string& text) {
    text = std::string("Image size:  2 x 1\r\nCamera make  : Velquo\r\nFile: ") +
           (std::strstr(fileName, "foto") ? "foto" : "?");
    return true;
}

} // namespace

// An image file lists the description the program's image readers give (its
// size and metadata such as EXIF), line by line, instead of a hex dump.
TEST_F(FileInfoDialogTest, AnImageFileListsItsDescription) {
    testsupport::InstallPictureSignatures(); // the program's probe knows images
    // Only the first bytes look like a JPEG, so the listing has to come from the describer and not
    // from the picture. The space after the last escape also ends it, as a hexadecimal escape
    // takes in every hex digit that follows.
    const std::string name = Write("foto.jpg", "\xff\xd8\xff\xe0 no real jpeg");
    SetImageFileDescriber(DescribeForTest);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        App::Instance().PumpWaitingMessages();
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"Image size:  2 x 1", "Camera make  : Velquo",
                                                      "File: foto"}));
        TestDriver::Click(d, IDCANCEL);
    });
    ShowFileInfoDialogFor(&owner, name.c_str(), nullptr, 1, nullptr);
    // The describer is set for the whole program, so it is taken out again before other tests open
    // files.
    SetImageFileDescriber(nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
}
