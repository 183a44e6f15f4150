// The plot built-ins: creating plot windows and shaping their diagrams, curves,
// axes and legends, and the curve styles of data sets. Each sends a request to
// the plot window (or, for a data set's own style, to the client), starting with
// the record of the handle's diagram and curve numbers.
#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/data_set_access.h"
#include "cmdlang/plot_requests.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "datafiles/path_names.h"

namespace {

constexpr const char* kNoSingleArrays =
    "Einzelfelder können von Kurven derzeit nicht referenziert werden!";
constexpr const char* kNoColourArgs =
    "Nach einem Handle als Farbquelle sind keine weiteren Angaben erlaubt!";
constexpr const char* kNoSectionArgs = "Ausschnitt deaktivieren: Kein weiterer Parameter erlaubt!";
constexpr const char* kNoGroupArgs =
    "Zu Achsengruppen kann kein weiterer Parameter angegeben werden!";

// Kind masks of the window handles.
enum : int32_t {
    // The values are separate bits, so a built-in can combine the kinds it accepts: SETAXIS passes
    // all five, SETAXISTEXT passes all but kMaskImage, and the plot built-ins pass kMaskPlot
    // alone.
    kMaskView = 1,
    kMaskPlot = 2,
    kMaskFit = 4,
    kMaskOptics = 8,
    kMaskImage = 16,
};

// Fills the slot of a layout value that was left out. A caller who passes exactly this number is
// treated as having omitted it.
constexpr double kLayoutOmitted = -1000000.0;

// Sends the operation to the handle (a plot, or an existing data set, or a
// window of the accepted kinds) with the record, whose first two values become
// the handle's diagram and curve numbers (only the diagram with `keepSecond`).
// Returns the answer.
int32_t RecordRequest(CmdRequest& request, const CmdValue& h, int32_t accepted, int32_t code,
                      int32_t* record, intptr_t param3, bool keepSecond = false) {
    // A data set stands in for a plot, so it is refused wherever plots are not accepted. This is
    // checked apart from the kind mask, which has no bit for data sets.
    FailWrongType(h.type == kCmdDataSet && !(accepted & kMaskPlot));
    FailWrongType(!AnyObjectRequest(request, h, true, accepted));
    // Data sets have no diagram or curve, so both numbers are 0 for them. The caller's array
    // therefore needs room for two values, or for one with `keepSecond`, and whatever stood in
    // those places is overwritten.
    record[0] = h.type == kCmdDataSet ? 0 : h.diagram;
    if (!keepSecond) record[1] = h.type == kCmdDataSet ? 0 : h.curve;
    // The request carries only the address, so the record, and anything param3 points to, must
    // stay alive until SendHostRequest returns.
    request.param2 = reinterpret_cast<intptr_t>(record);
    request.param3 = param3;
    // The result field works in both directions: it takes the request code in and holds the answer
    // after sending.
    request.result = code;
    SendHostRequest(request);
    return request.result;
}

// The plot handle argument of the plot-only built-ins.
void RequirePlot(const CmdValue& h) {
    FailWrongType(h.type != kCmdPlot);
}

// For callers that need only the answer number. The request is local, so values returned in param2
// and param3 are lost; GETSEL calls RecordRequest directly to read them.
int32_t Answer(const CmdValue& h, int32_t accepted, int32_t code, int32_t* record,
               intptr_t param3 = 0) {
    CmdRequest request;
    return RecordRequest(request, h, accepted, code, record, param3);
}

// Gives the handle a new diagram or curve number and writes it back.
void Renumber(CmdValue& h, int32_t diagram, int32_t curve) {
    // Negative numbers mean "leave unchanged", so Renumber(p, -1, 3) changes the curve to 3 and
    // keeps the diagram.
    CmdValue changed = h;
    if (diagram >= 0) changed.diagram = diagram;
    if (curve >= 0) changed.curve = curve;
    SetHandleVariable(h, changed);
}

} // namespace

