// The "(De)bayer" commands of the image window: the image on display (its active
// section), a Bayer mosaic, decoded into a colour image by interpolation or
// reduced by blocks, here or in a new window, the step named in the description.
#include "image/window/process/image_debayer.h"
#include "image/window/files/image_texts.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/view/compute_image.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/file_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The values kept for the next run.
struct DebayerMemory {
    // Block size of the last reduced decoding. It is clamped again to 2..min(W, H) before the next
    // question, since the next image may be smaller.
    int32_t factor = 2;
    // The plain decodings read it too, but their k of 1 keeps it out of both the pixels and the
    // text.
    int32_t brightest = 0;
    bool newWindow = true;
};

DebayerMemory& DebayerMemoryStore() {
    static DebayerMemory memory;
    return memory;
}

} // namespace

// Type 0 gives an empty text. Otherwise decoder, reduction, hot-pixel filter and matrix are joined
// in that order: bilinear with a = 2 and b = 3 gives "[2x2]-Debayer, Max-Filter 1 aus 3, Matrix
// ...", VNG with a = 2 and b = 0 gives "VNG-Debayer /2, Matrix ...".
std::string DescribeDebayer(int32_t type, int32_t a, int32_t b, uint32_t format, int32_t height) {
    std::string text;
    char buffer[64];
    if (type == 0) return text;
    if (type == kDecodeVNG) text += "VNG-";
    if (type == kDecodePPG) text += "PPG-";
    if (type == kDecodeAHD) text += "AHD-";
    bool reductionNamed = false;
    if (type < kDecodeVNG || type > kDecodeAHD) {
        if (a >= 2) {
            std::snprintf(buffer, sizeof buffer, "[%dx%d]-", a, a);
            text += buffer;
            reductionNamed = true;
        }
    }
    text += "Debayer";
    if (a != 1 && !reductionNamed) {
        std::snprintf(buffer, sizeof buffer, " /%d", a);
        text += buffer;
    }
    if (a > 1 && b > 0) {
        text += ", Max-Filter 1";
        if (b > 1) {
            std::snprintf(buffer, sizeof buffer, " aus %d", b);
            text += buffer;
        }
    }
    const int32_t code = int32_t((format & kFormatMatrixMask) >> kFormatMatrixShift);
    text += ", Matrix ";
    // The format's code counts from the bottom row. With an odd height the top row has the same
    // parity and the code stays; with an even height adding 2 swaps the row parity: code 1 becomes
    // 3 for 100 rows and stays 1 for 101.
    text += kBayerMatrixNames[(code + ((height & 1) ? 0 : 2)) & 3];
    return text;
}

