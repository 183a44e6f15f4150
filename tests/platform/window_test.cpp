// Window messages: sending, posting, response-table chaining, timers, deletion.
#include "platform/qt/app.h"
#include "platform/qt/window.h"

#include "platform/base/drop_handle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace win;

constexpr UINT kMsgA = WM_USER + 1;
constexpr UINT kMsgB = WM_USER + 2;

class Recorder : public Window {
public:
    using Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(Recorder);
    std::vector<std::pair<UINT, WPARAM>> got;
    std::vector<UINT> timers;
    int commands = 0;
    bool destroyInHandler = false;

    LRESULT EvA(WPARAM w, LPARAM) {
        got.emplace_back(kMsgA, w);
        if (destroyInHandler) Destroy(0);
        return 40 + static_cast<LRESULT>(w);
    }
    LRESULT EvB(WPARAM w, LPARAM) {
        got.emplace_back(kMsgB, w);
        return 1;
    }
    void EvTimer(UINT id) {
        timers.push_back(id);
        KillTimer(id);
    }
    void CmBase() { ++commands; }
};

VQ_DEFINE_RESPONSE_TABLE(Recorder, Window, OnMessage<&Recorder::EvA>(kMsgA),
                         OnMessage<&Recorder::EvB>(kMsgB), OnTimer<&Recorder::EvTimer>(),
                         OnCommand<&Recorder::CmBase>(500), OnCommand<&Recorder::CmBase>(501))

// A derived class handles message A and command 500 itself and passes the rest on.
class Derived : public Recorder {
public:
    using Recorder::Recorder;
    VQ_DECLARE_RESPONSE_TABLE(Derived);
    int ownA = 0, ownCommands = 0;
    LRESULT EvOwnA(WPARAM, LPARAM) {
        ++ownA;
        return DefaultProcessing();
    }
    void CmOwn() { ++ownCommands; }
};

VQ_DEFINE_RESPONSE_TABLE(Derived, Recorder, OnMessage<&Derived::EvOwnA>(kMsgA),
                         OnCommand<&Derived::CmOwn>(500))

// A window whose commands live partly in a part it owns: the part names its
// handlers in the window's table as the window names its own.
class Printing {
public:
    std::vector<UINT> commands;
    int reports = 0;
    void CmPrint() { commands.push_back(0); }
    void CmPage(UINT id) { commands.push_back(id); }
    void CePage(CommandEnabler& ce) { ce.Enable(ce.id != 612); }
    LRESULT EvReport(WPARAM w, LPARAM) {
        ++reports;
        return 70 + static_cast<LRESULT>(w);
    }
};

class PartOwner : public Window {
public:
    using Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(PartOwner);
    Printing& Print() const { return *print_; }
    int own = 0;
    void CmOwn() { ++own; }

private:
    std::unique_ptr<Printing> print_ = std::make_unique<Printing>();
};

} // namespace

template <> struct win::detail::HandlerTarget<Printing> : PartTarget<&PartOwner::Print> {};

namespace {

VQ_DEFINE_RESPONSE_TABLE(PartOwner, Window, OnCommand<&PartOwner::CmOwn>(600),
                         OnCommand<&Printing::CmPrint>(601),
                         OnCommandRange<&Printing::CmPage>(610, 612),
                         OnCommandEnableRange<&Printing::CePage>(610, 612),
                         OnMessage<&Printing::EvReport>(kMsgA))

void Pump() {
    QCoreApplication::processEvents();
}

TEST(WindowMessages, PostedArriveInOrderAfterTheSentOnes) {
    Recorder w;
    ASSERT_TRUE(w.Create());
    EXPECT_TRUE(w.Post(kMsgA, 1));
    EXPECT_TRUE(w.Post(kMsgB, 2));
    EXPECT_TRUE(PostMessage(w.GetHandle(), kMsgA, 3));
    EXPECT_EQ(w.Send(kMsgA, 9), 49);
    ASSERT_EQ(w.got.size(), 1u);
    Pump();
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {kMsgA, 9}, {kMsgA, 1}, {kMsgB, 2}, {kMsgA, 3}};
    EXPECT_EQ(w.got, expected);
}

TEST(WindowText, ALongTextGivenBeforeCreationBecomesTheTitle) {
    // Longer than a short string's inline buffer: the text lives on the heap.
    Recorder w;
    w.Attr().text = "Ein Fenstertitel über zwanzig Zeichen";
    ASSERT_TRUE(w.Create());
    EXPECT_EQ(w.GetWindowText(), "Ein Fenstertitel über zwanzig Zeichen");
    w.SetWindowText(w.GetWindowText() + " 2");
    EXPECT_EQ(w.GetWindowText(), "Ein Fenstertitel über zwanzig Zeichen 2");
}

