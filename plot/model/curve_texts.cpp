// The three text slots of a curve and how long texts continue over them.
#include "plot/model/curve.h"

#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"

#include <cstring>

namespace {

// Spreads one long text over the consecutive text slots of a curve and joins it again. A bit per
// slot in textFlags, 0x100 shifted by the slot number, marks a slot that continues the one before
// it. SetText and SetAllTexts set these bits, and MoveTextPos and TextOf follow them. An index
// outside 0 to 2 is taken as slot 0.
int32_t SlotIndex(int32_t n) {
    return n < 0 || n > 2 ? 0 : n;
}

uint16_t ContinuationBit(int32_t n) {
    return uint16_t(0x100u << n);
}

} // namespace

void Curve::TextPos(int32_t n, double& x, double& y) const {
    const CurveText& t = texts[SlotIndex(n)];
    x = t.x;
    y = t.y;
}

void Curve::SetTextPos(int32_t n, double x, double y) {
    CurveText& t = texts[SlotIndex(n)];
    t.x = x;
    t.y = y;
}

int32_t Curve::MoveTextPos(int32_t n, double dx, double dy) {
    n = SlotIndex(n);
    // Walks back to the slot where the text starts, as that one's position is moved. The test n >
    // 0 is needed because SetAllTexts marks slot 0 too.
    while (n > 0 && IsContinuation(n))
        --n;
    texts[n].x += dx;
    texts[n].y += dy;
    return n;
}

int32_t Curve::SetTextAt(int32_t n, double x, double y, const char* text) {
    SetTextPos(n, x, y);
    return SetText(n, text);
}

int32_t Curve::SetText(int32_t n, const char* text) {
    n = SlotIndex(n);
    if (!text) text = "";
    int32_t left = StrCopyN(texts[n].text, text, kCurveTextSize);
    // StrCopyN's result is used as the number of characters that did not fit: with 10 characters
    // and 4 left, rest starts at index 6.
    const char* rest = text + (int32_t(std::strlen(text)) - left);
    for (int32_t k = n + 1; k < kCurveTextSlots; ++k) {
        if (left == 0) {
            // A continuation of the former text would now stand as a text of its
            // own: it is emptied with its bit.
            if (!IsContinuation(k)) break;
            textFlags &= uint16_t(~ContinuationBit(k));
            texts[k].text[0] = 0;
            continue;
        }
        // A slot holding a text of its own is not overwritten; the caller gets the count of
        // characters dropped.
        if (!IsContinuation(k) && texts[k].text[0]) return left;
        textFlags |= ContinuationBit(k);
        const int32_t cut = StrCopyN(texts[k].text, rest, kCurveTextSize);
        rest += left - cut;
        left = cut;
    }
    return left;
}

void Curve::SetAllTexts(const char* text) {
    if (!text) text = "";
    const char* rest = text;
    for (int32_t k = 0; k < kCurveTextSlots; ++k) {
        const int32_t length = int32_t(std::strlen(rest));
        const int32_t cut = StrCopyN(texts[k].text, rest, kCurveTextSize);
        rest += length - cut;
    }
    // Sets the continuation bits of all three slots, 0x100, 0x200 and 0x400, even for a short
    // text.
    textFlags |= 0x700;
}

int32_t Curve::TextOf(int32_t n, NewStr& out) const {
    n = SlotIndex(n);
    out.ReserveDiscard(3 * (kCurveTextSize - 1));
    out.Assign(texts[n].text);
    int32_t used = 1;
    for (int32_t k = n + 1; k < kCurveTextSlots && IsContinuation(k); ++k, ++used) {
        out.Append(texts[k].text);
    }
    // Number of slots joined, at least 1.
    return used;
}

bool Curve::IsContinuation(int32_t n) const {
    return (textFlags & ContinuationBit(SlotIndex(n))) != 0;
}

void Curve::SetTextFree(int32_t n, bool on) {
    const uint16_t bit = uint16_t(1u << SlotIndex(n));
    textFlags = on ? uint16_t(textFlags | bit) : uint16_t(textFlags & ~bit);
}

// Switches the bit that IsContinuation reads and leaves the slot's text alone.
void Curve::SetTextInUse(int32_t n, bool on) {
    const uint16_t bit = ContinuationBit(SlotIndex(n));
    textFlags = on ? uint16_t(textFlags | bit) : uint16_t(textFlags & ~bit);
}
