// Character classes of plain ASCII, the same in every locale: <cctype> follows the
// process's locale and wants its argument as an unsigned char.
#pragma once

// '0' .. '9'.
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blank, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
