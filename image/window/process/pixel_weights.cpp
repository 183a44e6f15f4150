// The weights of the image's pixels (the fourth word of each element), which
// stacking adds frames with: set, scaled, limited, removed, weak pixels deleted,
// scaled by brightness or by a Gauss profile, over the whole image, inside or
// outside the active section, or inside or outside the region list.
#include "image/window/process/pixel_weights.h"
#include "image/window/files/image_texts.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "image/window/file_operations.h"
#include "image/geometry/region_list.h"
#include "image/geometry/region_mask.h"
#include "image/window/process/result_placement.h"
#include "platform/qt/message_box.h"
#include "platform/qt/window.h"
#include "image/window/view/compute_image.h"
#include "image/calib/pixels/dib.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The values of the last weight command, kept for the next one.
struct WeightMemory {
    // Each input has its own field, except that scaling and the Gauss profile share factor. In
    // limit and lowLimit the sign selects a variant of the operation, so a negative value is a
    // normal entry here.
    int32_t constant = 1;
    double factor = 1.0;
    int32_t limit = 1;
    int32_t lowLimit = 1;
    double brightness = 1.0;
    bool newWindow = false;
};

// A function-local static, so all windows work on the same remembered values for as long as the
// program runs.
WeightMemory& WeightMemoryStore() {
    static WeightMemory memory;
    return memory;
}

// The operation of each entry offset from an area's first id; -1 none.
constexpr int32_t kOperationAt[8] = {kWeightDefine, -1,           kWeightScale,  kWeightBrightness,
                                     kWeightGauss,  kWeightLimit, kWeightRemove, kWeightDeleteWeak};

// kWeightAreaWhole means the active section as soon as there is one, which is why its title
// depends on section. Without a section both non-region areas fall back to the whole image and get
// the plain title.
const char* TitleOf(int32_t area, bool section) {
    switch (area) {
    case kWeightAreaRegions:
        return "Pixelgewichtung in der Bereichsliste";
    case kWeightAreaOutsideSection:
        return section ? "Pixelgewichtung außerhalb des aktuellen Ausschnitts" : "Pixelgewichtung";
    case kWeightAreaOutsideRegions:
        return "Pixelgewichtung außerhalb der Bereichsliste";
    default:
        return section ? "Pixelgewichtung im aktuellen Ausschnitt" : "Pixelgewichtung";
    }
}

// The bounds of a rectangle (the whole image for none) cut to an image of w x h.
RectBounds BoundsOf(const ImageRect* r, int32_t w, int32_t h) {
    const ImageRect whole{};
    RectBounds b;
    b.Set(r ? r : &whole, uint32_t(w), uint32_t(h));
    return b;
}

// Fractions are cut off, not rounded: 12.9 gives 12. Negative products become 0 and anything from
// 65535 up becomes 65535, so the conversion cannot wrap around.
uint16_t WeightClamp16(double v) {
    return v <= 0 ? 0 : v >= 65535 ? 65535 : uint16_t(v);
}

// The window's image as its local image, in elements of its own; false without
// an image.
bool EnsureOwnLocalImage(ImageDocument& doc) {
    // When the displayed source is another array, a copy takes the place of the local image; the
    // previous local image ends up in copy and is released with it.
    if (doc.GetSourceArray() != &doc.LocalImage()) {
        Arry copy;
        if (!doc.GetImageCopy(copy, false, true)) return false;
        doc.LocalImage().Swap(copy);
    }
    // The passes write in place, so storage shared with another array has to be separated first.
    doc.LocalImage().MakeUnique();
    // RunPass and FadeEdges treat each element as four 16-bit words in two dimensions; an array of
    // another shape is refused here.
    return doc.LocalImage().NumDims() == 2 && doc.LocalImage().ElemSize() == 8;
}

// RunPass looks at regions first, then hole, then box alone. With a hole the box does not limit
// the pixels visited and only supplies the centre and size of the Gauss profile. The pointers are
// borrowed and must outlive the pass.
struct Pass {
    RectBounds box;                   // the pixels visited
    const RectBounds* hole = nullptr; // pixels left out (outside the section)
    const Arry* regions = nullptr;    // pixels left out (outside the regions)
};

