// Dialog, file-selection and time built-ins: message boxes, input dialogs, the
// echo switch, pauses, the host's list of selected files, file-name parts, file
// information and deletion, dates, times and the stopwatch. Everything outside the
// interpreter is asked of the host through the requests of cmd_dialog_requests.h.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/text_functions.h"
#include "cmdlang/cmd_dialog_requests.h"
#include "core/errors/any_error.h"
#include "core/strings/calendar.h"
#include "core/strings/day_number.h"
#include "core/strings/new_str.h"
#include "platform/files/native_path.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kMultiOnlyScalars[] = "Mehrfach-Eingaben sind nur für skalare Variablen möglich!";
const char kNeedVariableTarget[] = "Skalare, Array- oder String-Variable erwartet!";
const char kBadValue[] = "Ungültiger Parameterwert angegeben!";
const char kDefaultPrompt[] = "Eingabe:";

// The stopwatch counts from the moment the program was loaded, on a clock that
// neither jumps with the wall clock nor counts processor time only.
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

// The text of a string argument ("String erwartet!" for any other value) in the
// print form of the escapes when asked.
std::string StringArg(const CmdValue& value, bool printForm) {
    CmdStrRef ref;
    ref.Set(value);
    std::string text = ref.Text();
    if (printForm) {
        text.push_back('\0');
        text.resize(size_t(ConvertEscapes(text.data(), true)));
    }
    return text;
}

double ScalarArg(const CmdValue& value) {
    if (!value.IsNumber()) throw MathError(kNeedScalar);
    return value.Number();
}

// A number truncated toward zero into the int32 range (NaN gives 0).
int32_t Truncated(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}

bool IsNumberTarget(const CmdValue& v) {
    return (v.type == kCmdNumRef || v.type == kCmdElemRef) && v.numRef;
}

// Sends an input request with the go-on flag preset and returns the host's answer.
int32_t SendInput(int32_t type, const CmdInputTexts& texts, intptr_t p2, intptr_t p3,
                  int32_t goOn) {
    CmdRequest request;
    request.type = type;
    request.param1 = reinterpret_cast<intptr_t>(&texts);
    request.param2 = p2;
    request.param3 = p3;
    request.result = goOn;
    SendHostRequest(request);
    return request.result;
}

} // namespace

// MSGBOX(text, caption, icon, buttons, go_on, owned)
CMD_HANDLER(BuiltinMSGBOX) {
    (void)symbol;
    (void)count;
    const std::string text = args[0].IsOmitted() ? std::string() : StringArg(args[0], true);
    const std::string caption = args[1].IsOmitted() ? std::string() : StringArg(args[1], false);
    const int32_t icon = args[2].OptInt(4);
    const int32_t buttons = args[3].OptInt(0);
    const bool goOn = args[4].OptInt(0) != 0;
    const bool owned = args[5].OptInt(1) != 0;
    CmdRequest request;
    request.type = kReqMessageBox;
    request.param1 = reinterpret_cast<intptr_t>(text.c_str());
    request.param2 = reinterpret_cast<intptr_t>(caption.c_str());
    request.param3 = intptr_t(buttons & 0xF0F) + intptr_t(icon) * 16;
    request.result = (owned ? kMsgBoxOwned : 0) + (goOn ? kMsgBoxGoOn : 0);
    SendHostRequest(request);
    result.SetNumber(request.result);
}

