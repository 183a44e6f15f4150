// The document built-ins: loading and saving the documents behind handles,
// reading and writing text files and pipes through string variables, the file
// dialogs, the clipboard, and a document's comment, file name, modified state
// and information. None of them touches a file: each asks its host, which owns
// the documents, the dialogs and the clipboard.
#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/clipboard_request.h"
#include "cmdlang/cmd_dialog_requests.h"
#include "cmdlang/data_set_access.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "core/strings/number_format.h"
#include "datafiles/path_names.h"
#include "datafiles/random_file.h"
#include "datafiles/sheet_range_options.h"
#include "datafiles/text_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr const char* kBadCopyOption = "Ungültige Copy-Option!";
constexpr const char* kCannotCopy = "Dieser Datentyp kann nicht kopiert werden!";
constexpr const char* kNeedHandle = "Diese Funktion benötigt mindestens ein Handle!";
constexpr const char* kNeedTarget = "Diese Funktion benötigt mindestens einen Zielparameter!";
constexpr const char* kTooManySets = "Zu viele Datensätze verlangt!";
constexpr const char* kCannotPaste = "In diesen Datentyp kann nicht eingefügt werden!";

// SAVEIMG passes this as the accepted argument of Send, because it takes image windows as well as
// data sets; the other calls of Send leave that argument at 0.
constexpr int32_t kImageBit = 16;

// "\\server\pipe\name" in any letter case: such names go to the pipe modes and
// never get a default extension.
bool IsPipeName(const char* name) {
    // The first test also ends the check for an empty name, so name[1] is read only behind a
    // leading backslash.
    if (!name || name[0] != '\\' || name[1] != '\\') return false;
    const char* p = name + 2;
    const char* server = p;
    while (*p && *p != '\\')
        ++p;
    // The server part must hold at least one character and end in a backslash, so "\\\pipe\x" is
    // no pipe name.
    if (p == server || *p != '\\') return false;
    ++p;
    static const char kPipe[] = "pipe\\";
    // kPipe has to stay in lower case, because only the name's characters are lowered. A name that
    // ends early fails at its terminator, so nothing behind it is read. "\\srv\PIPE\data" passes,
    // while "\\srv\pipes\data" fails at the "s".
    for (int32_t i = 0; kPipe[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(p[i])) != kPipe[i]) return false;
    }
    return true;
}

// The text of a string argument, empty when omitted; ext (with its dot) is added
// to a name without extension unless it names a pipe.
void NameArg(const CmdValue& value, const char* ext, NewStr& out) {
    // Clearing first makes an omitted argument give an empty name. The early return below keeps
    // such a name from getting an extension of its own.
    out.Assign("");
    if (value.IsOmitted()) return;
    value.GetString(out);
    if (ext && !IsPipeName(out.Text())) AddDefaultExt(out, ext);
}

// Sends an object request; false when a data set could not be created first.
bool Send(CmdRequest& request, const CmdValue& handle, bool mustExist, int32_t code,
          intptr_t param2, intptr_t param3, int32_t accepted = 0) {
    // Only data sets and window handles can be addressed here; anything else is a wrong type and
    // fails before a request is built.
    if (handle.type == kCmdNoHandle || !(handle.type == kCmdDataSet || handle.IsWindowHandle()))
        FailWrongType(true);
    // AnyObjectRequest addresses the object, creating a missing data set unless mustExist is set.
    // The operation code and parameters are filled in afterwards. The result field carries the
    // code to the host and brings the answer back.
    if (!AnyObjectRequest(request, handle, mustExist, accepted)) return false;
    request.result = code;
    request.param2 = param2;
    request.param3 = param3;
    SendHostRequest(request);
    return true;
}

// Loads or imports a file into the object (a data set is created first); the
// answer, or 0 when the data set could not be created.
void SendOpen(CmdValue& result, const CmdValue& handle, int32_t code, const NewStr& name,
              const void* record) {
    CmdRequest request;
    const bool sent = Send(request, handle, false, code, reinterpret_cast<intptr_t>(name.Text()),
                           reinterpret_cast<intptr_t>(record));
    result.SetNumber(sent ? request.result : 0);
}

// Text requests need no object. The meaning of text and param3 follows the mode: reading passes
// the address of a NewStr to fill and of a two-number range, writing passes the characters
// themselves and the packed save flags.
int32_t SendText(int32_t mode, intptr_t text, const char* name, intptr_t param3) {
    CmdRequest request;
    request.type = kReqTextFile;
    request.param1 = text;
    request.param2 = reinterpret_cast<intptr_t>(name);
    request.param3 = param3;
    request.result = mode;
    SendHostRequest(request);
    return request.result;
}

