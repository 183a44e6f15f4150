// The interpreter's own built-ins: values of symbols, assignment, ASSIGN and SET,
// the keywords and statements that steer control flow through the host, loops,
// EXEC, EVAL, tool buttons and event links, and the not-yet-available answer.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_nesting.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_new_op.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Written by SetLastStarError and read by GETERROR. Reading does not reset it, so the same value
// comes back until the next SetLastStarError call.
int32_t gLastStarError = 0;

const char kBadButton[] = "Ungültiger Tool-Button-Index!";
const char kBadLink[] = "Ungültiger Link-Index!";
// EVAL compares its depth with this before counting itself, so depths 0 to 99 pass: 100 nested
// calls can run and the 101st throws.
constexpr int32_t kMaxEvalNesting = 100;

// The text of a string argument (a literal decoded), or null when omitted.
bool TextOf(const CmdValue& v, NewStr& out) {
    // An omitted argument leaves `out` untouched. Callers use the false to tell "not given" from
    // an empty string, which returns true.
    if (v.IsOmitted()) return false;
    v.GetString(out);
    return true;
}

// Asks the host to load a command file into `out` (request 3 with mode -1);
// returns the host's answer, non-zero on success.
int32_t LoadCommandFile(const char* name, NewStr& out) {
    // The request carries the bare addresses of `name` and `out`, so both must stay alive until
    // SendHostRequest returns.
    CmdRequest request;
    request.type = kReqExec;
    request.param1 = reinterpret_cast<intptr_t>(name);
    request.param2 = -1;
    request.param3 = reinterpret_cast<intptr_t>(&out);
    SendHostRequest(request);
    return request.result;
}

// An answer of 0 from the host means the keyword does not fit its place in the program. With a
// message, as for BREAK, CONTINUE and ELSE, that becomes an error; DO passes null and gets the 0
// back as its result.
int32_t KeywordRequest(int32_t type, const char* misplaced) {
    const int32_t answer = SendSimpleRequest(type);
    if (answer == 0 && misplaced) throw AnyError(misplaced);
    return answer;
}

// Copies an array source into a static target array as "=" does.
void AssignArray(CmdValue& target, Arry& a, const CmdValue& source) {
    // A number keeps the target's shape and goes into every element.
    if (source.IsNumber()) {
        CmdFillArray(a, source.Number());
        return;
    }
    if (source.IsHandle() || source.IsOmitted())
        throw MathError("Handles können nicht in anderen Variablentypen gespeichert werden!");
    Arry& s = *source.array;
    // An empty source empties the target instead of failing.
    if (!s.Descriptors() || !s.Data() || s.NumDims() == 0) {
        a.Reset();
        return;
    }
    // The -2 stands for a target without descriptors: it is neither 0 nor 1, so such a target
    // skips the element copy and takes the source's shape further down.
    const int32_t shape = a.Descriptors() ? a.CompareShape(s) : -2;
    if (shape == 0 || shape == 1) {
        a.CopyElements(s);
        return;
    }
    // Assignment lets a temporary target through only when its block is shared, that is, as a view
    // of a stored array. Values can be written through such a view, but it cannot take on another
    // shape.
    if (target.type == kCmdTempArray) throw MathError("Die Feldformen sind nicht identisch!");
    // A private double temporary is taken over instead of copied; it is released
    // by the caller afterwards and then holds the target's old data.
    if (source.type == kCmdTempArray && !s.IsShared() && s.Type() == a.Type() && &s != &a) {
        // The element types must match because the swap carries the type along: a double source
        // swapped into a float target would turn the target into a double array. Shared blocks are
        // excluded since another array still uses them. Both cases go to the copy below.
        a.Swap(s);
        return;
    }
    a.Copy(s, 0);
}

// Copies data set `source` into the data set of the target handle (request 10).
void CopyDataSet(CmdValue& target, const CmdValue& source, int32_t mode) {
    // The source is looked up before the target is resolved, so an error raised for the source
    // leaves the target as it was.
    const int32_t from = source.DataSetIndex(0);
    GetDataSet(from);
    CmdValue resolved;
    const int32_t to = ResolveDataSet(resolved, target, 0, 0);
    // A negative index ends the copy without an error or a host request; the caller still returns
    // the target as its result.
    if (to < 0) return;
    CmdRequest request;
    request.type = kReqDataSetCopy;
    request.param1 = to;
    request.param2 = from;
    // "=" passes 0 here and ASSIGN passes 2.
    request.param3 = mode;
    SendHostRequest(request);
}

