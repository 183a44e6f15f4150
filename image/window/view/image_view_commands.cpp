// The image window's widget and the commands of its display: opening and
// reloading image files, the context menu, the bitmap to the clipboard and the
// image into a data set.
#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/dib.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/files/window_files.h"
#include "image/window/bitmap_view_state.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/view/compute_image.h"
#include "image/window/files/data_set_exchange.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/image_file_open.h"
#include "image/calib/master_frame.h"
#include "image/window/files/window_file_commands.h"
#include "platform/qt/menu.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/view/window_display.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/masters/window_masters.h"
#include "image/window/image_window_hooks.h"
#include "image/window/image_window_codes.h"

#include <QEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const kImageFilter =
    "Bilddateien (*.fit;*.fits;*.fts;*.tif;*.tiff;*.png;*.jpg;*.jpeg;*.bmp;*.avi;*.mlv;*.cr2;"
    "*.cr3;*.nef;*.arw;*.dng;*.orf;*.raf;*.rw2;*.pef)|*.fit;*.fits;*.fts;*.tif;*.tiff;*.png;*.jpg;"
    "*.jpeg;*.bmp;*.avi;*.mlv;*.cr2;*.cr3;*.nef;*.arw;*.dng;*.orf;*.raf;*.rw2;*.pef|"
    "Alle Dateien (*.*)|*.*|";

// The pixel format of an image array by counting its elements: a = tagged
// 16-bit pixels (word 3 is 0xBF8D), non-finite values and values in (0, 1];
// c = values in (0, 255]; b = values above 255. 1 (16-bit pixels) when 16 a > n,
// else 2 (grey) when 2 c > n, else 0 (8-bit colour numbers) when 2 b > n, else -1.
int32_t DetectArrayFormat(const Arry& image) {
    if (image.NumDims() != 2 || image.ElemSize() != 8) return -1;
    Arry doubles;
    doubles.Copy(image, 0);
    const int32_t n = doubles.Count();
    const auto* p = reinterpret_cast<const unsigned char*>(doubles.Data());
    if (n <= 0 || !p) return -1;
    int64_t a = 0, b = 0, c = 0;
    for (int32_t i = 0; i < n; ++i, p += 8) {
        uint16_t words[4];
        std::memcpy(words, p, 8);
        double v;
        std::memcpy(&v, p, 8);
        if (words[3] == kNoWeightTag || !std::isfinite(v) || (v > 0 && v <= 1))
            ++a;
        else if (v > 0 && v <= 255)
            ++c;
        else if (v > 255)
            ++b;
    }
    if (16 * a > n) return 1;
    if (2 * c > n) return 2;
    if (2 * b > n) return 0;
    return -1;
}

// "Welcher Datensatz soll als Bitmap angezeigt werden?": the client's choice of
// a data set, -1 when cancelled.
int32_t ChooseDataSetToShow(BitmapView& view, int32_t preset) {
    return ChooseDataSet(view, preset, "Welcher Datensatz soll als Bitmap angezeigt werden?");
}

} // namespace

void InstallImageDisplayHooks() {
    ImageWindowHookTable().detectArrayFormat = &DetectArrayFormat;
    ImageWindowHookTable().chooseDataSet = &ChooseDataSetToShow;
}

QWidget* BitmapView::MakeImageCanvas(QWidget* host) {
    auto* canvas = new QWidget(host);
    canvas->setMouseTracking(true);
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->setAttribute(Qt::WA_OpaquePaintEvent);
    Display().MakeScrollBars(canvas);
    return canvas;
}

void WindowDisplay::MakeScrollBars(QWidget* canvas) {
    hBar_ = new QScrollBar(Qt::Horizontal, canvas);
    vBar_ = new QScrollBar(Qt::Vertical, canvas);
    hBar_->hide();
    vBar_->hide();
    QObject::connect(hBar_, &QScrollBar::valueChanged, canvas, [this](int v) {
        scrollX_ = v;
        if (view_.IsCreated()) view_.Invalidate(false);
    });
    QObject::connect(vBar_, &QScrollBar::valueChanged, canvas, [this](int v) {
        scrollY_ = v;
        if (view_.IsCreated()) view_.Invalidate(false);
    });
}

