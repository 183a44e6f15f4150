// A client with one new, active image window, for tests that drive the window's
// commands; the file dialogs' hook and the image-window command are put back
// afterwards.
#pragma once

#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "uikit/settings/profile_key.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

// The texts of the boxes the driver answered, each followed by " | ", for
// failure messages.
inline std::string AllBoxTexts(const win::TestDriver& driver) {
    std::string all;
    for (const auto& b : driver.Boxes())
        all += b.text + " | ";
    return all;
}

// The client with the image windows registered, before any window is open,
// for tests that open their windows themselves.
class ImageWindowClientTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        // The tests reach their commands through the full menu, whatever menu
        // type an earlier test of the process chose.
        SetStoredMenuType(0);
    }
    void SetStoredMenuType(int32_t type) {
        std::unique_ptr<ProfileKey> key(GetProfileKey(frame.get(), "BmpView", nullptr));
        if (key) key->WriteInt("MenuType", type);
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        win::SetFileDialogHookForTesting({});
        ShellTest::TearDown();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    static void Settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    // Chooses the item of the menu bar as the person does: its pop-up opens,
    // then the entry is triggered. False when it is missing or disabled.
    bool Choose(int id) {
        const bool chosen = menucheck::Choose(*frame, id);
        Settle();
        return chosen;
    }
    // The same with the keyboard focus in `view` first.
    bool Choose(ImageWindow& view, int id) {
        view.AsWindow().Widget()->setFocus();
        return Choose(id);
    }
    // A new image window showing `picture`, painted once; null when none opens.
    ImageWindow* OpenWindowWith(const Arry& picture) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Settle();
        if (!f || !f->View()) return nullptr;
        f->View()->SetLocalImage(picture);
        f->View()->AsWindow().Widget()->grab();
        Settle();
        return f->View();
    }
    // The next file dialogs choose `path`.
    static void ChooseFile(const std::string& path) {
        win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    // A new folder for the test's files, named after the test and the process;
    // it goes with everything in it at the end.
    const std::filesystem::path& MakeFolder(const std::string& name) {
        folder = std::filesystem::temp_directory_path() /
                 ("velquo_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::filesystem::path folder;
};

class ImageWindowTest : public ImageWindowClientTest {
protected:
    void SetUp() override {
        ImageWindowClientTest::SetUp();
        image = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        ASSERT_NE(image, nullptr);
        client->Windows().ActivateWindow(image);
        Settle();
        view = image->View();
    }

    BitmapFrame* image = nullptr;
    ImageWindow* view = nullptr;
};
