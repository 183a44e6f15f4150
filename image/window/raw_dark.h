// A master dark subtracted from sensor frames before they are decoded ("Dark ist
// RAW"): the readers of the window, of stacking and of conversion take the
// window's dark frames and subtract them from the raw data; the correction after
// decoding then leaves the dark out, so that it is subtracted exactly once.
#pragma once

#include <cstdint>

class Arry;
class ImageDocument;
class CorrIterCopy;
class DarkFrameSet;
class ImageFileIter;
class MasterImage;

// "Dark ist RAW" set, dark subtraction on and a master dark present; with
// checkImage also the image on display is RAW data.
bool IsRawDarkActive(ImageDocument& doc, bool checkImage);
// A RAW dark is in use and the image on display was read with it subtracted:
// the frames are corrected by their readers, and the dark is left out after
// decoding.
bool RawDarkInUse(ImageDocument& doc);
// "Dark ist RAW" set and the master dark marked as a RAW frame.
bool IsDarkRaw(ImageDocument& doc);
// The window's dark frames made ready for a correction: the master dark and the
// bias, with the scaling settings when the settings ask for a derived dark (a
// derived dark of another master or bias is dropped).
DarkFrameSet& PrepareScaledDark(ImageDocument& doc);
// The dark a correction subtracts: the derived dark (scaled for weight, or for the
// frame's sensor temperature) when the settings ask for one, else the master
// dark (pixel records or the plane a grey master is held as, see FramePixelAt);
// null when there is no master dark or the derived one cannot be formed.
const Arry* EffectiveDark(ImageDocument& doc);
// Gives the reader the window's dark frames for RAW dark subtraction when a RAW
// dark is in use (or when forced and a master dark exists); true when it did.
bool SetRawDarkForReader(ImageDocument& doc, ImageFileIter& reader, bool force);
// Copies the window's dark frames into the correction for its readers while a
// RAW dark is in use (RawDarkInUse); true when it did.
bool CopyRawDarkForReaders(ImageDocument& doc, CorrIterCopy& corr);
// The array has the image size recorded when the window loaded its image.
bool HasRawImageSize(const ImageDocument& doc, const Arry& array);
bool HasRawImageSize(const ImageDocument& doc, const MasterImage& master);
// The image on display is RAW data and a master dark exists that has the
// recorded RAW size (or no size is recorded, or there is no source array).
bool IsDarkApplicable(ImageDocument& doc);