// The default extension of OPEN by the kind of document.
const char* OpenExtension(int16_t type) {
    switch (type) {
    case kCmdPlot:
        return ".dgm";
    case kCmdFit:
        return ".fmo";
    case kCmdOptics:
        return ".trd";
    case kCmdDataSet:
        return ".xdf";
    default:
        // Without a default extension NameArg leaves the name as it was given.
        return nullptr;
    }
}

// Stores a text into the variable of a string target.
void StoreText(CmdValue& target, const char* text) {
    MakeStringVariable(target, text);
}

// Packs two arguments into one number: the mode in the low byte, the flag above it. Mode 2 with
// the flag omitted gives 1 * 256 + 2 = 258. The mask keeps a negative mode from changing the flag
// part: -1 becomes 255.
int32_t SaveFlags(const CmdValue& mode, const CmdValue& flag) {
    return flag.OptInt(1) * 256 + (mode.OptInt(0) & 0xFF);
}

// Serves OPENDLG and SAVEDLG in two forms chosen by the sign of symbol. A negative one takes a
// string target, stores the chosen name there and returns the host's answer; otherwise the first
// argument is just a preset and the name itself is the result.
void FileDialog(CmdValue& result, int32_t symbol, CmdValue* args, bool open) {
    CmdValue& target = args[0];
    NewStr name;
    if (symbol < 0) {
        RequireStringTarget(target);
        // A target that is not yet a string variable becomes an empty one before the dialog opens,
        // and stays so if the dialog is cancelled. An existing string variable supplies the preset
        // name.
        if (target.type != kCmdStringVar)
            MakeStringVariable(target, "");
        else
            target.GetString(name);
    } else if (!target.IsOmitted()) {
        FailIf(!target.IsString(), "String erwartet!");
        target.GetString(name);
    }
    // The preset name decides the dialog: a pipe name leads to the pipe dialog for opening and
    // saving alike, with its own default caption.
    const bool pipe = IsPipeName(name.Text());
    NewStr caption;
    // A caption that is no string is passed over without an error, and the default below takes its
    // place, as it does for an empty string.
    if (args[1].IsString()) args[1].GetString(caption);
    if (caption.IsEmpty()) {
        caption.Assign(pipe ? "Named Pipe auswählen" : open ? "Datei öffnen" : "Datei speichern");
    }
    CmdRequest request;
    request.type = pipe ? kReqPipeDialog : open ? kReqOpenDialog : kReqSaveDialog;
    request.param1 = reinterpret_cast<intptr_t>(&name);
    request.param2 = reinterpret_cast<intptr_t>(caption.Text());
    // The third argument and, for opening, the fourth times 256 travel in one number: 1 and 2 give
    // 513. Saving ignores the fourth argument.
    request.result = args[2].OptInt(0) + (open ? args[3].OptInt(0) * 256 : 0);
    SendHostRequest(request);
    // The function form returns the name buffer whatever the host answered, so the preset comes
    // back if the host did not change it.
    if (symbol >= 0) {
        result.SetString(name);
        return;
    }
    if (request.result != 0) StoreText(target, name.Text());
    result.SetNumber(request.result);
}

// The text COPY puts on the clipboard for a string value: a string list joined by
// the separators (a list of separators used in turn), by default line breaks.
void CopyText(const CmdValue& value, const CmdValue& separator, NewStr& out) {
    // Separators matter only between items, so a value with a single item is copied as it is and
    // its separator argument is not looked at.
    const bool list = (value.type == kCmdString || value.type == kCmdStringVar) && value.text &&
                      StrListCount(value.text) > 1;
    if (!list) {
        value.GetString(out);
        return;
    }
    NewStr separators;
    if (separator.IsOmitted()) {
        separators.Assign("\n");
    } else if ((separator.type == kCmdString || separator.type == kCmdStringVar) &&
               separator.text && StrListCount(separator.text) > 1) {
        separators.AssignList(separator.text);
    } else {
        separator.GetString(separators);
    }
    // The count is held at 1 or more, because it is the divisor when the separators are used in
    // turn.
    const int32_t gaps = StrListCount(separators.Text()) > 1 ? StrListCount(separators.Text()) : 1;
    NewStr items;
    items.AssignList(value.text);
    out.Assign("");
    const int32_t n = StrListCount(items.Text());
    for (int32_t i = 0; i < n; ++i) {
        // The separator before item i is number (i - 1) modulo gaps. Items A, B, C, D with the
        // separators "," and ";" give "A,B;C,D".
        if (i > 0) out.Append(gaps > 1 ? separators.ItemAt((i - 1) % gaps) : separators.Text());
        out.Append(items.ItemAt(i));
    }
}

