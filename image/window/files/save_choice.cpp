// The image window's "Speichern" dialog and the SAVEIMG request. Writing an
// image goes through the image-export dialogs, after which the window may go on
// with the written file; a master is written by its own save command; the
// project and the image-processing file by theirs.
#include "image/window/files/save_choice.h"
#include "image/calib/settings/image_settings.h"

#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/files/bayer_matrix_dialog.h"
#include "image/window/bitmap_frame.h"
#include "uikit/dialogs/help_services.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/master_operations.h"
#include "image/window/view/compute_image.h"
#include "image/window/files/image_save_dialogs.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/files/image_texts.h"
#include "image/window/file_operations.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/window_part.h"
#include "image/geometry/image_rect.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kFirstObject = 18971; // five radio buttons
constexpr int kFirstOption = 18976; // five check boxes, bit 0 first
constexpr int kSaveAsButton = 18981;
constexpr int kOptionCount = 5;
// F1: the part on what Ctrl+S saves.
constexpr int32_t kSaveChoiceHelp = 7661;
constexpr int kObjectCount = 5;

bool MasterPresent(ImageDocument& doc, int32_t kind) {
    const MasterFrame* master = doc.Master(kind);
    return master && !master->IsEmpty();
}

class SaveChoiceDialog : public win::Dialog {
public:
    SaveChoiceDialog(ImageWindow& view, SaveChoice& choice)
        : win::Dialog(DialogOwner(view), kSaveChoiceDialog), view_(view), doc_(DocumentOf(view)),
          window_(ServicesOf(view)), choice_(choice) {}
    VQ_DECLARE_RESPONSE_TABLE(SaveChoiceDialog);

protected:
    void SetupWindow() override {
        win::Dialog::SetupWindow();
        MarkHelpTopic(*this, kSaveChoiceHelp);
        const bool displayed = window_.DisplayOps().GetDib() != nullptr;
        bool possible[kObjectCount] = {true, true, displayed, MasterPresent(doc_, kMasterDark),
                                       MasterPresent(doc_, kMasterFlat)};
        for (int i = 0; i < kObjectCount; ++i)
            if (win::Window* w = GetDlgItem(kFirstObject + i)) w->EnableWindow(possible[i]);
        int chosen = int(choice_.object);
        if (chosen < 0 || chosen >= kObjectCount || !possible[chosen])
            chosen = displayed ? int(SaveObject::Picture) : int(SaveObject::Project);
        CheckDlgButton(kFirstObject + chosen, 1);
        // The boxes need an image; the whole raw image a section that restricts
        // it, the weights a weight plane outside a mosaic.
        const bool bayer = (doc_.Settings().format & kFormatBayer) != 0;
        const bool boxPossible[kOptionCount] = {
            displayed && window_.SectionOps().HasActiveSection(),
            displayed && doc_.HasWeights() && !bayer, displayed, displayed, displayed};
        for (int i = 0; i < kOptionCount; ++i) {
            if (win::Window* w = GetDlgItem(kFirstOption + i)) w->EnableWindow(boxPossible[i]);
            CheckDlgButton(kFirstOption + i, (choice_.options >> i) & 1);
        }
    }

    bool PreProcessMsg(win::MSG& msg) override {
        return HelpKeyOpensTopic(*this, msg, kSaveChoiceHelp) || win::Dialog::PreProcessMsg(msg);
    }

private:
    void Keep() {
        for (int i = 0; i < kObjectCount; ++i)
            if (IsDlgButtonChecked(kFirstObject + i)) choice_.object = SaveObject(i);
        choice_.options = 0;
        for (int i = 0; i < kOptionCount; ++i)
            if (IsDlgButtonChecked(kFirstOption + i)) choice_.options |= 1u << i;
    }
    void CmSave() {
        Keep();
        Destroy(win::IDOK);
    }
    void CmSaveAs() {
        Keep();
        Destroy(kSaveAsButton);
    }

    ImageWindow& view_;
    ImageDocument& doc_;
    WindowServices& window_;
    SaveChoice& choice_;
};

