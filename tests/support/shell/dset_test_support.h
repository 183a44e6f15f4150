// What the tests of the data-set commands and transforms share: the client with
// the kit's and the shell's dialogs, filling and reading a set's arrays, and the
// dialog checks a person would notice.
#pragma once

#include "support/shell/shell_fixture.h"
#include "support/core/arry_store.h"

#include "core/arrays/arry.h"
#include "shell/client/velquo_data.h"
#include "platform/qt/dialog.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/uikit_resources.h"

#include <string>
#include <vector>

class DataSetTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
    }

    // The client holds `count` empty sets named "1", "2", ...
    void MakeSets(int32_t count) {
        client->DeleteDataSets(0, client->Count());
        client->At(0)->Clear();
        ASSERT_TRUE(client->EnsureDataSet(count - 1));
        for (int32_t i = 0; i < count; ++i)
            client->At(i)->SetName(std::to_string(i + 1).c_str());
    }
    // The names of all sets, joined by blanks.
    std::string Names() const {
        std::string out;
        for (int32_t i = 0; i < client->Count(); ++i)
            out += (i ? " " : "") + std::string(client->At(i)->Name());
        return out;
    }
    static win::Dialog& D(win::Window& w) { return static_cast<win::Dialog&>(w); }
    // Every text whole and no control covering another; a screenshot is kept
    // for a look.
    static void ExpectTidy(win::Window& dialog, const std::string& shot) {
        for (const std::string& p : win::LayoutProblems(*dialog.Widget()))
            ADD_FAILURE() << shot << ": " << p;
        EXPECT_FALSE(win::SaveScreenshot(*dialog.Widget(), win::ScreenshotFolder(), shot).empty());
    }
};

// Whether box `index` of those the driver recorded holds the text.
inline bool BoxSays(const win::TestDriver& driver, size_t index, const std::string& text) {
    return index < driver.Boxes().size() &&
           driver.Boxes()[index].text.find(text) != std::string::npos;
}

// A grid of rows × cols values, value(i, j) at index (i, j).
template <class F> void StoreGrid(Arry& a, int32_t rows, int32_t cols, F value) {
    const int32_t sizes[2] = {rows, cols};
    a.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
            *static_cast<double*>(a.Array2DElementPtr(i, j)) = value(i, j);
}

inline std::vector<double> Values(const Arry& a) {
    if (a.NumDims() == 0) return {};
    Arry d;
    d.CopyConstruct(a, kArryDouble, 0);
    const auto* p = reinterpret_cast<const double*>(d.Data());
    return std::vector<double>(p, p + d.Count());
}