// The argument i of a call with `count` arguments, or an omitted one behind them.
const CmdValue& ArgAt(const CmdValue* args, int32_t count, int32_t i) {
    // The value is static because ArgAt returns a reference, which must stay valid after the call.
    // Handlers with a variable argument count use it so that they do not read args beyond count.
    static const CmdValue omitted = [] {
        CmdValue value;
        value.type = kCmdOmitted;
        return value;
    }();
    return i < count ? args[i] : omitted;
}

// What a variable or reference can take from the clipboard.
int32_t PasteMask(const CmdValue& x) {
    // A mask of 0 marks a target that is no variable or array reference; PASTE then treats it as a
    // handle. A number reference also accepts arrays, because PasteArray can turn it into an array
    // variable.
    switch (x.type) {
    case kCmdNumRef:
        return kPasteTakesNumber | kPasteTakesArray;
    case kCmdStringVar:
        return kPasteTakesText | kPasteTakesArray;
    case kCmdArrayVar:
    case kCmdArrayRef:
        return kPasteTakesArray;
    default:
        return 0;
    }
}

// StrToDoubleX moves end past the characters it has read, so an unmoved end means that no number
// begins here.
bool IsNumberStart(const char* p) {
    const char* end = p;
    StrToDoubleX(p, &end);
    return end != p;
}

// The numbers of a pasted text, line by line; `columns` is the count of the first
// line that holds numbers when more than one line does, else 1.
std::vector<double> ReadPastedNumbers(const char* text, int32_t& columns) {
    std::vector<double> values;
    columns = 1;
    int32_t lines = 0;
    int32_t first = 0;
    const char* p = text;
    while (*p) {
        const size_t before = values.size();
        for (;;) {
            // A run of separators counts as one, so "1;;2" gives two values and no empty cell
            // between them.
            while (*p == ' ' || *p == '\t' || *p == ';' || *p == ',')
                ++p;
            if (!*p || *p == '\n' || *p == '\r') break;
            const char* end = p;
            const double value = StrToDoubleX(p, &end);
            if (end == p) {
                // The rest of a line behind a word holds no more data.
                while (*p && *p != '\n' && *p != '\r')
                    ++p;
                break;
            }
            values.push_back(value);
            p = end;
        }
        // Lines are counted only when they added values, so headings and blank lines neither count
        // as rows nor set the width. The increment sits behind the && for that reason.
        if (values.size() > before && ++lines == 1) first = int32_t(values.size() - before);
        // Swallows both characters of a CR LF pair and any blank lines that follow.
        while (*p == '\n' || *p == '\r')
            ++p;
    }
    // "1 2 3" on one line stays at one column and becomes a vector of three, while "1 2 3" above
    // "4 5 6" gives three columns.
    if (lines > 1) columns = first;
    return values;
}

// The target becomes an array variable unless it references an array already.
Arry& PasteArray(CmdValue& x) {
    // An array reference or array variable keeps its present array, which the callers then resize
    // or refill. Any other target is converted first, so x.array is read only after that.
    if (x.type != kCmdArrayRef && x.type != kCmdArrayVar) MakeArrayVariable(x);
    return *x.array;
}

// A pasted text: taken as text by a string variable, else read as numbers.
int32_t PasteText(CmdValue& x, NewStr& text) {
    if (x.type == kCmdStringVar) {
        StoreText(x, text.Text());
        return kPastedText;
    }
    TextFormat format(TextFormat::Default());
    // The point is preset so that a comma found afterwards comes from the detection.
    format.decimalChar[0] = '.';
    // Decimal commas must become points before the numbers are read, since ReadPastedNumbers takes
    // a comma as a separator. With a comma detected, "1,5;2,5" turns into "1.5;2.5" and gives two
    // values, not four.
    if (format.DetectFromMemory(text.Text()) && format.decimalChar[0] == ',') {
        for (char* c = text.Data(); *c; ++c) {
            if (*c == ',') *c = '.';
        }
    }
    const char* start = text.Text();
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r')
        ++start;
    if (!IsNumberStart(start)) {
        // Text that does not begin with a number turns a number or array variable into a string
        // variable. An array reference is left unchanged and answers 0.
        if (x.type == kCmdNumRef || x.type == kCmdArrayVar) {
            StoreText(x, text.Text());
            return kPastedText;
        }
        return 0;
    }
    int32_t columns = 1;
    std::vector<double> values = ReadPastedNumbers(start, columns);
    // A single number is special: a number reference keeps its type and just takes the value. The
    // answer is then 1, while several numbers answer kPastedText.
    if (values.size() == 1) {
        if (x.type == kCmdNumRef) {
            *x.numRef = values[0];
        } else {
            Arry& array = PasteArray(x);
            // Only an array without dimensions is built anew, with one element; one that has a
            // size keeps it.
            if (array.NumDims() == 0) array.Construct1D(kArryDouble, 1);
            array.Ramp(values[0], values[0]);
        }
        return 1;
    }
    // Rows are rounded up and zeros fill the end, so the data matches the array's size exactly: 7
    // values in 3 columns give (7 + 2) / 3 = 3 rows and two added zeros.
    const size_t rows = (values.size() + size_t(columns) - 1) / size_t(columns);
    values.resize(rows * size_t(columns), 0.0);
    Arry& array = PasteArray(x);
    if (columns > 1) {
        const int32_t sizes[2] = {int32_t(rows), columns};
        array.ConstructN(kArryDouble, 2, sizes);
    } else {
        array.Construct1D(kArryDouble, int32_t(values.size()));
    }
    // The values go in as they were read, line by line, so a matrix is transposed only after this
    // copy. The array must already have its final size, because the copy itself does not check it.
    std::copy(values.begin(), values.end(), reinterpret_cast<double*>(array.Data()));
    if (columns > 1) array.Transpose();
    return kPastedText;
}

