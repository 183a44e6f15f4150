// The tab control of dialog pages.
#include "uikit/controls/tab_control.h"

#include "platform/qt/qtext.h"
#include "uikit/dialogs/hdialog.h"

#include <QTabBar>

#include <algorithm>
#include <cstring>
#include <string>

using namespace win;

// Ties a tab bar to groups of controls that live in one dialog and are shown or hidden as pages.
// The constructor registers the Alt mnemonics, SetupWindow adds the tabs and ShowPage swaps the
// groups. lastPage_ remembers the page shown last, -1 meaning none yet. A click or a mnemonic
// reaches ShowPage through the bar's signal; SetSel changes the tab silently, so its caller has to
// run ShowPage.
HTabControl::HTabControl(HDialog* dialog, int id, const TabPageDef* pages, int32_t pageCount)
    : Control(dialog, id, ControlKind::Custom), dialog_(dialog), pages_(pages),
      pageCount_(pageCount < 0 ? 0 : pageCount) {
    Attr().style |= WS_TABSTOP;
    std::string chars;
    for (int32_t i = 0; i < pageCount_ && chars.size() < 20; ++i) {
        const char* t = pages_[i].text ? pages_[i].text : "";
        const char* amp = std::strchr(t, '&');
        // A blank stands in for a missing mnemonic so that character index and tab index stay
        // equal: "&Data", "Fit", "&Plot" give "D P", and the third tab answers to firstCommand_ +
        // 2.
        chars += amp && amp[1] ? amp[1] : ' ';
    }
    firstCommand_ = dialog_->AddMnemonicAccelerators(chars.c_str(), static_cast<int>(chars.size()));
}

QWidget* HTabControl::MakeWidget(QWidget* parentWidget) {
    auto* bar = new QTabBar(parentWidget);
    QObject::connect(bar, &QTabBar::currentChanged, bar, [this] {
        if (lastPage_ != -1 || IsCreated()) ShowPage(-1);
    });
    return bar;
}

void HTabControl::SetupWindow() {
    Control::SetupWindow();
    lastPage_ = -1;
    if (auto* bar = qobject_cast<QTabBar*>(Widget())) {
        // Adding the first tab makes it current and would emit currentChanged, switching pages in
        // the middle of the setup.
        const QSignalBlocker quiet(bar);
        for (int32_t i = 0; i < pageCount_; ++i)
            bar->addTab(ToQString(pages_[i].text ? pages_[i].text : ""));
        bar->setCurrentIndex(pendingSel_);
    }
}

int32_t HTabControl::GetSel() const {
    auto* bar = qobject_cast<QTabBar*>(Widget());
    return bar ? bar->currentIndex() : pendingSel_;
}

void HTabControl::SetSel(int32_t tab) {
    pendingSel_ = tab;
    if (auto* bar = qobject_cast<QTabBar*>(Widget())) {
        const QSignalBlocker quiet(bar);
        bar->setCurrentIndex(tab);
    }
}

void HTabControl::SetPageState(int32_t page, int32_t from, bool on) {
    if (page < 0 || page >= pageCount_ || !dialog_) return;
    for (int32_t i = from; i < pages_[page].count; ++i)
        if (Window* c = dialog_->GetDlgItem(pages_[page].ids[i])) {
            c->ShowWindow(on ? SW_SHOW : SW_HIDE);
            c->EnableWindow(on);
        }
}

int32_t HTabControl::ShowPage(int32_t n) {
    const int32_t k = GetSel();
    // No page has been shown yet, so the controls of all other pages are hidden; later calls hide
    // just the page being left.
    if (lastPage_ == -1) {
        for (int32_t p = 0; p < pageCount_; ++p)
            if (p != k) SetPageState(p, 0, false);
    } else if (lastPage_ != k) {
        SetPageState(lastPage_, 0, false);
    }
    if (k >= 0 && k < pageCount_) {
        const int32_t count = pages_[k].count;
        const int32_t shown = n < 0 ? count : std::min(n, count);
        for (int32_t i = 0; i < shown; ++i)
            if (Window* c = dialog_->GetDlgItem(pages_[k].ids[i])) {
                c->ShowWindow(SW_SHOW);
                c->EnableWindow(true);
            }
        // With n = 2 and five controls, the first showing hides controls 2 to 4 of the page
        // itself.
        if (n >= 0 && lastPage_ == -1) SetPageState(k, shown, false);
    }
    lastPage_ = k;
    return k;
}

bool HTabControl::MnemonicCommand(UINT id) {
    // Ids below firstCommand_ give a negative index and are left to other handlers.
    const int32_t tab = static_cast<int32_t>(id) - firstCommand_;
    if (tab < 0 || tab >= pageCount_) return false;
    auto* bar = qobject_cast<QTabBar*>(Widget());
    if (!bar) {
        SetSel(tab);
        return true;
    }
    // As a click on the tab: the page change reaches the dialog, which may keep
    // the page shown while its fields do not validate.
    bar->setCurrentIndex(tab);
    return true;
}