// Carries out "=" and the part of SET that does not concern handle variables. The order of the
// cases matters: a pair of data sets is settled first, so "=" copies data even if the target is a
// handle variable, and the kind changes of step 4 must come before steps 5 and 6, which go by the
// target's new type.
void Assignment(CmdValue& result, CmdValue& target, CmdValue& source) {
    // 1. Data set to data set copies the data.
    if (target.type == kCmdDataSet && source.type == kCmdDataSet) {
        CopyDataSet(target, source, 0);
        result.Assign(target);
        return;
    }
    // 2. A handle variable takes handles only.
    if (target.IsHandle() && target.origin != 0) {
        // A non-zero origin is the symbol position that BuiltinVariable puts into handles read
        // from a variable. A handle without it has no variable behind it that could be rebound.
        if (!source.IsHandle())
            throw MathError(
                "Handles können andere Variablentypen nur mit Set() bzs. DS() zugewiesen werden!");
        SetHandleVariable(target, source);
        result.Assign(target);
        return;
    }
    // 3. Strings go into variables only.
    if (source.IsString()) {
        if (!target.IsVariableHeld())
            throw MathError("Die Zuweisung eines Strings ist hier nicht möglich!");
        MakeStringVariableFrom(target, source);
        result.Assign(target);
        return;
    }
    // 4. Variables change their kind with the source.
    if (target.IsVariableHeld()) {
        // A number assigned to an array variable matches no branch here, so the variable stays an
        // array: with a 1000-element `a`, `a = 3` reaches AssignArray and sets all 1000 elements
        // to 3. ASSIGN(a, 3) instead turns `a` into a number.
        if (source.IsArray()) {
            if (target.type != kCmdArrayVar) MakeArrayVariable(target);
        } else if (source.IsHandle()) {
            throw MathError("Handles können nicht in anderen Variablentypen gespeichert werden!");
        } else if (source.IsNumber() && target.type == kCmdStringVar) {
            // The conversion makes the target a number reference, so the value itself is written
            // by step 5.
            MakeNumberVariable(target);
        }
    }
    // 5. A number reference takes one number.
    if (target.type == kCmdNumRef || target.type == kCmdElemRef) {
        // NumberPtr gives null for a source that is not a single number, which is how an array on
        // the right of a scalar is caught.
        const double* p = source.NumberPtr();
        if (!p || !target.numRef)
            throw MathError("Die Zuweisung eines Arrays an einen Skalar ist nicht sinnvoll!");
        *target.numRef = *p;
        // An element reference writes straight into the memory of an array, so that array has to
        // be reported as changed; a plain number has no array to report.
        if (target.type == kCmdElemRef) NoteArrayChanged(target, true);
        result.Assign(target);
        source.ReleaseTemp();
        return;
    }
    // 6. Anything else must be a stored array.
    Arry* a = nullptr;
    // These targets already have an array to write to. A temporary counts only when it shares its
    // block, because a value written to a private temporary would be lost with it.
    if (target.type == kCmdArrayRef || target.type == kCmdArrayVar ||
        (target.type == kCmdTempArray && target.array && target.array->IsShared())) {
        a = target.array;
    } else if (target.IsVariableHeld()) {
        a = &target.StaticArray(true);
    } else if (target.type == kCmdTempArray) {
        throw MathError("Die Zuweisung an temporäre Felder ist nicht sinnvoll!");
    } else {
        throw MathError("Die Zuweisung an Zahlenwerte ist nicht sinnvoll!");
    }
    if (!source.IsNumber() && !source.IsArray())
        throw MathError("Handles können nicht in anderen Variablentypen gespeichert werden!");
    AssignArray(target, *a, source);
    // A view of a stored array (a shared block) changes the array it shows.
    NoteArrayChanged(target, true);
    // The result is taken from the target before the source is released.
    result.Assign(target);
    // 7. A temporary source is no longer needed (unless it is the target itself).
    if (!(source.type == kCmdTempArray && source.array == target.array)) source.ReleaseTemp();
}

