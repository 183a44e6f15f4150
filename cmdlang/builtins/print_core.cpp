// Printing one value to the host's output: PRINT(value, mode) and the prefix "?".
// Numbers use the print precision, arrays go to the host as arrays, handles by
// their display text and strings in the print form of the text escapes.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/cmd_context.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "core/strings/number_format.h"

#include <cstdio>
#include <string>

namespace {

// Process-wide print precision: 0 "%lg", n > 0 n significant digits, n < 0 -n
// decimals.
int32_t gPrintPrecision = 6;

void PrecisionFormat(char* format, size_t size) {
    if (gPrintPrecision == 0) {
        std::snprintf(format, size, "%%lg");
    } else if (gPrintPrecision > 0) {
        std::snprintf(format, size, "%%.%dlg", int(gPrintPrecision));
    } else {
        std::snprintf(format, size, "%%.%dlf", int(-int64_t(gPrintPrecision)));
    }
}

// The print form of the escapes: "\\" one backslash, "\n" and "\r" a line feed
// (a "\r\n" or "\n\r" pair giving one), "\t" a tab, other escapes kept.
std::string PrintForm(const char* text) {
    std::string out;
    char previous = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            out += *p;
            previous = 0;
            continue;
        }
        const char c = p[1];
        if (c == '\\') {
            out += '\\';
            previous = 0;
        } else if (c == 'n' || c == 'r') {
            const bool pair = (previous == 'n' && c == 'r') || (previous == 'r' && c == 'n');
            if (!pair) out += '\n';
            previous = pair ? 0 : c;
        } else if (c == 't') {
            out += '\t';
            previous = 0;
        } else {
            out += '\\';
            out += c;
            previous = 0;
        }
        ++p;
    }
    return out;
}

void SendText(const char* text) {
    CmdRequest request;
    request.type = kReqPrintText;
    request.param1 = reinterpret_cast<intptr_t>(text);
    SendHostRequest(request);
}

void PrintValue(const CmdValue& v, int32_t mode) {
    RequireHost();
    char format[16];
    PrecisionFormat(format, sizeof format);
    if (v.IsNumber()) {
        char buffer[400];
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
        request.param2 = elementFormat.empty() ? 0 : reinterpret_cast<intptr_t>(elementFormat.c_str());
        SendHostRequest(request);
        return;
    }
    if (v.IsString()) {
        NewStr text;
        v.GetString(text);
        if (mode == 0) {
            SendText(PrintForm(text.Text()).c_str());
        } else {
            SendText(text.Text());
        }
        return;
    }
    throw MathError("Daten dieses Typs können nicht angezeigt werden!");
}

}  // namespace

CMD_HANDLER(OpPrint) {
    (void)symbol;
    if (count < 1) return;
    PrintValue(args[count - 1], 0);
    result.Assign(args[count - 1]);
}

CMD_HANDLER(BuiltinPRINT) {
    (void)symbol;
    if (count < 1) return;
    if (count > 1 && args[0].IsString() && args[1].IsString())
        throw AnyError("PRINT mit Trennzeichen ist in dieser Version noch nicht verfügbar!");
    const int32_t mode = count > 1 ? args[1].OptInt(0) : 0;
    PrintValue(args[0], mode);
    result.Assign(args[0]);
}
