// An alignment given as an array (the command language's MAPIMAGE): the entry it
// describes, and an image mapped through it.
#pragma once

#include <cstdint>

class Arry;
struct ImageListEntry;

// Four values (x, y, scaling, angle) or the 23-value form of TransToArray give
// the entry's alignment; with invert the inverse one. An array that is not
// one-dimensional raises the array error.
void TransFromArray(ImageListEntry& entry, const Arry& array, bool invert);

// A transformation taken about the image's corner re-expressed about the centre
// of a w x h image, where the entries' alignments are taken.
void AdaptTransToCentre(ImageListEntry& entry, int32_t w, int32_t h);

// The image (16-bit RGB pixels) mapped through the alignment array into the
// result, an image of the same size: a 23-value transformation is taken about
// the image's corner unless flags bit 0 says it is about the centre; bit 1
// inverts it. 0 on success, -1 without an image,
// -2 when the accumulation fails.
int32_t TransformImageArray(Arry& result, const Arry& image, const Arry& alignment, int32_t flags);
