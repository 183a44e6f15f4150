// What the image window's "Speichern" (Ctrl+S) writes, chosen in the dialog
// "Bild(er) speichern als:", and the image file a script's SAVEIMG asks for.
#pragma once

#include <cstdint>

class ImageWindow;

inline constexpr int kSaveChoiceDialog = 18970;

// The choices of the dialog, in the order of its radio buttons.
enum class SaveObject : int32_t { Project = 0, Processing = 1, Picture = 2, Dark = 3, Flat = 4 };

// The dialog's check boxes as bits of the remembered option word.
inline constexpr uint32_t kSaveWholeRaw = 0x01;
inline constexpr uint32_t kSaveWeights = 0x02;
inline constexpr uint32_t kSaveRawData = 0x04;
inline constexpr uint32_t kSaveBayer = 0x08;
inline constexpr uint32_t kSaveSwapOut = 0x10;

// The choice and boxes kept from one use of the dialog to the next.
struct SaveChoice {
    SaveObject object = SaveObject::Picture;
    uint32_t options = 0;
};
SaveChoice& RememberedSaveChoice();

// Runs the dialog and what its button asks; false when nothing was written.
bool SaveWithChoice(ImageWindow& view);

// SAVEIMG's second word: what and how.
enum : int32_t {
    kSaveImgWhatMask = 0x03,    // 0 the image, 1 the master dark, 2 the flat; 3 nothing
    kSaveImgWeights = 0x10,     // the image with its weights (no preset format)
    kSaveImgAsLoaded = 0x40,    // the source array, not the computed image
    kSaveImgSectionOnly = 0x80, // cut to the active section
};
// SAVEIMG's third word: the output.
enum : int32_t {
    kSaveImgBayer = 0x01,       // a Bayer mosaic
    kSaveImgRenderBayer = 0x02, // with kSaveImgBayer: an image that is no mosaic encoded
    kSaveImgMatrixShift = 2,    // 2 bits: the matrix for kSaveImgRenderBayer
    kSaveImgMatrixMask = 0x03,
    kSaveImgAlpha = 0x10,    // the fourth words as alpha
    kSaveImgFilterShift = 8, // 3 bits: the file dialog's preset filter, 0 none
    kSaveImgFilterMask = 0x07,
};

// SAVEIMG: the name (empty: the file dialog asks) and the triple {export option
// word, what and how (kSaveImg…), output word (kSaveImg…)}; the export's result,
// 0 when nothing was written.
int32_t SaveImageOnRequest(ImageWindow& view, const char* name, const int32_t* triple);
