// The clipboard image mixed into one colour plane (or the weights) of the
// window's image, and the hue or the intensity of the window's image taken from
// the clipboard image.
#pragma once

#include <cstdint>
#include <string>

class Arry;
class ImageWindow;

// "Farbebenen mischen und einfügen": one plane of the window's image becomes a
// weighted sum of the clipboard image's planes and its own.
bool MixChannelsFromClipboard(ImageWindow& view, const Arry& pasted, const std::string& source);
// Hue (code 37) or intensity (38) of the window's image taken from the clipboard
// image, the other from the window's image.
bool CombineHueOrIntensity(ImageWindow& view, int32_t code, const Arry& pasted,
                           const std::string& source);
// The command of the menu (CM_BV_COMBINE_CHANNELMIX, _HUE, _INTENSITY): the
// clipboard image read and combined; other ids do nothing.
void CombineColoursFromClipboard(ImageWindow& view, int32_t id);
