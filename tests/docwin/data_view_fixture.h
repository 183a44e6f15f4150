// A main frame and client with data sets for the data view and the data-set
// lists: sets made from value lists, the painters installed, and the data view's
// parts handed to the client as the program does at start-up.
#pragma once

#include "support/shell/dset_test_support.h"

#include "core/arrays/arry.h"
#include "shell/client/client_projects.h"
#include "docwin/data_view.h"
#include "docwin/dset_list.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/projects.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/draw/surface.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_settings.h"
#include "shell/client/velquo_data.h"
#include "platform/testing/test_driver.h"
#include "shell/plotframe/plot_frame.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <string>
#include <vector>

class DataViewTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        InstallCurvePainter2D();
        InstallSurfacePainter();
        frame->Widget()->setGeometry(0, 0, 900, 700);
        // The client answers drops, projects and the menu as the program's does.
        RegisterDataViewWindows();
    }
    void TearDown() override {
        DataWindow::SetDrawHookForTesting(nullptr);
        SetDataSetListRefusalForTesting(-1);
        DataSetTest::TearDown();
        SetClientDropHandler(nullptr);
        SetDataViewRequestHandler(nullptr);
        SetProjectWindowMaker(kDataViewProjectKind, nullptr);
        SetClientCommand(CM_NEWDATAVIEW, CM_NEWDATAVIEW, nullptr);
        SetClientCommand(CM_CREATEPLOT, CM_CREATEPLOT, nullptr);
        SetDataSetChoiceHandler(nullptr);
        SetDiagramCurvePainter(kDiagram2D, nullptr);
        SetDiagramCurvePainter(kDiagram3D, nullptr);
        SetDiagramCurvePainter(kDiagramContour, nullptr);
    }

    // `count` sets, each the curve y = x + i over x = 0 .. 9, named "" (D<n>).
    void MakeCurves(int32_t count) {
        ASSERT_TRUE(client->EnsureDataSet(count - 1));
        for (int32_t i = 0; i < count; ++i)
            SetCurve(i, 10, double(i));
    }
    // The same, named "S0", "S1", ...
    void MakeNamedCurves(int32_t count) {
        MakeCurves(count);
        for (int32_t i = 0; i < count; ++i)
            client->At(i)->SetName(("S" + std::to_string(i)).c_str());
    }
    void SetCurve(int32_t n, int32_t points, double offset) {
        std::vector<double> x, y;
        for (int32_t k = 0; k < points; ++k) {
            x.push_back(k);
            y.push_back(k + offset);
        }
        VelquoData* s = client->At(n);
        Store(s->X, x);
        Store(s->Y, y);
        s->Z.Destroy();
        s->noZ = 1;
    }
    // A 5 x 4 grid set.
    void SetGrid(int32_t n) {
        VelquoData* s = client->At(n);
        Store(s->X, {0, 1, 2, 3, 4});
        Store(s->Y, {0, 1, 2, 3});
        const int32_t sizes[2] = {5, 4};
        s->Z.ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < 5; ++i)
            for (int32_t k = 0; k < 4; ++k)
                *static_cast<double*>(s->Z.Array2DElementPtr(i, k)) = i * k;
        s->noZ = 0;
    }
    // A view of the sets with the given numbers (from 0).
    DataWindow* View(const std::vector<int32_t>& sets) {
        client->Chain().SetAllFlags(kSetInView, false);
        for (int32_t n : sets)
            client->At(n)->SetFlag(true, kSetInView);
        DataFrame* f = NewDataView(*client, kSetInView);
        return f ? f->View() : nullptr;
    }
    static std::string Caption(DataWindow* v) { return v->Parent()->GetWindowText(); }
    static QImage Grab(DataWindow* v) { return v->Widget()->grab().toImage(); }
};

// The same with a folder for project files and the test driver's boxes.
class DataViewProjectTest : public DataViewTest {
protected:
    void SetUp() override {
        DataViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    // Opening the project's own file asks whether the changes may be lost.
    bool Reopen(const std::string& file) {
        if (client->Projects().ProjectModified()) driver.AnswerNextBox(win::IDYES);
        return client->Projects().OpenProject(file.c_str(), false);
    }
    std::string LastBoxText() const {
        return driver.Boxes().empty() ? std::string() : driver.Boxes().back().text;
    }

    QTemporaryDir dir;
    win::TestDriver driver;
};
