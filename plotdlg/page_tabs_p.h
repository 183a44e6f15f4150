// The tab control of the paged settings dialogs: a change of tab asks the dialog
// first (onChange), so that the page left behind is validated.
#pragma once

#include "uikit/controls/tab_control.h"

#include <QObject>
#include <QTabBar>

#include <functional>

class PageTabs : public HTabControl {
public:
    PageTabs(HDialog* dialog, int id, const TabPageDef* pages, int32_t pageCount)
        : HTabControl(dialog, id, pages, pageCount) {}
    std::function<void()> onChange;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override {
        auto* bar = new QTabBar(parentWidget);
        QObject::connect(bar, &QTabBar::currentChanged, bar, [this] {
            if (onChange && IsCreated()) onChange();
        });
        return bar;
    }
};
