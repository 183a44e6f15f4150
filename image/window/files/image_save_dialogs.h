// The image window's save dialogs: "Bild speichern als ..." for the image on
// display or a given image, the export with pixel weights as alpha, and the
// choice of the file type from the typed extension or the dialog's filter.
#pragma once

#include <cstdint>

class Arry;
class ImageWindow;
class FileDialogData;
class ImageAccumulator;
struct StackCombineResult;
namespace win {
class Window;
}

// What a caller asks of the image save dialog (all zero: nothing special).
// ImageExportRequest::flags.
enum : int32_t {
    kExportRawMosaic = 0x0001, // the raw mosaic, one channel
    kExportAlpha = 0x0010,     // the fourth words as alpha
    kExportGrey = 0x0020,
    kExportBayerCodeMask = 0x0300, // the mosaic's Bayer code (FITS)
    kExportBayerCodeShift = 8,
};

struct ImageExportRequest {
    // The dialog's option word: 0 → 6, 1 → 1, 2 → 7, 3 and above → 5.
    int32_t mode = 0;
    int32_t flags = 0; // kExport…
    // (format & 7) = 1: 8-bit data, 16-bit PNG and TIFF become 8-bit.
    int32_t format = 0;
};

// Runs the save dialog until a name with a known type is chosen: the 1-based
// index of its entry in `extensions` (the typed extension decides, else the
// selected filter's entry, which is then appended), 0 when cancelled.
int32_t ChooseImageFileType(win::Window* owner, FileDialogData& data, int32_t mode,
                            const char* caption, const char* const* extensions, int32_t count);
// The same with the image save dialog's filters; the 8-bit filters of PNG and
// TIFF give their own codes.
int32_t ChooseConvertFileType(win::Window* owner, FileDialogData& data, int32_t mode,
                              const char* caption);

// "Bild speichern als ...": the image (the given array, else the view's) in the
// chosen format. 0 when nothing was written, 2 for 16-bit PNG and TIFF, FITS and
// XDF, 1 for the others. Messages are shown, never raised.
int32_t SaveImageAs(ImageWindow& view, FileDialogData& data, const ImageExportRequest* request,
                    const Arry* image, const char* text);
// "Bild mit Pixel-Gewichten als Alpha-Layer exportieren:": PNG, TIFF, FITS (16
// bits, the weights as alpha) or XDF (marked as weighted).
int32_t ExportWithWeights(ImageWindow& view, FileDialogData& data, int32_t mode, const Arry* image,
                          const char* text);
// "Bilder-Stack exportieren:": the stacking sums as 32-bit TIFF or FITS (the
// means at level 32768; the sums are afterwards scaled to the level `factor`),
// or the result at level `factor` as 16-bit PNG or XDF; flags bit 0x0001 writes
// the counts as alpha. 4 for a 32-bit file, 2 for the others, 0 when nothing was
// written. Messages are shown, never raised.
int32_t ExportStack(ImageWindow& view, FileDialogData& data, int32_t mode, int32_t flags,
                    ImageAccumulator& acc, uint16_t word, double factor, const char* text);
// The stack export of a combined stack (its values and counts per channel, row
// 0 the bottom) from `frames` frames, with the counts as alpha.
int32_t ExportStackResult(ImageWindow& view, const StackCombineResult& result, uint32_t frames,
                          const char* text);