void CreateObjectRequest(CmdValue& result, int16_t handleType, const CmdValue& x) {
    CmdValue handle;
    // The number is 0 because the new object gets its own number only with the answer, which is
    // put into the result below.
    handle.SetHandle(handleType, 0);
    // Declared outside the branches because the request keeps a pointer to its characters until it
    // is sent.
    NewStr text;
    CmdRequest request;
    ObjectRequest(request, handle, 0);
    request.result = kWinReqCreate;
    // param3 tells the receiver how to read param2: 2 for no argument, 1 for a number. The string
    // form passes a pointer and leaves param3 as ObjectRequest set it.
    if (x.IsOmitted()) {
        request.param3 = 2;
    } else if (x.IsString()) {
        x.GetString(text);
        request.param2 = reinterpret_cast<intptr_t>(text.Text());
    } else {
        request.param2 = x.OptInt(0);
        request.param3 = 1;
    }
    SendHostRequest(request);
    result.SetHandle(handleType, request.result);
}

CMD_HANDLER(BuiltinPLOT) {
    (void)symbol;
    (void)count;
    CreateObjectRequest(result, kCmdPlot, args[0]);
}

CMD_HANDLER(BuiltinSELECT) {
    (void)symbol;
    (void)count;
    CmdValue& h = args[0];
    h.HandleNumber();
    // These kinds take a single number, stored as the curve, so the two further arguments that
    // plots allow must be absent.
    if (h.type == kCmdDataView || h.type == kCmdFit || h.type == kCmdOptics) {
        RejectExtraArg(args[2]);
        RejectExtraArg(args[3]);
        Renumber(h, -1, args[1].OptInt(-1));
    } else {
        RequirePlot(h);
        Renumber(h, args[1].OptInt(-1), args[2].OptInt(-1));
        // Omitted or negative means that no request is sent; 0 is a real value and does reach the
        // window. The handle has already been renumbered at this point.
        const int32_t redraw = args[3].OptInt(-1);
        if (redraw >= 0) {
            CmdRequest request;
            ObjectRequest(request, h, kMaskPlot);
            request.param2 = redraw;
            request.result = kWinReqRedraw;
            SendHostRequest(request);
        }
    }
    result = h;
}

CMD_HANDLER(BuiltinGETSEL) {
    (void)symbol;
    (void)count;
    RequirePlot(args[0]);
    int32_t which = args[1].OptInt(-1);
    // An index above 2 answers 0 without asking the window, while a negative or omitted one is
    // treated as 2 below. So 7 gives 0, and no argument gives the value returned in param3.
    if (which > 2) {
        result.SetNumber(0.0);
        return;
    }
    if (which < 0) which = 2;
    int32_t record[2];
    CmdRequest request;
    RecordRequest(request, args[0], kMaskPlot, kWinReqSelection, record, 0);
    // Must be read after the request was sent, since param2 held the record's address before.
    // Index 0 gives 1 whatever the window answered.
    const int32_t answers[3] = {1, int32_t(request.param2), int32_t(request.param3)};
    result.SetNumber(answers[which]);
}

CMD_HANDLER(BuiltinADDTOPLOT) {
    (void)symbol;
    (void)count;
    // Stays 0 when no target plot is given.
    int32_t target = 0;
    if (!args[1].IsOmitted()) {
        RequirePlot(args[1]);
        target = args[1].index;
    }
    CmdRequest request;
    // The test for an empty handle comes first, so AnyObjectRequest is not called for one.
    FailWrongType(args[0].type == kCmdNoHandle || !AnyObjectRequest(request, args[0], true, 0));
    request.param2 = target;
    // Packs two numbers into one: 2 and 3 give 2 * 256 + 3 = 515. The mask keeps a negative fourth
    // argument from changing the upper part; with both omitted the sum is -256 + 255 = -1.
    request.param3 = args[2].OptInt(-1) * 256 + (args[3].OptInt(-1) & 0xFF);
    request.result = kWinReqAddToPlot;
    SendHostRequest(request);
    result.SetHandle(kCmdPlot, request.result);
}

