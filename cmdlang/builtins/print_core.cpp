// Printing values to the host's output: PRINT(value, separators or mode), the
// prefix "?" and PREC with the process-wide print precision. Numbers use the
// print precision, arrays go to the host as arrays, handles by their display
// text and strings (lists joined by separators) in the print form of the text
// escapes.
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/builtins/text_functions.h"

#include "cmdlang/cmd_context.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "core/strings/number_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by all interpreter contexts of the process.
int32_t gPrintPrecision = 6;

// The longest digit count a precision format asks for: enough for every digit
// of a double written with "%lf" or "%lg", and far below what an absurd
// precision would make the formatter allocate.
constexpr int64_t kMaxPrecisionDigits = 1100;

// The list separator used when PRINT gets none: blank, slash, line feed.
const char kDefaultSeparator[] = " /\n";

// The strings of a value: every element of an owned string or string variable
// (which may hold a list), the one text of a literal or borrowed text.
std::vector<std::string> StringItems(const CmdValue& v) {
    std::vector<std::string> items;
    if ((v.type == kCmdString || v.type == kCmdStringVar) && v.text) {
        const char* field = v.text - 4;
        for (;;) {
            items.emplace_back(field + 4);
            int32_t link = 0;
            std::memcpy(&link, field, sizeof link);
            if (link <= 0) break;
            field += int64_t(link) * 4;
        }
        return items;
    }
    NewStr text;
    v.GetString(text);
    items.emplace_back(text.Text());
    return items;
}

void SendText(const char* text) {
    CmdRequest request;
    request.type = kReqPrintText;
    request.param1 = reinterpret_cast<intptr_t>(text);
    SendHostRequest(request);
}

// The print routine. `separators` is null without a separator argument.
void PrintValue(const CmdValue& v, int32_t mode, const std::vector<std::string>* separators) {
    RequireHost();
    char format[16];
    PrintPrecisionFormat(format, sizeof format);
    if (v.IsNumber()) {
        char buffer[kMaxPrintedNumber];
        SprintfX(buffer, int32_t(sizeof buffer), format, v.Number());
        SendText(buffer);
        return;
    }
    if (v.IsHandle()) {
        NewStr name;
        v.HandleName(name);
        SendText(name.Text());
        return;
    }
    if (v.IsArray()) {
        if (!v.array || !v.array->Descriptors() || v.array->NumDims() == 0)
            throw MathError("Dieses Array ist nicht initialisiert!");
        std::string elementFormat;
        if (gPrintPrecision != 0) elementFormat = std::string(format) + "  ";
        CmdRequest request;
        request.type = kReqPrintArray;
        request.param1 = reinterpret_cast<intptr_t>(v.array);
        request.param2 =
            elementFormat.empty() ? 0 : reinterpret_cast<intptr_t>(elementFormat.c_str());
        SendHostRequest(request);
        return;
    }
    if (v.IsString()) {
        const std::vector<std::string> items = StringItems(v);
        std::string text = items.front();
        for (size_t i = 1; i < items.size(); ++i) {
            if (separators) {
                text += (*separators)[(i - 1) % separators->size()];
            } else {
                text += kDefaultSeparator;
            }
            text += items[i];
        }
        if (separators || mode == 0) text.resize(size_t(ConvertEscapes(text.data(), true)));
        SendText(text.c_str());
        return;
    }
    throw MathError("Daten dieses Typs können nicht angezeigt werden!");
}

} // namespace

void PrintPrecisionFormat(char* format, size_t size) {
    const int64_t digits =
        std::min<int64_t>(std::abs(int64_t(gPrintPrecision)), kMaxPrecisionDigits);
    if (gPrintPrecision == 0) {
        std::snprintf(format, size, "%%lg");
    } else if (gPrintPrecision > 0) {
        std::snprintf(format, size, "%%.%dlg", int(digits));
    } else {
        std::snprintf(format, size, "%%.%dlf", int(digits));
    }
}

CMD_HANDLER(OpPrint) {
    (void)symbol;
    if (count < 1) return;
    PrintValue(args[count - 1], 0, nullptr);
    result.Assign(args[count - 1]);
}

CMD_HANDLER(BuiltinPRINT) {
    (void)symbol;
    RequireHost();
    if (count < 1) throw MathError("Daten dieses Typs können nicht angezeigt werden!");
    const CmdValue& v = args[0];
    const bool withSecond = count > 1;
    if (withSecond && v.IsString() && args[1].IsString()) {
        // Several separators are used in turn.
        const std::vector<std::string> separators = StringItems(args[1]);
        PrintValue(v, 0, &separators);
    } else {
        const int32_t mode = withSecond ? args[1].OptInt(0) : 0;
        PrintValue(v, mode, nullptr);
    }
    result.Assign(v);
}

CMD_HANDLER(BuiltinPREC) {
    (void)symbol;
    RequireHost();
    const int32_t previous = gPrintPrecision;
    if (count > 0 && !args[0].IsOmitted()) gPrintPrecision = args[0].OptInt(previous);
    result.SetNumber(previous);
}
