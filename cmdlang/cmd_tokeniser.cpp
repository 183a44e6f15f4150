// Cutting a statement text into tokens classified through the symbol table.
#include "cmdlang/cmd_tokeniser.h"

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_symbols.h"
#include "core/strings/non_finite.h"
#include "core/strings/number_format.h"
#include "core/strings/text_helpers.h"
#include "core/strings/char_class.h"

#include <cstring>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsNameChar(char c) {
    return IsUpper(c) || IsDigit(c) || c == '_';
}
char ToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Indexed by the kSyn codes, so the order must follow that enumeration. Texts 7, 9 and 10 have no
// code there but hold the places of the later ones.
const char* const kSyntaxTexts[kSynErrorCount] = {
    "Interner Fehler (1)",
    "Zu viele Einträge in der Symboltabelle",
    "Unbekannter Ausdruck",
    "Unbekanntes Zeichen",
    "Operator erwartet",
    "')' erwartet (zu viele Parameter?)",
    "Unbekanntes Symbol",
    "Funktion erwartet",
    "'(' erwartet",
    "Weitere(r) Parameter erwartet",
    "']' erwartet",
    "Der Bezeichner ist zu lang",
    "Der Bezeichner wird schon verwendet",
    "OO-Notation ist an dieser Stelle nicht möglich",
    "Diese Funktion kann nur auf Objekte angewandt werden",
    "Bezeichner erwartet",
    "Kein gültiger Bezeichner",
    "Ausdruck zu tief verschachtelt (höchstens 200 Ebenen aus Klammern, Vorzeichen und "
    "Aufrufen)",
    "Ausdruck zu lang (höchstens 1000 Operationen hintereinander; bitte auf mehrere Zeilen "
    "verteilen)",
};

// The two-character operators the tokeniser tries before single characters;
// "++" and "--" are not in the table and so give "Unbekanntes Zeichen".
const char* const kPairs[] = {"!=", "&&", "*=", "**", "++", "+=", "--",
                              "-=", "/=", "<=", "==", ">=", "||"};

} // namespace

const char* SyntaxErrorText(int32_t code) {
    // Codes outside the list get the text of code 0.
    if (code < 0 || code >= kSynErrorCount) code = 0;
    return kSyntaxTexts[code];
}

void CmdTokeniser::SetText(const char* source, int32_t length) {
    const int32_t total = source ? int32_t(std::strlen(source)) : 0;
    if (length < 1 || length > total) length = total;
    text.assign(source ? source : "", size_t(length));
    while (!text.empty() && (IsBlank(text.back()) || text.back() == ';'))
        text.pop_back();
    // Replaces bytes one for one, so a position in this copy is the same position in the given
    // text. String literals are upper-cased here as well, so ReadString records a position rather
    // than the characters.
    for (char& c : text)
        c = ToUpper(c);
    pos = 0;
    error = kSynNone;
    tokenStart = 0;
    pushedBack = false;
    token = CmdToken{};
}

void CmdTokeniser::SkipBlanksAndComments() {
    const int32_t n = int32_t(text.size());
    // A comment ends at its line break, which the next round skips as a blank, so runs of comment
    // lines are passed in one call.
    for (;;) {
        while (pos < n && IsBlank(text[pos]))
            ++pos;
        if (pos + 1 < n && text[pos] == '/' && text[pos + 1] == '/') {
            while (pos < n && text[pos] != '\r' && text[pos] != '\n')
                ++pos;
            continue;
        }
        return;
    }
}