// Vector form of ASSIGN: numbers and one-dimensional arrays joined into one array.
void AssignVector(CmdValue& result, CmdValue* args, int32_t count) {
    // Works in two passes: the first checks the arguments and adds up the length, the second fills
    // a local vector. ASSIGN(v, 1, w, 5) with three elements in `w` gives total 5: 1 at index 0,
    // `w` at 1 to 3 and 5 at index 4.
    CmdValue& target = args[0];
    if (!target.IsVariableHeld() && !target.IsArray())
        throw MathError("Vektor-Assign() ist nur für lokale Variablen möglich!");
    // Summed in 64 bits so that the limit is tested before the total is narrowed to int32_t; a
    // 32-bit sum could overflow before the test.
    int64_t total = 0;
    for (int32_t i = 1; i < count; ++i) {
        const CmdValue& v = args[i];
        if (v.IsNumber() || v.type == kCmdDataSet || v.IsOmitted()) {
            total += 1;
        } else if (v.IsArray()) {
            if (!v.array || !v.array->Descriptors() || v.array->NumDims() != 1)
                throw MathError("Skalar oder eindimensionales Array erwartet!");
            total += v.array->Count();
        } else {
            throw MathError("Skalar oder eindimensionales Array erwartet!");
        }
        if (total > INT32_MAX) throw MathError("Zu viele Vektor-Elemente!");
    }
    // The values are collected apart from the target because the target may also be a source:
    // ASSIGN(v, v, 7) reads the old `v` in full before it is overwritten, and so appends 7.
    Arry vector(kArryDouble);
    vector.Construct1D(kArryDouble, int32_t(total));
    double* out = reinterpret_cast<double*>(vector.FirstPtr());
    for (int32_t i = 1; i < count; ++i) {
        const CmdValue& v = args[i];
        if (v.type == kCmdDataSet || v.IsOmitted()) throw MathError(kNeedArray);
        if (v.IsNumber()) {
            *out++ = v.Number();
            continue;
        }
        // The copy converts any element type to double, which the memcpy into the double vector
        // relies on.
        Arry part;
        part.CopyConstruct(*v.array, kArryDouble, 0);
        const int32_t n = part.Count();
        std::memcpy(out, part.FirstPtr(), size_t(n) * sizeof(double));
        out += n;
    }
    Arry& a = target.StaticArray(true);
    a.Copy(vector, 0);
    NoteArrayChanged(target, false);
    result.Assign(target);
}

// Starts a loop over the channels of a colour array. The first channel is chosen and loaded here;
// the state then goes to the host, which carries on from it. `mask` is the handler's default and
// gives way to the fourth argument when that is given.
void ChannelLoop(CmdValue& result, CmdValue* args, int32_t count, int32_t mask, bool wide) {
    Arry& colours = args[0].StaticArrayData();
    CmdValue& holder = args[1];
    // The loop array must outlive this call, so the holder has to be a variable, a stored array or
    // a view of one; a private temporary is refused.
    const bool canHold = holder.IsVariableHeld() || holder.type == kCmdArrayRef ||
                         (holder.type == kCmdTempArray && holder.array && holder.array->IsShared());
    if (count < 2 || !canHold)
        throw MathError("Die erste Variable muss ein Feld aufnehmen können!");
    Arry& loop = holder.StaticArray(true);
    auto state = std::make_unique<ChannelLoopState>();
    state->wide = wide ? 1 : 0;
    state->colours = &colours;
    state->loop = &loop;
    // The channel variable is optional: an argument that is not a number reference is passed over
    // without an error.
    if (count > 2 && args[2].type == kCmdNumRef) state->channelVar = args[2].numRef;
    if (ArgGiven(args, count, 3)) mask = args[3].OptInt(mask);
    state->mask = mask;
    // Starts before channel 0, so that the first Next can select it.
    state->channel = -1;
    // If Next finds no channel, nothing is sent to the host and the unique_ptr frees the state on
    // return.
    if (state->Next()) {
        state->Load();
        CmdRequest request;
        request.type = kReqChannelLoop;
        request.param1 = reinterpret_cast<intptr_t>(state.get());
        SendHostRequest(request);
        state.release(); // the host owns it now
        NoteFieldChanged(&colours);
    }
    result.Assign(args[0]);
}

} // namespace

