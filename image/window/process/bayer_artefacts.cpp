// The Bayer-artefact filter: the measurement on the display bitmap, the gains
// and the dialog that chooses the strength before the gains are applied to the
// image.
#include "image/window/process/bayer_artefacts.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "platform/qt/window.h"
#include "image/window/view/compute_image.h"
#include "image/geometry/image_rect.h"
#include "shell/client/velquo.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/slider.h"
#include "uikit/dialogs/hdialog.h"
#include "image/window/section_operations.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

// Evens out the level differences between the four positions of each 2 × 2 pixel cell, separately
// per colour. MeasureBayerArtefacts stores weighted level ratios in an ArtefactParams,
// ArtefaktDialog changes the strengths and flags of that same struct in place, and
// BuildArtefactGains turns both into twelve factors that CmBayerArtefacts multiplies into the
// rendered image. The measurement has to come before the dialog because it resets the strengths
// and flags. Positions are numbered row parity × 2 + column parity throughout, so 0 is top left
// and 3 its diagonal neighbour.
void RegisterImagecalibResources();

namespace {

// F1 in the dialogs of these commands: the part on the corrections of the picture.
constexpr int32_t kArtefactsHelp = 7765;

constexpr int kArtefactDialog = 18800;
constexpr int kFirstBox = 18866;
constexpr int kSliders[3] = {18815, 18817, 18819};
constexpr int kNeutral = 18858;

class ArtefaktDialog : public HDialog {
public:
    ArtefaktDialog(win::Window& owner, const SectionOperations& sections, ArtefactParams& params)
        : HDialog(&owner, HDialogDef{kArtefactsHelp, kArtefactDialog, nullptr, nullptr}),
          sections_(sections), params_(params) {
        boxes_ = new BitCheck(this, kFirstBox, 0x1F);
        for (int k = 0; k < 3; ++k)
            sliders_[k] = new dHSlider(this, kSliders[k], &params_.exponent[k], 400, 0, 0,
                                       kSliderShowText | kSliderDouble);
    }

protected:
    void SetupWindow() override {
        HDialog::SetupWindow();
        for (dHSlider* s : sliders_) {
            // The value is an exponent on the measured ratios: 0 makes every ratio 1 and leaves
            // the colour as it is, 1 corrects fully, and the upper end of 1.415 corrects beyond
            // that.
            s->SetRange(0.0, 566 / 400.0, 566 / 30);
            s->Refresh();
        }
        boxes_->SetBits(params_.flags);
        // Bit 4 is kArtefactSectionOnly, a choice that needs an active section.
        boxes_->EnableBit(4, sections_.HasActiveSection());
    }
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override {
        if (int(id) == kNeutral) {
            for (int k = 0; k < 3; ++k) {
                params_.exponent[k] = 1.0;
                sliders_[k]->Refresh();
            }
            return true;
        }
        if (int(id) >= kFirstBox && int(id) < kFirstBox + 5) {
            // The base class handles the click first, so that the bits read afterwards include it.
            const bool handled = HDialog::EvCommand(id, control, notifyCode);
            params_.flags = uint8_t(boxes_->GetBits());
            return handled;
        }
        return HDialog::EvCommand(id, control, notifyCode);
    }
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM wp, win::LPARAM lp) override {
        if (msg == win::WM_HSCROLL)
            for (dHSlider* s : sliders_)
                s->SyncValue();
        return HDialog::WindowProc(msg, wp, lp);
    }

private:
    const SectionOperations& sections_;
    ArtefactParams& params_;
    BitCheck* boxes_ = nullptr;
    dHSlider* sliders_[3] = {};
};

} // namespace

void MeasureBayerArtefacts(ArtefactParams& p, const Dib& dib, int32_t x0, int32_t y0) {
    p.phaseX = uint8_t(x0 & 1);
    p.phaseY = uint8_t(y0 & 1);
    for (double& e : p.exponent)
        e = 1.0;
    p.flags = kArtefactPreviewAll | kArtefactNewWindow;
    double sums[9] = {};
    int32_t weights[9] = {};
    const int32_t w = dib.Width(), h = std::abs(dib.Height());
    const int32_t bytes = dib.BitCount() / 8;
    if (bytes >= 3)
        for (int32_t y = 0; y + 1 < h; y += 2) {
            const auto* row0 = reinterpret_cast<const uint8_t*>(dib.Row(y));
            const auto* row1 = reinterpret_cast<const uint8_t*>(dib.Row(y + 1));
            for (int32_t x = 0; x + 1 < w; x += 2)
                for (int32_t k = 0; k < 3; ++k) {
                    // Colours red, green, blue are the bytes 2, 1, 0.
                    const int32_t b = 2 - k;
                    const int32_t l = row0[x * bytes + b];
                    // Dark samples are skipped on both sides of the ratio: their quotient is
                    // coarse, and a zero in c would divide by zero.
                    if (l <= 10) continue;
                    const int32_t neighbours[3] = {row0[(x + 1) * bytes + b], row1[x * bytes + b],
                                                   row1[(x + 1) * bytes + b]};
                    for (int32_t d = 0; d < 3; ++d) {
                        const int32_t c = neighbours[d];
                        if (c <= 10) continue;
                        // Brighter pairs count more, with weights from 1 to 8: 200 and 180 give
                        // (380 >> 6) + 1 = 6.
                        const int32_t m = ((l + c) >> 6) + 1;
                        sums[d * 3 + k] += double(m) * l / c;
                        weights[d * 3 + k] += m;
                    }
                }
        }
    double* ratios[3] = {p.horizontal, p.vertical, p.diagonal};
    for (int32_t d = 0; d < 3; ++d)
        for (int32_t k = 0; k < 3; ++k) {
            p.weights[d * 3 + k] = weights[d * 3 + k];
            // Without a usable pair, or with a bitmap of fewer than three bytes per pixel, the
            // ratio stays 1 and corrects nothing.
            ratios[d][k] = weights[d * 3 + k] < 1 ? 1.0 : sums[d * 3 + k] / weights[d * 3 + k];
        }
    // Positions 0 and 3 are both green in the mosaic: green relative to its diagonal.
    const double gd = p.diagonal[1];
    // Dividing by the root of the diagonal ratio refers position 1 to the geometric mean of the
    // two greens. With levels 121, 100 and 100 at positions 0, 1 and 3, both ratios are 1.21 and
    // the result is 1.1, that is 110 over 100.
    p.horizontal[1] = std::sqrt(p.horizontal[1] * p.horizontal[1] / gd);
    p.vertical[1] = std::sqrt(p.vertical[1] * p.vertical[1] / gd);
    p.diagonal[1] = 1.0;
}

