// A data set dragged with the real mouse from the data-set manager onto the
// optics window and onto a data view inside the main window: the window takes
// the set, which is seen in what it copies to the desktop's clipboard.
#include "data_set_drag_fixture.h"

#include <QByteArray>

namespace {

const QString kEvaluationType = QStringLiteral("application/x-velquo-Velquo-Optikauswertung");
const QString kDiagramTypeDataSetDrop = QStringLiteral("application/x-velquo-Velquo-Diagramm");

// The 66 X and Y values of the manager's second set.
constexpr qsizetype kSetBytes = 2 * 66 * qsizetype(sizeof(double));

using DataSetDropTest = DataSetDragProgramTest;

TEST_F(DataSetDropTest, ASetDroppedOnTheOpticsWindowBecomesItsMeasurement) {
    Start();
    // An empty evaluation fills the main window's client area and takes the
    // set; the window asks what to put in place of its transmission values
    // of 0 and below and Return takes its proposal.
    OpticsWindowWithTheSecondSet();

    // "Alles kopieren" (Strg+Shift+C), which only an evaluation with data
    // offers: the evaluation on the clipboard carries the set's values.
    ClickIntoTheWindow();
    const QByteArray evaluation = CopyWith({"ctrl+shift+c"}, kEvaluationType);
    EXPECT_GE(evaluation.size(), kSetBytes) << session.ProgramOutput().toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

TEST_F(DataSetDropTest, ASetDroppedOnADataViewIsShownBesideTheFirst) {
    Start();
    const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
    ASSERT_FALSE(manager.isEmpty());
    // "Fenster > Datenansichtsfenster..." by its key; Return shows the marked
    // first set.
    ASSERT_TRUE(session.Keys({"ctrl+shift+d"}));
    ASSERT_FALSE(session.WaitForWindow("^Daten und Optionen").isEmpty());
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Daten und Optionen"));
    // The view's diagram with its one curve, copied with Strg+C.
    ClickIntoTheWindow(400, 385);
    const QByteArray before = CopyWith({"ctrl+c"}, kDiagramTypeDataSetDrop);
    ASSERT_FALSE(before.isEmpty()) << session.ProgramOutput().toStdString();

    DragSecondSetIntoTheMainWindow(manager);
    // The diagram once it has a second curve with its own copy of the set's
    // values.
    const QByteArray after = ClickAndCopyUntil(
        400, 385, {"ctrl+c"}, kDiagramTypeDataSetDrop,
        [&](const QByteArray& data) { return data.size() >= before.size() + kSetBytes; });
    EXPECT_GE(after.size(), before.size() + kSetBytes);
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
