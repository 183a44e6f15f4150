// The masters room's answers to the rooms below it: each operation of
// MasterOperations runs the masters' own function on the window.
#include "image/window/masters/window_masters.h"

#include "core/arrays/arry.h"
#include "image/stack/list/image_list.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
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

// The window's functions take a small bundle of what they work on. These builders collect it
// afresh from the window at each call, and the overloads taking an ImageWindow hand it on, so
// callers need to know nothing but the window.
BadPixelParts BadPixelPartsOf(ImageWindow& view) {
    WindowServices& window = ServicesOf(view);
    return {view, DocumentOf(view), window.AsWindow(), window.CorrFiles()};
}

// The reload is sent as the window's own command, before the redraw is requested. RemoveMaster
// relies on this after clearing the bad-pixel data, as the image was read with them.
void ReloadAndRedraw(WindowServices& window) {
    window.Send(win::WM_COMMAND, CM_BV_RELOAD, 0);
    window.Redraw(true);
}

void BadPixelCommand(ImageWindow& view, int32_t id) {
    // Not a recursion: the first argument is a BadPixelParts, which selects the other overload.
    // The same holds for the forwarding functions below.
    BadPixelCommand(BadPixelPartsOf(view), id);
}

bool ReadBadPixelFile(ImageWindow& view, const std::string& path) {
    return ReadBadPixelFile(BadPixelPartsOf(view), path);
}

MasterExchangeParts MasterExchangePartsOf(ImageWindow& view) {
    // The bundle is filled by position, so the order here must follow the members of
    // MasterExchangeParts.
    WindowServices& window = ServicesOf(view);
    return {
        view,           DocumentOf(view), window.AsWindow(), window.SectionOps(), window.FileOps(),
        window.Client()};
}

int32_t IsMasterValid(ImageWindow& view, int32_t kind, bool acceptRaw) {
    return IsMasterValid(MasterExchangePartsOf(view), kind, acceptRaw);
}

int32_t VerifyMaster(ImageWindow& view, int32_t kind) {
    return VerifyMaster(MasterExchangePartsOf(view), kind);
}

void VerifyMasters(ImageWindow& view) {
    VerifyMasters(MasterExchangePartsOf(view));
}

// EnsureBiasLoaded calls this before it compares the sizes of bias and dark.
bool CutBiasWithDark(ImageWindow& view) {
    return CutBiasWithDark(MasterExchangePartsOf(view));
}

bool PlaceMastersForCrop(ImageWindow& view) {
    return PlaceMastersForCrop(MasterExchangePartsOf(view));
}

bool CropMaster(ImageWindow& view, int32_t kind, int32_t extraRows, bool copy) {
    return CropMaster(MasterExchangePartsOf(view), kind, extraRows, copy);
}

// `oldCrop` must point to four values; the array bound in the parameter is not checked by the
// language.
bool UncropMasters(ImageWindow& view, bool includeRawDark, const int32_t oldCrop[4], int32_t width,
                   int32_t height) {
    return UncropMasters(MasterExchangePartsOf(view), includeRawDark, oldCrop, width, height);
}

bool PasteMaster(ImageWindow& view, int32_t kind, bool intoSection) {
    return PasteMaster(MasterExchangePartsOf(view), kind, intoSection);
}

bool PasteMasterSection(ImageWindow& view, int32_t kind, const ImageRect& section,
                        const Arry& array) {
    return PasteMasterSection(MasterExchangePartsOf(view), kind, section, array);
}

// The master's pixels are not passed: ReadMasterFile moves them into the document's master before
// it calls this.
void AdoptMaster(ImageWindow& view, int32_t kind, const char* description, int32_t contentMode,
                 int32_t weight) {
    AdoptMaster(MasterExchangePartsOf(view), kind, description, contentMode, weight);
}

Arry* CreateDark(ImageWindow& view, const Arry* array, bool ask) {
    return CreateDark(MasterExchangePartsOf(view), array, ask);
}

