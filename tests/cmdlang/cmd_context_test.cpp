// Contexts and the request builders: temporaries, node blocks, the current
// context across host callbacks, and the requests the builders send or refuse.
#include "cmdlang/cmd_context.h"

#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "fake_data_sets.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Runs f and returns the message of the AnyError it throws. An empty string means that nothing was
// thrown or that the message was empty; exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AnyError& e) {
        return e.Message();
    }
    return "";
}

TEST(CmdContextTest, TemporariesAndNodes) {
    CmdContext context(nullptr, "text");
    // The scope is declared after its context and therefore ends first, so the current context
    // never outlives the object it refers to.
    CmdContextScope scope(&context);
    EXPECT_STREQ(CurrentSource(), "text");
    Arry* a = new Arry(kArryDouble);
    CmdValue v;
    v.SetTempArray(a);
    context.RegisterTemp(a);
    EXPECT_EQ(context.TempCount(), 1);
    // Releasing takes the array off the context's list and turns the value back into a plain
    // number, so nothing refers to the array afterwards.
    v.ReleaseTemp();
    EXPECT_EQ(context.TempCount(), 0);
    EXPECT_EQ(v.type, kCmdNumber);
    // A temporary left registered is deleted with the context (checked by the
    // sanitizer builds); so are the strings held by nodes.
    CmdValue kept;
    kept.SetTempArray(new Arry(kArryDouble));
    CmdNode* first = context.NewNode();
    first->value.SetText("owned", 0);
    // A hundred further requests check that the first node, whose text is still in use, is not
    // handed out again.
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_NE(context.NewNode(), first);
    // SetSource returns the text it replaces, which lets a caller put it back later.
    EXPECT_EQ(context.SetSource("other"), std::string("text"));
    EXPECT_STREQ(CurrentSource(), "other");
}

TEST(CmdContextTest, CallbacksKeepTheCurrentContext) {
    RecordingHost host;
    CmdContext context(nullptr, nullptr);
    context.SetHost(&RecordingHost::Callback, &host);
    CmdContextScope scope(&context);
    host.hook = [](CmdRequest& r) {
        // This context dies when the hook returns. If the sender did not restore the current
        // context, the next access would go through a pointer to a destroyed object.
        CmdContext other(nullptr, nullptr);
        CmdContext::MakeCurrent(&other); // a nested run that forgets to restore
        r.result = 7;
        return true;
    };
    EXPECT_EQ(SendSimpleRequest(kReqDo), 7);
    EXPECT_EQ(CmdContext::Current(), &context);

    host.hook = nullptr;
    // A refused request becomes an error for the caller, except for kReqError below: refusing the
    // error output must not raise a further error.
    host.Refuse(kReqPause);
    EXPECT_EQ(ErrorOf([] { SendSimpleRequest(kReqPause); }),
              "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!");
    host.Refuse(kReqError);
    EXPECT_EQ(ErrorOf([] { SendSimpleRequest(kReqError); }), "");

    CmdContext hostless(nullptr, nullptr);
    CmdContextScope inner(&hostless);
    EXPECT_EQ(ErrorOf([] { RequireHost(); }), "Diese Funktion ist hier nicht erlaubt!");
    EXPECT_EQ(ErrorOf([] { SendSimpleRequest(kReqPause); }),
              "Diese Funktion ist hier nicht erlaubt!");
}

class RequestBuilderTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list: chain and host come
    // before context, and context before scope. The context takes the chain's access and the
    // address of the host, so both must exist first and go last.
    RequestBuilderTest() : chain(2), context(&chain.Access(), nullptr), scope(&context) {
        context.SetHost(&RecordingHost::Callback, &host);
    }
    FakeChain chain;
    RecordingHost host;
    CmdContext context;
    CmdContextScope scope;
};

