// The masters room's answers to the rooms below it: each operation of
// MasterOperations runs the masters' own function on the window.
#include "image/window/masters/window_masters.h"

#include "core/arrays/arry.h"
#include "image/stack/list/image_list.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/masters/anti_blooming.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/masters/document_master.h"
#include "image/window/masters/image_corrections.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_exchange.h"
#include "image/window/masters/master_files.h"
#include "image/window/masters/master_load.h"
#include "image/window/masters/reflex_correction.h"
#include "image/window/section_operations.h"
#include "image/window/view/image_commands.h"

BadPixelParts BadPixelPartsOf(ImageWindow& view) {
    return {view, view, view.AsWindow(), view.CorrFiles()};
}

void ReloadAndRedraw(ImageWindow& view) {
    view.Send(win::WM_COMMAND, CM_BV_RELOAD, 0);
    view.Redraw(true);
}

void BadPixelCommand(ImageWindow& view, int32_t id) {
    BadPixelCommand(BadPixelPartsOf(view), id);
}

bool ReadBadPixelFile(ImageWindow& view, const std::string& path) {
    return ReadBadPixelFile(BadPixelPartsOf(view), path);
}

MasterLoadParts MasterLoadPartsOf(ImageWindow& view) {
    return {view, view, view.AsWindow(), view.Frame(), view.CorrFiles(), view.FlatFiles()};
}

void RemoveMaster(ImageWindow& view, int32_t kind) {
    RemoveMaster(MasterLoadPartsOf(view), kind);
}

void OfferBadPixelFill(ImageWindow& view, int32_t kind) {
    OfferBadPixelFill(MasterLoadPartsOf(view), kind);
}

int32_t ReloadMastersFromPaths(ImageWindow& view, const std::string& documentPath) {
    return ReloadMastersFromPaths(MasterLoadPartsOf(view), documentPath);
}

bool EnsureBiasLoaded(ImageWindow& view) {
    return EnsureBiasLoaded(MasterLoadPartsOf(view));
}

bool NewCorrectionData(ImageWindow& view, int32_t kind, bool askWhenNoImage) {
    return NewCorrectionData(BadPixelPartsOf(view), kind, askWhenNoImage);
}

const ImageListEntry& WindowMasters::GetMasterEntry() const {
    const ImageListEntry* master = view_.List().MasterEntry();
    if (view_.LocalImage().NumDims() > 0 || !master) return GetNeutralImageListEntry();
    return *master;
}

bool WindowMasters::LoadMasterFromFile(int32_t kind, const std::string& path) {
    return ::LoadMasterFromFile(MasterLoadPartsOf(view_), kind, path);
}

void WindowMasters::LoadBadPixelMapFile(const std::string& path) {
    ::LoadBadPixelMapFile(BadPixelPartsOf(view_), path);
}

bool WindowMasters::ComputeMasterFromFiles(int32_t kind, const std::vector<std::string>& paths,
                                           bool addToExisting) {
    return ComputeMaster(kind, paths, addToExisting);
}

bool WindowMasters::SaveMaster(int32_t kind) {
    return ::SaveMaster(view_, kind);
}

void WindowMasters::RemoveMaster(int32_t kind) {
    ::RemoveMaster(MasterLoadPartsOf(view_), kind);
}

bool FinishDocumentRead(ImageWindow& view, const std::string& documentPath, bool ask) {
    return FinishDocumentRead(view, view.SectionOps(), view.List(), view.AsWindow(), documentPath,
                              ask);
}

bool WindowMasters::FinishDocumentRead(const std::string& documentPath, bool ask) {
    return ::FinishDocumentRead(view_, documentPath, ask);
}

bool WindowMasters::CopyMasterToClipboard(int32_t kind, int32_t mode) {
    return ::CopyMasterToClipboard(view_, kind, mode);
}

bool WindowMasters::LoadMasterFromDataSet(int32_t kind, int32_t index) {
    return ::LoadMasterFromDataSet(view_, kind, index);
}

int32_t WindowMasters::FitMasterToImage(int32_t kind) {
    return ::FitMasterToImage(view_, kind);
}

bool WindowMasters::UncropMasters(bool includeRawDark, const int32_t oldCrop[4], int32_t width,
                                  int32_t height) {
    return ::UncropMasters(view_, includeRawDark, oldCrop, width, height);
}

void WindowMasters::VerifyMasters() {
    ::VerifyMasters(view_);
}

void WindowMasters::BrushRectangle(const ImageRect& rect) {
    BackgroundBrush(CorrectionPartsOf(view_), &rect);
}

void WindowMasters::BrushStroke(int32_t x, int32_t y) {
    ::BrushStroke(CorrectionPartsOf(view_), x, y);
}

void WindowMasters::PeakFit(const ImageRect& rect) {
    ::PeakFit(CorrectionPartsOf(view_), rect);
}

void WindowMasters::ReflexAtPeak(const int32_t mark[4], int32_t tool) {
    ::ReflexAtPeak(CorrectionPartsOf(view_), mark, tool);
}

void WindowMasters::AntiBloomingAt(const ImageRect& rect, int32_t tool) {
    CmAntiBlooming(view_, &rect, tool);
}