bool BitmapView::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() == QEvent::Paint && target && target == Widget()) {
        Paint(target, static_cast<QPaintEvent*>(event)->rect());
        return true;
    }
    return win::Window::NativeEvent(target, event);
}

// The character keys of the window's table ("+", "-", "#"), which the keyboard
// gives as characters.
win::LRESULT BitmapView::EvChar(win::WPARAM ch, win::LPARAM) {
    const int command = ch == '+'   ? CM_BV_ZOOMIN
                        : ch == '-' ? CM_BV_ZOOMOUT
                        : ch == '#' ? CM_BV_ZOOMTOFIT
                                    : 0;
    if (command) win::Window::RouteCommand(this, win::UINT(command));
    return 0;
}

win::LRESULT WindowMouse::EvRButtonDown(win::WPARAM, win::LPARAM point) {
    const std::unique_ptr<win::Menu> menu = win::Menu::Load(kImageContextMenu);
    if (!menu || menu->Items().empty()) return 0;
    const win::Menu popup(menu->Items().front().items);
    const win::POINT screen =
        view_.ClientToScreen(win::POINT{win::GET_X_LPARAM(point), win::GET_Y_LPARAM(point)});
    const int command = win::TrackPopupMenu(popup, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD,
                                            screen.x, screen.y, &view_);
    if (command > 0) win::Window::RouteCommand(&view_, win::UINT(command));
    return 0;
}

void WindowFiles::CmOpenImageFile() {
    if (!QuerySaveBeforeListChange()) return;
    view_.ImageFiles().SetFilter(kImageFilter);
    view_.ImageFiles().SetOverrideName(nullptr);
    const uint32_t flags = view_.ImageFiles().DialogFlags();
    view_.ImageFiles().SetDialogFlags(flags | kOfnAllowMultiSelect);
    const bool chosen = view_.ImageFiles().RunOpenDialog("Bilder auswählen") != 0;
    view_.ImageFiles().SetDialogFlags(flags);
    if (!chosen) return;
    std::vector<std::string> files{view_.ImageFiles().FurtherNames().empty()
                                       ? std::string(view_.ImageFiles().GetName())
                                       : std::string(view_.ImageFiles().NameBuffer())};
    if (files.size() == 1 && files[0].empty()) return;
    for (const std::string& f : view_.ImageFiles().FurtherNames())
        files.push_back(f);
    // A saved image processing or an image-list file is a document, not a frame.
    if (files.size() == 1 && OpenDocumentFile(files[0].c_str())) return;
    // The chosen files replace the list, one file too; the first is shown as its
    // master.
    ReplaceListWith(files, false);
}

bool WindowFiles::OpenImage(const char* path, int32_t frame) {
    // The file's image replaces what was on display: the local image goes and a
    // linked data set is parked.
    Arry kept;
    kept.Swap(view_.LocalImage());
    const int32_t linked = view_.LinkedDataSet();
    if (view_.LinkedDataSet() >= 0) view_.SetLinkedDataSet(-view_.LinkedDataSet() - 2);
    if (!OpenImageFileIntoView(view_, path, frame, true)) {
        kept.Swap(view_.LocalImage());
        view_.SetLinkedDataSet(linked);
        return false;
    }
    view_.DeactivateList(true);
    view_.ImageChanged();
    view_.Files().ImageFileOpened(path);
    return true;
}

void WindowFiles::CmReloadImage() {
    if (view_.d_->loadedPath_.empty()) return;
    const std::string path = view_.d_->loadedPath_;
    if (OpenImageFileIntoView(view_, path.c_str(), 0, true)) view_.ImageChanged();
}

void WindowFiles::CmCopyBitmap() {
    CopyDisplayBitmap();
}

bool WindowFiles::CopyDisplayBitmap() {
    view_.Display().UpdateDisplay();
    return view_.Display().GetDib() && CopyDibAsBitmap(view_, *view_.Display().GetDib());
}

