// Output held back while a run hides the command window's text.
#include "docwin/cmd_pending_output.h"

#include "docwin/cmd_text_view.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

char CmdPendingOutput::At(std::string_view shown, int32_t position) const {
    const int32_t kept = int32_t(shown.size()) - cut_;
    if (position < kept) return shown[size_t(cut_ + position)];
    return tail_[dead_ + size_t(position - kept)];
}

void CmdPendingOutput::RemoveHead(std::string_view shown, int32_t count) {
    const int32_t length = Length(shown);
    count = std::clamp(count, 0, length);
    if (count > 0 && count < length && At(shown, count) == '\n') ++count;
    const int32_t fromShown = std::min(count, int32_t(shown.size()) - cut_);
    cut_ += fromShown;
    dead_ += size_t(count - fromShown);
    // The trimmed bytes go once they are the larger part: each byte is moved
    // a bounded number of times however long the run.
    if (dead_ > 65536 && dead_ * 2 > tail_.size()) {
        tail_.erase(0, dead_);
        dead_ = 0;
    }
}

void CmdPendingOutput::ApplyTo(CmdTextView& view) {
    if (cut_ > 0) view.RemoveHead(cut_);
    if (tail_.size() > dead_) view.Append(std::string_view(tail_).substr(dead_));
    if (caretToEnd_) view.MoveCaretToEnd();
    Discard();
}

void CmdPendingOutput::Discard() {
    tail_.clear();
    dead_ = 0;
    cut_ = 0;
    caretToEnd_ = false;
}

bool OnlyCrLfLineEnds(const char* text, size_t size) {
    if (size == 0) return true;
    if (text[0] == '\n' || text[size - 1] == '\r') return false;
    // Every "\r" is followed by "\n" and every "\n" follows "\r": byte i is "\r"
    // exactly when byte i + 1 is "\n".
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 17 <= size; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
        const __m128i odd = _mm_xor_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf));
        if (_mm_movemask_epi8(odd) != 0) return false;
    }
#endif
    for (; i + 1 < size; ++i)
        if ((text[i] == '\r') != (text[i + 1] == '\n')) return false;
    return true;
}