// The operation on the pixels of a pass.
void RunPass(Arry& image, const Pass& pass, int32_t operation, int32_t lowLimit, int32_t limit,
             int32_t constant, double factor) {
    // The box is half open, so P and Q are its width and height. The halves are integer divisions,
    // which puts the centre on a pixel: a width of 5 from x0 = 0 gives cx = 2.
    const int32_t P = pass.box.x1 - pass.box.x0, Q = pass.box.y1 - pass.box.y0;
    const double cx = pass.box.x0 + P / 2, cy = pass.box.y0 + Q / 2;
    // Chosen so that the profile equals |factor| in the middle of each edge. There dx = P / 2, the
    // exponent is -c / 4 = ln|factor|, and 0.5 gives c = 2.77 and g = 0.5; in a corner both terms
    // add up to 0.25. The factor must not be 0, whose logarithm is infinite; CmPixelWeights
    // returns before that.
    const double c = operation == kWeightGauss ? -4.0 * std::log(std::fabs(factor)) : 0.0;
    // The mask yields the pixels one after another, so the operations below are the same for
    // inside, outside and region areas.
    RegionMask mask;
    if (pass.regions)
        mask.Attach(image, *pass.regions, &pass.box);
    else if (pass.hole)
        mask.AttachOutside(image, *pass.hole);
    else
        mask.AttachInside(image, &pass.box);
    for (bool more = mask.First(); more; more = mask.Next()) {
        const int32_t x = mask.X(), y = mask.Y();
        dRGB16& p = *reinterpret_cast<dRGB16*>(mask.Pixel());
        // Taken as a double before the switch, so the products below cannot overflow 16 bits
        // before they are clamped.
        const double w = p.tag;
        switch (operation) {
        case kWeightDefine:
            p.tag = uint16_t(constant);
            break;
        case kWeightScale:
            p.tag = WeightClamp16(w * factor);
            break;
        case kWeightLimit:
            // A negative limit is a lower bound: -100 raises a weight of 40 to 100 and leaves 300
            // alone. With 100 the weight 300 falls to 100 and 40 stays. The dialog's range keeps
            // both conversions within 16 bits.
            p.tag = limit < 0 ? std::max<uint16_t>(p.tag, uint16_t(-limit))
                              : std::min<uint16_t>(p.tag, uint16_t(limit));
            break;
        case kWeightRemove:
            // This tag value marks a pixel as having no weight, which differs from a weight of 0.
            p.tag = kNoWeightTag;
            break;
        case kWeightDeleteWeak:
            // With -50 a weight of 49 becomes 0 and the colours stay; with 50 the same pixel turns
            // black as well. The comparison is strict, so a weight of 50 survives both, and an
            // input of 0 changes nothing.
            if (lowLimit < 0 && w < -lowLimit)
                p.tag = 0;
            else if (lowLimit >= 0 && w < lowLimit)
                p = dRGB16{0, 0, 0, 0};
            break;
        case kWeightBrightness: {
            // 196605 is 3 * 65535, the sum of a white pixel. For r = g = b = 13107 the relative
            // brightness is 0.2: a weight of 1000 becomes 400 with factor 2, and 1000 * 0.8 * 2 =
            // 1600 with factor -2.
            const double s = double(p.r) + p.g + p.b;
            p.tag = factor >= 0 ? WeightClamp16(w * s * factor / 196605.0)
                                : WeightClamp16(w * (196605.0 - s) * -factor / 196605.0);
            break;
        }
        case kWeightGauss: {
            const double dx = x - cx, dy = y - cy;
            const double g =
                std::exp(-(dx * dx * c / (double(P) * P) + dy * dy * c / (double(Q) * Q)));
            // Rounding up keeps small weights alive: a weight of 1 at g = 0.5 stays 1, where
            // truncation would give 0. A negative factor uses 1 - g, which is 0 at the centre and
            // grows outwards.
            p.tag = WeightClamp16(std::ceil(factor > 0 ? w * g : w * (1.0 - g)));
            break;
        }
        default:
            break;
        }
    }
}

// Each text starts with a line break because it is appended to an existing description. An
// operation without a case yields an empty string, and ApplyPixelWeights then adds no area either.
std::string OperationText(int32_t operation, int32_t lowLimit, int32_t limit, int32_t constant,
                          double factor) {
    char text[128] = "";
    switch (operation) {
    case kWeightDefine:
        std::snprintf(text, sizeof text, "\r\nGewicht = %d", constant);
        break;
    case kWeightScale:
        std::snprintf(text, sizeof text, "\r\nGewicht * %g", factor);
        break;
    case kWeightLimit:
        if (limit < 0)
            std::snprintf(text, sizeof text, "\r\nGewicht >= %d", -limit);
        else
            std::snprintf(text, sizeof text, "\r\nGewicht <= %d", limit);
        break;
    case kWeightDeleteWeak:
        if (lowLimit < 0)
            std::snprintf(text, sizeof text, "\r\nGewicht 0 für Gewicht < %d", -lowLimit);
        else
            std::snprintf(text, sizeof text, "\r\nSchwarz für Gewicht < %d", lowLimit);
        break;
    case kWeightBrightness:
        // The sign is expressed by the choice of format, so only the magnitude is printed.
        std::snprintf(text, sizeof text,
                      factor >= 0 ? "\r\nGewicht * rel. Helligkeit * %g"
                                  : "\r\nGewicht * (1 - rel. Helligkeit) * %g",
                      std::fabs(factor));
        break;
    default:
        break;
    }
    return text;
}