void CmdTokeniser::NextToken() {
    // The pushed-back token is still in token, so nothing is read again; pos already lies behind
    // it.
    if (pushedBack) {
        pushedBack = false;
        return;
    }
    SkipBlanksAndComments();
    tokenStart = pos;
    token = CmdToken{};
    const int32_t n = int32_t(text.size());
    if (pos >= n) {
        token.tokenClass = kTokEnd;
        return;
    }
    const char c = text[pos];
    if (IsDigit(c) || c == '.') {
        ReadNumber();
        return;
    }
    if (IsUpper(c)) {
        ReadName();
        return;
    }
    // Without a source text the quote is not read as a literal and goes on to the operator lookup
    // below.
    if (c == '"') {
        const char* source = CurrentSource();
        if (source && *source) {
            ReadString();
            return;
        }
    }
    const CmdSections& s = CmdSymbolTable::Sections();
    if (pos + 1 < n) {
        // Pairs come before single characters, or <= would be read as < followed by =.
        for (const char* pair : kPairs) {
            if (text[pos] == pair[0] && text[pos + 1] == pair[1]) {
                LookupOperator(pair, 2, s.ops, s.ope);
                return;
            }
        }
    }
    if (c == '+' || c == '-') {
        // The sign and a following INF or NAN form one number, also with blanks
        // between them, so that "A - INF" is two operands rather than a subtraction.
        int32_t word = pos + 1;
        while (word < n && IsBlank(text[word]))
            ++word;
        char probe[6] = {c, 0, 0, 0, 0, 0};
        for (int32_t k = 0; k < 4 && word + k < n; ++k)
            probe[k + 1] = text[word + k];
        double value = 0;
        // A result of 4 stands for the sign and three letters, hence the step to word + 3. In A -
        // INF the sign is at 2 and word at 4, so reading goes on at 7.
        if (ParseNonFinite(probe, &value) == 4) {
            pos = word + 3;
            token.tokenClass = kTokNumber;
            token.symbol = 1;
            token.text[0] = '#';
            token.number = value;
            return;
        }
    }
    // The range goes past the operators up to sfe, so single-character symbols of the later
    // sections are found too; ClassifySymbol then sorts them by position.
    LookupOperator(text.c_str() + pos, 1, s.ops, s.sfe);
}

void CmdTokeniser::LookupOperator(const char* name, int32_t length, int32_t from, int32_t to) {
    char buffer[3] = {};
    std::memcpy(buffer, name, size_t(length));
    // Moves on before the lookup, so an unknown character is consumed too.
    pos += length;
    StrCopyN(token.text, buffer, sizeof token.text);
    token.symbol = CmdSymbolTable::Find(buffer, from, to);
    if (!token.symbol || !ClassifySymbol()) {
        token.tokenClass = kTokUnknown;
        token.symbol = 0;
        SetError(kSynUnknownChar);
    }
}

void CmdTokeniser::ReadNumber() {
    const int32_t n = int32_t(text.size());
    const int32_t start = pos;
    double value = 0;
    auto digitValue = [](char c) -> int32_t {
        if (IsDigit(c)) return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text[pos] == '0' && pos + 1 < n && text[pos + 1] == 'X') {
        pos += 2;
        // Counted in a double, so long literals lose precision instead of wrapping around. 0X1F
        // gives 1 * 16 + 15 = 31.
        while (pos < n && digitValue(text[pos]) >= 0)
            value = value * 16 + digitValue(text[pos++]);
    } else if (text[pos] == '0' && pos + 1 < n && text[pos + 1] == 'B') {
        pos += 2;
        while (pos < n && (text[pos] == '0' || text[pos] == '1' || text[pos] == '\'')) {
            // Apostrophes only separate digits: 0B1'01 runs through 1, 2 and 5.
            if (text[pos] != '\'') value = value * 2 + (text[pos] - '0');
            ++pos;
        }
    } else {
        while (pos < n && IsDigit(text[pos]))
            ++pos;
        if (pos < n && text[pos] == '.') {
            ++pos;
            while (pos < n && IsDigit(text[pos]))
                ++pos;
        }
        if (pos < n && text[pos] == 'E') {
            int32_t e = pos + 1;
            if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
            // An E counts as an exponent only with a digit behind it or its sign. In 2E+A the
            // number is 2 and reading goes on at the E.
            if (e < n && IsDigit(text[e])) {
                pos = e;
                while (pos < n && IsDigit(text[pos]))
                    ++pos;
            }
        }
        const std::string covered = text.substr(size_t(start), size_t(pos - start));
        const char* end = nullptr;
        value = StrToDoubleX(covered.c_str(), &end);
    }
    token.tokenClass = kTokNumber;
    token.symbol = 1;
    // A non-empty text is what lets PushBack take the token back.
    token.text[0] = '#';
    token.number = value;
}

