// Companions of the number fields: the check edits (a field with a check box
// that switches its value on and off, the off state kept as the sign of the
// bound value), the scrolled edits and their factor and power forms, the text
// field bound to a string or a buffer, and Check16, the program's check box.
#pragma once

#include "core/strings/new_str.h"
#include "uikit/controls/number_edit.h"

#include <cstdint>
#include <functional>
#include <utility>

// The program's check box: the check state as 0 or 1.
class Check16 : public win::CheckBox {
public:
    Check16(win::Window* parent, int id) : win::CheckBox(parent, id) {}
    // 1 when the box reports checked, else 0 (also for the third state).
    int GetState() const { return GetCheck() == win::BST_CHECKED ? 1 : 0; }
    bool IsChecked() const { return GetState() != 0; }
    // Checks the box for a non-zero flag, else clears it.
    void SetCheck(int16_t flag) {
        win::CheckBox::SetCheck(flag ? win::BST_CHECKED : win::BST_UNCHECKED);
    }
};

// The box beside a check edit. A click on it tells the field, which gives its
// current value the sign of the box's new meaning.
class edCheck : public Check16 {
public:
    edCheck(win::Window* parent, int id, bool initial) : Check16(parent, id), initial_(initial) {}
    bool Initial() const { return initial_; }
    void SetInitial(bool initial) { initial_ = initial; }
    // Sets the box now, or at set-up when the window does not exist yet.
    void Put(bool checked);
    void SetOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

protected:
    void SetupWindow() override;
    QWidget* MakeWidget(QWidget* parentWidget) override;

private:
    bool initial_;
    std::function<void()> onClick_;
};

// Check flags of the check edits.
inline constexpr int32_t kCheckInverted = 0x1; // a checked box means off
inline constexpr int32_t kCheckAutoCheck =
    0x2; // a scroll step or typed input switches an off field on

// The integer check edits share their behaviour through this template.
template <class Base, class T> class IntChkEdit : public Base {
public:
    void DisplayValue(T value) override;
    T ParseValue(double* out = nullptr) override;
    void SetAutoCheck() { checkFlags_ |= kCheckAutoCheck; }
    bool EnableWindow(bool enable);
    bool IsOn() const;
    edCheck* Box() const { return box_; }

protected:
    IntChkEdit(win::Window* parent, int id);
    void FocusChanged(bool gained) override;
    // The auto-check part of a scroll step.
    void AutoCheckBeforeScroll();
    // Gives the current value the sign that the box means.
    void FollowBox();

    int32_t checkFlags_ = 0;
    edCheck* box_;
};

class S16ChkEdit : public IntChkEdit<S16Edit, int16_t> {
public:
    S16ChkEdit(win::Window* parent, int id) : IntChkEdit<S16Edit, int16_t>(parent, id) {}
    VQ_DECLARE_RESPONSE_TABLE(S16ChkEdit);
    void SetInverted();

private:
    win::LRESULT EvCheckVScroll(win::WPARAM wParam, win::LPARAM lParam);
};

class S32ChkEdit : public IntChkEdit<S32Edit, int32_t> {
public:
    S32ChkEdit(win::Window* parent, int id) : IntChkEdit<S32Edit, int32_t>(parent, id) {}
    VQ_DECLARE_RESPONSE_TABLE(S32ChkEdit);

private:
    win::LRESULT EvCheckVScroll(win::WPARAM wParam, win::LPARAM lParam);
};

extern template class IntChkEdit<S16Edit, int16_t>;
extern template class IntChkEdit<S32Edit, int32_t>;

// A vertical scroll bar that steps an edit: its scroll actions reach the edit as
// WM_VSCROLL with the scroll code and the bar's handle.
class edScrollBar : public win::ScrollBar {
public:
    edScrollBar(win::Window* parent, int id, win::Window* edit)
        : win::ScrollBar(parent, id), edit_(edit) {}
    win::Window* Edit() const { return edit_; }
    // Passes one scroll code on to the edit.
    void Forward(win::UINT code);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;

private:
    win::Window* edit_;
};

class IntEditScrl : public IntEdit {
public:
    IntEditScrl(win::Window* parent, int id, int scrollId, int32_t* var, int32_t min, int32_t max);
    bool EnableWindow(bool enable);
    // Enables and shows, or disables and hides, field and scroll bar.
    void SetVisible(bool visible);
    edScrollBar* Bar() const { return bar_; }

private:
    edScrollBar* bar_ = nullptr;
};

class DblEditScrl : public DblEdit {
public:
    DblEditScrl(win::Window* parent, int id, int scrollId)
        : DblEditScrl(parent, id, scrollId, nullptr, nullptr, nullptr) {}
    DblEditScrl(win::Window* parent, int id, int scrollId, double* var, const double* min,
                const double* max);
    bool EnableWindow(bool enable);
    void SetVisible(bool visible);
    edScrollBar* Bar() const { return bar_; }

private:
    edScrollBar* bar_ = nullptr;
};

// Steps by raising the value to a power: the step factor of a factor field.
class DblEditSPwr : public DblEditScrl {
public:
    DblEditSPwr(win::Window* parent, int id, int scrollId) : DblEditScrl(parent, id, scrollId) {}
    double StepValue(int dir, double factor) const override;
};

// Steps by multiplying the value by a base (a value of the caller or the value of
// a power field) raised to the key factor.
class DblEditSFac : public DblEditScrl {
public:
    DblEditSFac(win::Window* parent, int id, int scrollId, const double* base)
        : DblEditScrl(parent, id, scrollId), base_(base) {}
    DblEditSFac(win::Window* parent, int id, int scrollId, DblEditSPwr* power)
        : DblEditScrl(parent, id, scrollId), power_(power) {}
    double StepValue(int dir, double factor) const override;
    double LastFactor() const { return lastFactor_; }

private:
    const double* base_ = nullptr;
    DblEditSPwr* power_ = nullptr;
    mutable double lastFactor_ = 1;
};

// A text field bound to a NewStr (which grows to fit) or to a character buffer.
class TxtEdit : public HEdit {
public:
    TxtEdit(win::Window* parent, int id, NewStr* text);
    // Unbound, with a text limit; Bind binds it to a character buffer.
    TxtEdit(win::Window* parent, int id, int textLimit);
    VQ_DECLARE_RESPONSE_TABLE(TxtEdit);

    // Copies the text into the bound string or buffer; nothing without one.
    void Store();
    void Bind(char* buffer, int size);
    void Refresh();
    int32_t Length() const { return length_; }

    void Step(int, double) override {}
    void AcceptInput() override {}

protected:
    void SetupWindow() override;
    void ShowCurrent() override {}
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void EvTxtChar(win::UINT key, win::UINT repeat, win::UINT flags);
    void EvTxtKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);

private:
    // A typed text change tells the parent (notification 318).
    void CharChangedText();
    bool charPending_ = false;
    void* bound_ = nullptr;
    int32_t length_ = -1; // -1: bound to a NewStr
};