MasterLoadParts MasterLoadPartsOf(ImageWindow& view) {
    WindowServices& window = ServicesOf(view);
    // corrFiles and flatFiles have the same type, so swapping the last two would still compile and
    // would give the flats the dialog data of the corrections.
    return {view,           DocumentOf(view),   window.AsWindow(),
            window.Frame(), window.CorrFiles(), window.FlatFiles()};
}

void RemoveMaster(ImageWindow& view, int32_t kind) {
    RemoveMaster(MasterLoadPartsOf(view), kind);
}

void OfferBadPixelFill(ImageWindow& view, int32_t kind) {
    OfferBadPixelFill(MasterLoadPartsOf(view), kind);
}

// `documentPath` serves to find the document's folder, where masters missing from their recorded
// place are looked for.
int32_t ReloadMastersFromPaths(ImageWindow& view, const std::string& documentPath) {
    return ReloadMastersFromPaths(MasterLoadPartsOf(view), documentPath);
}

bool EnsureBiasLoaded(ImageWindow& view) {
    return EnsureBiasLoaded(MasterLoadPartsOf(view));
}

// Built from the bad-pixel parts, not the exchange parts, although the loading of masters calls
// it: the fill works with the bad-pixel data.
bool NewCorrectionData(ImageWindow& view, int32_t kind, bool askWhenNoImage) {
    return NewCorrectionData(BadPixelPartsOf(view), kind, askWhenNoImage);
}

const ImageListEntry& WindowMasters::GetMasterEntry() const {
    const ImageListEntry* master = doc_.List().MasterEntry();
    // A local image in the document takes precedence over the list, so the list's master entry
    // counts only without one. In both other cases the neutral entry is returned, and the caller
    // gets a valid reference without a null check.
    if (doc_.LocalImage().NumDims() > 0 || !master) return GetNeutralImageListEntry();
    return *master;
}

bool WindowMasters::LoadMasterFromFile(int32_t kind, const std::string& path) {
    // The leading :: is required: inside the class the member of the same name hides the free
    // function, and the unqualified call would find the member. The other members that share a
    // name with a free function need it for the same reason.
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
    // Passes the window itself instead of a bundle of parts.
    return ::SaveMaster(view_, kind);
}

void WindowMasters::RemoveMaster(int32_t kind) {
    ::RemoveMaster(MasterLoadPartsOf(view_), kind);
}

bool FinishDocumentRead(ImageWindow& view, const std::string& documentPath, bool ask) {
    WindowServices& window = ServicesOf(view);
    // The six arguments select the overload that does the work; this one merely takes the section
    // operations, list and owner from the window.
    return FinishDocumentRead(view, window.SectionOps(), DocumentOf(view).List(), window.AsWindow(),
                              documentPath, ask);
}

bool WindowMasters::FinishDocumentRead(const std::string& documentPath, bool ask) {
    // Goes through the three-argument overload above, so the member and outside callers take the
    // same path.
    return ::FinishDocumentRead(view_, documentPath, ask);
}

bool WindowMasters::CopyMasterToClipboard(int32_t kind, int32_t mode) {
    return ::CopyMasterToClipboard(MasterExchangePartsOf(view_), kind, mode);
}

bool WindowMasters::LoadMasterFromDataSet(int32_t kind, int32_t index) {
    return ::LoadMasterFromDataSet(MasterExchangePartsOf(view_), kind, index);
}

int32_t WindowMasters::FitMasterToImage(int32_t kind) {
    return ::FitMasterToImage(MasterExchangePartsOf(view_), kind);
}

bool WindowMasters::UncropMasters(bool includeRawDark, const int32_t oldCrop[4], int32_t width,
                                  int32_t height) {
    // Calls the overload taking the window, which builds the exchange parts itself.
    return ::UncropMasters(view_, includeRawDark, oldCrop, width, height);
}

void WindowMasters::VerifyMasters() {
    ::VerifyMasters(view_);
}

void WindowMasters::BrushRectangle(const ImageRect& rect) {
    // The rectangle goes on as a pointer to the caller's object, so it must not be kept beyond the
    // call.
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
    // Like the brush, this receives the address of the caller's rectangle, but the window itself
    // in place of the correction parts.
    CmAntiBlooming(view_, &rect, tool);
}