VQ_DEFINE_RESPONSE_TABLE(SaveChoiceDialog, win::Dialog,
                         win::OnCommand<&SaveChoiceDialog::CmSave>(win::IDOK),
                         win::OnCommand<&SaveChoiceDialog::CmSaveAs>(kSaveAsButton))

// The option box of a box that was possible (a disabled box keeps its mark for
// the next time but does not count).
bool Option(ImageWindow& view, uint32_t options, uint32_t bit) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    const bool displayed = window.DisplayOps().GetDib() != nullptr;
    if (!displayed || !(options & bit)) return false;
    if (bit == kSaveWholeRaw) return window.SectionOps().HasActiveSection();
    if (bit == kSaveWeights) return doc.HasWeights() && !(doc.Settings().format & kFormatBayer);
    return true;
}

// The export kind of a mosaic: its matrix code times 256, plus 1.
int32_t BayerExportFlags(int32_t matrix) {
    return matrix * (1 << kExportBayerCodeShift) + kExportRawMosaic;
}
int32_t StoredBayerFlags(ImageDocument& doc) {
    return BayerExportFlags((doc.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift);
}

// The processed image as the display settings render it, for the encoding as a
// mosaic; a failure is shown.
bool RenderForBayer(ImageWindow& view, Arry& image) {
    if (ComputeImage(view, &image, 0, nullptr) && image.NumDims() == 2) return true;
    ErrorBox(DialogOwner(view), "Fehler beim Berechnen des Bildes!");
    return false;
}

// Keeps in every pixel only the sample of its colour in the matrix (named from
// the top row): the export kind of the mosaic is added to the request and the
// step to the text. The matrix code of the array's first row, which the writers
// and the settings take.
int32_t EncodeAsBayer(Arry& image, int32_t matrix, ImageExportRequest& request, std::string& text) {
    // The writers take the code of the array's first row, the bottom one.
    const int32_t code = BayerSamplesToGrey(image, matrix & 3);
    request.flags |= BayerExportFlags(code);
    char line[64];
    std::snprintf(line, sizeof line, " - Bayer-kodiert (%s).\r\n", kBayerMatrixNames[matrix & 3]);
    text += line;
    return code;
}

// Raw data from a sensor without a colour mosaic.
bool IsMonochromeRaw(ImageDocument& doc) {
    return doc.IsRawData() && doc.IsMonochrome();
}

// What a written picture was: its file, its text, whether it holds the raw data
// and whether it was cut to the active section, and its Bayer matrix (-1 none).
struct WrittenPicture {
    std::string path;
    std::string text;
    bool raw = false;
    bool cut = false;
    int32_t matrix = -1;
};

bool SavePicture(ImageWindow& view, uint32_t options, WrittenPicture& written) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    FileDialogData& data = window.ImageFiles();
    Arry raw;
    const Arry* source = nullptr;
    written.raw = Option(view, options, kSaveRawData);
    // Only raw data are cut here; the processed picture is written whole.
    written.cut = false;
    if (written.raw) {
        const Arry* shown = doc.GetSourceArray();
        if (!shown) return false;
        raw.Copy(*shown, 0);
        written.cut =
            window.SectionOps().HasActiveSection() && !Option(view, options, kSaveWholeRaw);
        if (written.cut) window.SectionOps().CutToActiveSection(raw);
        source = &raw;
    }
    // The text names the picture's processing: the raw data carry the
    // description (and the section they were cut to), a processed picture the
    // corrections and display settings as well.
    std::string& text = written.text;
    window.FileOps().BuildProcessingText(text, nullptr,
                                         written.raw ? (written.cut ? 3u : 1u) : 11u);
    // Raw data of a mosaic are written as the mosaic with its matrix (a FITS
    // file names it in its header), those of a monochrome sensor as grey.
    const bool mosaic = source && (doc.Settings().format & kFormatBayer);
    const bool monochrome = source && !mosaic && IsMonochromeRaw(doc);
    int32_t result = 0;
    if (!mosaic && !monochrome && !Option(view, options, kSaveBayer)) {
        if (Option(view, options, kSaveWeights))
            result = ExportWithWeights(view, data, 0, source, text.c_str());
        else
            result = SaveImageAs(view, data, nullptr, source, text.c_str());
    } else {
        ImageExportRequest request;
        Arry encoded;
        if (monochrome) {
            request.flags = -1 * (1 << kExportBayerCodeShift) + kExportGrey;
            text += " - monochrom\r\n";
        } else if (mosaic) {
            request.flags = StoredBayerFlags(doc);
            written.matrix = (doc.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift;
            text += " - als Bayerbild\r\n";
        } else {
            // Any other image is rendered and encoded with the matrix the user
            // chooses.
            if (!RenderForBayer(view, encoded)) return false;
            const int32_t matrix =
                AskBayerMatrix(DialogOwner(view), -1, nullptr, (encoded.DimSize(1) & 1) != 0);
            if (matrix < 0) return false;
            written.matrix = EncodeAsBayer(encoded, matrix, request, text);
            source = &encoded;
        }
        result = SaveImageAs(view, data, &request, source, text.c_str());
    }
    if (result == 0) return false;
    written.path = data.GetName();
    return true;
}

// Clears a master and its use (the bad-pixel data: the data alone, as the
// written file is read without them anyway).
void DropMaster(ImageWindow& view, int32_t kind) {
    MasterFrame* master = DocumentOf(view).Master(kind);
    if (!master || master->IsEmpty()) return;
    if (kind == kMasterBadPixel) {
        master->Clear();
        return;
    }
    ServicesOf(view).MasterOps().RemoveMaster(kind);
}

// "auslagern und aus Datei wieder laden": the window goes on with the file just
// written, as if it had been opened, its processing recorded in the
// description. What is in the pixels now leaves the window: with raw data the
// dark (when in use) with its bias and the bad-pixel data; with a processed
// picture the settings and every master. The sections follow the origin of a
// cut picture.
void SwapOutTo(ImageWindow& view, const WrittenPicture& written) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    if (doc.List().active && !window.FileOps().QuerySaveBeforeListChange()) return;
    ImageRect origin{};
    const bool moved = written.cut && window.SectionOps().GetActiveSection();
    if (moved) origin = *window.SectionOps().GetActiveSection();
    if (written.raw) {
        if (doc.Settings().procFlags & kProcDarkSubtraction) {
            DropMaster(view, kMasterDark);
            DropMaster(view, kMasterBias);
        }
        DropMaster(view, kMasterBadPixel);
    } else {
        for (int32_t kind : {kMasterDark, kMasterBias, kMasterBadPixel, kMasterFlat})
            DropMaster(view, kind);
        InitImageSettings(doc.OwnSettings());
    }
    if (moved) window.SectionOps().ShiftSectionsByRect(&origin);
    if (!window.FileOps().ReplaceListWith({written.path}, false)) return;
    uint16_t& format = doc.Settings().format;
    format = uint16_t(format & ~(kFormatBayer | kFormatMatrixMask));
    if (written.matrix >= 0)
        format = uint16_t(format | kFormatBayer | ((written.matrix & 3) << kFormatMatrixShift));
    const std::string text = "\r\n\r\n - ausgelagert aus:\r\n\r\n" + written.text;
    doc.Description().Assign(DescriptionAppended(view, text.c_str()).c_str());
    doc.ImageChanged();
    window.UpdateTitle();
}

} // namespace