// "Sub(x,y  wxh)" of a section, y counted from the image's top.
std::string SectionText(ImageWindow& view, const RectBounds& b, int32_t h) {
    char text[96];
    // Rows are counted from the bottom in the bounds, so the top edge is h - y1: for h = 100 and
    // rows 10 to 30 the text says y = 70 and height 20.
    std::snprintf(text, sizeof text, "Sub(%d,%d  %dx%d)", b.x0, h - b.y1, b.x1 - b.x0, b.y1 - b.y0);
    (void)view;
    return text;
}

} // namespace

// Each area owns eight consecutive ids, and the offset selects the operation through kOperationAt.
// The first id of an area plus 2 therefore gives that area with kWeightScale, while offset 1 gives
// -1 like a foreign id. The sum is taken apart again with the masks 0x180 and 7.
int32_t WeightCodeOfCommand(int32_t id) {
    const int32_t firsts[4][2] = {{CM_BV_WEIGHTS_WHOLE, kWeightAreaWhole},
                                  {CM_BV_WEIGHTS_REGIONS, kWeightAreaRegions},
                                  {CM_BV_WEIGHTS_OUTSIDESECTION, kWeightAreaOutsideSection},
                                  {CM_BV_WEIGHTS_OUTSIDEREGIONS, kWeightAreaOutsideRegions}};
    for (const auto& f : firsts)
        if (id >= f[0] && id < f[0] + 8 && kOperationAt[id - f[0]] >= 0)
            return f[1] + kOperationAt[id - f[0]];
    return -1;
}