CMD_HANDLER(BuiltinADDDIAG) {
    (void)symbol;
    (void)count;
    CmdValue& p = args[0];
    RequirePlot(p);
    CmdRequest request;
    ObjectRequest(request, p, kMaskPlot);
    NewStr name;
    if (args[1].IsString()) {
        args[1].GetString(name);
        AddDefaultExt(name, ".dgm");
        const int32_t n = args[2].OptInt(-1);
        request.param2 = reinterpret_cast<intptr_t>(name.Text());
        // Values below -1 become -1, so a number given with a file name can never equal the -11111
        // that marks the numeric form below.
        request.param3 = n < -1 ? -1 : n;
    } else {
        request.param2 = args[1].OptInt(0);
        request.param3 = -11111;
    }
    request.result = kWinReqAddDiagram;
    SendHostRequest(request);
    // Only a positive answer selects the new diagram in the caller's handle; other answers leave
    // the handle alone but are still returned. The curve number is kept.
    if (request.result > 0) Renumber(p, request.result, -1);
    result.SetNumber(request.result);
}

CMD_HANDLER(BuiltinADDCURVE) {
    (void)symbol;
    (void)count;
    CmdValue& p = args[0];
    RequirePlot(p);
    const CmdValue& src = args[1];
    CmdCurveSource source;
    if (src.IsArray()) {
        // The source holds pointers to the arguments' own arrays, so nothing is copied here and
        // they must outlast the request. z stays unset if its argument is omitted.
        source.x = &src.Array();
        source.y = &args[2].Array();
        if (!args[3].IsOmitted()) source.z = &args[3].Array();
        // Curves always receive copies of single arrays.
        FailIf(args[4].OptInt(0) != 0, kNoSingleArrays);
        source.option = args[5].OptInt(1);
    } else {
        source.index = src.DataSetIndex(0);
        source.set = GetDataSet(source.index);
        source.link = args[2].OptInt(1);
        source.option = args[3].OptInt(1);
        // This form reads its option two places earlier than the array form, so the last two
        // arguments have no meaning and are refused instead of ignored.
        FailTooMany(!args[4].IsOmitted() || !args[5].IsOmitted());
    }
    int32_t record[2];
    const int32_t answer =
        Answer(p, kMaskPlot, kWinReqAddCurve, record, reinterpret_cast<intptr_t>(&source));
    if (answer > 0) Renumber(p, -1, answer);
    result.SetNumber(answer);
}

CMD_HANDLER(BuiltinSETDIAGTEXT) {
    (void)symbol;
    (void)count;
    RequirePlot(args[0]);
    NewStr texts[2];
    // A null pointer marks an omitted text, which keeps it apart from an empty string. Both texts
    // live outside the loop so that the pointers remain valid for the request.
    const char* pointers[2] = {nullptr, nullptr};
    for (int32_t i = 0; i < 2; ++i) {
        if (args[1 + i].IsOmitted()) continue;
        args[1 + i].GetString(texts[i]);
        pointers[i] = texts[i].Text();
    }
    int32_t record[2];
    result.SetNumber(
        Answer(args[0], kMaskPlot, kWinReqDiagText, record, reinterpret_cast<intptr_t>(pointers)));
}

CMD_HANDLER(BuiltinSETDIAGLAYOUT) {
    (void)symbol;
    (void)count;
    RequirePlot(args[0]);
    double values[6];
    for (int32_t i = 0; i < 6; ++i)
        values[i] = args[1 + i].OptDouble(kLayoutOmitted);
    int32_t record[2];
    result.SetNumber(
        Answer(args[0], kMaskPlot, kWinReqLayout, record, reinterpret_cast<intptr_t>(values)));
}