// A pasted array replaces the target's: complex data as its real part, an empty
// array empties the target.
void PasteArrayAnswer(CmdValue& x, Arry& pasted) {
    // The target is converted before the pasted data is looked at, so even an empty pasted array
    // leaves an array variable behind.
    Arry& array = PasteArray(x);
    if (pasted.NumDims() == 0) {
        array.Reset();
    } else if (pasted.Type() == kArryDouble) {
        // Swapping is allowed because pasted is a local of PASTE that is dropped afterwards.
        array.Swap(pasted);
    } else if (pasted.Type() == kArryComplex) {
        array.CopyConstruct(pasted, kArryDouble, kArryComplexPart);
    } else {
        array.Copy(pasted, 0);
    }
}

} // namespace

// Works on a handle or a string target. A handle loads a document, with the default extension of
// its kind; a string target receives the bytes of a file, from the start and length of a range.
CMD_HANDLER(BuiltinOPEN) {
    (void)symbol;
    (void)count;
    CmdValue& h = args[0];
    if (h.IsHandle()) {
        // The fourth argument belongs to the string form, where it ends the range.
        RejectExtraArg(args[3]);
        NewStr name;
        NameArg(args[1], OpenExtension(h.type), name);
        CmdRequest request;
        const bool sent = Send(request, h, false, kWinReqOpen,
                               reinterpret_cast<intptr_t>(name.Text()), args[2].OptInt(0));
        result.SetNumber(sent ? request.result : 0);
        return;
    }
    // The target is checked before the host is asked, so a wrong one fails without any reading.
    RequireStringTarget(h);
    NewStr name;
    NameArg(args[1], ".txt", name);
    const int32_t range[2] = {args[2].OptInt(0), args[3].OptInt(-1)};
    NewStr text;
    // An answer of 0 still stores the text, so an empty read empties the variable. OPENTXT
    // differs: it stores only for answers above 0.
    const int32_t answer = SendText(kTextReadBytes, reinterpret_cast<intptr_t>(&text), name.Text(),
                                    reinterpret_cast<intptr_t>(range));
    // -1: the host has reported an error; the variable keeps its text.
    if (answer >= 0) StoreText(h, text.Text());
    result.SetNumber(answer);
}

CMD_HANDLER(BuiltinOPENIMG) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    // Image windows and other objects take different arguments: an image gets no default
    // extension, may have a fourth argument and has 1 as the default of the third, against 0 for
    // the others.
    const bool image = h.type == kCmdImage;
    if (!image) RejectExtraArg(args[3]);
    NewStr name;
    NameArg(args[1], image ? nullptr : ".bmp", name);
    const int32_t values[2] = {args[2].OptInt(image ? 1 : 0), args[3].OptInt(0)};
    SendOpen(result, h, kWinReqOpenImage, name, values);
}

CMD_HANDLER(BuiltinSAVE) {
    (void)symbol;
    (void)count;
    CmdRequest request;
    // No name goes along, unlike SAVEAS; mustExist is set because there is nothing to save in a
    // data set that would first have to be created.
    Send(request, args[0], true, kWinReqSave, 0, SaveFlags(args[1], args[2]));
    result.SetBool(request.result != 0);
}