TEST_F(RequestBuilderTest, ResolveDataSetByMode) {
    CmdValue result;
    CmdValue number;
    number.SetNumber(2);
    // Numbers count from 1 and indices from 0: number 2 gives index 1, which the chain of two sets
    // holds.
    EXPECT_EQ(ResolveDataSet(result, number, 0, 0), 1); // exists: no request
    EXPECT_EQ(result.type, kCmdDataSet);
    EXPECT_EQ(host.Count(kReqDataSet), 0);
    host.Answer(kReqDataSet, {4});
    number.SetNumber(5);
    // Number 5 becomes index 4, which is missing, so mode 0 asks the host. The index travels in
    // param1 and the mode in the incoming result.
    EXPECT_EQ(ResolveDataSet(result, number, 0, 0), 4);
    auto r = host.OfType(kReqDataSet).back();
    EXPECT_EQ(r.param1, 4);
    EXPECT_EQ(r.resultIn, 0);
    // Mode 1 only looks: a missing set gives -1 and the request count stays at 1.
    EXPECT_EQ(ResolveDataSet(result, number, 1, 0), -1); // missing: no request
    EXPECT_EQ(host.Count(kReqDataSet), 1);
    number.SetNumber(1);
    // Mode 2 asks the host even though set 1 exists, and the host's answer 4 takes the place of
    // index 0. The last argument arrives as param2.
    EXPECT_EQ(ResolveDataSet(result, number, 2, 3), 4);
    EXPECT_EQ(host.OfType(kReqDataSet).back().resultIn, 2);
    EXPECT_EQ(host.OfType(kReqDataSet).back().param2, 3);
    number.SetNumber(0);
    EXPECT_EQ(ErrorOf([&] { ResolveDataSet(result, number, 0, 0); }), "Ungültiger Datensatzindex!");
}

TEST_F(RequestBuilderTest, ObjectRequestsByHandleKind) {
    CmdRequest request;
    CmdValue plot;
    plot.SetHandle(kCmdPlot, 300);
    ASSERT_TRUE(ObjectRequest(request, plot, 0));
    EXPECT_EQ(request.type, kReqPlot);
    EXPECT_EQ(request.param1, 300);
    // The third argument limits the handle kinds: a plot passes with 0 and 2 but is refused with 1
    // | 4.
    EXPECT_TRUE(ObjectRequest(request, plot, 2));
    EXPECT_EQ(ErrorOf([&] { ObjectRequest(request, plot, 1 | 4); }),
              "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!");
    CmdValue set;
    set.SetDataSet(0);
    // With 0 a data set is no error but gives false, so the caller can treat it separately; with 2
    // it is refused by an exception.
    EXPECT_FALSE(ObjectRequest(request, set, 0));
    EXPECT_EQ(ErrorOf([&] { ObjectRequest(request, set, 2); }),
              "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!");
    CmdValue number;
    number.SetNumber(1);
    EXPECT_EQ(ErrorOf([&] { ObjectRequest(request, number, 0); }),
              "Diese Funktion benötigt ein Handle");

    EXPECT_EQ(ErrorOf([&] { FitRequest(request, plot, 2009, 0, 0); }),
              "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!");
    CmdValue fit;
    fit.SetHandle(kCmdFit, 5);
    host.Answer(kReqFit, {12});
    // The operation 2009 goes out in the request's result field, which the host then overwrites
    // with its answer 12.
    EXPECT_EQ(FitRequest(request, fit, 2009, 0, 0), 12);
    EXPECT_EQ(host.OfType(kReqFit).back().resultIn, 2009);

    // AnyObjectRequest also takes the data set for which ObjectRequest returned false, and builds
    // a request of its own type.
    ASSERT_TRUE(AnyObjectRequest(request, set, true, 0));
    EXPECT_EQ(request.type, kReqDataSetObject);
    set.SetDataSet(7);
    // Index 7 lies beyond the chain of two sets. With true as the last argument that is an error;
    // with false the host is asked, where -1 means no set and any index it gives lands in param1.
    EXPECT_EQ(ErrorOf([&] { DataSetObjectRequest(request, set, true); }),
              "Ungültiger Datensatzindex!");
    host.Answer(kReqDataSet, {-1});
    EXPECT_FALSE(DataSetObjectRequest(request, set, false));
    host.Answer(kReqDataSet, {7});
    EXPECT_TRUE(DataSetObjectRequest(request, set, false));
    EXPECT_EQ(request.param1, 7);
}

} // namespace