CMD_HANDLER(BuiltinSETAXIS) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    FailWrongType(!h.IsWindowHandle());
    const bool image = h.type == kCmdImage;
    // The conversion cuts toward zero, so -0.5 becomes axis 0 and does not count as negative in
    // the checks below.
    const int32_t axis = int32_t(args[1].Number());
    int32_t flags = 0;
    for (int32_t i = 0; i < 5; ++i) {
        // Bit i records that argument 2 + i was given, so the receiver can tell an explicit 0 from
        // a default. Giving only arguments 3 and 4 yields 2 | 4 = 6.
        if (!args[2 + i].IsOmitted()) flags |= 1 << i;
    }
    CmdAxisValues values;
    NewStr format;
    if (axis < 0) {
        if (image) {
            // With a negative axis an image still allows arguments 2 and 5, whose bits are 1 and
            // 8. Other windows allow none of the five.
            FailIf((flags & (2 | 4 | 16)) != 0, kNoSectionArgs);
        } else {
            FailIf(flags != 0, kNoGroupArgs);
        }
    }
    values.lo = args[3].OptDouble(0.0);
    values.hi = args[4].OptDouble(0.0);
    values.n = args[5].OptDouble(0.0);
    // For an image with a negative axis the sign of this value is flipped before sending, so 3
    // goes out as -3.
    if (image && axis < 0) values.n = -values.n;
    if (!args[6].IsOmitted()) {
        // Images take the format as a number, all other windows as a string; each goes into its
        // own field.
        if (image) {
            values.formatNumber = args[6].Number();
        } else {
            FailIf(!args[6].IsString(), "String erwartet!");
            args[6].GetString(format);
            values.formatText = format.Text();
        }
    }
    // The axis sits where the curve number normally goes. RecordRequest is therefore called with
    // `keepSecond`; without it the axis would be overwritten.
    int32_t record[4] = {0, axis, flags, args[2].OptInt(0)};
    CmdRequest request;
    RecordRequest(request, h, kMaskView | kMaskPlot | kMaskFit | kMaskOptics | kMaskImage,
                  kWinReqAxis, record, reinterpret_cast<intptr_t>(&values), true);
    result.SetBool(request.result != 0);
}

CMD_HANDLER(BuiltinSETAXISTEXT) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    FailWrongType(!h.IsWindowHandle());
    const int32_t axis = int32_t(args[1].Number());
    FailIf(!args[2].IsString(), "String erwartet!");
    NewStr text;
    args[2].GetString(text);
    // As in SETAXIS, the second value is the axis and must survive RecordRequest.
    int32_t record[2] = {0, axis};
    CmdRequest request;
    RecordRequest(request, h, kMaskView | kMaskPlot | kMaskFit | kMaskOptics, kWinReqAxisTitle,
                  record, reinterpret_cast<intptr_t>(text.Text()), true);
    result.SetBool(request.result != 0);
}

CMD_HANDLER(BuiltinSETCURVESTYLE) {
    (void)symbol;
    (void)count;
    // The first two values are left for RecordRequest to fill. There is no plot check here, so a
    // data set is accepted too and its own style is changed.
    int32_t record[6];
    for (int32_t i = 0; i < 4; ++i)
        record[2 + i] = args[1 + i].OptInt(-1);
    result.SetNumber(Answer(args[0], kMaskPlot, kWinReqCurveStyle, record));
}

CMD_HANDLER(BuiltinSETSYMBOL) {
    (void)symbol;
    (void)count;
    int32_t record[4] = {0, 0, args[1].OptInt(-1), args[2].OptInt(0)};
    result.SetNumber(Answer(args[0], kMaskPlot, kWinReqSymbol, record));
}

