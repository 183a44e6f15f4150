// The window built-ins: finding windows and data sets by number or name, and
// closing, showing, moving, sizing, colouring and titling windows. SETCOLOR and
// SETCOLOR16 also set a colour channel of packed-colour arrays.
#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/builtins/colour_functions.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"

#include <string>

namespace {

constexpr const char* kNotForDataSets =
    "Dieser Befehl kann auf Datensätze nicht angewendet werden!";
constexpr const char* kBadKind = "Ungültiger Handle-Typ!";
constexpr const char* kBadChannel = "Ungültiger Farbindex!";

enum : int32_t {
    kOpClose = kWinReqClose,
    kOpGetTitle = kWinReqGetTitle,
    kOpSetTitle = kWinReqSetTitle,
    kOpToolTip = kWinReqToolTip,
    kOpShow = kWinReqShow,
    kOpSetPos = kWinReqSetPos,
    kOpSetSize = kWinReqSetSize,
    kOpSetColour = kWinReqSetColour,
    kOpFind = kWinReqFind,
};

// FIND's flags on the kind: searched by name, kind not given.
enum : int32_t { kFindByName = kWinFindByCaption, kFindNoKind = kWinFindDiagramKinds };

// A window request to the handle's window (an undefined handle addresses id 0,
// which no window has). Returns the request for its answer and param1.
CmdRequest Window(const CmdValue& h, int32_t code, intptr_t p2 = 0, intptr_t p3 = 0) {
    // Data sets are refused before HandleNumber is read, so no request is sent for one.
    FailIf(h.type == kCmdDataSet, kNotForDataSets);
    const int32_t id = h.HandleNumber();
    CmdRequest request;
    request.type = kReqWindow;
    request.param1 = h.type == kCmdNoHandle ? 0 : id;
    request.param2 = p2;
    request.param3 = p3;
    // The field result carries the request code on the way out and the answer on the way back. The
    // filled request is returned as a copy, so callers can read the answer and, for titles, param1
    // as well.
    request.result = code;
    SendHostRequest(request);
    return request;
}

// Numbers from 2147483647 up are pinned to INT32_MAX, so 3e9 gives 2147483647; smaller ones go
// through OptInt. Number() is called first, so a value it refuses never reaches the default 0.
int32_t Required(const CmdValue& value) {
    return int32_t(value.Number() >= 2147483647.0 ? INT32_MAX : value.OptInt(0));
}

// SETCOLOR and SETCOLOR16 on a value that is no handle: channel `a` of the
// colours of x set to b (a number or an array).
void SetArrayChannel(CmdValue& result, CmdValue& x, const CmdValue& a, const CmdValue& b,
                     bool wide) {
    Arry& array = x.StaticArray(true);
    const double channel = a.Number();
    // Comparing with the four exact values also refuses fractions such as 1.5 and NaN, so the cast
    // below loses nothing.
    FailIf(!(channel == 0 || channel == 1 || channel == 2 || channel == 3), kBadChannel);
    const int32_t c = int32_t(channel);
    if (b.IsArray()) {
        if (wide) {
            ColorSetChannel16(array, b.Array(), c);
        } else {
            ColorSetChannel8(array, b.Array(), c);
        }
    } else {
        const double value = b.Number();
        // An array without dimensions has no element that could take a channel, so it first
        // becomes a single zero: a double in the wide form, otherwise an element of the array's
        // own type. This is done only when b is a number.
        if (array.NumDims() == 0 || !array.Descriptors()) {
            const int32_t one = 1;
            array.ConstructN(wide ? kArryDouble : array.Type(), 1, &one);
            CmdFillArray(array, wide ? 0.0 : 0.0);
        }
        if (wide) {
            // The wide form cuts the number to an integer, so 12.9 is set as 12; the other form
            // passes it on uncut.
            SetColorChannel(array, int32_t(value), c);
        } else {
            // ColorSetChannel8 wants its channel values as an array, so the number is spread over
            // one built from x's array. The copied contents are overwritten at once; the copy only
            // provides the dimensions.
            Arry values(kArryDouble);
            values.CopyConstruct(array, kArryDouble, 0);
            CmdFillArray(values, value);
            ColorSetChannel8(array, values, c);
        }
    }
    // The channel was written into x's own array, so the change has to be reported before x is
    // handed on as the result.
    NoteArrayChanged(x, true);
    result.Assign(x);
}

// Handles and arrays share this entry. For a handle `wide` changes only the argument check, since
// both forms send a ColorWord8 colour; for an array it selects the channel width.
void SetColour(CmdValue& result, CmdValue* args, bool wide) {
    CmdValue& x = args[0];
    if (wide) RejectExtraArg(args[3]);
    if (x.IsHandle()) {
        // A window takes one colour and no channel, so a third argument is an error here, while
        // SetArrayChannel needs it as the value.
        RejectExtraArg(args[2]);
        const double colour = args[1].OptDouble(double(0xFFFFFF));
        result.SetNumber(Window(x, kOpSetColour, intptr_t(int64_t(ColorWord8(colour))), 0).result);
        return;
    }
    SetArrayChannel(result, x, args[1], args[2], wide);
}

} // namespace

CMD_HANDLER(BuiltinCLOSE) {
    (void)symbol;
    (void)count;
    result.SetNumber(Window(args[0], kOpClose).result);
}