CMD_HANDLER(BuiltinSAVEAS) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    // A string is written as text and needs no object. As the fourth argument is rejected here,
    // the flag keeps its default: mode 2 sends 258.
    if (h.IsString()) {
        RejectExtraArg(args[3]);
        NewStr text;
        h.GetString(text);
        NewStr name;
        NameArg(args[1], ".txt", name);
        const int32_t mode = IsPipeName(name.Text()) ? kTextWritePipe : kTextWriteFile;
        const int32_t answer = SendText(mode, reinterpret_cast<intptr_t>(text.Text()), name.Text(),
                                        SaveFlags(args[2], args[3]));
        result.SetBool(answer != 0);
        return;
    }
    NewStr name;
    // The document form adds no extension and passes the name as given.
    NameArg(args[1], nullptr, name);
    CmdRequest request;
    Send(request, h, true, kWinReqSaveAs, reinterpret_cast<intptr_t>(name.Text()),
         SaveFlags(args[2], args[3]));
    result.SetBool(request.result != 0);
}

CMD_HANDLER(BuiltinSAVETXT) {
    (void)symbol;
    (void)count;
    FailWrongType(args[0].type != kCmdDataSet);
    NewStr name;
    NameArg(args[1], ".txt", name);
    // These strings own the characters that texts points to, so they are declared outside the loop
    // and last until the request is done.
    NewStr s[3];
    // The first slot is the file name, the other three belong to arguments 5 to 7. An omitted
    // argument keeps its preset, a blank or null; an empty string that is given replaces it.
    const char* texts[4] = {name.Text(), " ", nullptr, nullptr};
    for (int32_t i = 0; i < 3; ++i) {
        if (args[5 + i].IsOmitted()) continue;
        args[5 + i].GetString(s[i]);
        texts[1 + i] = s[i].Text();
    }
    const int32_t values[3] = {args[2].OptInt(0), args[3].OptInt(0), args[4].OptInt(3)};
    CmdRequest request;
    Send(request, args[0], true, kWinReqSaveText, reinterpret_cast<intptr_t>(texts),
         reinterpret_cast<intptr_t>(values));
    result.SetBool(request.result != 0);
}

CMD_HANDLER(BuiltinSAVEXLS) {
    (void)symbol;
    (void)count;
    FailWrongType(args[0].type != kCmdDataSet);
    NewStr name;
    NameArg(args[1], ".xls", name);
    // The third number has no argument behind it and is sent as 0.
    const int32_t values[3] = {args[2].OptInt(0), args[3].OptInt(-1), 0};
    CmdRequest request;
    Send(request, args[0], true, kWinReqSaveSheet, reinterpret_cast<intptr_t>(name.Text()),
         reinterpret_cast<intptr_t>(values));
    result.SetBool(request.result != 0);
}

CMD_HANDLER(BuiltinSAVEIMG) {
    (void)symbol;
    (void)count;
    FailWrongType(args[0].type != kCmdDataSet && args[0].type != kCmdImage);
    NewStr name;
    NameArg(args[1], ".bmp", name);
    const int32_t values[3] = {args[2].OptInt(0), args[3].OptInt(0), args[4].OptInt(0)};
    CmdRequest request;
    Send(request, args[0], true, kWinReqSaveImage, reinterpret_cast<intptr_t>(name.Text()),
         reinterpret_cast<intptr_t>(values), kImageBit);
    result.SetBool(request.result != 0);
}

CMD_HANDLER(BuiltinSETDIRTY) {
    (void)symbol;
    (void)count;
    CmdRequest request;
    // Without a second argument the state is set to 1, so the plain call marks the document as
    // modified.
    Send(request, args[0], true, kWinReqSetDirty, args[1].OptInt(1), 0);
    result.SetNumber(request.result);
}

CMD_HANDLER(BuiltinISDIRTY) {
    (void)symbol;
    (void)count;
    CmdRequest request;
    Send(request, args[0], true, kWinReqIsDirty, 0, 0);
    result.SetBool(request.result != 0);
}

CMD_HANDLER(BuiltinGETFILENAME) {
    (void)symbol;
    (void)count;
    const int32_t mode = args[1].OptInt(0);
    CmdRequest request;
    Send(request, args[0], true, kWinReqGetFileName, mode, 0);
    // The host returns the name through param1, which Send had used to address the object, so it
    // is read only after the request.
    const char* text = reinterpret_cast<const char*>(request.param1);
    // In mode 0 a zero answer means no name and gives an empty string. Other modes use the text
    // whatever the answer, provided the pointer is not null.
    const bool use = (request.result != 0 || mode != 0) && text;
    result.SetText(use ? text : "", 0);
}

CMD_HANDLER(BuiltinSETFILENAME) {
    (void)symbol;
    (void)count;
    NewStr name;
    FailIf(!args[1].IsString(), "String erwartet!");
    args[1].GetString(name);
    CmdRequest request;
    Send(request, args[0], true, kWinReqSetFileName, reinterpret_cast<intptr_t>(name.Text()), 0);
    result.SetNumber(request.result);
}