// The image or a master into a data set the user picks (the export commands'
// flags in ExportFlagsOf).
void WindowFiles::CmExportImage(win::UINT id) {
    if (!view_.Client()) return;
    const int32_t flags = ExportFlagsOf(int32_t(id));
    if (flags < 0) return;
    const int32_t n = ChooseDataSet(view_, LinkPreset(view_),
                                    "In welchen Datensatz soll das Bild exportiert werden?");
    if (n < 0) return;
    view_.Files().ExportImageToDataSet(n, flags);
}

bool WindowFiles::ExportImageToDataSet(int32_t n, int32_t flags) {
    if (!view_.Client() || n < 0) return false;
    try {
        Arry image;
        const MasterFrame* master = (flags & kExportDark)   ? view_.Masters().GetMaster(kMasterDark)
                                    : (flags & kExportFlat) ? view_.Masters().GetMaster(kMasterFlat)
                                                            : nullptr;
        if (flags & (kExportDark | kExportFlat)) {
            if (!master || master->IsEmpty() || master->image.NumDims() != 2) return false;
            const Arry* source = view_.GetSourceArray();
            if (source && master->image.SameShape(*source))
                view_.Sections().CopyActiveSection(image, master->image, true);
            else
                master->image.CopyRecordsTo(image);
        } else if (flags & kExportRendered) {
            view_.Display().UpdateDisplay();
            if (!view_.Display().GetDib()) return false;
            const uint32_t mode = (flags & kExportMosaic) ? kCiUndecoded : 0u;
            if (!ComputeImage(view_, &image, mode, nullptr)) return false;
        } else {
            if (!view_.GetSourceArray()) return false;
            if (n == view_.LinkedDataSet() && view_.LocalImage().NumDims() == 0 &&
                !view_.HasLoadedImage())
                return true;
            if (!view_.GetImageCopy(image, true, true)) return false;
        }
        if (flags & 1) {
            // Three 8-bit channels: red + 256 green + 65536 blue of the high bytes.
            Arry packed;
            packed.CopyConstruct(image, kArryDouble, 0);
            const int32_t count = packed.Count();
            auto* p = reinterpret_cast<unsigned char*>(packed.Data());
            const auto* q = reinterpret_cast<const unsigned char*>(image.Data());
            for (int32_t i = 0; i < count; ++i) {
                uint16_t w[4];
                std::memcpy(w, q + 8 * size_t(i), 8);
                const double v = double((w[0] >> 8) + 256 * (w[1] >> 8) + 65536 * (w[2] >> 8));
                std::memcpy(p + 8 * size_t(i), &v, 8);
            }
            image.Swap(packed);
        }
        if (n >= view_.Client()->Count() && !view_.Client()->EnsureDataSet(n)) return false;
        VelquoData* set = view_.Client()->At(n);
        if (!set) return false;
        view_.Client()->Windows().RefreshDataSetViews(n);
        set->Z.Swap(image);
        set->noZ = 0;
        if (n != view_.LinkedDataSet()) {
            const int32_t w = set->Z.DimSize(0), h = set->Z.DimSize(1);
            set->X.Construct1D(kArryDouble, w);
            for (int32_t i = 0; i < w; ++i)
                set->X.At1D<double>(i) = i;
            set->Y.Construct1D(kArryDouble, h);
            for (int32_t i = 0; i < h; ++i)
                set->Y.At1D<double>(i) = i;
            set->flags = 0;
            char name[64] = {};
            std::string text;
            if (master) {
                text = master->KeptByPath() && !master->path.IsEmpty() ? master->path.Text()
                                                                       : master->name.Text();
            } else {
                if (const ImageRect* r = view_.Sections().GetActiveSection())
                    std::snprintf(name, sizeof name, "Sub(%u,%u  %ux%u) ", r->x.start, r->y.start,
                                  r->x.count, r->y.count);
                text = name;
                text += view_.Description().IsEmpty() ? "Bild" : view_.Description().Text();
            }
            view_.Client()->RenameDataSet(n, text.c_str());
        }
        view_.Client()->Windows().PropagateDataSet(1, n);
        view_.Client()->DataSetChanged(n, true);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const ArryError& e) {
        if (e.Code() != ArryError::kOutOfMemory) throw;
    }
    view_.ShowImageError(nullptr);
    return false;
}

const char* const kImageFileFilter = kImageFilter;
