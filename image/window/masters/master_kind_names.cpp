// The names of the master kinds in the image window's texts.
#include "image/window/masters/master_kind_names.h"

#include "core/strings/str_printf.h"
#include "image/calib/masters/master_frame.h"

// A kind the naming leaves out falls through to the last line: kMasterBias reads "Bias" under
// FlatBiasDark but "Dark" under FlatDark.
const char* MasterKindName(int32_t kind, MasterNaming naming) {
    if (kind == kMasterFlat) return "Flat";
    if (kind == kMasterBias && naming != MasterNaming::FlatDark) return "Bias";
    if (kind == kMasterBadPixel && naming == MasterNaming::Every) return "Badpixel";
    return "Dark";
}

// The format must hold one %s and no other conversion.
std::string MasterKindText(int32_t kind, MasterNaming naming, const char* format) {
    return StrPrintf(format, MasterKindName(kind, naming));
}
