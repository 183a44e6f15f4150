// The last step of loading an image file: the bad pixels of the image window's
// bad-pixel data filled and its crop applied, for the images whose reader did
// not do both while reading (colour images and grey frames; camera RAW files and
// mosaics read as sensor frames are filled and cut by their readers).
#pragma once

class ImageFileIter;

// Fills the listed bad pixels of the loaded image and cuts it to the crop of the
// data (the crop margins of the reader set, its width and height kept as the
// file's, the information text told); nothing without data or for images the
// reader finished itself.
void FinishLoadedImage(ImageFileIter& reader);
