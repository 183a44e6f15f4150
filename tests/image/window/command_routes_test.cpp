// Every command of the image window's menus reaches its handler: each item of
// the menu bar and of the pop-up menus that the keys open is answered by the
// view (or, for the frame's and the program's commands, further up), and the
// view's enablers give each item the state they gave before the commands were
// spread over the window's parts: in an empty window, with a picture, and with
// masters, a list and a section as well. The view's table names each command
// once.
#include "image_window_fixture.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/masters/master_frame.h"
#include "image/geometry/image_rect.h"
#include "image/window/bitmap_view.h"
#include "image/window/section_operations.h"
#include "platform/qt/menu.h"
#include "platform/qt/response_table.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The menu resources of the pop-ups that the view's keys open.
constexpr int kPopupMenus[] = {17816, 17817, 17819, 17820, 17821, 17822};

// How the view answers one command in the three states: who takes the command
// ('v' the view, 'f' the frame or the program), then per state the enabler's
// verdict ('-' no enabler of the view, 'e' enabled, 'd' greyed) and its check
// mark ('.' none, '0' off, '1' on, '2' indeterminate).
struct Route {
    int id;
    const char* answer;
};

// clang-format off
const Route kRoutes[] = {
    {17825, "v e. e. e."}, {17826, "v e. e. e."}, {17827, "v e. e. e."}, {17843, "v -. -. -."},
    {17844, "v -. -. -."}, {17845, "v e. e. e."}, {17846, "v -. -. -."}, {17850, "v d. e. e."},
    {17851, "v d. e. e."}, {17852, "v d. e. e."}, {17853, "v d. e. e."}, {17854, "v d. e. e."},
    {17855, "v d. e. e."}, {17856, "v d. e. e."}, {17857, "v d. e. e."}, {17858, "v d. e. e."},
    {17859, "v d. e. e."}, {17880, "v -. -. -."}, {17881, "v -. -. -."}, {17882, "v -. -. -."},
    {17883, "v e0 e0 e0"}, {17884, "v e1 e1 e1"}, {17885, "v d1 d1 e1"}, {17886, "v d0 d0 e1"},
    {17887, "v d0 d0 d0"}, {17888, "v d0 d0 d0"}, {17890, "v -. -. -."}, {17891, "v d1 d1 d1"},
    {17892, "v d. d. d."}, {17893, "v d. d. d."}, {17894, "v d. d. d."}, {17895, "v -. -. -."},
    {17899, "v -. -. -."}, {17922, "v e. e. e."}, {17923, "v e1 e1 e1"}, {17924, "v e. e. e."},
    {17930, "v d. d. d."}, {17932, "v d. d. d."}, {17933, "v d. d. d."}, {17934, "v d. d. d."},
    {17935, "v d. d. d."}, {17936, "v d. d. d."}, {17937, "v d. d. d."}, {17950, "v d. d. d."},
    {17952, "v d. d. d."}, {17953, "v d. d. d."}, {17954, "v d. d. d."}, {17955, "v d. d. d."},
    {17956, "v d. d. d."}, {17957, "v d. d. d."}, {17970, "v d. d. e."}, {17972, "v d. d. e."},
    {17973, "v d. d. e."}, {17974, "v d. d. e."}, {17975, "v d. d. e."}, {17976, "v d. d. e."},
    {17977, "v d. d. e."}, {17978, "v d. d. e."}, {17985, "v d. e. e."}, {17987, "v d. e. e."},
    {17988, "v d. e. e."}, {17989, "v d. e. e."}, {17990, "v d. e. e."}, {17991, "v d. e. e."},
    {17992, "v d. e. e."}, {17993, "v d. e. e."}, {18070, "v d. d. d."}, {18071, "v e. e. e."},
    {18072, "v d. d. d."}, {18073, "v e. e. e."}, {18074, "v d. d. d."}, {18075, "v d. d. e."},
    {18125, "v -. -. -."}, {18127, "v d. e. e."}, {18129, "v d. d. e."}, {18130, "v d. d. e."},
    {18131, "v d. d. e."}, {18133, "v d. d. e."}, {18134, "v d. d. e."}, {18135, "v d. d. e."},
    {18136, "v d. d. e."}, {18143, "v d. d. e."}, {18144, "v d. d. e."}, {18145, "v d. d. e."},
    {18146, "v d. d. e."}, {18147, "v d. d. e."}, {18148, "v d. d. e."}, {18149, "v d. d. e."},
    {18155, "v d. d. e."}, {18156, "v e. e. e."}, {18157, "v d. d. e."}, {18158, "v d. d. e."},
    {18159, "v d. d. e."}, {18160, "v d. d. e."}, {18161, "v -. -. -."}, {18162, "v d0 d0 e1"},
    {18163, "v d. d. e."}, {18164, "v d. d. e."}, {18165, "v d. d. e."}, {18167, "v d. d. e."},
    {18168, "v d. d. e."}, {18169, "v d. d. e."}, {18170, "v d. d. e."}, {18171, "v d. d. e."},
    {18190, "v -. -. -."}, {18191, "v d. e. e."}, {18192, "v d. e. e."}, {18193, "v d. d. d."},
    {18194, "v d. d. d."}, {18195, "v d. e. e."}, {18196, "v d. e. e."}, {18197, "v e. e. e."},
    {18198, "v d. d. e."}, {18200, "v d. d. e."}, {18201, "v d. d. e."}, {18202, "v d. d. e."},
    {18203, "v d. d. e."}, {18204, "v d. d. e."}, {18205, "v d. d. e."}, {18207, "v d. d. e."},
    {18208, "v d. d. e."}, {18209, "v d. d. e."}, {18210, "v d. d. e."}, {18211, "v d. d. e."},
    {18212, "v d. d. e."}, {18213, "v d. d. e."}, {18214, "v d. d. e."}, {18219, "v -. -. -."},
    {18221, "v e. e. e."}, {18225, "v e. e. e."}, {18226, "v e. e. e."}, {18230, "v e. e. e."},
    {18231, "v e. e. e."}, {18232, "v e. e. e."}, {18233, "v e. e. e."}, {18234, "v e. e. e."},
    {18235, "v e. e. e."}, {18236, "v d. d. e."}, {18237, "v -. -. -."}, {18238, "v e. e. e."},
    {18244, "v e. e. e."}, {18245, "v -. -. -."}, {18246, "v -. -. -."}, {18247, "v e0 e0 e0"},
    {18248, "v -. -. -."}, {18249, "v -. -. -."}, {18250, "v d. d. e."}, {18251, "v d. d. e."},
    {18252, "v d. d. e."}, {18253, "v d. d. e."}, {18254, "v d. d. e."}, {18255, "v -. -. -."},
    {18257, "v d. d. e."}, {18258, "v d. d. e."}, {18259, "v -. -. -."}, {18260, "v -. -. -."},
    {18261, "v d. d. e."}, {18262, "v d. d. d."}, {18263, "v d. d. d."}, {18265, "v d. e. e."},
    {18266, "v d. e. e."}, {18267, "v d. d. d."}, {18268, "v d. d. d."}, {18269, "v d. e. e."},
    {18270, "v d. e. e."}, {18272, "v -. -. -."}, {18273, "v e. e. e."}, {18274, "v d. d. d."},
    {18275, "v d. d. d."}, {18276, "v e. e. e."}, {18281, "v e0 e0 e0"}, {18282, "v e. e. e."},
    {18283, "v d. e. e."}, {18285, "v d. d. e."}, {18286, "v d. d. e."}, {18287, "v d. d. e."},
    {18288, "v d. d. e."}, {18289, "v e. e. e."}, {18290, "v d. d. e."}, {18291, "v d. d. e."},
    {18292, "v d. d. e."}, {18293, "v d. d. d."}, {18294, "v e. e. e."}, {18295, "v d. d. e."},
    {18296, "v d. d. e."}, {18297, "v e. e. e."}, {18298, "v d. e. e."}, {18310, "v d. d. e."},
    {18311, "v d. d. e."}, {18312, "v d. d. e."}, {18313, "v d. d. e."}, {18314, "v d. d. e."},
    {18324, "v e. e. e."}, {18325, "v d. d. e."}, {18326, "v d. d. e."}, {18327, "v d. d. e."},
    {18328, "v d0 d0 d0"}, {18331, "v e. e. e."}, {18332, "v d. d. d."}, {18334, "v e. e. e."},
    {18335, "v e. e. e."}, {18336, "v d. d. d."}, {18337, "v d. d. e."}, {18338, "v d. d. d."},
    {18339, "v d. d. d."}, {18340, "v d. d. d."}, {18341, "v d. d. d."}, {18401, "v e0 e0 e0"},
    {18402, "v e. e. e."}, {18403, "v d. e. e."}, {18404, "v e. e. e."}, {18405, "v d. d. e."},
    {18406, "v d. d. e."}, {18407, "v d. d. e."}, {18408, "v d. d. e."}, {18409, "v e. e. e."},
    {18410, "v d. d. e."}, {18411, "v d. d. e."}, {18412, "v d. d. e."}, {18413, "v e. e. e."},
    {18414, "v d. d. e."}, {18415, "v d. d. e."}, {18416, "v d. d. e."}, {18417, "v d. d. e."},
    {18418, "v d. d. e."}, {18419, "v d0 d0 d0"}, {18430, "v e1 e1 e1"}, {18431, "v e0 e0 e0"},
    {18432, "v e0 e0 e0"}, {18433, "v e0 e0 e0"}, {18434, "v d. e. e."}, {18435, "v -. -. -."},
    {18438, "v d. e. e."}, {18440, "v -. -. -."}, {18441, "v -. -. -."}, {18442, "v -. -. -."},
    {18443, "v -. -. -."}, {18444, "v -. -. -."}, {18445, "v -. -. -."}, {18446, "v d. e. e."},
    {18447, "v d. e. e."}, {18448, "v d. d. e."}, {18471, "v -. -. -."}, {18472, "v -. -. -."},
    {18473, "v -. -. -."}, {18474, "v -. -. -."}, {18480, "v -. -. -."}, {18481, "v -. -. -."},
    {18482, "v -. -. -."}, {18483, "v -. -. -."}, {18484, "v -. -. -."}, {18485, "v -. -. -."},
    {18486, "v -. -. -."}, {18487, "v -. -. -."}, {18489, "v -. -. -."}, {18490, "v -. -. -."},
    {18491, "v -. -. -."}, {18492, "v -. -. -."}, {18493, "v -. -. -."}, {18494, "v -. -. -."},
    {18495, "v -. -. -."}, {18496, "v -. -. -."}, {18497, "v -. -. -."}, {18498, "v -. -. -."},
    {18499, "v -. -. -."},
};
// clang-format on

