// The image window's files: the question before the document goes, the data
// sets dropped on the window or linked to it, and the document copied into
// another window.
#include "image/window/files/window_files.h"

#include "datafiles/xdf_mem_file.h"
#include "image/window/bitmap_view.h"
#include "image/window/files/data_set_exchange.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/message_boxes.h"

#include <string>
#include <vector>

bool WindowFiles::QuerySave(const char* text) {
    if (!view_.IsModified()) return true;
    win::Window* main = win::App::Instance().GetMainWindow();
    const std::string caption = main ? main->GetWindowText() : std::string();
    switch (
        win::ShowMessageBox(&view_, text, caption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION)) {
    case win::IDYES: {
        // A save the person cancels or that fails keeps the document open.
        return SaveDim(false);
    }
    case win::IDNO:
        return true;
    default:
        return false;
    }
}

win::LRESULT WindowFiles::EvDataSetDrop(win::WPARAM code, win::LPARAM lParam) {
    if (code == win::WPARAM(kDropQuery)) return 1;
    if (code != win::WPARAM(kDropTake)) return kDropRefused;
    const auto* record = reinterpret_cast<const DropRecord*>(lParam);
    if (!record || record->sets.Count() == 0) return 1;
    if (record->keys & kDropKeyCtrl) {
        ErrorBox(&view_, "Datensätze können nicht mit anderen Bildern verrechnet werden!");
        return kDropRefused;
    }
    // With Shift the data set becomes the master dark instead of the picture.
    if (record->keys & int32_t(win::MK_SHIFT)) {
        if (!MasterFromDataSet(view_, kExportDark, record->sets.At(0))) return kDropRefused;
    } else if (!view_.LinkDataSet(record->sets.At(0), -1, -1)) {
        return kDropRefused;
    }
    if (record->sets.Count() > 1)
        ErrorBox(&view_, "Nur der erste Datensatz wurde verwendet: Bildbearbeitungen können nur "
                         "einen Datensatz aufnehmen!");
    return 1;
}

void WindowFiles::CmLinkDataSet() {
    view_.LinkDataSet(-1, -1, -1);
}

bool WindowFiles::CopyDocument(BitmapView& target) {
    if (&target == &view_) return false;
    XtdMemFile out;
    out.CreateInMemory(0, nullptr);
    const char* error = view_.Files().WriteDim(out, false);
    if (!error) error = out.Close(true);
    if (error) return false;
    const std::vector<char> bytes(out.Bytes(), out.Bytes() + out.Size());
    XtdMemFile in;
    error = in.OpenImage(bytes.data(), bytes.size());
    if (!error) error = target.Files().ReadDim(in, 0, 2);
    in.Close(false);
    if (error) {
        target.ShowImageError(error);
        return false;
    }
    target.SetOwnFile(false);
    target.MarkModified();
    target.Redraw(true);
    return true;
}