CMD_HANDLER(BuiltinGETTITLE) {
    (void)symbol;
    (void)count;
    // param1 goes out as the window id and comes back as the address of the title, so it is read
    // as text only when the answer is positive. Otherwise the result is an empty text.
    const CmdRequest request = Window(args[0], kOpGetTitle);
    const char* title = reinterpret_cast<const char*>(request.param1);
    result.SetText(request.result > 0 && title ? title : "", 0);
}

CMD_HANDLER(BuiltinSETTITLE) {
    (void)symbol;
    (void)count;
    // Window makes the same check, but only after its arguments are evaluated. Testing here
    // reports a data set before a bad title can raise its own error.
    FailIf(args[0].type == kCmdDataSet, kNotForDataSets);
    // The request carries only the address of the characters, so the string needs a name and must
    // live until Window returns.
    const std::string title = StringArgText(args[1]);
    result.SetNumber(
        Window(args[0], kOpSetTitle, reinterpret_cast<intptr_t>(title.c_str())).result);
}

CMD_HANDLER(BuiltinSHOWTOOLTIP) {
    (void)symbol;
    (void)count;
    FailIf(args[0].type == kCmdDataSet, kNotForDataSets);
    std::string text;
    const bool given = !args[1].IsOmitted();
    if (given) text = StringArgText(args[1]);
    // An omitted text is sent as address 0 and an empty one as the address of an empty string, so
    // the window can tell them apart.
    const intptr_t p2 = given ? reinterpret_cast<intptr_t>(text.c_str()) : 0;
    result.SetNumber(Window(args[0], kOpToolTip, p2, args[2].OptInt(0)).result);
}

CMD_HANDLER(BuiltinSHOW) {
    (void)symbol;
    (void)count;
    FailIf(args[0].type == kCmdDataSet, kNotForDataSets);
    result.SetNumber(Window(args[0], kOpShow, Required(args[1])).result);
}

CMD_HANDLER(BuiltinSETPOS) {
    (void)symbol;
    (void)count;
    FailIf(args[0].type == kCmdDataSet, kNotForDataSets);
    result.SetNumber(Window(args[0], kOpSetPos, Required(args[1]), Required(args[2])).result);
}

CMD_HANDLER(BuiltinSETSIZE) {
    (void)symbol;
    (void)count;
    FailIf(args[0].type == kCmdDataSet, kNotForDataSets);
    result.SetNumber(Window(args[0], kOpSetSize, Required(args[1]), Required(args[2])).result);
}

CMD_HANDLER(BuiltinSETCOLOR) {
    (void)symbol;
    (void)count;
    SetColour(result, args, false);
}

CMD_HANDLER(BuiltinSETCOLOR16) {
    (void)symbol;
    (void)count;
    SetColour(result, args, true);
}

// The first argument selects the kind, the second the name or number to look for. In object
// notation the first is also the variable that receives the handle, so it is read completely
// before it is overwritten.
CMD_HANDLER(BuiltinFIND) {
    (void)count;
    CmdValue& first = args[0];
    int32_t flags = 0;
    int32_t kind = 1;
    if (first.IsOmitted()) {
        flags |= kFindNoKind;
    } else if (first.IsHandle()) {
        kind = KindNumberOfType(first.type);
    } else {
        const double k = first.Number();
        // The range is tested before the cast, so NaN, -0.5 and 6.5 all become -1 and fail below,
        // while 2.7 is cut to 2.
        kind = k >= 0.0 && k <= 6.0 ? int32_t(k) : -1;
    }
    FailIf(kind < 0 || kind > 6, kBadKind);

    const CmdValue& what = args[1];
    const CmdValue& extra = args[2];
    // Both strings are declared outside the branches because p2 or p3 may point into them until
    // the request has been sent.
    std::string name;
    std::string extraText;
    intptr_t p2 = 0;
    intptr_t p3 = 0;
    if (what.IsString()) {
        name = StringArgText(what);
        flags |= kFindByName;
        p2 = reinterpret_cast<intptr_t>(name.c_str());
        // The third argument changes its type with the second: a number when searching by name, a
        // text when searching by number.
        p3 = extra.OptInt(0);
    } else {
        const int32_t number = what.OptInt(0);
        // Window numbers count from 1 in the language and from 0 in the request, so 3 is sent as 2
        // and an omitted number as -1. Data set numbers go unchanged.
        p2 = kind == 0 ? number : number - 1;
        if (!extra.IsOmitted()) {
            extraText = StringArgText(extra);
            p3 = reinterpret_cast<intptr_t>(extraText.c_str());
        }
    }

    CmdRequest request;
    request.param2 = p2;
    request.param3 = p3;
    request.result = kOpFind;
    CmdValue found;
    if (kind == 0) {
        request.type = kReqDataSetObject;
        request.param1 = (flags & kFindByName) ? 1 : 0;
        SendHostRequest(request);
        found.SetDataSet(int32_t(uint32_t(request.result) & 0xFFFFFFu));
    } else {
        request.type = kReqWindow;
        // kind - 1 is 0 to 5 here and shares the word with the flags, so the flags must stay clear
        // of the low three bits.
        request.param1 = (kind - 1) | flags;
        SendHostRequest(request);
        // The top byte of the answer is the kind and the low 24 bits the number: 0x02000005 is
        // number 5 of kind 2. The unsigned type keeps the shift from dragging in sign bits.
        const uint32_t answer = uint32_t(request.result);
        found.SetHandle(HandleTypeOfKind(int32_t(answer >> 24)), int32_t(answer & 0xFFFFFFu));
    }
    if (symbol < 0) {
        SetHandleVariable(first, found);
        result = first;
        return;
    }
    result = found;
}