// Lies outside the unnamed namespace so that other source files can set the value that GETERROR
// returns.
void SetLastStarError(int32_t error) {
    gLastStarError = error;
}

// --- Internal entries and values of symbols ----------------------------------------

CMD_HANDLER(BuiltinNoOp) {
    (void)result;
    (void)symbol;
    (void)args;
    (void)count;
}

// Answers for built-ins that are listed in the symbol table but cannot run yet: it throws on every
// call, naming the symbol. snprintf cuts the text to the size of an AnyError message.
CMD_HANDLER(BuiltinPending) {
    (void)result;
    (void)args;
    (void)count;
    // The symbol may arrive with a negative sign; its magnitude is the table position.
    const int32_t position = std::abs(symbol);
    const char* name = CmdSymbolTable::At(position).name;
    char message[AnyError::kMessageSize];
    std::snprintf(message, sizeof message, "%s ist in dieser Version noch nicht verfügbar!", name);
    throw AnyError(message);
}

// Hands out the stored value through Assign, whereas BuiltinVariable gives a number as a reference
// into the table.
CMD_HANDLER(BuiltinConstant) {
    (void)args;
    (void)count;
    result.Assign(CmdSymbolTable::At(std::abs(symbol)).value);
}

CMD_HANDLER(BuiltinVariable) {
    (void)args;
    (void)count;
    const int32_t position = std::abs(symbol);
    CmdValue& stored = CmdSymbolTable::At(position).value;
    // A number is returned as a reference to its storage in the table, which is what makes it
    // assignable: for `x = 3` the result points at stored.number, and step 5 of Assignment writes
    // the 3 through that pointer.
    if (stored.type == kCmdNumRef) {
        result.ReleaseString();
        result.SetEmpty(kCmdNumRef);
        result.numRef = &stored.number;
        return;
    }
    result.Assign(stored);
    // Marks the handle as read from this variable. Assignment and SET test the origin to decide
    // whether there is a variable to rebind.
    if (stored.IsHandle()) result.origin = uint16_t(position);
}

// Takes its input from `result` instead of `args`: the caller must have set index and component
// there before the call.
CMD_HANDLER(BuiltinComponentRef) {
    (void)symbol;
    (void)args;
    (void)count;
    DataSetFieldLiteral(result, result.index, result.component);
}

// --- Keywords ----------------------------------------------------------------------

CMD_HANDLER(BuiltinEXIT) {
    (void)symbol;
    (void)args;
    (void)count;
    result.SetNumber(SendSimpleRequest(kReqExit));
}

CMD_HANDLER(BuiltinQUIT) {
    (void)symbol;
    (void)args;
    (void)count;
    result.SetNumber(SendSimpleRequest(kReqQuit));
}

CMD_HANDLER(BuiltinCLRVARS) {
    (void)result;
    (void)symbol;
    (void)args;
    (void)count;
    // Differs from CLRHNDLS only in the argument, 1 here and 2 there. Neither touches `result`.
    ClearCommandVariables(1);
}

CMD_HANDLER(BuiltinCLRHNDLS) {
    (void)result;
    (void)symbol;
    (void)args;
    (void)count;
    ClearCommandVariables(2);
}

CMD_HANDLER(BuiltinBREAK) {
    (void)symbol;
    (void)args;
    (void)count;
    result.SetNumber(KeywordRequest(kReqBreak, "Falsch platzierte 'break' Anweisung!"));
}

CMD_HANDLER(BuiltinCONTINUE) {
    (void)symbol;
    (void)args;
    (void)count;
    result.SetNumber(KeywordRequest(kReqContinue, "Falsch platzierte 'continue' Anweisung!"));
}

CMD_HANDLER(BuiltinELSE) {
    (void)symbol;
    (void)args;
    (void)count;
    result.SetNumber(KeywordRequest(kReqElse, "Falsch platzierte 'else' Anweisung!"));
}

