// Demosaicing of whole Bayer images held as dRGB16 arrays, in place: every pixel
// carries its sample in the word of its own colour and the routines fill the two
// other colour words (bilinear, variable number of gradients, patterned pixel
// grouping, adaptive homogeneity-directed). Beside them: the border filler they
// share, the reduction of an RGB image to its Bayer samples and the adjustment of a
// Bayer phase to a rotation or mirroring of the image.
#pragma once

#include "image/calib/pixels/pixel_formats.h"

#include <cstdint>

class Arry;

// Decoding codes of the image settings' decoding word that these routines serve
// (1 superpixel and n + 3 binning reduce the image: ReduceBayerMosaic).
enum : int32_t {
    kDecodeNone = 0,
    kDecodeSuperpixel = 1,
    kDecodeBilinear = 2,
    kDecodeVNG = 3,
    kDecodePPG = 4,
    kDecodeAHD = 5,
};

// The image is a two-dimensional array of 8-byte dRGB16 elements, x the first and
// y the second axis; only words 0 to 2 are read and written, the tag word stays.
// An array of another shape or element size is left alone. Only the parity of the
// phase bytes counts.

// Border of 1, then the mean of the two or four nearest samples of each missing
// colour.
void DemosaicBilinear(BayerPhase phase, Arry& image);
// The result of DemosaicBilinear on the pixels of a mosaic kept as 16-bit
// samples (red, green and blue each the sample, the tag word dRGB16::kTag),
// written into every pixel of `image` once: row y of the image (x the first
// axis) at row0 + y × rowStep. False, nothing written, for an image that is not
// such an array; the samples must cover its width and height.
bool DemosaicBilinearSamples(const uint16_t* row0, int64_t rowStep, BayerPhase phase, Arry& image);
// The result of BayerRowDecoder's bilinear decoding (level 1, no correction, no
// colour balance) of the whole image at once, column band by column band: as
// DemosaicBilinear, but the green of a red or blue site is the mean of the means
// of its horizontal and its vertical pair of greens (floored each), and the
// edges are those of the decoder, which mirrors a row at its ends and makes up
// the rows beyond the first and the last. The stack decodes its frames so, as
// the conversion's reader decodes them row by row.
void DemosaicPairMeans(BayerPhase phase, Arry& image);
// The same of a mosaic kept as 16-bit samples (as DemosaicBilinearSamples).
bool DemosaicPairMeansSamples(const uint16_t* row0, int64_t rowStep, BayerPhase phase, Arry& image);
// Bilinear first, then each inner pixel (2 pixels from the edges) from the
// directions whose gradients stay below a threshold; a pixel whose gradients are
// all 0 keeps its bilinear values. Without working memory the bilinear result
// stays.
void DemosaicVNG(BayerPhase phase, Arry& image);
// Border of 3, green along the direction of the smaller gradient, then red and
// blue from colour differences.
void DemosaicPPG(BayerPhase phase, Arry& image);
// Border of 5, then green interpolated horizontally and vertically, both results
// taken to CIE Lab, and each pixel from the direction whose neighbourhood is more
// homogeneous, in overlapping tiles of a fixed working set. Without working memory
// the border result stays.
void DemosaicAHD(BayerPhase phase, Arry& image);

// Runs the routine of a decoding code (2 to 5); other codes do nothing.
void DemosaicByCode(int32_t code, BayerPhase phase, Arry& image);

// The mosaic (samples in the red word) reduced by b into a new dRGB16 target:
// each colour the mean of its samples in each b × b block, without the n
// brightest of each colour as the binning of camera frames does; remainders of
// the size are dropped.
void ReduceBayerMosaic(const Arry& source, Arry& target, int32_t b, int32_t n, BayerPhase phase);

// Keeps in each pixel only the sample of its Bayer colour, written into red, green
// and blue with the tag 0xBF8D. `code` (px + 2 py) names the phase of the top row;
// the y bit is flipped for an even number of rows since the array starts with the
// bottom row; a negative code means no mosaic (every sample is green). Returns the
// adjusted code.
int32_t BayerSamplesToGrey(Arry& image, int32_t code);