SaveChoice& RememberedSaveChoice() {
    static SaveChoice choice;
    return choice;
}

bool SaveWithChoice(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    SaveChoice& choice = RememberedSaveChoice();
    SaveChoiceDialog dialog(view, choice);
    const int button = dialog.Execute();
    if (button != win::IDOK && button != kSaveAsButton) return false;
    const bool saveAs = button == kSaveAsButton;
    switch (choice.object) {
    case SaveObject::Project:
        if (win::Window* main = win::App::Instance().GetMainWindow())
            main->Send(win::WM_COMMAND,
                       win::WPARAM(saveAs ? shell::CM_SAVEPROJECTAS : shell::CM_SAVEPROJECT), 0);
        return true;
    case SaveObject::Processing:
        return window.FileOps().SaveDim(saveAs);
    case SaveObject::Dark:
        return MasterPresent(doc, kMasterDark) && window.MasterOps().SaveMaster(kMasterDark);
    case SaveObject::Flat:
        return MasterPresent(doc, kMasterFlat) && window.MasterOps().SaveMaster(kMasterFlat);
    case SaveObject::Picture: {
        WrittenPicture written;
        if (!window.DisplayOps().GetDib() || !SavePicture(view, choice.options, written))
            return false;
        if (Option(view, choice.options, kSaveSwapOut)) SwapOutTo(view, written);
        return true;
    }
    }
    return false;
}