CMD_HANDLER(BuiltinDO) {
    (void)symbol;
    (void)args;
    (void)count;
    result.SetNumber(KeywordRequest(kReqDo, nullptr));
}

// --- Statements --------------------------------------------------------------------

CMD_HANDLER(BuiltinIF) {
    (void)symbol;
    (void)count;
    // IF, ELSIF and WHILE share EvalCondition and differ only in the request type they pass.
    EvalCondition(result, args[0], kReqIf);
}

CMD_HANDLER(BuiltinELSIF) {
    (void)symbol;
    (void)count;
    EvalCondition(result, args[0], kReqElsIf);
}

CMD_HANDLER(BuiltinWHILE) {
    (void)symbol;
    (void)count;
    EvalCondition(result, args[0], kReqWhile);
}

// FOREACH(array, element, index...) prepares the first step itself and leaves the rest to the
// host. The state keeps the index variables in vars[0] to vars[dims - 1] and the element variable
// in vars[dims]: for a 2D array, FOREACH(a, v, i, j) puts `i` in vars[0], `j` in vars[1] and `v`
// in vars[2].
CMD_HANDLER(BuiltinFOREACH) {
    (void)symbol;
    if (count < 1) throw MathError(kNeedArray);
    Arry& array = args[0].StaticArrayData();
    auto state = std::make_unique<ForEachState>();
    state->array = &array;
    state->cursor.Init(&array);
    state->dims = array.NumDims();
    if (count > 1 && args[1].type == kCmdNumRef) {
        double* element = args[1].numRef;
        state->vars[state->dims] = element;
        // Loads the first element now, converted to double, so that the element variable is valid
        // before the host goes on.
        if (element) ArryConvertScalar(state->cursor.ptr, array.Type(), element, kArryDouble);
    }
    // Stops at the number of dimensions, so surplus arguments are ignored. Arguments that are not
    // number references are skipped and their slot is left alone.
    for (int32_t i = 0; i < state->dims && i + 2 < count; ++i) {
        if (args[i + 2].type != kCmdNumRef || !args[i + 2].numRef) continue;
        state->vars[i] = args[i + 2].numRef;
        *state->vars[i] = 0;
    }
    CmdRequest request;
    request.type = kReqForEach;
    request.param1 = reinterpret_cast<intptr_t>(state.get());
    SendHostRequest(request);
    // Ownership is given up only after the request has returned; until then the unique_ptr still
    // holds the state.
    state.release(); // the host owns it now
    NoteFieldChanged(&array);
    result.Assign(args[0]);
}

CMD_HANDLER(BuiltinFORRGB16) {
    (void)symbol;
    // The mask 7 has three bits set and the 15 of the RGBA forms four, one per channel. `true`
    // sets the state's `wide` flag, which tells the 16 forms from the plain ones.
    ChannelLoop(result, args, count, 7, true);
}

CMD_HANDLER(BuiltinFORRGBA16) {
    (void)symbol;
    ChannelLoop(result, args, count, 15, true);
}

CMD_HANDLER(BuiltinFORRGB) {
    (void)symbol;
    ChannelLoop(result, args, count, 7, false);
}

CMD_HANDLER(BuiltinFORRGBA) {
    (void)symbol;
    ChannelLoop(result, args, count, 15, false);
}

CMD_HANDLER(BuiltinGETVERSION) {
    (void)symbol;
    // A missing argument counts as 0 and gives the version; any other number gives 0.
    const double n = count > 0 ? args[0].OptDouble(0) : 0;
    result.SetNumber(n == 0 ? 5.57 : 0.0);
}

CMD_HANDLER(OpAssign) {
    (void)symbol;
    (void)count;
    Assignment(result, args[0], args[1]);
}

