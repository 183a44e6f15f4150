// The built-ins of fit, optics and image windows: models, parameters,
// simulation and iteration of a fit, the data of the windows, and the star
// lists, gradations, mappings and sections of an image. Each sends one request
// to the window, which does the work.
#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/builtins/text_functions.h"
#include "cmdlang/data_set_access.h"
#include "cmdlang/plot_requests.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kBadChiResolution =
    "Ungültiger Wert für Parameter chi_resolution! (War vor Version 5.5 nicht vorhanden!)";
constexpr const char* kBadMatrix = "Ungültige Transformationsmatrix!";
constexpr const char* kOnlyLinearInverse = "Nur lineare Transformationen können invertiert werden!";
constexpr const char* kNoSectionArgs = "Ausschnitt deaktivieren: Kein weiterer Parameter erlaubt!";

// A new empty double array that is already the result, for the window to fill.
Arry* ResultArray(CmdValue& result) {
    // result holds the array before any request runs, so callers use the returned pointer for
    // filling only and must not delete it. If the window writes nothing, the result stays an empty
    // array.
    auto array = std::make_unique<Arry>(kArryDouble);
    Arry* raw = array.release();
    result.SetTempArray(raw);
    return raw;
}

int32_t Fit(const CmdValue& f, int32_t code, intptr_t p2 = 0, intptr_t p3 = 0) {
    // The request is dropped on return, so this suits calls that need only the answer number or
    // pass their own buffer. FitText keeps its request because it needs param1.
    CmdRequest request;
    return FitRequest(request, f, code, p2, p3);
}

// The fit's parameters, or an optics window's layer thicknesses (parameter n
// is the thickness of layer n in nm).
int32_t Param(const CmdValue& h, int32_t code, intptr_t p2, intptr_t p3) {
    CmdRequest request;
    // Only optics handles are branched off; any other type goes on to FitRequest.
    if (h.type == kCmdOptics) return OpticsRequest(request, h, code, p2, p3);
    return FitRequest(request, h, code, p2, p3);
}

int32_t Image(const CmdValue& img, int32_t code, intptr_t p2 = 0, intptr_t p3 = 0) {
    CmdRequest request;
    return ImageRequest(request, img, code, p2, p3);
}

// A text the fit window answers with a pointer in param1.
void FitText(CmdValue& result, const CmdValue& f, int32_t code, intptr_t p2) {
    CmdRequest request;
    const int32_t answer = FitRequest(request, f, code, p2, 0);
    const char* text = reinterpret_cast<const char*>(request.param1);
    // The pointer is used only when the answer is not 0; otherwise the result is an empty text.
    result.SetText(answer != 0 && text ? text : "", 0);
}

} // namespace

CMD_HANDLER(BuiltinFIT) {
    (void)symbol;
    (void)count;
    CreateObjectRequest(result, kCmdFit, args[0]);
}

CMD_HANDLER(BuiltinOPTICS) {
    (void)symbol;
    (void)count;
    CreateObjectRequest(result, kCmdOptics, args[0]);
}

CMD_HANDLER(BuiltinSETWEIGHT) {
    (void)symbol;
    (void)count;
    // An array sends the weights themselves, anything else a weight mode, with 0 for an omitted
    // argument.
    if (args[1].IsArray()) {
        result.SetNumber(
            Fit(args[0], kWinReqWeights, reinterpret_cast<intptr_t>(&args[1].Array())));
    } else {
        result.SetNumber(Fit(args[0], kWinReqWeightMode, args[1].OptInt(0)));
    }
}

