// MenuButton: a push button with a small arrow glyph that opens a drop-down menu
// when pressed; the chosen command goes to the button's parent.
#pragma once

#include "platform/qt/controls.h"
#include "platform/qt/menu.h"

#include <memory>

class MenuButton : public win::Button {
public:
    // The button object for the dialog button `id`; without a menu of its own it
    // opens the menu resource of the same id. The menu opens with its right edge
    // under the button's right edge.
    MenuButton(win::Window* parent, int id);
    ~MenuButton() override;

    // Replace the menu (the old one goes); null returns to the menu resource.
    void SetMenu(std::unique_ptr<win::Menu> menu);
    const win::Menu* GetMenu() const { return menu_.get(); }
    bool IsPressed() const { return pressed_; }

    // Opens the menu under the button and waits for the choice; a button without
    // menu and without a menu resource does nothing.
    void DropDown();

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    // BM_SETSTATE with TRUE presses the button and opens the menu; FALSE releases it.
    win::LRESULT DefWindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

private:
    std::unique_ptr<win::Menu> menu_;
};
