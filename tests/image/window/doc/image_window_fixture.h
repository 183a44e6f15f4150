// A client with one new, active image window, for tests that drive the window's
// commands; the hooks and the image-window command are put back afterwards.
#pragma once

#include "../../../shell/shell_fixture.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

class ImageWindowTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        image = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        ASSERT_NE(image, nullptr);
        client->ActivateWindow(image);
        Settle();
        view = image->View();
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ImageWindowHookTable() = ImageWindowHooks{};
        ShellTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }

    BitmapFrame* image = nullptr;
    BitmapView* view = nullptr;
};