CMD_HANDLER(BuiltinSETSIM) {
    (void)symbol;
    (void)count;
    const CmdValue& f = args[0];
    // The range form is chosen as soon as one of the last two arguments is given. Both are then
    // read with Number(), so neither gets a default of its own.
    if (args[2].IsOmitted() && args[3].IsOmitted()) {
        if (args[1].IsArray()) {
            result.SetNumber(
                Fit(f, kWinReqSimAbscissae, reinterpret_cast<intptr_t>(&args[1].Array())));
            return;
        }
        // An omitted argument becomes -1 and so asks for the default simulation, as any negative
        // number does; 0 switches it off and a positive number is the point count.
        const int32_t n = args[1].OptInt(-1);
        if (n == 0) {
            result.SetNumber(Fit(f, kWinReqSimOff));
        } else if (n < 0) {
            result.SetNumber(Fit(f, kWinReqSimDefault));
        } else {
            result.SetNumber(Fit(f, kWinReqSimPoints, n));
        }
        return;
    }
    // The request has room for two parameters, so the two range values travel as one address. The
    // array is local and must outlive the call.
    double range[2] = {args[2].Number(), args[3].Number()};
    result.SetNumber(
        Fit(f, kWinReqSimRange, args[1].OptInt(-1), reinterpret_cast<intptr_t>(range)));
}

CMD_HANDLER(BuiltinCALCSIM) {
    (void)symbol;
    (void)count;
    // Without abscissae the result is the window's answer number; with them it is an array of
    // values, and the answer number is dropped.
    if (args[1].IsOmitted()) {
        result.SetNumber(Fit(args[0], kWinReqCalcSim));
        return;
    }
    // The abscissae and the handle type are checked before ResultArray, so result is replaced only
    // once the arguments are accepted.
    Arry& x = args[1].Array();
    FailWrongType(args[0].type != kCmdFit);
    Arry* values = ResultArray(result);
    Fit(args[0], kWinReqCalcSim, reinterpret_cast<intptr_t>(&x),
        reinterpret_cast<intptr_t>(values));
}

CMD_HANDLER(BuiltinGETSIM) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    FailWrongType(h.type != kCmdFit && h.type != kCmdOptics);
    const int32_t which = int32_t(args[1].Number());
    Arry* values = ResultArray(result);
    CmdRequest request;
    if (h.type == kCmdFit) {
        FitRequest(request, h, kWinReqGetSim, reinterpret_cast<intptr_t>(values), which);
    } else {
        OpticsRequest(request, h, kWinReqGetSim, reinterpret_cast<intptr_t>(values), which);
    }
}

CMD_HANDLER(BuiltinGETDATA) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    // Only image windows use the third argument, so it is refused for the other types before
    // anything is sent.
    if (h.type != kCmdImage) RejectExtraArg(args[2]);
    const int32_t what = args[1].OptInt(0);
    if (h.type == kCmdFit) {
        Arry* values = ResultArray(result);
        Fit(h, kWinReqGetData, reinterpret_cast<intptr_t>(values), what);
    } else if (h.type == kCmdPlot) {
        Arry* values = ResultArray(result);
        // A plot handle also names a diagram and a curve, which are sent with the selector as one
        // record. The array to fill therefore goes into param3 here, not param2 as for fit and
        // image windows.
        int32_t record[3] = {h.diagram, h.curve, what};
        CmdRequest request;
        ObjectRequest(request, h, 2);
        request.param2 = reinterpret_cast<intptr_t>(record);
        request.param3 = reinterpret_cast<intptr_t>(values);
        request.result = kWinReqPlotGetData;
        SendHostRequest(request);
    } else {
        FailWrongType(h.type != kCmdImage);
        Arry* values = ResultArray(result);
        int32_t select[2] = {what, args[2].OptInt(0)};
        Image(h, kWinReqGetData, reinterpret_cast<intptr_t>(values),
              reinterpret_cast<intptr_t>(select));
    }
}