// INPUT(target, prompt, title, go_on) or INPUT(x1, prompt1, ..., title, go_on),
// each with an optional hint as last argument.
CMD_HANDLER(BuiltinINPUT) {
    (void)symbol;
    FailTooFew(count == 0);
    // The texts live here until the request is served.
    std::string title;
    std::string hint;
    std::string prompts[CmdInputTexts::kMaxPrompts];
    CmdInputTexts texts;
    texts.prompts[0] = kDefaultPrompt;

    if (count > 4 && count % 2 == 1 && args[count - 1].IsString() &&
        (args[count - 3].IsString() || args[count - 3].IsOmitted())) {
        hint = StringArg(args[count - 1], false);
        texts.hint = hint.c_str();
        --count;
    }
    const auto readTitle = [&](int32_t i) {
        if (!ArgGiven(args, count, i)) return;
        title = StringArg(args[i], false);
        texts.title = title.c_str();
    };

    const bool single = count < 3 || ((count == 3 || count == 4) && args[2].IsString());
    if (!single) {
        // Pairs of number targets and prompts, then at most title and go_on.
        std::vector<double*> targets;
        int32_t i = 0;
        while (i + 1 < count && IsNumberTarget(args[i])) {
            FailTooMany(int32_t(targets.size()) == CmdInputTexts::kMaxPrompts);
            targets.push_back(args[i].numRef);
            i += 2;
        }
        FailIf(count - i > 2, kMultiOnlyScalars);
        for (size_t k = 0; k < targets.size(); ++k) {
            const CmdValue& prompt = args[2 * k + 1];
            if (prompt.IsOmitted()) continue;
            prompts[k] = StringArg(prompt, true);
            texts.prompts[k] = prompts[k].c_str();
        }
        readTitle(i);
        const int32_t goOn = i + 1 < count ? args[i + 1].OptInt(0) : 0;
        const int32_t answer =
            SendInput(kReqInputNumbers, texts, reinterpret_cast<intptr_t>(targets.data()),
                      intptr_t(targets.size()), goOn);
        if (answer != 0) {
            for (size_t k = 0; k < targets.size(); ++k)
                NoteArrayChanged(args[2 * k], false);
        }
        result.SetNumber(answer);
        return;
    }

    CmdValue& target = args[0];
    if (ArgGiven(args, count, 1)) {
        prompts[0] = StringArg(args[1], true);
        texts.prompts[0] = prompts[0].c_str();
    }
    readTitle(2);
    const int32_t goOn = ArgGiven(args, count, 3) ? args[3].OptInt(0) : 0;
    int32_t answer = 0;
    if (IsNumberTarget(target)) {
        double* one[1] = {target.numRef};
        answer = SendInput(kReqInputNumbers, texts, reinterpret_cast<intptr_t>(one), 1, goOn);
        if (answer != 0) NoteArrayChanged(target, false);
    } else if (target.IsArray() && target.array) {
        answer =
            SendInput(kReqInputArray, texts, 0, reinterpret_cast<intptr_t>(target.array), goOn);
        if (answer != 0) NoteArrayChanged(target, true);
    } else if (target.type == kCmdDataSet) {
        d2DSet* set = target.DataSetChecked(0);
        answer = SendInput(kReqInputDataSet, texts, 0, reinterpret_cast<intptr_t>(set), goOn);
        if (answer != 0) NoteDataSetChanged(target.index);
    } else if (target.type == kCmdStringVar) {
        NewStr edited = NewStr::NewStrCopy(target.text);
        answer = SendInput(kReqInputString, texts, 0, reinterpret_cast<intptr_t>(&edited), goOn);
        // Cancel leaves the variable as it was.
        if (answer != 0) MakeStringVariable(target, edited.Text());
    } else {
        throw MathError(kNeedVariableTarget);
    }
    result.SetNumber(answer);
}

// ECHO(n): the previous echo state; n >= 0 sets it.
CMD_HANDLER(BuiltinECHO) {
    (void)symbol;
    (void)count;
    CmdRequest request;
    request.type = kReqEcho;
    request.param1 = args[0].OptInt(-1);
    SendHostRequest(request);
    result.SetNumber(request.result);
}

// PAUSE(ms)
CMD_HANDLER(BuiltinPAUSE) {
    (void)symbol;
    (void)count;
    CmdRequest request;
    request.type = kReqPause;
    request.param1 = args[0].OptInt(0);
    SendHostRequest(request);
    result.SetNumber(0);
}

// CLS
CMD_HANDLER(BuiltinCLS) {
    (void)symbol;
    (void)args;
    (void)count;
    SendSimpleRequest(kReqClear);
    result.SetNumber(0);
}

// SELECTFILES(name1, name2, ...): the host's new list of selected files.
CMD_HANDLER(BuiltinSELECTFILES) {
    (void)symbol;
    std::string names;
    for (int32_t i = 0; i < count; ++i) {
        names += StringArg(args[i], false);
        names.push_back('\0');
    }
    names.push_back('\0');
    CmdRequest request;
    request.type = kReqSelectFiles;
    request.param2 = reinterpret_cast<intptr_t>(names.data());
    SendHostRequest(request);
    result.SetNumber(request.result);
}

// SELECTEDFILE(n), n from 1: the name, empty when n is out of range.
CMD_HANDLER(BuiltinSELECTEDFILE) {
    (void)symbol;
    (void)count;
    NewStr name = NewStr::NewStrCopy("");
    CmdRequest request;
    request.type = kReqSelectedFile;
    const int32_t n = args[0].OptInt(0);
    request.param1 = intptr_t(n) - 1;
    request.param2 = reinterpret_cast<intptr_t>(&name);
    SendHostRequest(request);
    result.SetString(name);
}

CMD_HANDLER(BuiltinSELECTEDCOUNT) {
    (void)symbol;
    (void)args;
    (void)count;
    result.SetNumber(SendSimpleRequest(kReqSelectedCount));
}

