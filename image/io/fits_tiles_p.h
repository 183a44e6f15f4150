// The check of a compressed FITS image's tiles before cfitsio decodes them.
#pragma once

#include "image/io/fits_open.h"

#include <fitsio.h>

#include <cstdint>

// Whether every tile of the current unit (a compressed image) can be handed to
// cfitsio's decoders: each tile's stored bytes lie within the file and decode,
// by the unit's method, to no more than the tile's pixels, within those bytes
// and in bounded time. RICE_1, GZIP_1, GZIP_2, HCOMPRESS_1 and PLIO_1 are
// checked tile by tile; a unit of any other method is refused, as is one of more
// than three axes. `fileSize`: the bytes the file can hold.
bool CompressedTilesFitTheirData(fitsfile* f, int64_t fileSize);

// Reads `count` samples of the current unit from element `first` (counted from
// 1) into words by `rule`, when the unit is a RICE image of 8- or 16-bit
// integers in tiles of whole rows (FitsTilesCheckedAsRead): each tile that
// holds them is read and decoded once, by the same rules as the check above,
// and its integers turned into words in the same pass. The status: 0 (`cut`
// the directions of values cut), kFitsTileDamaged when a tile does not fit its
// data (nothing of it handed to the library), or cfitsio's code of a read that
// failed otherwise.
int ReadRiceRowTiles(fitsfile* f, const FitsWordRule& rule, int64_t first, int64_t count,
                     uint16_t* out, uint32_t& cut);