CMD_HANDLER(BuiltinSETDATA) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    const CmdValue& a = args[1];
    // Only the plot branch reads this flag, so a plain number such as 3 names a data set just
    // there. The code for fit and image windows tests a.type itself.
    const bool dataSet = a.type == kCmdDataSet || (a.IsNumber() && h.type != kCmdImage);
    if (h.type == kCmdPlot) {
        CmdCurveSource source;
        if (dataSet) {
            RejectExtraArg(args[3]);
            source.index = a.DataSetIndex(0);
            source.set = GetDataSet(source.index);
            source.link = args[2].OptInt(1);
        } else {
            // The source holds addresses of the arguments' own arrays, which must stay unchanged
            // until the request returns. z is set only when a fourth argument is given.
            source.x = &a.Array();
            source.y = &args[2].Array();
            if (!args[3].IsOmitted()) source.z = &args[3].Array();
            source.option = 0;
        }
        int32_t record[2] = {h.diagram, h.curve};
        CmdRequest request;
        ObjectRequest(request, h, 2);
        request.param2 = reinterpret_cast<intptr_t>(record);
        request.param3 = reinterpret_cast<intptr_t>(&source);
        request.result = kWinReqPlotSetData;
        SendHostRequest(request);
        result.SetNumber(request.result);
        return;
    }
    FailWrongType(h.type != kCmdImage && h.type != kCmdFit);
    if (a.type == kCmdDataSet) {
        RejectExtraArg(args[3]);
        const int32_t index = a.DataSetIndex(0);
        d2DSet* set = GetDataSet(index);
        // The option travels in the sign of the index: with the argument omitted or nonzero, index
        // 4 is sent as ~4 = -5, with 0 as 4. The complement also works for index 0, which becomes
        // -1, where a minus sign would be lost.
        const int32_t value = args[2].OptDouble(1.0) != 0.0 ? ~index : index;
        CmdRequest request;
        if (h.type == kCmdImage) {
            ImageRequest(request, h, kWinReqSetDataLink, reinterpret_cast<intptr_t>(set), value);
        } else {
            FitRequest(request, h, kWinReqSetDataLink, reinterpret_cast<intptr_t>(set), value);
        }
        result.SetNumber(request.result);
        return;
    }
    if (h.type == kCmdFit) {
        RejectExtraArg(args[3]);
        result.SetNumber(Fit(h, kWinReqSetData, reinterpret_cast<intptr_t>(&a.Array()),
                             reinterpret_cast<intptr_t>(&args[2].Array())));
        return;
    }
    // Image window: omitted data, an array, or the address of a number.
    struct {
        int32_t flags;
        const char* text;
    } options{args[2].OptInt(0), nullptr};
    // Declared outside the block below because options.text points into it until the request is
    // sent.
    std::string text;
    if (!args[3].IsOmitted()) {
        text = StringArgText(args[3]);
        options.text = text.c_str();
    }
    intptr_t data = 0;
    double number = 0.0;
    if (a.IsArray()) {
        // An array without dimensions or descriptors is sent as address 0, just like omitted data.
        if (a.array && a.array->Descriptors() && a.array->NumDims() > 0)
            data = reinterpret_cast<intptr_t>(a.array);
    } else if (!a.IsOmitted()) {
        number = a.Number();
        data = reinterpret_cast<intptr_t>(&number);
        // An array and a number both arrive as a bare address; this bit is added only when the
        // address is that of a double.
        options.flags |= 0x10000;
    }
    result.SetNumber(Image(h, kWinReqSetData, data, reinterpret_cast<intptr_t>(&options)));
}

CMD_HANDLER(BuiltinGETMODEL) {
    (void)symbol;
    (void)count;
    // The window writes the model through the pointer and its answer is not looked at, so -1 is
    // the result when nothing is written.
    double model = -1.0;
    Fit(args[0], kWinReqGetModel, reinterpret_cast<intptr_t>(&model));
    result.SetNumber(model);
}

CMD_HANDLER(BuiltinSETMODEL) {
    (void)symbol;
    (void)count;
    if (args[1].IsString()) {
        RejectExtraArg(args[2]);
        std::string formula = StringArgText(args[1]);
        formula.push_back('\0');
        // Conversion works in place and can shorten the text, so the string is cut to the returned
        // length, which also drops the zero added above. A backslash followed by t, two
        // characters, leaves one tab. The plain form is used, so "\r" stays a carriage return.
        formula.resize(size_t(ConvertEscapes(formula.data(), false)));
        result.SetNumber(
            Fit(args[0], kWinReqSetModel, -1, reinterpret_cast<intptr_t>(formula.c_str())));
        return;
    }
    result.SetNumber(Fit(args[0], kWinReqSetModel, args[1].OptInt(0), args[2].OptInt(0)));
}