int32_t SaveImageOnRequest(ImageWindow& view, const char* name, const int32_t* triple) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    const int32_t zero[3] = {0, 0, 0};
    const int32_t* p = triple ? triple : zero;
    const int32_t t = p[0], o = p[1], e = p[2];
    const int32_t what = o & kSaveImgWhatMask;
    if (what == kSaveImgWhatMask) return 0;
    const bool cut = (o & kSaveImgSectionOnly) != 0;
    const bool named = name && *name;
    if (what != 0) {
        const int32_t kind = what == 1 ? kMasterDark : kMasterFlat;
        MasterFrame* master = doc.Master(kind);
        if (!master || master->IsEmpty()) return 0;
        FileDialogData& data = kind == kMasterFlat ? window.FlatFiles() : window.CorrFiles();
        const std::string fallback = master->path.Text() ? master->path.Text() : "";
        std::string target = named ? name : fallback;
        if (!target.empty()) data.SetOverrideName(target.c_str());
        Arry image;
        master->image.CopyRecordsTo(image);
        if (cut) window.SectionOps().CutToActiveSection(image);
        const uint32_t rawMask = kind == kMasterDark ? (kMasterGrey | kMasterRaw) : kMasterGrey;
        ImageExportRequest request;
        request.mode = t;
        request.flags = (master->flags & rawMask) ? kExportGrey : 0;
        const int32_t result = SaveImageAs(view, data, &request, &image,
                                           master->name.Text() ? master->name.Text() : "");
        data.SetOverrideName(nullptr);
        if (result != 0) master->path.Assign(data.GetName());
        return result;
    }
    FileDialogData& data = window.ImageFiles();
    std::string target = named ? name : "";
    if (named) data.SetOverrideName(target.c_str());
    const int32_t preset = (e >> kSaveImgFilterShift) & kSaveImgFilterMask;
    if (preset != 0) data.SetFilterIndex(preset);
    const char* text = doc.Description().Text() ? doc.Description().Text() : "";
    Arry raw;
    const Arry* source = nullptr;
    if (o & kSaveImgAsLoaded) {
        if (const Arry* shown = doc.GetSourceArray()) {
            raw.Copy(*shown, 0);
            if (cut) window.SectionOps().CutToActiveSection(raw);
            source = &raw;
        }
    }
    int32_t result = 0;
    if ((o & kSaveImgWeights) && preset == 0) {
        result = ExportWithWeights(view, data, t, source, text);
    } else {
        ImageExportRequest request;
        request.mode = t;
        request.flags = (e & kSaveImgAlpha) ? kExportAlpha : 0;
        // Bayer output: the mosaic with its stored matrix, or an image that is
        // no mosaic rendered and encoded with the asked matrix.
        std::string bayerText = text;
        Arry encoded;
        const bool mosaic = (doc.Settings().format & kFormatBayer) != 0;
        if ((e & kSaveImgBayer) && (e & kSaveImgRenderBayer) && !mosaic) {
            if (!RenderForBayer(view, encoded)) {
                data.SetOverrideName(nullptr);
                return 0;
            }
            EncodeAsBayer(encoded, (e >> kSaveImgMatrixShift) & kSaveImgMatrixMask, request,
                          bayerText);
            source = &encoded;
        } else if ((e & kSaveImgBayer) && source && mosaic) {
            request.flags |= StoredBayerFlags(doc);
            bayerText += " - als Bayerbild\n\r";
        }
        result = SaveImageAs(view, data, &request, source, bayerText.c_str());
    }
    data.SetOverrideName(nullptr);
    return result;
}