CMD_HANDLER(BuiltinGETCMNT) {
    (void)symbol;
    (void)count;
    NewStr text;
    CmdRequest request;
    // The host writes into text; if it writes nothing, the result is an empty string.
    Send(request, args[0], true, kWinReqGetComment, reinterpret_cast<intptr_t>(&text), 0);
    result.SetString(text);
}

CMD_HANDLER(BuiltinSETCMNT) {
    (void)symbol;
    (void)count;
    NewStr text;
    FailIf(!args[1].IsString(), "String erwartet!");
    args[1].GetString(text);
    CmdRequest request;
    // mustExist is false, unlike in GETCMNT: a comment can be given to a data set that is created
    // for it. If that fails, the answer is 0.
    const bool sent = Send(request, args[0], false, kWinReqSetComment,
                           reinterpret_cast<intptr_t>(text.Text()), 0);
    result.SetNumber(sent ? request.result : 0);
}

CMD_HANDLER(BuiltinGETINFO) {
    (void)symbol;
    (void)count;
    const CmdValue& h = args[0];
    // With the handle alone the result is its name, found without asking the host and for more
    // types than the image windows required below.
    if (args[1].IsOmitted() && args[2].IsOmitted()) {
        NewStr text;
        h.HandleName(text);
        result.SetString(text);
        return;
    }
    FailWrongType(h.type != kCmdImage);
    // One array serves both directions: the item and its extra argument go out in the first two
    // places, and a numeric answer returns in the third.
    double values[3] = {args[1].OptDouble(0.0), args[2].OptDouble(0.0), 0.0};
    // The item is cut to a whole number for the test below, while the host receives the value as
    // given.
    const int32_t item = int32_t(values[0]);
    CmdRequest request;
    if (item == 10 || item == 48) {
        // These two items answer with an array in place of a text. The unique_ptr frees it if the
        // request throws; release hands it to the result afterwards.
        auto array = std::make_unique<Arry>(kArryDouble);
        ImageRequest(request, h, kWinReqInfo, reinterpret_cast<intptr_t>(array.get()),
                     reinterpret_cast<intptr_t>(values));
        result.SetTempArray(array.release());
        return;
    }
    NewStr text;
    ImageRequest(request, h, kWinReqInfo, reinterpret_cast<intptr_t>(&text),
                 reinterpret_cast<intptr_t>(values));
    // The window answers an item either as a text or as a number.
    if (!text.IsEmpty()) {
        result.SetString(text);
    } else {
        result.SetNumber(values[2]);
    }
}

CMD_HANDLER(BuiltinOPENDLG) {
    (void)count;
    FileDialog(result, symbol, args, true);
}

CMD_HANDLER(BuiltinSAVEDLG) {
    (void)count;
    FileDialog(result, symbol, args, false);
}

CMD_HANDLER(BuiltinCOPY) {
    (void)symbol;
    (void)count;
    const CmdValue& x = args[0];
    const CmdValue& option = args[1];
    if (x.IsHandle()) {
        // The handle kinds are copied by their own window or data set; the rest of the handler
        // puts plain values on the clipboard itself.
        FailIf(x.type == kCmdNoHandle, kCannotCopy);
        intptr_t param3 = 0;
        if (!option.IsOmitted()) {
            // An option is accepted for image windows only: either another image, passed by its
            // index, or a number from 0 to 100.
            FailTooMany(x.type != kCmdImage);
            if (option.type == kCmdImage) {
                param3 = option.index;
            } else {
                const double o = option.Number();
                // The range test is negated so that NaN fails too. A fraction is dropped
                // afterwards: 75.9 is sent as 75.
                FailIf(!(o >= 0.0 && o <= 100.0), kBadCopyOption);
                param3 = int32_t(o);
            }
        }
        CmdRequest request;
        Send(request, x, true, kWinReqCopy, 0, param3);
        result.SetNumber(request.result);
        return;
    }
    CmdRequest request;
    request.type = kReqCopyToClipboard;
    // Text and number buffer are declared out here because the request points into them until it
    // has been sent.
    NewStr text;
    char number[40];
    if (x.IsString()) {
        CopyText(x, option, text);
        request.param1 = 0;
        request.param2 = reinterpret_cast<intptr_t>(text.Text());
    } else {
        RejectExtraArg(option);
        if (x.IsArray()) {
            request.param1 = 2;
            request.param2 = reinterpret_cast<intptr_t>(&x.Array());
        } else {
            FailIf(!x.IsNumber(), kCannotCopy);
            double value = x.Number();
            // The number goes out twice, as the exact double and as text with up to 13 significant
            // digits: 0.1 + 0.2 is written as 0.3.
            std::snprintf(number, sizeof number, "%.13lg", value);
            request.param1 = 3;
            request.param2 = reinterpret_cast<intptr_t>(&value);
            request.param3 = reinterpret_cast<intptr_t>(number);
            // The request is sent inside this block because param2 points to value, which ends
            // with it.
            SendHostRequest(request);
            result.SetNumber(request.result);
            return;
        }
    }
    SendHostRequest(request);
    result.SetNumber(request.result);
}