CMD_HANDLER(BuiltinGETNAME) {
    (void)symbol;
    (void)count;
    FitText(result, args[0], kWinReqModelName, 0);
}

CMD_HANDLER(BuiltinGETEQUATION) {
    (void)symbol;
    (void)count;
    FitText(result, args[0], kWinReqEquation, 0);
}

CMD_HANDLER(BuiltinGETPARNAME) {
    (void)symbol;
    (void)count;
    FitText(result, args[0], kWinReqParName, int32_t(args[1].Number()));
}

CMD_HANDLER(BuiltinGETPARCOUNT) {
    (void)symbol;
    (void)count;
    result.SetNumber(Fit(args[0], kWinReqParCount));
}

// Works for fit and optics windows through Param. The value comes back through the pointer, and 0
// remains if the window writes none.
CMD_HANDLER(BuiltinGETPARAM) {
    (void)symbol;
    (void)count;
    double value = 0.0;
    Param(args[0], kWinReqGetParam, int32_t(args[1].Number()), reinterpret_cast<intptr_t>(&value));
    result.SetNumber(value);
}

CMD_HANDLER(BuiltinSETPARAM) {
    (void)symbol;
    (void)count;
    // The word holds the parameter number together with flag bits, so that one call can change the
    // value, the free state or both. The number must therefore stay clear of those bits.
    int32_t word = int32_t(args[1].Number());
    double value = 0.0;
    if (args[2].IsOmitted()) {
        // The value sent stays 0.0 in this case, and the flag is what marks it as not given.
        word |= kParKeepValue;
    } else {
        value = args[2].Number();
    }
    if (args[3].IsOmitted()) {
        // A given 0 sets neither flag, which is how it differs from an omitted argument. For
        // parameter 2 with the value omitted and 1 as last argument the word is 2 | kParKeepValue
        // | kParFree.
        word |= kParKeepFree;
    } else if (args[3].Number() != 0.0) {
        word |= kParFree;
    }
    result.SetNumber(Param(args[0], kWinReqSetParam, word, reinterpret_cast<intptr_t>(&value)));
}

CMD_HANDLER(BuiltinGETPARSTR) {
    (void)symbol;
    (void)count;
    // Here the window fills a string owned by this function, unlike FitText, where it answers with
    // a pointer of its own.
    NewStr text;
    const int32_t answer =
        Fit(args[0], kWinReqParText, args[1].OptInt(0), reinterpret_cast<intptr_t>(&text));
    result.SetText(answer != 0 ? text.Text() : "", 0);
}

CMD_HANDLER(BuiltinSETPARFMT) {
    (void)symbol;
    (void)count;
    const std::string format = StringArgText(args[1]);
    result.SetNumber(Fit(args[0], kWinReqParFormat, reinterpret_cast<intptr_t>(format.c_str())));
}

CMD_HANDLER(BuiltinSETITERCOUNT) {
    (void)symbol;
    (void)count;
    result.SetNumber(Fit(args[0], kWinReqIterCount, int32_t(args[1].Number())));
}

CMD_HANDLER(BuiltinITERATE) {
    (void)symbol;
    (void)count;
    double resolution = args[2].OptDouble(1e-6);
    // Only exactly 0 and 1 are refused; the default 1e-6 passes.
    FailIf(resolution == 0.0 || resolution == 1.0, kBadChiResolution);
    // The second and fourth arguments share one array, because the resolution takes the other
    // parameter of the request.
    int32_t values[2] = {args[1].OptInt(0), args[3].OptInt(1)};
    result.SetNumber(Fit(args[0], kWinReqIterate, reinterpret_cast<intptr_t>(values),
                         reinterpret_cast<intptr_t>(&resolution)));
}

