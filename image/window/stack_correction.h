// The master dark and flat of an image window as a correction of its own, for
// jobs that read frames while the window's masters may change.
#pragma once

#include <memory>

class Arry;
class ImageDocument;
class CorrIterCopy;
struct ArrRect;

// Copies the window's master dark and flat into the correction when the
// settings switch them on, and its bad-pixel data (which the frame readers
// interpolate); true when a correction is to be applied (its mode is set, or
// bad pixels are listed, or a RAW dark goes to the readers), false when none is or a
// master cannot be copied. A given dark image
// (the dark scaled for the display) takes the place of the master dark; without
// forReaders a RAW dark is only left out (the image was read with it).
// The dark and the flat are walked over `darkRect` and `flatRect` when given (a
// master of the whole area the crop was cut from, MasterPartUnderImage).
bool CopyMasterCorrection(ImageDocument& doc, CorrIterCopy& corr, const Arry* darkImage = nullptr,
                          bool forReaders = true, const ArrRect* darkRect = nullptr,
                          const ArrRect* flatRect = nullptr);

// Where a master frame (pixel records or a plane) lies under an image of
// imageW x imageH: the whole frame when it has the image's size (false in
// `cut`); the part inside the crop's margins when it is the whole area the crop
// was cut from (a master loaded or made before the crop, which only the jobs cut
// to it), then `rect` is that part and `cut` true. False when neither holds.
bool MasterPartUnderImage(ImageDocument& doc, const Arry& frame, int32_t imageW, int32_t imageH,
                          ArrRect& rect, bool& cut);

// The correction of the window's masters for the frames of a stack or a
// conversion; null when nothing is to be applied. When the settings scale the
// dark (a scaling factor or temperature interpolation), every frame gets the dark
// derived for it, as the display does for the window's own image: the master
// dark scaled for the frame's sensor temperature and the factor, with the master
// bias as the second dark, so that the bias a scaled dark leaves is taken off too.
std::unique_ptr<CorrIterCopy> MakeFrameCorrection(ImageDocument& doc);

// The part of the window's correction that the frame readers apply, for jobs
// that read the list's frames and correct nothing after the reading (the
// alignments): the bad-pixel data, and the dark frames while the window's own
// reads subtract them from the raw data ("Dark ist RAW"). Copies, so that the
// window's masters may change while the job runs; null when there is nothing.
std::unique_ptr<CorrIterCopy> MakeReaderCorrection(ImageDocument& doc);
