// VolFracDialog "Funktion Volumenanteil vf(z)": the user-function dialog for a
// graded layer's volume fraction vf(z), z running from 0 to 1 across the layer;
// its test shows vf(z) in a preview with the layer's sub-layer centres marked.
#pragma once

#include "docwin/user_func_dialog.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kVolFracHelp = 6035;
inline constexpr const char* kVolFracTitle = "Funktion Volumenanteil vf(z)";
inline constexpr int32_t kMaxVolFracSubLayers = 500;

// The abscissa of the preview for a sub-layers: a ramp of n points from 0 to 1
// (n = 100, or 2 a when that is not below 99), then the a sub-layer centres.
std::vector<double> VolumeFractionAbscissa(int32_t subLayers);

class VolFracDialog : public UserFuncDialog {
public:
    // The sub-layer count is brought into 1 .. 500.
    VolFracDialog(win::Window* parent, UserFunction& function, int32_t subLayers);
    // The values of the last successful test over the abscissa.
    const std::vector<double>& PreviewValues() const { return values_; }

protected:
    void SetupWindow() override;
    void Test() override;

private:
    int32_t subLayers_;
    std::vector<double> values_;
};
