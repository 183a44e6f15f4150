// The master dark and flat of an image window as a correction of its own, for
// jobs that read frames while the window's masters may change.
#pragma once

class Arry;
class BitmapView;
class CorrIterCopy;

// Copies the window's master dark and flat into the correction when the
// settings switch them on, and its bad-pixel data (which the frame readers
// interpolate); true when a correction is to be applied (its mode is set, or
// bad pixels are listed, or a RAW dark goes to the readers), false when none is or a
// master cannot be copied. A given dark image
// (the dark scaled for the display) takes the place of the master dark; without
// forReaders a RAW dark is only left out (the image was read with it).
bool CopyMasterCorrection(BitmapView& view, CorrIterCopy& corr, const Arry* darkImage = nullptr,
                          bool forReaders = true);