void CmdTokeniser::ReadString() {
    const int32_t n = int32_t(text.size());
    ++pos; // the opening quote
    token.tokenClass = kTokString;
    token.symbol = 4;
    token.text[0] = '"';
    token.literalPos = pos;
    while (pos < n) {
        if (text[pos] != '"') {
            ++pos;
            continue;
        }
        if (pos + 1 < n && text[pos + 1] == '"') {
            pos += 2;
            continue;
        }
        // Literals separated only by blanks are joined: "AB" "CD" is one token, running from
        // literalPos to the last quote. The inner quotes and blanks are left in that range.
        int32_t j = pos + 1;
        while (j < n && IsBlank(text[j]))
            ++j;
        if (j < n && text[j] == '"') {
            pos = j + 1;
            continue;
        }
        ++pos;
        return;
    }
}

void CmdTokeniser::ReadName() {
    const int32_t n = int32_t(text.size());
    const int32_t start = pos;
    while (pos < n && IsNameChar(text[pos]))
        ++pos;
    const int32_t length = pos - start;
    // The whole name has been consumed by now; only the stored text is cut.
    if (length > CmdSymbolTable::kMaxNameLength) {
        StrCopyN(token.text, text.c_str() + start, sizeof token.text);
        token.tokenClass = kTokUnknown;
        SetError(kSynNameTooLong);
        return;
    }
    std::memcpy(token.text, text.c_str() + start, size_t(length));
    token.text[length] = 0;
    const CmdSections& s = CmdSymbolTable::Sections();
    token.symbol = CmdSymbolTable::Find(token.text, s.scs, s.sfe);
    // The first lookup stops at the constant, being the lowest position with that name; this
    // second one, over the variable section alone, lets the variable win.
    if (ownNamesFirst && CmdSymbolTable::IsFixedConstant(token.symbol))
        if (const int32_t own = CmdSymbolTable::Find(token.text, s.uis, s.uie)) token.symbol = own;
    if (token.symbol) {
        ClassifySymbol();
        return;
    }
    const char first = token.text[0];
    // Reached only when the table knows no such name, so a symbol called X1 wins over the
    // reference. X12 means data set 12; X alone and X1A stay plain names.
    bool component = (first == 'X' || first == 'Y' || first == 'Z') && length > 1;
    for (int32_t i = 1; component && i < length; ++i)
        component = IsDigit(token.text[i]);
    if (component) {
        int64_t number = 0;
        for (int32_t i = 1; i < length; ++i)
            number = number * 10 + (token.text[i] - '0');
        token.tokenClass = kTokComponent;
        token.symbol = 4;
        // Fourteen digits at most: the number fits easily; beyond int32 no data set.
        token.dataSet = number > 2147483647 ? -1 : int32_t(number);
        return;
    }
    token.tokenClass = kTokName;
}

bool CmdTokeniser::ClassifySymbol() {
    const int32_t p = token.symbol;
    if (CmdSymbolTable::IsOperator(p)) {
        token.tokenClass = CmdSymbolTable::At(p).count;
    } else if (CmdSymbolTable::IsConstant(p)) {
        token.tokenClass = kTokConstant;
    } else if (CmdSymbolTable::IsVariable(p)) {
        token.tokenClass = kTokVariable;
    } else if (CmdSymbolTable::IsUserFunction(p)) {
        token.tokenClass = kTokUserFunction;
    } else if (CmdSymbolTable::IsFunction(p)) {
        token.tokenClass = kTokFunction;
    } else {
        token.tokenClass = kTokUnknown;
        return false;
    }
    return true;
}

void CmdTokeniser::PushBack() {
    // The end token has an empty text and is not pushed back; NextToken simply yields it again.
    if (token.text[0]) pushedBack = true;
}

char CmdTokeniser::PeekChar() {
    if (pushedBack) return token.text[0];
    SkipBlanksAndComments();
    return pos < int32_t(text.size()) ? text[pos] : 0;
}

bool CmdTokeniser::Accept(char c) {
    if (pushedBack) {
        // The whole token must match, so < is not accepted from a pushed-back <=.
        if (token.text[0] == c && token.text[1] == 0) {
            pushedBack = false;
            return true;
        }
        return false;
    }
    SkipBlanksAndComments();
    if (pos < int32_t(text.size()) && text[pos] == c) {
        // Only the start and position move; token keeps what NextToken read before.
        tokenStart = pos;
        ++pos;
        return true;
    }
    return false;
}

bool CmdTokeniser::AtEnd() const {
    // Looks at the position as it stands: blanks or a comment still ahead count as not at the end
    // until a call such as PeekChar has skipped them.
    return pos == int32_t(text.size()) && !pushedBack;
}