// Unlike "=", ASSIGN lets the source decide what the target becomes: a number turns an array
// variable into a number, and an array is copied with its shape. Three or more arguments select
// the joining form.
CMD_HANDLER(BuiltinASSIGN) {
    (void)symbol;
    if (count < 2) throw MathError("Zu wenige Parameter!");
    if (count >= 3) {
        AssignVector(result, args, count);
        return;
    }
    CmdValue& target = args[0];
    CmdValue& value = args[1];
    if (target.type == kCmdDataSet) {
        CopyDataSet(target, value, 2);
        result.Assign(target);
        return;
    }
    if (target.IsVariableHeld() && value.IsNumber()) {
        // Read before the conversion because `value` may refer to something the target holds,
        // which MakeNumberVariable can discard.
        const double x = value.Number();
        MakeNumberVariable(target);
        *target.numRef = x;
        result.Assign(target);
        return;
    }
    if (target.IsVariableHeld() && value.IsString()) {
        MakeStringVariableFrom(target, value);
        result.Assign(target);
        return;
    }
    Arry& source = value.Array();
    Arry& a = target.StaticArray(true);
    // Assigning an array to itself skips the copy, as Reset or Copy would work on its own source.
    if (&a != &source) {
        if (!source.Data()) {
            a.Reset();
        } else {
            a.Copy(source, 0);
        }
    }
    NoteArrayChanged(target, false);
    result.Assign(target);
    // The temporary is kept if the target refers to the same array.
    if (value.type == kCmdTempArray && value.array != target.array) value.ReleaseTemp();
}

CMD_HANDLER(BuiltinSET) {
    (void)symbol;
    if (count < 2) throw MathError("Zu wenige Parameter!");
    CmdValue& target = args[0];
    // Only a handle that came from a variable is rebound; everything else behaves like "=". For
    // two data sets this is the difference between the two: "=" copies the data, SET makes the
    // variable name the other data set.
    if (!target.IsHandle() || target.origin == 0) {
        Assignment(result, target, args[1]);
        return;
    }
    SetHandleVariable(target, args[1]);
    result.Assign(target);
}

CMD_HANDLER(BuiltinHANDLE) {
    (void)symbol;
    if (count < 1) throw MathError("Diese Funktion benötigt ein Handle");
    const CmdValue& h = args[0];
    const int32_t number = h.HandleNumber();
    // Data sets are stored from 0 but numbered from 1 in the language, so index 0 is returned as
    // 1, the number DS() accepts for the first one. Other handles keep their number. Adding in
    // double avoids an int32_t overflow.
    result.SetNumber(h.type == kCmdDataSet ? double(number) + 1 : double(number));
}

CMD_HANDLER(BuiltinGETTYPE) {
    (void)symbol;
    result.SetNumber(count > 0 ? args[0].TypeCode() : 0);
}

CMD_HANDLER(BuiltinGETERROR) {
    (void)symbol;
    (void)args;
    (void)count;
    result.SetNumber(gLastStarError);
}

CMD_HANDLER(BuiltinEXEC) {
    (void)symbol;
    NewStr name;
    if (count < 1 || !args[0].IsString())
        throw MathError("Diese Funktion erwartet einen Dateinamen oder Befehlstext!");
    args[0].GetString(name);
    const int32_t mode = ArgGiven(args, count, 1) ? args[1].OptInt(0) : 0;
    const int32_t flags = ArgGiven(args, count, 2) ? args[2].OptInt(0) : 0;
    NewStr parameters;
    const bool withParameters = count > 3 && TextOf(args[3], parameters);
    // Only modes from 4 up take a parameter string.
    if (withParameters && mode < 4) throw MathError("Zu viele Parameter!");
    // Modes 0 and 4 name a file, whose missing extension is added here. The dot is searched for
    // after the last slash or backslash only: "data.v2/run" has the base "run" and becomes
    // "data.v2/run.dcm" in mode 0, while "start.txt" stays as it is. An empty name gets no
    // extension.
    if (mode == 0 || mode == 4) {
        const char* text = name.Text();
        const char* base = text;
        for (const char* p = text; *p; ++p) {
            if (*p == '/' || *p == '\\') base = p + 1;
        }
        const char* dot = std::strrchr(base, '.');
        if (!dot && *text) name.Append(mode == 0 ? ".dcm" : ".exe");
    }
    // A command file or text runs inside this statement: one level deeper. The
    // room for that whole level is asked for here, so that a file that runs
    // itself ends at its EXEC line, which the error then quotes, and not at a
    // statement inside the deepest file.
    if ((mode & 255) <= 2) CmdCheckNesting(kCmdLevelRoom);
    CmdRequest request;
    request.type = kReqExec;
    // Fetched again instead of reusing `text`, since Append may have moved the buffer.
    request.param1 = reinterpret_cast<intptr_t>(name.Text());
    // Packs both values into one parameter, the mode in the low 8 bits: flags 3 with mode 1 gives
    // 3 * 256 + 1 = 769.
    request.param2 = intptr_t(flags) * 256 + (mode & 255);
    request.param3 = withParameters ? reinterpret_cast<intptr_t>(parameters.Text()) : 0;
    SendHostRequest(request);
    result.SetNumber(request.result);
}