bool DecodeBayerImage(const DebayerParts& parts, Arry& target, int32_t type, int32_t k, int32_t b,
                      bool useSection) {
    ImageDocument& doc = parts.doc;
    try {
        Arry source;
        if (!doc.GetImageCopy(source, useSection, true)) return false;
        // Dark and flat act on the mosaic's samples before they are mixed.
        if (!(doc.Settings().format & kFormatNoCalibration)) CorrectWithMasters(doc, source);
        BayerPhase phase = BayerPhase::FromCode(
            int32_t((doc.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift));
        const ImageRect* section = useSection ? parts.sections.GetActiveSection() : nullptr;
        if (section && phase.IsMosaic()) {
            // A section that starts on an odd column or row begins on another colour site: px = 0
            // with start 5 gives (0 + 5) & 1 = 1.
            phase.px = uint8_t((phase.px + section->x.start) & 1);
            phase.py = uint8_t((phase.py + section->y.start) & 1);
        }
        // Types below VNG reduce the raw mosaic straight into the target, without interpolating
        // first. This is the one path that uses b.
        if (k > 1 && type < kDecodeVNG) {
            ReduceBayerMosaic(source, target, k, b, phase);
            return true;
        }
        // DemosaicByCode works in place, so source must own its pixels before it runs.
        source.MakeUnique();
        DemosaicByCode(type < kDecodeBilinear ? kDecodeBilinear : type, phase, source);
        if (k > 1) {
            Arry reduced;
            // The pixels hold full colours by now, so the reduction gets a default phase in place
            // of the mosaic's, and no brightest values are dropped.
            ReduceBayerMosaic(source, reduced, k, 0, BayerPhase{});
            source.Swap(reduced);
        }
        target.Swap(source);
        return true;
    } catch (...) {
        doc.ShowImageError(nullptr);
        return false;
    }
}

bool CmDecodeBayer(const DebayerParts& parts, int32_t type, DebayerResult& result) {
    ImageDocument& doc = parts.doc;
    int32_t W = 0, H = 0;
    const Arry* shown = doc.GetSourceArray();
    if (shown && shown->NumDims() == 2) {
        W = shown->DimSize(0);
        H = shown->DimSize(1);
    }
    // Without a two-dimensional image both sizes are still 0 and end here too. Past this point
    // min(W, H) is at least 2, which the std::clamp below needs, as its lower bound must not
    // exceed the upper one.
    if (W <= 1 || H <= 1) {
        doc.ShowImageError("Die Bilddaten sind nicht für eine Dekodierung geeignet!");
        return false;
    }
    DebayerMemory& m = DebayerMemoryStore();
    const char* caption = "Bayer-Bild dekodieren";
    int32_t k = 1, b = m.brightest;
    bool newWindow = false;
    if (type < 0) {
        InputDlgSpec spec{};
        spec.Init(caption, "Optionaler Verkleinerungsfaktor:", kBayerDecodingHelp,
                  "Ergebnis in einem &neuen Fenster anzeigen", m.newWindow);
        m.factor = std::clamp(m.factor, 2, std::min(W, H));
        IntInputDialog askFactor(&parts.owner, &spec, &m.factor, 2, std::min(W, H));
        if (askFactor.RunModal() != win::IDOK) return false;
        // Stored before the second question, so cancelling there still keeps the state of the box.
        m.newWindow = (spec.flags & kInputOptionChecked) != 0;
        k = m.factor;
        // The limit depends on the chosen k, so the factor has to be asked first; a kept count
        // above the limit is cut down to it.
        const int32_t most = BayerGreenCount(k);
        m.brightest = std::clamp(m.brightest, 0, most);
        IntInputDialog askBrightest(&parts.owner, caption,
                                    "Hellste Farbwerte als Hotpixel entfernen? Je einen aus n =\n"
                                    "Abschalten mit n = 0, genau einen je Farbe mit n = 1.",
                                    &m.brightest, 0, most, kBayerDecodingHelp);
        if (askBrightest.RunModal() != win::IDOK) return false;
        b = m.brightest;
        newWindow = m.newWindow;
    } else {
        const int answer = win::ShowMessageBox(
            &parts.owner, "Dekodiertes Bild in einem neuen Fenster anzeigen?",
            "Bayer-Bild dekodieren:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        newWindow = answer == win::IDYES;
    }
    const ImageRect* section = parts.sections.GetActiveSection();
    if (!DecodeBayerImage(parts, result.image, type, k, b, section != nullptr)) return false;
    const uint32_t format = doc.Settings().format;
    // The settings go with the result: no display-settings part.
    result.described.clear();
    parts.files.BuildProcessingText(
        result.described,
        ("\r\n" + DescribeDebayer(type < 0 ? kDecodeBilinear : type, k, b, format, H)).c_str(),
        kTextDescription | kTextSection | kTextCorrections);
    result.newWindow = newWindow;
    result.factor = k;
    return true;
}

bool ImageDebayerCommand(const DebayerParts& parts, int32_t id, DebayerResult& result) {
    switch (id) {
    case CM_BV_DEBAYER_REDUCED:
        return CmDecodeBayer(parts, -1, result);
    case CM_BV_DEBAYER_BILINEAR:
    case CM_BV_DEBAYER_VNG:
    case CM_BV_DEBAYER_PPG:
    case CM_BV_DEBAYER_AHD:
        // The ids run in the order of the decoder codes: VNG is 18442 - 18441 + 2 = 3. A new id
        // has to keep both in step.
        return CmDecodeBayer(parts, id - CM_BV_DEBAYER_BILINEAR + kDecodeBilinear, result);
    default:
        return false;
    }
}
