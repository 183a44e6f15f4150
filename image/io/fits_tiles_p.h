// The check of a compressed FITS image's tiles before cfitsio decodes them.
#pragma once

#include <fitsio.h>

#include <cstdint>

// Whether every tile of the current unit (a compressed image) can be handed to
// cfitsio's decoders: each tile's stored bytes lie within the file and decode,
// by the unit's method, to no more than the tile's pixels, within those bytes
// and in bounded time. RICE_1, GZIP_1, GZIP_2, HCOMPRESS_1 and PLIO_1 are
// checked tile by tile; a unit of any other method is refused, as is one of more
// than three axes. `fileSize`: the bytes the file can hold.
bool CompressedTilesFitTheirData(fitsfile* f, int64_t fileSize);
