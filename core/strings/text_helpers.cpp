// Helpers on plain terminated texts.
#include "core/strings/text_helpers.h"

#include "core/strings/new_str.h"

#include <cstring>
#include <string>

int32_t StrCopyN(char* destination, const char* text, int32_t size) {
    const auto length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (!destination || size <= 0) return length;
    if (!text) {
        destination[0] = '\0';
        return 0;
    }
    // Strictly less, because the terminator needs a byte too; the copy takes it along.
    if (length < size) {
        std::memcpy(destination, text, static_cast<size_t>(length) + 1);
        return 0;
    }
    std::memcpy(destination, text, static_cast<size_t>(size) - 1);
    destination[size - 1] = '\0';
    // With a size of 4, "abcdef" leaves "abc" and returns 6 - 3 = 3.
    return length - (size - 1);
}

int32_t StrCatN(char* destination, const char* text, int32_t size) {
    if (!text || !destination || size <= 0) return 0;
    const auto used = static_cast<int32_t>(strnlen(destination, static_cast<size_t>(size)));
    // No terminator within the field's size bytes: the field stays as it is and the whole text
    // counts as cut off.
    if (used >= size) return static_cast<int32_t>(std::strlen(text));
    return StrCopyN(destination + used, text, size - used);
}

const char* NthChar(const char* text, char character, int32_t n) {
    if (!text || character == '\0') return nullptr;
    if (n <= 0) return text;
    const char* hit = text - 1;
    for (int32_t i = 0; i < n; ++i) {
        hit = std::strchr(hit + 1, character);
        if (!hit) return nullptr;
    }
    return hit;
}

char* NthChar(char* text, char character, int32_t n) {
    return const_cast<char*>(NthChar(static_cast<const char*>(text), character, n));
}

// Works in place because a group only ever shrinks: its three delimiters and the other alternative
// go. "Tag||e| da" becomes "Tage da" for 2 and "Tag da" for 1. A group with fewer than three
// delimiters ends the work and stays as written.
void PluralSelect(char* text, int64_t count, char delimiter) {
    if (!text || delimiter == '\0') return;
    char* from = text;
    for (;;) {
        char* first = std::strchr(from, delimiter);
        if (!first) return;
        char* second = std::strchr(first + 1, delimiter);
        if (!second) return;
        char* third = std::strchr(second + 1, delimiter);
        if (!third) return;
        // prefix | singular | plural | rest  ->  prefix chosen rest
        const char* chosen = count == 1 ? first + 1 : second + 1;
        const size_t chosenLength =
            static_cast<size_t>(count == 1 ? second - first - 1 : third - second - 1);
        // The chosen part moves first: it ends at or before the third delimiter in its new place
        // too, so the rest is still intact when it follows. Both moves may overlap their source,
        // hence memmove.
        std::memmove(first, chosen, chosenLength);
        char* rest = third + 1;
        std::memmove(first + chosenLength, rest, std::strlen(rest) + 1);
        // Searching on behind the chosen text keeps groups already resolved out of the next one.
        from = first + chosenLength;
    }
}

namespace {

// The address of the next separator "%|" at or after `text` ("%%" is skipped as
// a whole), or of the terminator when there is none.
const char* NextSeparator(const char* text) {
    while (*text) {
        // Tested before the separator, so that the second percent sign of "%%|" cannot pair with
        // the bar.
        if (text[0] == '%' && text[1] == '%') {
            text += 2;
        } else if (text[0] == '%' && text[1] == '|') {
            return text;
        } else {
            ++text;
        }
    }
    return text;
}

} // namespace

const char* PickCyclic(const char* list, int32_t n, int32_t* length) {
    if (!list) {
        if (length) *length = 0;
        return nullptr;
    }
    int32_t count = 1;
    // The test of p[2] leaves out a separator that ends the text: "a%|b%|" counts 2 elements, not
    // 3.
    for (const char* p = NextSeparator(list); *p && p[2]; p = NextSeparator(p + 2))
        ++count;
    int32_t index = n % count;
    // The remainder takes the sign of n: for 2 elements, n = -1 gives -1 and then 1, the last
    // element.
    if (index < 0) index += count;
    const char* element = list;
    for (int32_t i = 0; i < index; ++i)
        element = NextSeparator(element) + 2;
    if (length) *length = static_cast<int32_t>(NextSeparator(element) - element);
    return element;
}

void EscapeText(const char* text, NewStr& destination, int32_t flags) {
    if (!text) text = "";
    std::string alias;
    // A text inside the destination's own block is copied first, since reserving and assigning
    // there may overwrite or free it before it is read.
    if (destination.Data() && text >= destination.Data() - 4 &&
        text < destination.Data() + destination.Capacity()) {
        text = (alias = text).c_str();
    }
    const auto length = static_cast<int32_t>(std::strlen(text));
    // Each character becomes at most two.
    destination.ReserveDiscard(2 * length);
    // Room for the worst case, every character doubled, plus the terminator; the loop below
    // therefore writes without bounds checks.
    std::string escaped(static_cast<size_t>(2 * length) + 1, '\0');
    char* const begin = escaped.data();
    char* out = begin;
    for (const char* p = text; *p;) {
        const char c = *p++;
        if (c == '\\' && (flags & kEscapeBackslash)) {
            *out++ = '\\';
            *out++ = '\\';
        } else if (c == '\b' && (flags & kEscapeBackspace)) {
            *out++ = '\\';
        } else if ((c == '\n' || (c == '\r' && *p == '\n')) && (flags & kEscapeLineEnd)) {
            // CR LF is taken as one line end, and CRs behind it vanish: CR LF CR gives a single
            // "\n". In CR CR LF the first CR has no LF right behind it and becomes "\r", the other
            // two "\n".
            if (c == '\r') ++p;
            while (*p == '\r')
                ++p;
            *out++ = '\\';
            *out++ = 'n';
        } else if (c == '\r' && (flags & kEscapeLineEnd)) {
            *out++ = '\\';
            *out++ = 'r';
        } else if (c == '\t' && (flags & kEscapeTab)) {
            *out++ = '\\';
            *out++ = 't';
        } else {
            *out++ = c;
        }
    }
    *out = '\0';
    destination.AssignN(begin, static_cast<int32_t>(out - begin));
}
