// Diagram management in a plot window: the command ids of the diagram and axis
// menus handled in plot_diagrams.cpp, the arrangement values kept while the
// program runs, and DiagSort, the data of the stacking-order dialog.
#pragma once

#include "uikit/controls/drag_list.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>

class PlotWindow;

// Commands of the diagram and axis menus.
inline constexpr uint32_t CM_SAVE_DIAGRAMS = 6819;
inline constexpr uint32_t CM_CHOOSE_DIAGRAM = 6891;
inline constexpr uint32_t CM_NEW_DIAGRAM = 6893;
inline constexpr uint32_t CM_DELETE_DIAGRAMS = 6897;
inline constexpr uint32_t CM_ORDER_DIAGRAMS = 6898;
inline constexpr uint32_t CM_ARRANGE_DIAGRAMS = 6901;
inline constexpr uint32_t CM_DIAGRAM_COMMENT = 6904;
inline constexpr uint32_t CM_SAVE_DEFAULTS = 6923;
inline constexpr uint32_t CM_FIT_ALL_AXES = 6942;
inline constexpr uint32_t CM_SWAP_XY = 6945;
inline constexpr uint32_t CM_AXIS_STYLE_FIRST = 6949; // .. 6960: ticks and grid lines
inline constexpr uint32_t CM_AXIS_STYLE_LAST = 6960;
inline constexpr uint32_t CM_SELECTED_TO_PARENT = 11712;
// The command the page's selection goes to the parent window with.
inline constexpr uint32_t CM_DOCUMENT_SELECTION = 11711;
// The client's quick selection (Alt with a digit, plus or minus): wParam the key.

// The arrangement dialog and its controls.
inline constexpr int kArrangeTemplate = 2200;
inline constexpr int32_t kArrangeHelpId = 4545;
inline constexpr int IDC_ARRANGE_COUNT = 2201;
inline constexpr int IDC_ARRANGE_SPACING = 2202;
inline constexpr int IDC_ARRANGE_REFERENCE = 2203;
inline constexpr int IDC_ARRANGE_MARGIN = 2204;
inline constexpr int IDC_ARRANGE_FLAGS = 2210; // .. 2214, one box per flag bit
inline constexpr int IDC_ARRANGE_OK = 2216;

// Flags of PlotWindow::ArrangeInGrid.
enum : uint32_t {
    kArrangeColumnCount = 0x01, // the count is the number of columns
    kArrangeByColumns = 0x02,   // fill column after column
    kArrangeResize = 0x04,      // fit the diagram sizes into the cells
    kArrangeEqualData = 0x08,   // with kArrangeResize: equal data areas from one diagram
    kArrangePrintable = 0x10,   // only the printable area of the page
};

// The arrangement values; they stay as the user left them while the program runs.
struct ArrangeValues {
    int32_t count = 2;
    double spacing = 2;
    double margin = 0;
    uint32_t flags = kArrangeResize | kArrangeEqualData | kArrangePrintable;
};
ArrangeValues& CurrentArrangeValues();

// The data of the order dialog: the list shows the diagrams top of the stack
// last, and the logged moves are applied to the page in the order they were made.
class DiagSort : public DragListData {
public:
    explicit DiagSort(PlotWindow* window) : window(window) {}
    void Fill(HDragList* list) override;
    bool Apply(HDragList* list) override;

    PlotWindow* window;
};

class Diagram;
class ProfileKey;
namespace win {
class Window;
}

// Building a diagram from a stored style, the dialog that asks for the kind of a
// new diagram and the choice of a template diagram from a plot file belong to
// the diagram settings dialogs, a library above this one; it installs them at
// start-up. Until then a style is the type's built-in diagram with its default
// axes, the dialog makes a diagram of the requested type from the stored style,
// and templates are refused with a message.
using DiagramStyleBuilder = Diagram* (*)(int32_t type, int32_t form, ProfileKey* section);
// The dialog: type 2, 3 or 4 preselected; `contour` (may be null) receives the
// state of its contour-lines box; without free choice only the types that fit
// the requested dimensionality can be chosen. Null when cancelled.
using DiagramStyleDialog = Diagram* (*)(win::Window* parent, int32_t type, int16_t* contour,
                                        bool freeChoice);
// A template diagram from a plot file (name preset, may be null); index as the
// diagram number in the file, -1 to ask, below -1 the last. Null when none.
using DiagramTemplateChooser = Diagram* (*)(win::Window* parent, const char* name, int32_t index);
void InstallDiagramStyleServices(DiagramStyleBuilder builder, DiagramStyleDialog dialog,
                                 DiagramTemplateChooser chooser);
Diagram* CreateDiagramFromStyleHook(int32_t type, int32_t form, ProfileKey* section);
Diagram* RunDiagramStyleDialogHook(win::Window* parent, int32_t type, int16_t* contour = nullptr,
                                   bool freeChoice = true);
Diagram* ChooseDiagramTemplateHook(win::Window* parent, const char* name, int32_t index);

// The axis chooser's list: for each axis id of the diagram its name, with
// ":  title" when the axis has a title; ids without an axis are left out, and
// the list ends at the first id whose group does not exist.
class AxisIList : public IdxListBox {
public:
    AxisIList(win::Window* parent, int id, const Diagram& diagram, int32_t initial);
    int AddEntry(int value) override;

private:
    const Diagram& diagram_;
};

class AxisListGenerator : public ListGenerator {
public:
    AxisListGenerator(const Diagram& diagram, int32_t initial)
        : diagram(diagram), initial(initial) {}
    IdxListBox* Create(win::Window* dialog, int id) override;

    const Diagram& diagram;
    int32_t initial;
};