CMD_HANDLER(BuiltinGETCHISQR) {
    (void)symbol;
    (void)count;
    double chi = 0.0;
    Fit(args[0], kWinReqChiSquare, reinterpret_cast<intptr_t>(&chi));
    result.SetNumber(chi);
}

CMD_HANDLER(BuiltinUNDO) {
    (void)symbol;
    (void)count;
    result.SetNumber(Fit(args[0], kWinReqUndo));
}

CMD_HANDLER(BuiltinIMAGE) {
    (void)symbol;
    (void)count;
    const CmdValue& x = args[0];
    // param3 tells the window how to read param2: 1 a number, 2 nothing given, 3 a data set index,
    // 4 the address of a two-dimensional array. Each branch has to set the two consistently.
    CmdRequest request;
    request.type = kReqImage;
    request.result = kWinReqCreate;
    if (x.IsOmitted()) {
        request.param3 = 2;
    } else if (x.type == kCmdDataSet) {
        request.param2 = x.index;
        request.param3 = 3;
    } else if (x.IsArray()) {
        request.param2 = reinterpret_cast<intptr_t>(&x.Array2D());
        request.param3 = 4;
    } else {
        request.param2 = x.OptInt(0);
        request.param3 = 1;
    }
    SendHostRequest(request);
    result.SetHandle(kCmdImage, request.result);
}

CMD_HANDLER(BuiltinSETGRADATION) {
    (void)symbol;
    (void)count;
    FailWrongType(args[0].type != kCmdImage);
    // The record only points at the two arrays, which remain with the arguments; Array1D is asked
    // for both before anything is sent.
    CmdGradation gradation{&args[1].Array1D(), &args[2].Array1D()};
    result.SetBool(Image(args[0], kWinReqGradation, reinterpret_cast<intptr_t>(&gradation),
                         args[3].OptInt(0)) != 0);
}

CMD_HANDLER(BuiltinFINDSTARS) {
    (void)symbol;
    (void)count;
    FailWrongType(args[0].type != kCmdImage);
    // The defaults belong to args[1] to args[11] in order, so an omitted args[3] becomes 1000000.
    // The window gets all eleven values and cannot see which were omitted.
    static const double kDefaults[11] = {0, 0, 1000000, 1, 5, 1, 0, 2, 0, 0.5, 0};
    double values[11];
    for (int32_t i = 0; i < 11; ++i)
        values[i] = args[1 + i].OptDouble(kDefaults[i]);
    Arry* stars = ResultArray(result);
    // The result is the star array, so the window's answer number is kept through SetLastStarError
    // instead.
    SetLastStarError(Image(args[0], kWinReqFindStars, reinterpret_cast<intptr_t>(stars),
                           reinterpret_cast<intptr_t>(values)));
}

CMD_HANDLER(BuiltinADDSTARS) {
    (void)symbol;
    (void)count;
    FailWrongType(args[0].type != kCmdImage);
    Arry& stars = args[1].Array2D();
    // These are the defaults for args[2] to args[6], in order.
    static const double kDefaults[5] = {0, 0, 1, 0, 1};
    double values[5];
    for (int32_t i = 0; i < 5; ++i)
        values[i] = args[2 + i].OptDouble(kDefaults[i]);
    Image(args[0], kWinReqAddStars, reinterpret_cast<intptr_t>(&stars),
          reinterpret_cast<intptr_t>(values));
    // values[0] is read only after the request, so a window that writes there decides the result.
    // Otherwise it is the third argument, or 0 when that was omitted.
    result.SetNumber(values[0]);
}