CMD_HANDLER(BuiltinEVAL) {
    (void)symbol;
    if (count < 1) throw MathError("String erwartet!");
    NewStr text;
    args[0].GetString(text);
    // A text that evaluates itself again would recurse without end; the nesting
    // is bounded so that it fails instead of exhausting the stack.
    static int32_t depth = 0;
    // Tested before the increment and before `leave` exists, so a refused call does not change the
    // count.
    if (depth >= kMaxEvalNesting) throw AnyError("Zu tief verschachtelte EVAL-Aufrufe!");
    ++depth;
    // The destructor lowers the count on a normal return and also when the executed text throws;
    // otherwise each failed EVAL would use up one level for good.
    struct Leave {
        ~Leave() { --depth; }
    } leave;
    // Runs in the current context; without a callback no message is shown.
    result.SetNumber(ExecuteCommandText(text.Text(), nullptr, nullptr, nullptr, true));
}

CMD_HANDLER(BuiltinTOOLBUTTON) {
    (void)symbol;
    const int32_t index = count > 0 ? args[0].OptInt(0) : 0;
    NewStr label;
    NewStr command;
    // Label and command must both be given to define a button. Otherwise the request goes out with
    // null pointers for both, and the mode is not checked.
    const bool defined = count > 2 && TextOf(args[1], label) && TextOf(args[2], command);
    int32_t definition = 0;
    const int32_t mode = ArgGiven(args, count, 3) ? args[3].OptInt(0) : 0;
    if (defined && (mode < 0 || mode > 2)) throw MathError("Ungültiger Modus-Parameter!");
    if (index < 1) throw MathError(kBadButton);
    // In mode 1 the command argument is a file name and is replaced by the file's contents. If
    // loading fails, the handler returns without an error and leaves `result` unset.
    if (defined && mode == 1) {
        NewStr loaded;
        if (LoadCommandFile(command.Text(), loaded) == 0) return;
        command.MoveFrom(loaded);
    }
    if (defined && mode == 2) definition = 1;
    CmdRequest request;
    request.type = kReqUserCommand;
    request.param1 = defined ? reinterpret_cast<intptr_t>(label.Text()) : 0;
    request.param2 = defined ? reinterpret_cast<intptr_t>(command.Text()) : 0;
    request.param3 = definition;
    // `result` also carries input to the host: the button index counted from 0, so button 1 sends
    // 0. The host overwrites it with its answer, where 0 or less means failure.
    request.result = index - 1;
    SendHostRequest(request);
    if (request.result <= 0) throw MathError(kBadButton);
    result.SetNumber(request.result);
}