CMD_HANDLER(BuiltinOPENBIN) {
    (void)symbol;
    // The count is checked before args[0] is used, since this handler takes a variable number of
    // arguments.
    FailIf(count < 1, kNeedHandle);
    FailTooMany(count > 8);
    NewStr name;
    NameArg(ArgAt(args, count, 1), nullptr, name);
    // With only the file the client asks for the layout in its dialog.
    BinImportFormat format = DefaultBinImportFormat;
    const bool given = count > 2;
    if (given) {
        int32_t type = ArgAt(args, count, 2).OptInt(format.elementType);
        // Clamping turns 0 into 1 and 12 into 8. It also keeps the complement taken below between
        // -2 and -9, so its sign tells it apart from a plain type.
        type = type < 1 ? 1 : type > 8 ? 8 : type;
        format.count = ArgAt(args, count, 3).OptInt(-1);
        format.offset = ArgAt(args, count, 4).OptInt(format.offset);
        format.gap = ArgAt(args, count, 5).OptInt(format.gap);
        const int32_t field = ArgAt(args, count, 6).OptInt(format.targetField);
        format.targetField = int16_t(field < 0 ? 0 : field > 2 ? 2 : field);
        // The complement tells the client to import without its dialog.
        format.elementType = ArgAt(args, count, 7).OptInt(0) == -1 ? ~type : type;
    }
    SendOpen(result, args[0], kWinReqOpenBinary, name, given ? &format : nullptr);
}

CMD_HANDLER(BuiltinOPENTXT) {
    (void)symbol;
    FailIf(count < 1, kNeedTarget);
    FailTooMany(count > 10);
    CmdValue& h = args[0];
    NewStr name;
    NameArg(ArgAt(args, count, 1), ".txt", name);
    if (!h.IsHandle()) {
        RequireStringTarget(h);
        FailTooMany(count > 4);
        const int32_t range[2] = {ArgAt(args, count, 2).OptInt(0),
                                  ArgAt(args, count, 3).OptInt(-1)};
        NewStr text;
        // A pipe has a reading mode of its own; files are read by lines here, where OPEN reads
        // bytes.
        const int32_t mode = IsPipeName(name.Text()) ? kTextReadPipe : kTextReadLines;
        const int32_t answer = SendText(mode, reinterpret_cast<intptr_t>(&text), name.Text(),
                                        reinterpret_cast<intptr_t>(range));
        // -1: the host has reported an error; the variable keeps its text.
        if (answer > 0) StoreText(h, text.Text());
        result.SetNumber(answer);
        return;
    }
    TextFormat format(TextFormat::Default());
    format.ordinateSets = 1;
    const bool given = count > 2;
    if (given) {
        // An omitted comment count keeps the default format's setting, while a given one, even 0,
        // is marked with kTextCommentMinimum.
        const CmdValue& first = ArgAt(args, count, 2);
        if (!first.IsOmitted())
            format.commentLines = int32_t(uint32_t(first.OptInt(0)) | kTextCommentMinimum);
        format.layout = ArgAt(args, count, 3).OptInt(format.layout);
        // The argument can add flags to the default ones but cannot clear any.
        format.flags |= uint32_t(ArgAt(args, count, 4).OptInt(0));
        format.xIndex = ArgAt(args, count, 5).OptInt(format.xIndex);
        format.yIndex = ArgAt(args, count, 6).OptInt(format.yIndex);
        format.zIndex = ArgAt(args, count, 7).OptInt(format.zIndex);
        format.ordinateSets = ArgAt(args, count, 8).OptInt(format.ordinateSets);
        FailIf(format.ordinateSets > 1000 || format.ordinateSets < -1000, kTooManySets);
        // A negative decimal character is one the reader must not detect itself.
        const CmdValue& decimal = ArgAt(args, count, 9);
        NewStr text;
        if (decimal.IsString()) decimal.GetString(text);
        // Only the first character counts: "," (44) is stored as -44. An omitted, empty or
        // non-string argument gives a plain point.
        format.decimalChar[0] = text.IsEmpty() ? '.' : char(-text.Text()[0]);
    }
    SendOpen(result, h, kWinReqOpenText, name, given ? &format : nullptr);
}