CMD_HANDLER(BuiltinMATCHSTARS) {
    (void)count;
    const CmdValue& a = args[0];
    CmdStarMatch match;
    CmdValue window;
    // When the first argument is a star list there is no window to address, so the request goes
    // out with an image handle of number 0.
    window.SetHandle(kCmdImage, 0);
    if (a.type == kCmdImage || symbol < 0) {
        // A negative symbol leads here whatever the type of args[0], so object notation on
        // anything but an image is refused, even on an array that would do as a star list.
        FailWrongType(a.type != kCmdImage);
        window = a;
    } else {
        // match.first is set only here; with an image as first argument the window's handle takes
        // its place.
        match.first = &a.Array2D();
    }
    match.second = &args[1].Array2D();
    match.u = args[2].OptDouble(0.0);
    match.v = args[3].OptDouble(1.0);
    match.w = args[4].OptDouble(5.0);
    // The result array is created last, after the other arguments have been read without an error.
    match.result = ResultArray(result);
    Image(window, kWinReqMatchStars, 0, reinterpret_cast<intptr_t>(&match));
}

CMD_HANDLER(BuiltinMAPIMAGE) {
    (void)symbol;
    (void)count;
    const CmdValue& src = args[0];
    CmdImageMap map;
    CmdValue window;
    window.SetHandle(kCmdImage, 0);
    // As in MATCHSTARS, an image handle addresses its window, while an array becomes map.source
    // and the request goes to number 0.
    if (src.type == kCmdImage) {
        window = src;
    } else {
        map.source = &src.Array2D();
    }
    Arry& matrix = args[1].Array1D();
    map.k = args[2].OptInt(0);
    map.flags = args[3].OptInt(0);
    // Four elements are accepted without further checks. Any other matrix starts with its order
    // and is checked below.
    if (matrix.Count() != 4) {
        Arry copy(kArryDouble);
        // The elements may be stored in another type, so a double copy is made to read the first
        // one.
        copy.CopyConstruct(matrix, kArryDouble, 0);
        const double order = reinterpret_cast<const double*>(copy.FirstPtr())[0];
        // A matrix of 17 elements starting with 2 passes; one of 16 elements, or one starting with
        // 1.5 or 4, is refused.
        FailIf(matrix.Count() <= 16 || !(order == 1 || order == 2 || order == 3), kBadMatrix);
        // Bit 2 of the flags asks for the inverse, which is accepted for order 1 only. A
        // four-element matrix does not come here and may be inverted.
        FailIf((map.flags & 2) != 0 && order != 1, kOnlyLinearInverse);
    }
    // The caller's matrix is sent, in its own type; the double copy above is already gone.
    map.matrix = &matrix;
    map.result = ResultArray(result);
    Image(window, kWinReqMapImage, 0, reinterpret_cast<intptr_t>(&map));
}

CMD_HANDLER(BuiltinSETRANGE) {
    (void)symbol;
    (void)count;
    FailWrongType(args[0].type != kCmdImage);
    int32_t record[4] = {0, 0, 0, args[2].OptInt(0)};
    // Bit i records that args[2 + i] was given, so a corner of 0 differs from an omitted one. With
    // only args[2] and args[6] given the mask is 1 + 16 = 17.
    for (int32_t i = 0; i < 5; ++i) {
        if (!args[2 + i].IsOmitted()) record[2] |= 1 << i;
    }
    double corners[4];
    // The corners are args[3] to args[6], which belong to bits 1 to 4 of the mask; bit 0 stands
    // for args[2], sent in record[3].
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = args[3 + i].OptDouble(0.0);
    intptr_t values = reinterpret_cast<intptr_t>(corners);
    if (args[1].IsArray()) {
        // An array supplies all the values itself, so any further argument is one too many.
        FailTooMany(record[2] != 0);
        record[1] = -2;
        values = reinterpret_cast<intptr_t>(&args[1].Array());
    } else {
        record[1] = int32_t(args[1].Number());
        // A negative number switches the section off, so -1 alone is accepted, but -1 with any
        // later argument is an error.
        FailIf(record[1] < 0 && record[2] != 0, kNoSectionArgs);
    }
    result.SetBool(Image(args[0], kWinReqAxis, reinterpret_cast<intptr_t>(record), values) != 0);
}