CMD_HANDLER(BuiltinSETCURVECOLOR) {
    (void)symbol;
    (void)count;
    // Zeroed because the colour source form sends the record before any colour has been put into
    // it.
    int32_t record[7] = {};
    const CmdValue& colour = args[1];
    if (colour.IsHandle()) {
        for (int32_t i = 2; i < 6; ++i)
            FailIf(!args[i].IsOmitted(), kNoColourArgs);
        // With param3 1 the request goes to the colour source. The same record is then sent on to
        // the target with param3 0, after RecordRequest has replaced its first two values with the
        // target's numbers.
        Answer(colour, kMaskPlot, kWinReqCurveColour, record, 1);
    } else {
        int32_t c = colour.OptInt(-1);
        // Values from -1 to 16 pass unchanged; others wrap into 1 to 16, so 17 becomes 1 and 20
        // becomes 4. The unsigned arithmetic keeps the remainder from going negative: -2 becomes
        // 14.
        if (c > 16 || c < -1) c = int32_t((uint32_t(c) - 1u) % 16u + 1u);
        record[2] = c;
        for (int32_t i = 0; i < 4; ++i)
            record[3 + i] = args[2 + i].OptInt(-2);
    }
    result.SetNumber(Answer(args[0], kMaskPlot, kWinReqCurveColour, record, 0));
}

CMD_HANDLER(BuiltinSETCOLORCODING) {
    (void)symbol;
    (void)count;
    // The defaults for omitted arguments differ by place. INT32_MAX in the seventh slot leaves -1
    // and -2 usable there as real values.
    int32_t record[8] = {0,
                         0,
                         args[1].OptInt(-1),
                         args[2].OptInt(-1),
                         args[3].OptInt(-2),
                         args[4].OptInt(-2),
                         args[5].OptInt(INT32_MAX),
                         args[6].OptInt(-1)};
    result.SetNumber(Answer(args[0], kMaskPlot, kWinReqColourCoding, record));
}

CMD_HANDLER(BuiltinSETCOLORREF) {
    (void)symbol;
    (void)count;
    int32_t record[3] = {0, 0, 0};
    double values[6];
    for (int32_t i = 0; i < 6; ++i) {
        // The bits show which values were given, since an omitted one is sent as 0.0. Giving the
        // first and third sets 1 | 4 = 5.
        if (!args[1 + i].IsOmitted()) record[2] |= 1 << i;
        values[i] = args[1 + i].OptDouble(0.0);
    }
    result.SetNumber(
        Answer(args[0], kMaskPlot, kWinReqColourRef, record, reinterpret_cast<intptr_t>(values)));
}

CMD_HANDLER(BuiltinSETSTYLES) {
    (void)symbol;
    (void)count;
    const CmdValue& src = args[1];
    // A plot source fills all three places with its index, diagram and curve. A data set puts its
    // index in the middle and leaves 0 on both sides.
    int32_t source[3] = {0, 0, 0};
    if (src.type == kCmdPlot) {
        source[0] = src.index;
        source[1] = src.diagram;
        source[2] = src.curve;
    } else {
        FailWrongType(src.type != kCmdDataSet);
        source[1] = src.index;
        GetDataSet(src.index);
    }
    int32_t record[2];
    result.SetNumber(
        Answer(args[0], kMaskPlot, kWinReqCopyStyles, record, reinterpret_cast<intptr_t>(source)));
}

CMD_HANDLER(BuiltinSETLEGEND) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    const CmdValue& x = args[1];
    // The -1 stays in place when a text is sent; the numeric form replaces it with 0 or 1.
    int32_t record[3] = {0, 0, -1};
    if (!x.IsString()) {
        RequirePlot(h);
        // Any non-zero number counts as 1, so -2 does as well.
        record[2] = x.Number() != 0.0 ? 1 : 0;
        result.SetNumber(Answer(h, kMaskPlot, kWinReqLegend, record));
        return;
    }
    NewStr text;
    x.GetString(text);
    // For a data set the text is stored as its comment, by a request without a record. This branch
    // must come before the plot check below, which would refuse the handle.
    if (h.type == kCmdDataSet) {
        CmdRequest request;
        DataSetObjectRequest(request, h, true);
        request.param2 = reinterpret_cast<intptr_t>(text.Text());
        request.result = kWinReqSetComment;
        SendHostRequest(request);
        result.SetNumber(request.result);
        return;
    }
    RequirePlot(h);
    result.SetNumber(
        Answer(h, kMaskPlot, kWinReqLegend, record, reinterpret_cast<intptr_t>(text.Text())));
}
