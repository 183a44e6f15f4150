// The Bayer-artefact filter of the image window: a demosaiced image often shows a
// fine 2 × 2 pattern, the four positions of each Bayer cell at slightly different
// levels in every colour. The filter measures the level ratios of the positions
// on the display, lets the strength be chosen per colour and applies per-position
// gains to the 16-bit image.
#pragma once

#include <cstdint>

class Arry;
class Dib;
class ImageDocument;
class SectionOperations;
class WindowDisplay;
namespace win {
class Window;
}

enum : int {
    CM_BV_BAYERARTEFACTS = 17857, // "Ba&yer-Artefakte korrigieren"
};

// ArtefactParams::flags: the colours shown in the preview (bit k for colour k),
// where the result goes, and how much of the image is corrected.
enum : uint8_t {
    kArtefactPreviewRed = 0x01,
    kArtefactPreviewGreen = 0x02,
    kArtefactPreviewBlue = 0x04,
    kArtefactPreviewAll = 0x07,
    kArtefactNewWindow = 0x08,
    kArtefactSectionOnly = 0x10,
};

struct ArtefactParams {
    double exponent[3] = {1, 1, 1};   // strength per colour, 1 = full correction
    double horizontal[3] = {1, 1, 1}; // position 0 over position 1
    double vertical[3] = {1, 1, 1};   // position 0 over position 2
    double diagonal[3] = {1, 1, 1};   // position 0 over position 3
    int32_t weights[9] = {};
    uint8_t flags = 0; // kArtefact…

    uint8_t phaseX = 0, phaseY = 0; // parity of the section origin measured in
};

// Measures the ratios on a 24-bit display bitmap whose origin lies at (x0, y0) of
// the image (the active section's origin, else 0).
void MeasureBayerArtefacts(ArtefactParams& params, const Dib& dib, int32_t x0, int32_t y0);
// The 12 gains (1/1024) gain[position × 3 + colour] for a section origin (x0, y0);
// with previewOnly colours not shown in the preview get 0.
void BuildArtefactGains(const ArtefactParams& params, int32_t gains[12], bool previewOnly,
                        int32_t x0, int32_t y0);
// The command: measure on `shown`, the display's up-to-date bitmap, ask in a
// dialog over `owner`, apply to the document's image as the display renders it
// (over the active section, or the whole image). True with the corrected image
// in `image` and in `newWindow` whether it goes to a new window; false when
// the dialog was cancelled or the image could not be rendered.
bool CmBayerArtefacts(ImageDocument& doc, WindowDisplay& display, SectionOperations& sections,
                      win::Window& owner, const Dib& shown, Arry& image, bool& newWindow);