TEST(WindowMessages, DestroyedWindowAnswersZeroAndDropsPosts) {
    auto w = std::make_unique<Recorder>();
    ASSERT_TRUE(w->Create());
    const HWND h = w->GetHandle();
    EXPECT_TRUE(w->Post(kMsgA, 1)); // queued before the window goes
    w->Destroy(0);
    EXPECT_FALSE(w->IsCreated());
    EXPECT_EQ(w->Send(kMsgA, 5), 0);
    EXPECT_FALSE(w->Post(kMsgA, 6));
    EXPECT_EQ(SendMessage(h, kMsgA, 7), 0);
    Pump();
    EXPECT_TRUE(w->got.empty());
    // The object itself is gone too: the stale handle reaches nothing.
    EXPECT_TRUE(w->Create());
    EXPECT_TRUE(w->Post(kMsgB, 8));
    w.reset();
    Pump();
    EXPECT_EQ(SendMessage(h, kMsgA, 1), 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST(WindowMessages, HandlerMayDestroyItsOwnWindow) {
    Recorder w;
    ASSERT_TRUE(w.Create());
    w.destroyInHandler = true;
    EXPECT_EQ(w.Send(kMsgA, 0), 40);
    EXPECT_FALSE(w.IsCreated());
    Pump();
    EXPECT_EQ(w.Send(kMsgA, 0), 0);
}

TEST(WindowMessages, WidgetDeletedByQtLeavesNoDanglingPointer) {
    Recorder w;
    ASSERT_TRUE(w.Create());
    delete w.Widget();
    EXPECT_EQ(w.Widget(), nullptr);
    EXPECT_FALSE(w.IsCreated());
    EXPECT_EQ(w.Send(kMsgA, 1), 0);
}

TEST(ResponseTable, DerivedHandlesFirstAndChainsToTheBase) {
    Derived d;
    ASSERT_TRUE(d.Create());
    // Message A: the derived handler runs and asks for the default processing,
    // which is the class library's (nothing), not the base class's table.
    d.Send(kMsgA, 1);
    EXPECT_EQ(d.ownA, 1);
    EXPECT_TRUE(d.got.empty());
    d.Send(kMsgB, 2); // only the base has it
    ASSERT_EQ(d.got.size(), 1u);
    d.Send(WM_COMMAND, MAKEWPARAM(500, 0), 0);
    d.Send(WM_COMMAND, MAKEWPARAM(501, 0), 0);
    EXPECT_EQ(d.ownCommands, 1);
    EXPECT_EQ(d.commands, 1);
    // A notification code other than a click is no command.
    d.Send(WM_COMMAND, MAKEWPARAM(501, LBN_SELCHANGE), HandleToLParam(d.GetHandle()));
    EXPECT_EQ(d.commands, 1);
}

TEST(ResponseTable, CommandsRouteUpTheParents) {
    Recorder parent;
    ASSERT_TRUE(parent.Create());
    auto* child = new Window(&parent, 3);
    ASSERT_TRUE(child->Create());
    EXPECT_TRUE(Window::RouteCommand(child, 501));
    EXPECT_EQ(parent.commands, 1);
    EXPECT_FALSE(Window::RouteCommand(child, 777));
}

TEST(ResponseTable, PartsOfTheWindowTakeTheirOwnHandlers) {
    PartOwner w;
    ASSERT_TRUE(w.Create());
    for (UINT id : {600u, 601u, 611u, 610u})
        EXPECT_TRUE(Window::RouteCommand(&w, id));
    EXPECT_FALSE(Window::RouteCommand(&w, 612)); // its enabler greys it
    EXPECT_FALSE(Window::RouteCommand(&w, 613));
    EXPECT_EQ(w.own, 1);
    EXPECT_EQ(w.Print().commands, (std::vector<UINT>{0, 611, 610}));
    EXPECT_EQ(w.Send(kMsgA, 5), 75);
    EXPECT_EQ(w.Print().reports, 1);
    for (auto [id, enabled] : {std::pair{610u, true}, {612u, false}}) {
        CommandEnabler ce;
        ce.id = id;
        EXPECT_TRUE(Window::RouteCommandEnable(&w, ce));
        EXPECT_TRUE(ce.handled);
        EXPECT_EQ(ce.enabled, enabled) << id;
    }
}

TEST(WindowTimers, DeliverTheProgramsOwnIds) {
    Recorder w;
    ASSERT_TRUE(w.Create());
    EXPECT_TRUE(w.SetTimer(1234, 1));
    QElapsedTimer clock;
    clock.start();
    while (w.timers.empty() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(w.timers.size(), 1u);
    EXPECT_EQ(w.timers[0], 1234u);
    EXPECT_FALSE(w.KillTimer(1234)); // the handler killed it already
}

TEST(WindowTree, ParentDeletesItsChildrenAndCondemnedWindowsGoLater) {
    auto* parent = new Window;
    auto* child = new Window(parent, 5);
    EXPECT_EQ(parent->ChildWithId(5), child);
    ASSERT_TRUE(parent->Create());
    EXPECT_TRUE(child->IsCreated());
    const HWND ch = child->GetHandle();
    App::Instance().Condemn(parent);
    EXPECT_TRUE(IsWindow(ch));
    Pump();
    EXPECT_FALSE(IsWindow(ch));
}

// A window kept alive (by a job still running under it) outlives its
// condemnation, with its children, until its last keeper lets it go.
TEST(WindowTree, AKeptWindowIsDeletedOnlyOnceLetGo) {
    auto* parent = new Window;
    auto* child = new Window(parent, 5);
    ASSERT_TRUE(parent->Create());
    const HWND ch = child->GetHandle();
    App::Instance().KeepAlive(parent);
    App::Instance().KeepAlive(parent);
    App::Instance().Condemn(parent);
    Pump();
    App::Instance().DeleteCondemned();
    EXPECT_TRUE(IsWindow(ch));
    App::Instance().LetGo(parent);
    Pump();
    EXPECT_TRUE(IsWindow(ch));
    App::Instance().LetGo(parent);
    Pump();
    EXPECT_FALSE(IsWindow(ch));
}

TEST(WindowGeometry, RectKeepsExclusiveEdgesAndMinimisedWindowsAreParked) {
    const RECT r = RectFromQRect(QRect(10, 20, 30, 40));
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_EQ(QRectFromRect(r), QRect(10, 20, 30, 40));
    Window w;
    w.Attr().style = 0;
    ASSERT_TRUE(w.Create());
    w.ShowWindow(SW_SHOW);
    w.SetWindowPos(50, 60, 300, 200, SWP_NOZORDER);
    EXPECT_EQ(w.GetWindowRect().Width(), 300);
    EXPECT_EQ(w.GetWindowRect().left, 50);
    w.ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(w.GetWindowRect().left, kMinimizedParkPosition);
}

// A window that records the drops it hears of.
class DropTarget : public Window {
public:
    using Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(DropTarget);
    std::vector<DropHandle> drops;
    LRESULT EvDropFiles(WPARAM drop, LPARAM) {
        drops.push_back(*DropHandleFromWParam(drop));
        return 0;
    }
};

VQ_DEFINE_RESPONSE_TABLE(DropTarget, Window, OnMessage<&DropTarget::EvDropFiles>(WM_DROPFILES))

// Drags the URLs onto the window's widget and drops them at a point; whether the
// widget took the drag and whether it took the drop.
std::pair<bool, bool> DragAndDrop(Window& w, const QList<QUrl>& urls, QPoint at) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Widget(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    if (enter.isAccepted()) QApplication::sendEvent(w.Widget(), &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

// Only a window that accepts files takes a drag, and only one that carries local
// files; the drop arrives from the event loop with the local names and the point.
TEST(WindowDrops, AcceptedFilesArriveAsDropFilesAfterTheDrag) {
    DropTarget w;
    ASSERT_TRUE(w.Create());
    const QList<QUrl> urls{QUrl::fromLocalFile("/tmp/a b.dgm"), QUrl("https://example.org/x"),
                           QUrl::fromLocalFile("/tmp/c.dgm")};
    EXPECT_EQ(DragAndDrop(w, urls, QPoint(3, 4)), std::make_pair(false, false));
    w.DragAcceptFiles(true);
    EXPECT_EQ(DragAndDrop(w, {QUrl("https://example.org/x")}, QPoint(3, 4)),
              std::make_pair(false, false));
    EXPECT_EQ(DragAndDrop(w, urls, QPoint(17, 9)), std::make_pair(true, true));
    EXPECT_TRUE(w.drops.empty());
    Pump();
    ASSERT_EQ(w.drops.size(), 1u);
    EXPECT_EQ(w.drops[0].names, (std::vector<std::string>{"/tmp/a b.dgm", "/tmp/c.dgm"}));
    EXPECT_EQ(w.drops[0].point.x, 17);
    EXPECT_EQ(w.drops[0].point.y, 9);

    // Set before the window is made, the wish holds for its widget.
    DropTarget early;
    early.DragAcceptFiles(true);
    ASSERT_TRUE(early.Create());
    EXPECT_EQ(DragAndDrop(early, urls, QPoint(1, 1)).second, true);
    w.DragAcceptFiles(false);
    EXPECT_EQ(DragAndDrop(w, urls, QPoint(1, 1)).first, false);
}

// A window destroyed or deleted between the drop and its delivery hears nothing.
TEST(WindowDrops, WindowGoneBeforeDeliveryGetsNothing) {
    DropTarget destroyed;
    destroyed.DragAcceptFiles(true);
    ASSERT_TRUE(destroyed.Create());
    auto deleted = std::make_unique<DropTarget>();
    deleted->DragAcceptFiles(true);
    ASSERT_TRUE(deleted->Create());
    const QList<QUrl> urls{QUrl::fromLocalFile("/tmp/a.dgm")};
    EXPECT_TRUE(DragAndDrop(destroyed, urls, QPoint(1, 1)).second);
    EXPECT_TRUE(DragAndDrop(*deleted, urls, QPoint(1, 1)).second);
    destroyed.Destroy(0);
    deleted.reset();
    Pump();
    EXPECT_TRUE(destroyed.drops.empty());
}

} // namespace