// The arguments are link, source, command, mode and events. With a command a link is set up;
// without one, an existing link must be named and the request goes out with a null command.
CMD_HANDLER(BuiltinSETEVENTLINK) {
    (void)symbol;
    const bool linkGiven = ArgGiven(args, count, 0);
    const int32_t link = linkGiven ? args[0].OptInt(-1) : -1;
    const int32_t events = ArgGiven(args, count, 4) ? args[4].OptInt(0) : 0;
    std::vector<int32_t> sources;
    if (!ArgGiven(args, count, 1)) {
        sources.push_back(1);
    } else {
        const CmdValue& s = args[1];
        if (s.type == kCmdDataSet) {
            int32_t number = 0;
            // Data sets are told apart from other sources by an offset of 65536, so index 2
            // becomes 65538. The sum is formed in double and clamped, so it cannot overflow.
            ClampToInt32(double(s.index) + 65536.0, &number);
            sources.push_back(number);
        } else if (s.IsHandle()) {
            sources.push_back(s.index);
        } else if (s.IsArray()) {
            Arry values;
            values.CopyConstruct(s.Array1D(), kArryDouble, 0);
            const int32_t n = values.Count();
            // With the two leading entries of the block, 62 sources make 64 integers at most.
            if (n > 62) throw MathError("Zu viele Handles!");
            const double* p = reinterpret_cast<const double*>(values.FirstPtr());
            for (int32_t i = 0; i < n; ++i) {
                int32_t v = 0;
                // Fractions are cut toward zero: 3.9 becomes 3 and -3.9 becomes -3.
                ClampToInt32(std::trunc(p[i]), &v);
                sources.push_back(v);
            }
        } else {
            // Categories count from 1 in the language and from 0 in the request: 1 to 5 become 0
            // to 4, and 10 becomes 9. An omitted source is entered above as 1, the same as
            // category 2.
            const int32_t category = s.OptInt(0);
            if (!((category >= 1 && category <= 5) || category == 10))
                throw MathError("Ungültige Ereignisquellen-Kategorie!");
            sources.push_back(category - 1);
        }
    }
    // The block holds the number of sources, the event value and then the sources. With neither
    // source nor events given it is {1, 0, 1}.
    std::vector<int32_t> block;
    block.push_back(int32_t(sources.size()));
    block.push_back(events);
    block.insert(block.end(), sources.begin(), sources.end());

    NewStr command;
    const bool withCommand = count > 2 && TextOf(args[2], command);
    int32_t flags = 0;
    if (!withCommand) {
        // An omitted link is -1 here and therefore fails this test, while it is allowed when a
        // command is given.
        if (link < 0 || link > 127) throw MathError(kBadLink);
    } else {
        if (linkGiven && (link < 1 || link > 127)) throw MathError(kBadLink);
        const int32_t mode = ArgGiven(args, count, 3) ? args[3].OptInt(0) : 0;
        // Bit 0 of the mode says that the command is the text itself. If it is clear, the command
        // names a file whose contents are loaded in its place; the bit is then set below, so mode
        // 2 is sent as 3.
        if (!(mode & 1)) {
            NewStr loaded;
            const int32_t answer = LoadCommandFile(command.Text(), loaded);
            if (answer == 0) {
                // A file that cannot be loaded yields 0 as the result instead of an error.
                result.SetNumber(answer);
                return;
            }
            command.MoveFrom(loaded);
        }
        flags = mode | 1;
    }
    CmdRequest request;
    request.type = kReqUserCommand;
    request.param1 = flags;
    request.param2 = withCommand ? reinterpret_cast<intptr_t>(command.Text()) : 0;
    request.param3 = reinterpret_cast<intptr_t>(block.data());
    // Tool buttons use the same request type with values from 0 up, so links are sent as negative
    // numbers: no link gives -1, link 0 gives -2 and link 127 gives -129.
    request.result = -link - 2;
    SendHostRequest(request);
    if (request.result <= 0) throw MathError(kBadLink);
    result.SetNumber(request.result);
}

CMD_HANDLER(BuiltinGETEVENTINFO) {
    (void)symbol;
    auto array = std::make_unique<Arry>(kArryDouble);
    Arry* a = array.release();
    // The result takes over the array before the request is sent, so it has an owner even if the
    // host call throws. The raw pointer stays usable for the host to fill it.
    result.SetTempArray(a);
    CmdRequest request;
    request.type = kReqEventInfo;
    request.param1 = reinterpret_cast<intptr_t>(a);
    request.param2 = ArgGiven(args, count, 0) ? args[0].OptInt(0) : 0;
    SendHostRequest(request);
}

// --- Built ahead of their families -------------------------------------------------

CMD_HANDLER(BuiltinDS) {
    (void)symbol;
    // DS() is the invalid handle; a number must name a data set (1 the first).
    if (count < 1 || args[0].IsOmitted()) {
        result.SetDataSet(-1);
        return;
    }
    // A negative index is an error here, although DS() without an argument returns -1 on purpose.
    const int32_t index = args[0].DataSetIndex(0);
    if (index < 0) throw MathError("Ungültiger Datensatzindex!");
    result.SetDataSet(index);
}
