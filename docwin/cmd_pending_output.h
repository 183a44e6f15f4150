// Output of a run that hides the command window's text, held back until the text
// is shown again: the appends and head trims the window makes are applied to it
// here as plain byte counts, and the view gets their result in one change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CmdTextView;

class CmdPendingOutput {
public:
    // Nothing held back: the view shows the whole text.
    bool Empty() const { return cut_ == 0 && tail_.size() == dead_ && !caretToEnd_; }
    // The length the view's text would have now; `shown` is the view's own text.
    int32_t Length(std::string_view shown) const {
        return int32_t(shown.size()) - cut_ + int32_t(tail_.size() - dead_);
    }
    // Appends bytes whose line ends are all "\r\n".
    void Append(const char* text, size_t size) { tail_.append(text, size); }
    // Takes the first `count` characters off the text as the view's RemoveHead
    // does: a count that ends between "\r" and "\n" takes the "\n" as well.
    void RemoveHead(std::string_view shown, int32_t count);
    // The caret is to go to the end of the text when it is applied.
    void MoveCaretToEnd() { caretToEnd_ = true; }
    // Gives the view the text held back (its head trimmed, the rest appended)
    // and empties this.
    void ApplyTo(CmdTextView& view);
    // Forgets what was held back (the window is cleared).
    void Discard();

    // The character at `position` of the text as the view would hold it.
    char At(std::string_view shown, int32_t position) const;

private:
    // Appended text; its first dead_ bytes are already trimmed away.
    std::string tail_;
    size_t dead_ = 0;
    // Characters to take off the head of the view's own text.
    int32_t cut_ = 0;
    bool caretToEnd_ = false;
};

// Whether every line end of a text is "\r\n" (no lone "\r" or "\n").
bool OnlyCrLfLineEnds(const char* text, size_t size);