void BuildArtefactGains(const ArtefactParams& p, int32_t gains[12], bool previewOnly, int32_t x0,
                        int32_t y0) {
    for (int32_t k = 0; k < 3; ++k) {
        const double e = p.exponent[k];
        const double a = std::pow(p.horizontal[k], e), b = std::pow(p.vertical[k], e),
                     c = std::pow(p.diagonal[k], e);
        // The mean of the inverse ratios keeps the cell's average level. With a = 1.25 and b = c =
        // 1, f is 0.95 × 1024, cut to 972, and position 1 gets 1215: levels of 100, 80, 100, 100
        // all end near 95, their old mean.
        int32_t f = int32_t((1 / a + 1 + 1 / b + 1 / c) / 4 * 1024);
        // A zero here also zeroes the three gains derived from f, so the colour vanishes at all
        // four positions.
        if (previewOnly && !(p.flags & (kArtefactPreviewRed << k))) f = 0;
        gains[0 * 3 + k] = f;
        gains[1 * 3 + k] = int32_t(a * f);
        gains[2 * 3 + k] = int32_t(b * f);
        gains[3 * 3 + k] = int32_t(c * f);
    }
    const auto swap = [&](int32_t i, int32_t j) {
        for (int32_t k = 0; k < 3; ++k)
            std::swap(gains[i * 3 + k], gains[j * 3 + k]);
    };
    // If the pixels now start at another parity than the measured ones, the columns (here) or rows
    // (next line) trade gains. Measured from x = 5 and applied from 0, positions 0 and 1 swap, as
    // do 2 and 3; applied from 5, nothing moves.
    if (((p.phaseX - x0) & 1) != 0) swap(0, 1), swap(2, 3);
    if (((p.phaseY - y0) & 1) != 0) swap(0, 2), swap(1, 3);
}

bool CmBayerArtefacts(ImageDocument& doc, WindowDisplay& display, SectionOperations& sections,
                      win::Window& owner, const Dib& shown, Arry& image, bool& newWindow) {
    RegisterImagecalibResources();
    ImageRect* section = sections.GetActiveSection();
    const int32_t x0 = section ? int32_t(section->x.start) : 0;
    const int32_t y0 = section ? int32_t(section->y.start) : 0;
    static ArtefactParams params;
    MeasureBayerArtefacts(params, shown, x0, y0);
    ArtefaktDialog dialog(owner, sections, params);
    if (dialog.RunModalEx(6829) != win::IDOK) return false;
    // The whole image unless only the section is wanted.
    ImageRect* kept = section;
    const bool sectionOnly = (params.flags & kArtefactSectionOnly) != 0;
    // ComputeImage renders through `sections`, so the section is taken out for the whole image and
    // put back before the result is tested, which covers a failed rendering too.
    if (!sectionOnly && section) sections.SetActive(nullptr);
    const bool rendered = ComputeImage(doc, display, sections, &image, 0, nullptr);
    sections.SetActive(kept);
    if (!rendered) return false;
    int32_t gains[12];
    // The origin must match the extent just rendered, otherwise the gains land on the wrong
    // positions.
    BuildArtefactGains(params, gains, false, sectionOnly ? x0 : 0, sectionOnly ? y0 : 0);
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            dRGB16* px = PixelAt(image, x, y);
            const int32_t pos = (y & 1) * 2 + (x & 1);
            for (int32_t k = 0; k < 3; ++k) {
                // 64 bits, since a full word times a gain of 32 or more exceeds 32 bits. The limit
                // 0x4000000 is 65536 × 1024, so whatever would pass 65535 after the shift is
                // clipped instead of wrapping round.
                const int64_t v = int64_t(px->Word(k)) * gains[pos * 3 + k];
                px->Word(k) = v < 0x4000000 ? uint16_t(v >> 10) : 65535;
            }
        }
    newWindow = (params.flags & kArtefactNewWindow) != 0;
    return true;
}