// Changes the weights of this window's image in place and hands the result back to its document
// with an extended description. False means no image, an empty region list for a region area, or a
// cancelled question; the questions come before the first pass, so no weight has changed by then.
bool ApplyPixelWeights(ImageWindow& view, int32_t code, int32_t lowLimit, int32_t limit,
                       int32_t constant, double factor) {
    ImageDocument& doc = DocumentOf(view);
    if (!EnsureOwnLocalImage(doc)) return false;
    Arry& image = doc.LocalImage();
    const int32_t W = image.DimSize(0), H = image.DimSize(1);
    const int32_t area = code & 0x180, operation = code & 7;
    const RectBounds whole = BoundsOf(nullptr, W, H);
    const ImageRect* active = ServicesOf(view).SectionOps().GetActiveSection();
    // Without an active section this equals the whole image, so the region branches can cut
    // against it in either case.
    const RectBounds section = BoundsOf(active, W, H);
    const bool regionArea = area == kWeightAreaRegions || area == kWeightAreaOutsideRegions;
    const int32_t regionCount = RegionList::Count(ServicesOf(view).SectionOps().Regions());
    if (regionArea && regionCount == 0) return false;

    // Whether the area is used or the whole image.
    bool useArea = true;
    // The section bounds would cover the whole image here, and a pass outside them would find no
    // pixel; both areas are therefore treated as the full image.
    if ((area == kWeightAreaWhole || area == kWeightAreaOutsideSection) && !active) {
        useArea = false;
    } else if (operation == kWeightGauss) {
        // Yes takes the whole image with the profile centred in it, No keeps the area, Cancel ends
        // the command.
        const int answer = win::ShowMessageBox(
            &ServicesOf(view).AsWindow(),
            "Soll die Skalierung der Gewichtung auf das gesamte Bild angewandt werden?",
            "Gewichte mit einer Gauss-Funktion skalieren:",
            win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        useArea = answer != win::IDYES;
    } else if ((operation == kWeightDefine && !doc.HasWeights()) ||
               (operation == kWeightRemove && doc.HasWeights())) {
        // Asked only when weights are about to appear in an image without them or to vanish from
        // one that has them. Otherwise a partial change leaves the image uniformly weighted.
        const int answer = win::ShowMessageBox(
            &ServicesOf(view).AsWindow(),
            "Wenn nur für einen Ausschnitt des Bildes Gewichte definiert oder entfernt werden, "
            "entsteht ein inkonsistenter Zustand!\n\nSoll die Gewichtung auf das gesamte Bild "
            "angewandt werden?",
            "Gewichte definieren:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        useArea = answer != win::IDYES;
    }

    std::vector<RectBounds> regions;
    // The rectangles are cut to the image once, before any pass; entries whose rectangle cannot be
    // read are skipped.
    for (int32_t i = 0; i < regionCount; ++i) {
        ImageRect r;
        if (RegionList::GetRect(ServicesOf(view).SectionOps().Regions(), i, r))
            regions.push_back(BoundsOf(&r, W, H));
    }
    if (!useArea) {
        RunPass(image, Pass{whole}, operation, lowLimit, limit, constant, factor);
    } else if (area == kWeightAreaRegions) {
        // Each rectangle is a pass of its own, so a Gauss profile is centred in each one. The cut
        // with the active section may leave nothing, and such a region is passed over.
        for (const RectBounds& r : regions) {
            const RectBounds cut = r.Intersect(section);
            if (!cut.Empty())
                RunPass(image, Pass{cut}, operation, lowLimit, limit, constant, factor);
        }
    } else if (area == kWeightAreaOutsideRegions) {
        // The pixels visited lie in the active section, or in the whole image without one, and
        // outside the listed regions.
        RunPass(image, Pass{section, nullptr, &ServicesOf(view).SectionOps().Regions()}, operation,
                lowLimit, limit, constant, factor);
    } else if (area == kWeightAreaOutsideSection) {
        // The box stays the whole image, so a Gauss profile is centred in the image and not in the
        // section left out.
        RunPass(image, Pass{whole, &section}, operation, lowLimit, limit, constant, factor);
    } else {
        RunPass(image, Pass{section}, operation, lowLimit, limit, constant, factor);
    }

    // The weights flag follows the first pixel: one defined over the whole image
    // sets it, a removal clears it, and the other operations keep it set.
    dRGB16& first = *PixelAt(image, 0, 0);
    // A regular weight in the first pixel can happen to equal the marker for no weight. Lowering
    // it by one keeps the image from being taken for an unweighted one. This must follow the
    // passes, which may write that value.
    if (operation != kWeightRemove && doc.HasWeights() && first.tag == kNoWeightTag)
        first.tag = kNoWeightTag - 1;

    std::string text = OperationText(operation, lowLimit, limit, constant, factor);
    if (useArea && !text.empty()) {
        if (area == kWeightAreaWhole || area == kWeightAreaOutsideSection) {
            std::string part;
            ServicesOf(view).FileOps().AppendSectionsText(part, 0);
            // The section text may begin with a line break; it is cut off so that the area
            // continues the line of the operation.
            text += " im " + part.substr(part.compare(0, 2, "\r\n") == 0 ? 2 : 0);
        } else {
            std::string list;
            ServicesOf(view).SectionOps().DescribeRegions(list, "\r\n  ");
            text += " in Bereichsliste\r\n  " + list;
        }
    }
    std::string described;
    // The description so far comes first and the new operation is appended, so repeated commands
    // build up a history.
    ServicesOf(view).FileOps().BuildProcessingText(described, nullptr, kTextDescription);
    NewStr description;
    description.Assign((described + text).c_str());
    // The result is shown as the window's own pixels, the image list switched off.
    Arry result;
    // image refers to the document's local image, which is empty after the swap; from here on only
    // result holds the pixels.
    result.Swap(image);
    TakeKeepingMasters(doc, result, description);
    doc.MarkModified();
    ServicesOf(view).Redraw(true);
    return true;
}

// Asks for the value the operation needs, remembers it and applies it to this window or to a copy
// in a new one.
void CmPixelWeights(ImageWindow& view, int32_t code) {
    WindowServices& window = ServicesOf(view);
    const int32_t area = code & 0x180, operation = code & 7;
    // ApplyPixelWeights would refuse an empty region list too; testing here avoids a dialog whose
    // answer has no effect.
    if ((area == kWeightAreaRegions || area == kWeightAreaOutsideRegions) &&
        RegionList::Count(window.SectionOps().Regions()) == 0)
        return;
    WeightMemory& m = WeightMemoryStore();
    const bool section = window.SectionOps().HasActiveSection();
    const char* title = TitleOf(area, section);
    const char* option = "Ergebnis in einem &neuen Fenster anzeigen";
    InputDlgSpec spec{};
    // The dialogs edit copies, so a cancelled input leaves the remembered values as they were.
    int32_t lowLimit = m.lowLimit, limit = m.limit, constant = m.constant;
    double factor = m.factor;
    int result = win::IDOK;
    // The value is edited in place through the pointer. spec is captured by reference because the
    // state of the new-window box is read from its flags after the dialog has closed.
    const auto ask_int = [&](const char* prompt, int32_t* value, int32_t lo, int32_t hi) {
        spec.Init(title, prompt, 7660, option, m.newWindow);
        IntInputDialog dialog(&window.AsWindow(), &spec, value, lo, hi);
        return dialog.RunModal();
    };
    const auto ask_double = [&](const char* prompt, double* value, double lo, double hi) {
        spec.Init(title, prompt, 7660, option, m.newWindow);
        DblInputDialog dialog(&window.AsWindow(), &spec, value, &lo, &hi);
        return dialog.RunModal();
    };
    switch (operation) {
    case kWeightDefine:
        result = ask_int("Pixelgewichte auf einen festen Wert setzen:", &constant, 0, 65535);
        break;
    case kWeightScale:
        result = ask_double("Pixelgewichte skalieren mit einem Faktor:", &factor, 0, 65535);
        break;
    case kWeightLimit:
        result = ask_int("Pixelgewichte begrenzen auf:\n(Negativ, um eine Untergrenze anzugeben)",
                         &limit, -65535, 65534);
        break;
    case kWeightDeleteWeak:
        result = ask_int("Pixel löschen, wenn Gewicht kleiner als:\n (Nur Gewicht auf 0, wenn "
                         "negativer Eingabe, sonst auch schwarz setzen.)",
                         &lowLimit, -65535, 65534);
        break;
    case kWeightBrightness:
        // Brightness has its own remembered factor: a negative one inverts the scaling here, while
        // plain scaling accepts none below 0.
        factor = m.brightness;
        result = ask_double("Pixelgewichte skalieren mit ihrer Helligkeit (0..1) x k:\n (Invers, "
                            "wenn k < 0)",
                            &factor, -65535, 65535);
        break;
    case kWeightGauss:
        // The magnitude must stay below 1, since the factor is the height of the profile at the
        // edge relative to 1 in the centre; from 1 upwards the profile would no longer fall off.
        result = ask_double(
            section ? "Pixelgewichte skalieren mit einer Gauss-Funktion,\n Skalierungsfaktor an "
                      "der Rand-Mitte des Ausschnitts:\n -- Negativ für Skalierung mit (1 - Gauss)"
                    : "Pixelgewichte skalieren mit einer Gauss-Funktion,\n Skalierungsfaktor an "
                      "der Rand-Mitte des Bildes:\n -- Negativ für Skalierung mit (1 - Gauss)",
            &factor, -0.999, 0.999);
        break;
    default: // remove: no input
        spec.flags = m.newWindow ? kInputOptionChecked : 0;
        break;
    }
    if (result != win::IDOK) return;
    // Removal shows no dialog and so has no box to read; it follows the choice made with the last
    // command that did.
    if (operation != kWeightRemove) m.newWindow = (spec.flags & kInputOptionChecked) != 0;
    // For operations that ask for no factor the local value is still the remembered one, so
    // storing it changes nothing.
    if (operation == kWeightBrightness)
        m.brightness = factor;
    else
        m.factor = factor;
    m.lowLimit = lowLimit;
    m.limit = limit;
    m.constant = constant;
    // Tested after storing, so the 0 is remembered, but before a new window is opened for nothing.
    if (operation == kWeightGauss && factor == 0) return; // no profile
    ImageWindow* target = &view;
    // The new window gets a copy of the document and the operation runs on that copy, so the
    // pixels of this window stay unchanged. Without a client window the command works in place.
    if (m.newWindow && window.Client()) {
        BitmapFrame* frame = NewBitmapFrame(*window.Client(), -1, nullptr, false, nullptr);
        if (!frame || !frame->View() || !window.FileOps().CopyDocument(*frame->View())) return;
        target = frame->View();
    }
    ApplyPixelWeights(*target, code, lowLimit, limit, constant, factor);
}

// --- Edge fading ------------------------------------------------------------------

namespace {

// The switches are int32_t and not bool because the dialog rows are bound to them through pointers
// to integers. threshold is a brightness on the 8-bit scale.
struct FadeMemory {
    int32_t width = 20;
    int32_t outside = 0;
    int32_t fringe = 25;
    int32_t random = 0;
    double threshold = 50;
    int32_t raw = 0;
    int32_t weights = 0;
    int32_t newWindow = 1;
};

// Like the weight memory, one set of values shared by all windows.
FadeMemory& Fade() {
    static FadeMemory memory;
    return memory;
}

// The band of one side of a line: the outer part d blackened, the band B ramped.
struct Side {
    // Both are counted in pixels from the border inwards. Arrays of four sides are ordered left,
    // right, bottom, top, and FadeEdges relies on that order.
    int32_t outer = 0;
    int32_t band = 0;
};

// The offset of the ragged inner border, running on from line to line.
class Fringe {
public:
    Fringe(int32_t depth, bool random) : depth_(depth), random_(random) {}
    int32_t Next() {
        // A fringe of 0 percent or a very narrow border gives a depth of 0 or less; the inner
        // border is then straight.
        if (depth_ <= 0) return 0;
        if (random_) {
            // A new random value from 0 to depth - 1 counts one third and the previous offset two
            // thirds, which smooths the border. With depth 10, a random 9 after an offset of 3
            // gives (9 + 6) / 3 = 5.
            n_ = (std::rand() % 32768 * (depth_ - 1) / 32767 + 2 * n_) / 3;
        } else {
            // Without chance the offset runs up and down as a triangle wave: for depth 3 it yields
            // 0, 1, 2, 3, 2, 1, 0, 1 and so on.
            n_ += step_;
            if (n_ > depth_) {
                n_ = depth_ - 1;
                step_ = -1;
            } else if (n_ < 0) {
                n_ = 1;
                step_ = 1;
            }
        }
        return n_;
    }
    // The offset of a band narrower than the depth.
    int32_t For(int32_t band, int32_t n) const {
        // Scales the offset down in proportion: band 5 with depth 10 turns 8 into 4. The result
        // never exceeds the band, which keeps the divisor of the ramp in FadePixel at 1 or more.
        if (band >= depth_ || depth_ <= 0) return n;
        return band == 0 ? 0 : band * n / depth_;
    }

private:
    int32_t depth_;
    bool random_;
    // Starts one below zero so that the first step of the wave gives 0.
    int32_t n_ = -1;
    int32_t step_ = 1;
};

// Fades the pixel at distance q of a side.
void FadePixel(dRGB16& p, int32_t q, const Side& side, int32_t n, int32_t sumLimit, bool weights) {
    // The outer part and the ragged offset are cleared whatever the brightness of the pixel; the
    // limit below only spares pixels on the ramp.
    if (q < side.outer + n) {
        if (weights)
            p.tag = 0;
        else
            p.r = p.g = p.b = 0;
        return;
    }
    if (q >= side.outer + side.band) return;
    // A negative limit switches the test off. Otherwise pixels brighter than the limit keep their
    // value.
    if (sumLimit >= 0 && int32_t(p.r) + p.g + p.b > sumLimit) return;
    // The ramp reaches neither 0 nor 1: with outer 0, band 4 and n = 0 the factors run 1/5, 2/5,
    // 3/5, 4/5. It starts at the ragged border, so a larger n makes it shorter and steeper.
    const double f = double(q - side.outer - n + 1) / double(side.band - n + 1);
    if (weights) {
        p.tag = uint16_t(p.tag * f);
    } else {
        p.r = uint16_t(p.r * f);
        p.g = uint16_t(p.g * f);
        p.b = uint16_t(p.b * f);
    }
}

// The two passes over the box of the image: along the columns the bottom and top
// bands, then along the rows the left and right ones.
void FadeEdges(Arry& image, const RectBounds& box, const Side sides[4], Fringe& fringe,
               int32_t sumLimit, bool weights) {
    const int32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
    // Opposite sides of a line share one offset, adapted to each band by For. The fringe runs on
    // into the second pass. Corner pixels are visited by both passes and their factors multiply:
    // 0.2 and 0.5 give 0.1.
    for (int32_t x = box.x0; x < box.x1; ++x) {
        const int32_t n = fringe.Next();
        // The limit to the height keeps the index inside the box when a band is deeper than the
        // box.
        for (int32_t q = 0; q < std::min(h, sides[2].outer + sides[2].band); ++q)
            FadePixel(*PixelAt(image, x, box.y0 + q), q, sides[2], fringe.For(sides[2].band, n),
                      sumLimit, weights);
        // Here q counts down from the last row, so distance 0 is again the outermost pixel.
        for (int32_t q = 0; q < std::min(h, sides[3].outer + sides[3].band); ++q)
            FadePixel(*PixelAt(image, x, box.y1 - 1 - q), q, sides[3], fringe.For(sides[3].band, n),
                      sumLimit, weights);
    }
    for (int32_t y = box.y0; y < box.y1; ++y) {
        const int32_t n = fringe.Next();
        for (int32_t q = 0; q < std::min(w, sides[0].outer + sides[0].band); ++q)
            FadePixel(*PixelAt(image, box.x0 + q, y), q, sides[0], fringe.For(sides[0].band, n),
                      sumLimit, weights);
        for (int32_t q = 0; q < std::min(w, sides[1].outer + sides[1].band); ++q)
            FadePixel(*PixelAt(image, box.x1 - 1 - q, y), q, sides[1], fringe.For(sides[1].band, n),
                      sumLimit, weights);
    }
}

} // namespace

// Bit 2 of mode fades the weights without asking, provided the image has some. The faded copy of
// the pixels goes back to the target document, which is this window's or that of a new one.
void CmEdgeFading(ImageWindow& view, int32_t mode) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    const Dib* dib = window.DisplayOps().GetDib();
    if (!dib || !doc.HasSourceArray()) return;
    FadeMemory& m = Fade();
    // Half the shorter side at most, so the bands of opposite sides do not overlap within the
    // displayed picture.
    const int32_t most = std::min(dib->Width(), dib->Height()) / 2;
    // The remembered width may come from a larger picture and has to fit the range of this one.
    m.width = std::clamp(m.width, 0, most);
    const bool hasSection = window.SectionOps().HasActiveSection();
    const bool canWeights = doc.HasWeights() && !(mode & 2);
    AutoItem rows[8];
    // The rows are bound directly to the remembered values, and their order must match kLabels. A
    // row that does not apply to this image is given -1 as its last argument.
    AutoItem::InitInt(rows[0], &m.width, 0, most, 1);
    AutoItem::InitInt(rows[1], &m.outside, 0, 1, hasSection ? 1 : -1);
    AutoItem::InitInt(rows[2], &m.fringe, 0, 100, 1);
    AutoItem::InitInt(rows[3], &m.random, 0, 1, 1);
    AutoItem::InitDouble(rows[4], &m.threshold, 0.01, 255.9961, 1);
    AutoItem::InitInt(rows[5], &m.raw, 0, 1, 1);
    AutoItem::InitInt(rows[6], &m.weights, 0, 1, canWeights ? 1 : -1);
    AutoItem::InitInt(rows[7], &m.newWindow, 0, 1, 1);
    AutoItem* items[9] = {};
    for (int i = 0; i < 8; ++i)
        items[i] = &rows[i];
    static const AutoText kLabels[8] = {
        {"Rand&breite (Pixel):", 0},
        {"&Außerhalb des angezeigten Ausschnitts abblenden,\n bis ganz außen mit Breite 0", 1},
        {"&Fransentiefe in Prozent der Randbreite:", 0},
        {"&Zufallsverteilung", 1},
        {"&Helligkeit, über der Pixel unverändert bleiben:\n (0.01...255)", 0},
        {"&Rohdaten bearbeiten, Einstellungen und Außenbereich beibehalten", 1},
        {"&Gewichtung statt Intensität abblenden", 1},
        {"Ergebnis in einem &neuen Fenster anzeigen", 1},
    };
    AutoNEditDialog dialog(&window.AsWindow(), HDialogDef{18447, 0, nullptr, nullptr}, items,
                           kLabels);
    dialog.SetCaption("Randabblendung");
    dialog.RunModal();
    if (!AutoNEditDialog::Confirmed()) return;

    // The remembered switches may stem from another image, so each is checked again against the
    // weights and the section that exist now.
    const bool weights = doc.HasWeights() && ((mode & 2) || m.weights);
    const bool outside = hasSection && m.outside;
    // Converts the 8-bit brightness to a sum of three 16-bit channels, 3 * 256 = 768 per step: 50
    // gives 38400. From 255 upwards there is no limit, expressed as -1.
    const int32_t sumLimit = m.threshold >= 255 ? -1 : int32_t(m.threshold * 768);
    ImageWindow* target = &view;
    if (m.newWindow && window.Client()) {
        BitmapFrame* frame = NewBitmapFrame(*window.Client(), -1, nullptr, false, nullptr);
        if (!frame || !frame->View() || !window.FileOps().CopyDocument(*frame->View())) return;
        target = frame->View();
    }
    ImageDocument& targetDoc = DocumentOf(*target);
    WindowServices& targetWindow = ServicesOf(*target);
    // Read from the target, since from here on everything refers to the window that receives the
    // result.
    const ImageRect* active = targetWindow.SectionOps().GetActiveSection();
    Arry image;
    RectBounds box;
    if (m.raw) {
        if (!EnsureOwnLocalImage(DocumentOf(*target))) return;
        // The document's local image is empty from here until the result is handed back below, so
        // no early return may be added in between.
        image.Swap(targetDoc.LocalImage());
        // Fading inside a section touches only its borders, yet the whole image is kept. Outside
        // mode needs the full image as its box.
        box = BoundsOf(active && !outside ? active : nullptr, image.DimSize(0), image.DimSize(1));
    } else {
        // Outside mode renders the whole image because the bands lie beyond the section. The
        // rendering is itself the area to fade, so the box covers all of it.
        if (!ComputeImage(*target, &image, outside ? uint32_t(kCiWholeImage) : 0u, nullptr)) return;
        box = BoundsOf(nullptr, image.DimSize(0), image.DimSize(1));
    }
    const int32_t W = image.DimSize(0), H = image.DimSize(1);
    const int32_t o = m.width;
    Side sides[4];
    RectBounds section;
    if (outside) {
        section = BoundsOf(active, W, H);
        const int32_t distance[4] = {section.x0, W - section.x1, section.y0, H - section.y1};
        // The band touches the section and the rest up to the image border is cleared. At a
        // distance of 100 and width 20 this gives outer 80 and band 20; at a distance of 12 it
        // gives 0 and 12. Width 0 stretches the ramp over the whole distance.
        for (int32_t k = 0; k < 4; ++k)
            sides[k] = o > 0 ? Side{std::max(0, distance[k] - o), std::min(o, distance[k])}
                             : Side{0, distance[k]};
    } else {
        for (Side& side : sides)
            side = Side{0, o};
    }
    // The percentage refers to the width less one: 25 percent of a width of 20 gives 25 * 19 / 100
    // = 4. A width of 0 gives no positive depth, which Fringe accepts.
    Fringe fringe(m.fringe * (o - 1) / 100, m.random != 0);
    FadeEdges(image, box, sides, fringe, sumLimit, weights);

    std::string text = weights ? "\r\nRandabblendung der Gewichtung" : "\r\nRandabblendung";
    char part[96];
    const int32_t widths[4] = {sides[0].band, sides[1].band, sides[2].band, sides[3].band};
    // Sides close to the image border may have narrower bands, and then all four are listed.
    if (widths[0] != widths[1] || widths[1] != widths[2] || widths[2] != widths[3]) {
        std::snprintf(part, sizeof part, " %d, %d, %d, %d Pixel (L,R,U,O)", widths[0], widths[1],
                      widths[2], widths[3]);
    } else {
        std::snprintf(part, sizeof part, " %d Pixel", o);
    }
    text += part;
    if (outside) text += " um " + SectionText(view, section, H) + ", Außenbereich ausgeblendet";
    if (m.threshold < 255) {
        std::snprintf(part, sizeof part,
                      m.threshold >= 10 ? " (Grenzhelligkeit %.0f)" : " (Grenzhelligkeit %.2f)",
                      m.threshold);
        text += part;
    }
    if (m.fringe > 0) {
        std::snprintf(part, sizeof part, ", Fransentiefe %d%%", m.fringe);
        text += part;
        if (m.random) text += " (Zufall)";
    }
    if (m.raw && active && !outside) text += " innerhalb " + SectionText(view, box, H);
    // Raw pixels keep their settings; a rendering holds them, so they are told.
    std::string described;
    targetWindow.FileOps().BuildProcessingText(described, text.c_str(),
                                               m.raw     ? kTextDescription
                                               : outside ? kTextAll & ~kTextSection
                                                         : kTextAll);
    NewStr description;
    description.Assign(described.c_str());
    if (!m.raw) {
        // The rendering holds the display settings and the corrections now.
        RemoveUsedMasters(*target);
        // If these stayed set, the display would apply them a second time to pixels that already
        // contain them.
        ResetImageAdjustments(targetDoc.Settings());
        ResetBlackWhitePoints(targetDoc.Settings());
        targetDoc.Settings().format &= uint16_t(~(kFormatBayer | kFormatNoDebayer));
        // Without outside mode the rendering begins at the section's corner, so the sections have
        // to move along with the new origin.
        if (!outside && active) targetWindow.SectionOps().ShiftSectionsByRect(active);
    }
    if (m.raw)
        TakeKeepingMasters(DocumentOf(*target), image, description);
    else
        targetDoc.TakeLocalImageNamed(image, description);
    targetDoc.MarkModified();
    targetWindow.Redraw(true);
}

// True means the id belongs here, even when the dialog was cancelled or nothing was changed.
bool PixelWeightCommand(ImageWindow& view, int32_t id) {
    switch (id) {
    case CM_BV_EDGEFADE:
        CmEdgeFading(view, 0);
        return true;
    case CM_BV_EDGEFADE_WEIGHTS:
        CmEdgeFading(view, 2);
        return true;
    case CM_BV_EDGEFADE_SECTION:
        CmEdgeFading(view, 3);
        return true;
    default:
        break;
    }
    const int32_t code = WeightCodeOfCommand(id);
    if (code < 0) return false;
    CmPixelWeights(view, code);
    return true;
}

// Decides on the same ids as PixelWeightCommand and returns false for others, leaving their state
// alone.
bool PixelWeightEnabler(ImageWindow& view, win::CommandEnabler& ce) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    if (ce.id == CM_BV_EDGEFADE || ce.id == CM_BV_EDGEFADE_WEIGHTS ||
        ce.id == CM_BV_EDGEFADE_SECTION) {
        const bool shown = doc.HasSourceArray();
        ce.Enable(ce.id == CM_BV_EDGEFADE_SECTION ? shown && window.SectionOps().HasActiveSection()
                                                  : shown);
        return true;
    }
    const int32_t code = WeightCodeOfCommand(int32_t(ce.id));
    if (code < 0) return false;
    const int32_t area = code & 0x180, operation = code & 7;
    bool on = doc.HasSourceArray();
    // Defining is the one operation that makes sense without existing weights; the others need
    // some to work on.
    if (operation != kWeightDefine) on = on && doc.HasWeights();
    // Matches the early return of CmPixelWeights, so a region entry is not offered while it would
    // do nothing.
    if (area == kWeightAreaRegions || area == kWeightAreaOutsideRegions)
        on = on && RegionList::Count(window.SectionOps().Regions()) > 0;
    if (area == kWeightAreaOutsideSection) on = on && window.SectionOps().HasActiveSection();
    ce.Enable(on);
    return true;
}