CMD_HANDLER(BuiltinOPENXLS) {
    (void)symbol;
    FailIf(count < 1, kNeedTarget);
    FailTooMany(count > 9);
    CmdValue& h = args[0];
    NewStr name;
    NameArg(ArgAt(args, count, 1), ".xls", name);
    CmdValue* out = count > 8 && !args[8].IsOmitted() ? &args[8] : nullptr;
    // The text target is checked before the import starts, so a wrong one does not leave data
    // already loaded.
    if (out) RequireStringTarget(*out);
    SheetRangeOptions options;
    NewStr text;
    if (out) options.textOut = &text;
    const CmdValue& sheet = ArgAt(args, count, 2);
    NewStr sheetName;
    // A sheet is chosen by name or by number. With a number the name stays empty, and an omitted
    // argument keeps the preset number.
    if (sheet.IsString()) {
        sheet.GetString(sheetName);
    } else {
        options.sheetNumber = sheet.OptInt(options.sheetNumber);
    }
    options.sheetName = sheetName.Text();
    options.flags = uint32_t(ArgAt(args, count, 3).OptInt(int32_t(options.flags)));
    options.columnCount = ArgAt(args, count, 4).OptInt(-1);
    options.rowCount = ArgAt(args, count, 5).OptInt(-1);
    options.firstColumn = ArgAt(args, count, 6).OptInt(0);
    options.firstRow = ArgAt(args, count, 7).OptInt(0);
    CmdRequest request;
    if (h.IsHandle()) {
        FailWrongType(h.type == kCmdNoHandle || !(h.type == kCmdDataSet || h.IsWindowHandle()));
        // Send is not used here because the data set's number, which stands in param1 once the
        // object is addressed, is needed for the options before the request goes out.
        if (!AnyObjectRequest(request, h, false, 0)) {
            result.SetNumber(0);
            return;
        }
        if (h.type == kCmdDataSet) options.dataSet = GetDataSet(int32_t(request.param1));
    } else {
        // An array reference is filled in place; any other target becomes an array variable. The
        // request is then addressed by hand, as there is no object behind it.
        if (h.type != kCmdArrayRef) MakeArrayVariable(h);
        // A fresh array variable is still empty: the import sizes it.
        options.array = h.array;
        request.type = kReqDataSetObject;
        request.param1 = 0;
    }
    // An array has no X and Y: the import fills its Z only.
    if (!options.dataSet)
        options.flags = (options.flags & ~(kSheetReadX | kSheetReadY)) | kSheetReadZ;
    request.result = kWinReqOpenSheet;
    request.param2 = reinterpret_cast<intptr_t>(name.Text());
    request.param3 = reinterpret_cast<intptr_t>(&options);
    SendHostRequest(request);
    // -1: the host has reported an error; the variable keeps its text.
    if (out && request.result > 0) StoreText(*out, text.Text());
    result.SetNumber(request.result);
}

CMD_HANDLER(BuiltinPASTE) {
    (void)symbol;
    (void)count;
    CmdValue& x = args[0];
    // Variables and array references take clipboard data here, after the host has put it into the
    // locals below; handles pass the paste on to their document.
    const int32_t mask = PasteMask(x);
    int32_t answer = 0;
    if (mask != 0) {
        Arry pasted(kArryDouble);
        CmdPasteSlots slots;
        slots.array = &pasted;
        NewStr text;
        CmdRequest request;
        request.type = kReqPaste;
        request.param1 = reinterpret_cast<intptr_t>(&slots);
        request.param2 = mask;
        request.param3 = reinterpret_cast<intptr_t>(&text);
        SendHostRequest(request);
        answer = request.result;
        if (answer == kPastedText) {
            // PasteText may change the answer: 1 for a single number, 0 when an array reference is
            // offered text that is not numeric.
            answer = PasteText(x, text);
        } else if (answer == kPastedArray) {
            PasteArrayAnswer(x, pasted);
        }
    } else {
        FailIf(!x.IsHandle() || x.type == kCmdNoHandle, kCannotPaste);
        CmdRequest request;
        if (Send(request, x, false, kWinReqPaste, 0, 0)) answer = request.result;
        // A document's positive answer is replaced by its type code, while 0 and negative answers
        // pass through.
        if (answer > 0) answer = x.TypeCode();
    }
    // Runs after the target has its final type and content, and is skipped when nothing was
    // pasted.
    if (answer > 0) NoteArrayChanged(x, true);
    result.SetNumber(answer);
}