// FILENAME(path, parts, sep): parts 4 the directory, 2 the name, 1 the extension.
CMD_HANDLER(BuiltinFILENAME) {
    (void)symbol;
    (void)count;
    const std::string path = StringArg(args[0], false);
    const int32_t parts = args[1].OptInt(3);
    const std::string separator =
        args[2].IsOmitted() ? std::string("\\") : StringArg(args[2], false);
    const size_t slash = path.find_last_of("\\/");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot >= nameStart;
    const size_t nameEnd = hasExtension ? dot : path.size();

    std::string out;
    if (parts & 4) out += path.substr(0, nameStart);
    if (parts & 2) out += path.substr(nameStart, nameEnd - nameStart);
    if ((parts & 3) == 3 && hasExtension) out += '.';
    if ((parts & 1) && hasExtension) out += path.substr(dot + 1);
    if (!args[2].IsOmitted()) {
        std::string replaced;
        for (char c : out) {
            if (c == '\\' || c == '/')
                replaced += separator;
            else
                replaced += c;
        }
        out.swap(replaced);
    }
    result.SetText(out.c_str(), -int32_t(out.size()));
}

// GETFILEINFO(name, what)
CMD_HANDLER(BuiltinGETFILEINFO) {
    (void)symbol;
    (void)count;
    const std::string name = StringArg(args[0], false);
    const int32_t what = args[1].OptInt(0);
    if (what == 0) {
        // A folder opens for reading here but is no file to read.
        const int fd = win::StatFile(name).isDirectory ? -1 : win::OpenFile(name, O_RDONLY);
        if (fd >= 0) ::close(fd);
        result.SetNumber(fd >= 0 ? 1 : 0);
        return;
    }
    // Room for a double written at the start of the text, whatever the name's length.
    NewStr text(uint32_t(name.size() + 16));
    text.Assign(name.c_str());
    CmdRequest request;
    request.type = kReqFileInfo;
    request.param1 = reinterpret_cast<intptr_t>(&text);
    request.param2 = what;
    SendHostRequest(request);
    if (request.result == 0) {
        result.SetNumber(what == 7 ? -2147483648.0 : -1.0);
        return;
    }
    switch (what) {
    case 1:
        result.SetString(text);
        return;
    case 2: {
        const char* part = reinterpret_cast<const char*>(request.param3);
        result.SetText(part ? part : "", 0);
        return;
    }
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
        double value = 0.0;
        std::memcpy(&value, text.Data(), sizeof value);
        result.SetNumber(value);
        return;
    }
    default:
        throw MathError(kBadValue);
    }
}

// DELETE(name, mode): 1 when the host deleted the file, else 0.
CMD_HANDLER(BuiltinDELETE) {
    (void)symbol;
    (void)count;
    const std::string name = StringArg(args[0], false);
    CmdRequest request;
    request.type = kReqDelete;
    request.param1 = reinterpret_cast<intptr_t>(name.c_str());
    request.param2 = args[1].OptInt(0);
    SendHostRequest(request);
    result.SetNumber(request.result == 1 ? 1 : 0);
}

// DATE(), DATE(x), DATE(year, month, day)
CMD_HANDLER(BuiltinDATE) {
    (void)symbol;
    (void)count;
    const int32_t given =
        int32_t(ArgGiven(args, 3, 0)) + ArgGiven(args, 3, 1) + ArgGiven(args, 3, 2);
    if (given == 0) {
        result.SetNumber(TodayDayNumber());
        return;
    }
    if (given == 1 && ArgGiven(args, 3, 0)) {
        const double x = ScalarArg(args[0]);
        result.SetNumber(x == 0.0 ? NowDayNumber() : std::floor(x));
        return;
    }
    if (given != 3) throw MathError(kNeedScalar);
    int32_t year = Truncated(ScalarArg(args[0]));
    const int32_t month = Truncated(ScalarArg(args[1]));
    const int32_t day = Truncated(ScalarArg(args[2]));
    if (year >= 0 && year <= 137) year += 1900;
    const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
    result.SetNumber(valid ? DateToDayNumber(year, month, day) : -2415020.0);
}

// TIME(), TIME(x), TIME(hours, minutes, seconds)
CMD_HANDLER(BuiltinTIME) {
    (void)symbol;
    (void)count;
    if (!ArgGiven(args, 3, 0) && !ArgGiven(args, 3, 1) && !ArgGiven(args, 3, 2)) {
        // Whole seconds, as the clock shows them.
        result.SetNumber(std::round(TimeOfDayFraction() * 86400.0) / 86400.0);
        return;
    }
    const double hours = ScalarArg(args[0]);
    if (!ArgGiven(args, 3, 1)) {
        FailIf(ArgGiven(args, 3, 2), kNeedScalar);
        result.SetNumber(hours - std::floor(hours));
        return;
    }
    const double minutes = ScalarArg(args[1]);
    const double seconds = ArgGiven(args, 3, 2) ? ScalarArg(args[2]) : 0.0;
    result.SetNumber((hours + (minutes + seconds / 60.0) / 60.0) / 24.0);
}

// CLOCK(t): seconds since the program started (millisecond steps), minus t.
CMD_HANDLER(BuiltinCLOCK) {
    (void)symbol;
    (void)count;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - kProgramStart);
    const double seconds = double(elapsed.count()) / 1000.0;
    result.SetNumber(args[0].IsOmitted() ? seconds : seconds - ScalarArg(args[0]));
}