class CommandRoutesTest : public ImageWindowTest {
protected:
    // The ids of the menu bar's items while the image window is active, and of
    // the items of its pop-up menus.
    std::set<int> MenuIds() const {
        std::set<int> ids;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            Q_EMIT menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->menu())
                    walk(a->menu());
                else if (a->data().toInt() > 0)
                    ids.insert(a->data().toInt());
            }
        };
        for (QAction* top : frame->MainWindow()->menuBar()->actions())
            if (top->menu()) walk(top->menu());
        std::function<void(const std::vector<win::MenuItem>&)> items =
            [&](const std::vector<win::MenuItem>& list) {
                for (const win::MenuItem& item : list) {
                    if (item.IsPopup())
                        items(item.items);
                    else if (item.id > 0)
                        ids.insert(item.id);
                }
            };
        for (int menu : kPopupMenus) {
            const std::unique_ptr<win::Menu> loaded = win::Menu::Load(menu);
            EXPECT_NE(loaded, nullptr) << menu;
            if (loaded) items(loaded->Items());
        }
        return ids;
    }
    // The enabler's verdict on the command, as two characters.
    std::string Enabled(int id) const {
        win::CommandEnabler ce;
        ce.id = win::UINT(id);
        if (!view->AsWindow().EvCommandEnable(ce)) return "-.";
        std::string verdict = ce.enabled ? "e" : "d";
        verdict += ce.checked < 0 ? '.' : char('0' + ce.checked);
        return verdict;
    }
    // A picture with a master dark and flat, a list of two frames in use and an
    // active section.
    void FillWindow() {
        Arry dark, flat;
        MakePixelArray(dark, 12, 8);
        MakePixelArray(flat, 12, 8);
        view->Master(kMasterDark)->image.Swap(dark);
        view->Master(kMasterFlat)->image.Swap(flat);
        ImageList& list = view->List();
        list.SetEntry(0, "/nacht/m0.fits");
        list.SetEntry(1, "/nacht/m1.fits");
        list.Entry(0)->Reset();
        list.Entry(1)->Reset();
        list.master = 0;
        list.active = true;
        view->SectionOps().GetSection(0)->x = AxisRange{2, 1, 1};
        view->SectionOps().SetActive(view->SectionOps().GetSection(0));
        Settle();
    }
};

