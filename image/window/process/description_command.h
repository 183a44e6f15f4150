// "Beschreibung bearbeiten": the image's description in the comment dialog,
// starting from the default description when it is empty.
#pragma once

#include <cstdint>

class ImageWindow;
namespace win {
struct CommandEnabler;
}

enum : int { CM_BV_EDITDESCRIPTION = 18244 };

// The command; false for another id.
bool DescriptionCommand(ImageWindow& view, int32_t id);
bool DescriptionEnabler(win::CommandEnabler& ce);