TEST_F(CommandRoutesTest, EveryMenuCommandReachesItsHandler) {
    const std::set<int> ids = MenuIds();
    ASSERT_GT(ids.size(), 150u);
    std::map<int, std::string> seen;
    for (int id : ids)
        seen[id] = std::string(view->AsWindow().HandlesCommand(win::UINT(id)) ? "v" : "f") + " " +
                   Enabled(id);
    Arry picture;
    MakePixelArray(picture, 12, 8);
    view->SetLocalImage(picture);
    Settle();
    for (int id : ids)
        seen[id] += " " + Enabled(id);
    FillWindow();
    for (int id : ids)
        seen[id] += " " + Enabled(id);

    std::map<int, std::string> expected;
    for (const Route& r : kRoutes)
        expected[r.id] = r.answer;
    for (const auto& [id, answer] : seen) {
        // The frame's and the program's commands are no concern of the view.
        const auto it = expected.find(id);
        EXPECT_EQ(answer, it == expected.end() ? "f -. -. -." : it->second) << id;
    }
    for (const Route& r : kRoutes)
        EXPECT_TRUE(seen.count(r.id)) << r.id << " is no longer on the menus";
}

// Each command has one way in the view's table and the rooms' fragments chained
// below it: no two command entries, and no two enablers, claim the same id, so
// that the order of the rooms' fragments decides nothing; and no range runs
// backwards.
TEST(CommandRoutesTable, NoTwoEntriesClaimOneCommand) {
    std::vector<const win::Response*> entries;
    for (const win::ResponseTable* t = &BitmapView::ClassResponseTable();
         t && t != &win::Window::ClassResponseTable(); t = t->base)
        for (size_t i = 0; i < t->count; ++i)
            entries.push_back(&t->entries[i]);
    const auto isCommand = [](const win::Response& r) {
        return r.kind == win::Response::Kind::Command ||
               r.kind == win::Response::Kind::CommandRange;
    };
    size_t commands = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const win::Response& a = *entries[i];
        if (!isCommand(a) && a.kind != win::Response::Kind::Enabler) continue;
        commands += isCommand(a) ? 1 : 0;
        EXPECT_LE(a.id, a.last) << a.id;
        for (size_t k = i + 1; k < entries.size(); ++k) {
            const win::Response& b = *entries[k];
            const bool sameKind = isCommand(a) ? isCommand(b) : b.kind == a.kind;
            if (sameKind && a.id <= b.last && b.id <= a.last)
                ADD_FAILURE() << a.id << ".." << a.last << " and " << b.id << ".." << b.last;
        }
    }
    EXPECT_GT(commands, 100u);
}

} // namespace
