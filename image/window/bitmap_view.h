// BitmapView, the view of an image window and at the same time its document: the
// image on display and everything needed to compute it again (loaded image, local
// image, link to a client data set, master frames, image list, settings, sections,
// regions, description, alignment settings), with the rules that decide which
// image is on display and the operations through which the window's commands,
// the command language and the alignment and stacking jobs read and change it.
#pragma once

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/gradation_lut.h"
#include "image/calib/image_settings.h"
#include "image/stack/align_settings.h"
#include "image/stack/image_list.h"
#include "image/stack/master_stars.h"
#include "image/stack/star_list.h"
#include "image/geometry/image_rect.h"
#include "image/window/master_frame.h"
#include "platform/qt/window.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Arr2DIter;
class Dib;
class DisplayIterHolder;
class ImageIter;
struct PixelCalibrationProbe;
class QPainter;
class QRect;
class QScrollBar;
class BitmapFrame;
class Velquo;
class VelquoData;
struct ImageListTextWindow;

// Commands the view answers itself.
enum : int {
    CM_BV_LINKDATASET = 18272,
    CM_BV_FORMAT_RGB8 = 18422,  // format code 0
    CM_BV_FORMAT_RGB16 = 18423, // format code 1
    CM_BV_FORMAT_GREY = 18421,  // format code 2, Bayer off
    CM_BV_MATRIX_0 = 18424,     // Bayer matrix 0 .. 3: 18424 .. 18427
    CM_BV_MATRIX_3 = 18427,
    CM_BV_SECTIONOUTLINES = 17885,
    CM_BV_SECTIONONLY_1 = 17886, // .. 17888
    CM_BV_SECTIONONLY_3 = 17888,
    CM_BV_EXTENDREGIONS = 17890,
    CM_BV_REGIONOUTLINES = 17891,
    CM_BV_EDITREGIONS = 17892,
    CM_BV_DELETEREGIONS = 17893,
    CM_BV_COPYREGIONS = 17894,
    CM_BV_PASTEREGIONS = 17895,
    CM_BV_CLEARSECTION_1 = 18261, // .. 18263
    CM_BV_CLEARSECTION_3 = 18263,
    CM_BV_EXPORTLIST = 18160,   // "Bilder-Li&ste"
    CM_BV_IMPORTLIST = 18161,   // "Liste &importieren"
    CM_BV_SCRIPT_FIRST = 18471, // the Script menu: 18471 .. 18474, 18480 .. 18499
    CM_BV_SCRIPT_GROUP1_LAST = 18474,
    CM_BV_SCRIPT_GROUP2_FIRST = 18480,
    CM_BV_SCRIPT_LAST = 18499,
};

// View flags.
inline constexpr uint16_t kViewSectionOutlinesHidden = 0x04;
inline constexpr uint16_t kViewRegionOutlinesHidden = 0x40;

// Messages of the image window.
inline constexpr uint32_t WM_BV_LISTCHANGED = 0x400 + 121; // the client's data-set notice
inline constexpr uint32_t WM_BV_SETNOTIFY = 0x400 + 213;   // lParam: the window told after paints
// Codes of the client's data-set notice.
inline constexpr int32_t kSetsRenumbered = 17;
inline constexpr int32_t kSetsChanged = 22;

// Processing flag (second flag word of the settings): the local image is a
// computed result.
inline constexpr uint16_t kProcComputedResult = 0x2000;
// Format word of the settings: the image height is odd.
inline constexpr uint16_t kFormatOddHeight = 0x0100;
// The fourth pixel word of an image without weights.
inline constexpr uint16_t kNoWeightTag = 0xBF8D;

// The colour of the Bayer mosaic site at x, y (rows from the bottom) for the
// format word's phase: 0 red, 1 green, 2 blue; -1 when the word has no mosaic.
int32_t BayerColourOf(uint32_t formatWord, int32_t x, int32_t y);

// Image sources.
enum ImageSource : int32_t {
    kSourceLocal = 0,
    kSourceList = 1,
    kSourceMasterChange = 2,
    kSourceDataSet = 3,
};

// What later parts of the image window install: opening an image file, saving
// the document as *.dim, asking for a data set, detecting the format of an array,
// the client's answer to "does this change concern set n", the renumbering map.
struct ImageWindowHooks {
    // Opens the file into the view (true on success).
    bool (*openImageFile)(class BitmapView& view, const char* path) = nullptr;
    // Saves the document as *.dim (true on success).
    bool (*saveDocument)(BitmapView& view) = nullptr;
    // n = -1: asks for a data set to show; returns the chosen number or -1.
    int32_t (*chooseDataSet)(BitmapView& view, int32_t preset) = nullptr;
    // Format code 0-2 of an image array, -1 unknown.
    int32_t (*detectArrayFormat)(const Arry& image) = nullptr;
    // Whether the latest data-set change concerns set n.
    bool (*changeConcerns)(Velquo& client, int32_t n) = nullptr;
    // The new number of set n after a renumbering (-1 gone).
    int32_t (*renumbered)(Velquo& client, int32_t n) = nullptr;
};
ImageWindowHooks& ImageWindowHookTable();

class BitmapView : public win::Window, public StarImageHost, public ImageListOwner {
public:
    // The window object of an image window for the client: the linked data set
    // (-1 none) and the image file to open (null none).
    BitmapView(win::Window* parent, Velquo* client, int32_t dataSet, const char* imagePath);
    // A document without a window (records are converted through it).
    BitmapView();
    ~BitmapView() override;
    VQ_DECLARE_RESPONSE_TABLE(BitmapView);

    // --- The document's parts.
    Velquo* Client() const { return client_; }
    BitmapFrame* Frame() const { return frame_; }
    void SetFrame(BitmapFrame* frame) { frame_ = frame; }
    ImageSettings& Settings() { return *settings_; }
    // The settings the window draws with: the given ones (a dialog's working copy
    // while it previews), null for its own again.
    void UseSettings(ImageSettings* settings) { settings_ = settings ? settings : &ownSettings_; }
    ImageSettings& OwnSettings() { return ownSettings_; }
    const ImageSettings& Settings() const { return *settings_; }
    ImageList& List() { return list_; }
    const ImageList& List() const { return list_; }
    Arry& LocalImage() { return localImage_; }
    Arry& LoadedImage() { return loadedImage_; }
    NewStr& Description() { return description_; }
    CorrectionData& Corrections() { return corrections_; }
    FileDialogData& DimFiles() { return dimFiles_; }
    FileDialogData& ImageFiles() { return imageFiles_; }
    FileDialogData& CorrFiles() { return corrFiles_; }
    FileDialogData& FlatFiles() { return flatFiles_; }
    AlignSettings& Alignment() { return alignSettings_; }
    Arry& Regions() { return regions_; }
    Arry& AlignArray() { return alignArray_; }
    const uint16_t* ManualAlignSettings() const { return manualAlign_; }
    uint16_t* ManualAlignSettings() { return manualAlign_; }
    ImageRect& ThirdSection() { return thirdSection_; }
    ImageRect& MarkedRect() { return markedRect_; }
    // The user sections 0 to 2 (the first two live in the image list).
    ImageRect* UserSection(int32_t i);
    ImageRect* ActiveSection() const { return activeSection_; }
    void SetActiveSection(ImageRect* section) { activeSection_ = section; }

    int32_t LinkedDataSet() const { return linkedDataSet_; }
    void SetLinkedDataSet(int32_t n) { linkedDataSet_ = n; }
    int32_t PreviewEntry() const { return previewEntry_; }
    void SetPreviewEntry(int32_t slot) { previewEntry_ = slot; }
    int32_t RedrawLevel() const { return redrawLevel_; }
    void SetRedrawLevel(int32_t level) { redrawLevel_ = level; }
    int32_t FormatOverride() const { return formatOverride_; }
    void SetFormatOverride(int32_t code) { formatOverride_ = code; }
    uint32_t LoadedFormatWord() const { return formatWord_; }
    // What an image reader tells of the image it loaded.
    void SetLoadedImageInfo(uint32_t formatWord, int32_t channels, int32_t bitsPerSample);
    void SetLevelCorrection(double f) { levelCorrection_ = f; }
    // The sensor temperature of the image on display (kNoTemperature: unknown).
    double FrameTemperature() const { return frameTemperature_; }
    void SetFrameTemperature(double t) { frameTemperature_ = t; }
    int32_t SourceWidth() const { return sourceWidth_; }
    int32_t SourceHeight() const { return sourceHeight_; }
    uint16_t ZoomWord() const { return zoomWord_; }
    uint16_t ViewFlags() const { return viewFlags_; }
    int32_t MouseTool() const { return mouseTool_; }
    double ResizeFactor() const { return resizeFactor_; }
    void SetResizeFactor(double f) { resizeFactor_ = f; }
    uint16_t JpegQuality() const { return jpegQuality_; }
    void SetJpegQuality(uint16_t quality) { jpegQuality_ = quality; }
    // The FITS row order and the RAW size compatibility this window reads with
    // (the program-wide options when it was set up).
    bool& ListFitsFlip() { return listFitsFlip_; }
    bool& ListOddCompatibility() { return list_.rawSizeCompat; }
    uint16_t AutoApplyList() const { return autoApplyList_; }
    uint8_t StarListState() const { return starListState_; }
    const NewStr& StarText() const { return starText_; }
    bool OwnFile() const { return ownFile_; }
    void SetOwnFile(bool on) { ownFile_ = on; }
    win::HWND NotifyWindow() const { return notifyWindow_; }

    // --- Reading the document.
    const Arry* GetSourceArray() const;
    bool InitSourceIter(Arr2DIter& iter, bool inSection) const;
    bool GetImageCopy(Arry& target, bool cutToSection, bool want16Bit);
    bool HasLoadedImage() const;
    bool IsRawData() const;
    bool IsRawMarked() const;
    bool IsCameraRaw() const;
    bool IsCameraRawOrKind21() const;
    bool IsRawNotCamera() const;
    bool IsRawOrDeep() const;
    bool IsRawOrKind2() const;
    bool ReaderDebayers() const;
    bool MaskSelectable() const;
    bool IsRawBit10() const;
    bool IsMonochrome() const;
    bool CanChangeFormatCode() const;
    bool HasWeights() const { return weightFlag_; }
    double GetLevelCorrection() const;
    int32_t ImageHeight() const;
    bool ImageSize(int32_t& width, int32_t& height) const;
    bool IsImageListActive() const { return list_.active && list_.Count() > 0; }
    bool HasListEntries() const { return list_.Count() > 0; }
    bool IsEmpty() const;
    const ImageListEntry& GetMasterEntry() const;
    MasterFrame* GetMaster(int32_t kind);
    // The pixel image of a data set (two dimensions of 8-byte real elements): Z,
    // then Y, then X; nullptr when none of them is one.
    static const Arry* FindImageArray(const VelquoData* set);
    int32_t BayerPhaseForHeight(int32_t phase) const;
    int32_t BayerMatrixIndex(uint32_t formatWord) const;
    int32_t BayerColorAt(int32_t x, int32_t y, bool inSection) const;
    // Toggles the decoder's row-phase bit (bit 1) for an odd row offset.
    bool ShiftToBayerPhase(int32_t& decoderPhase, int32_t rowOffset) const;
    // The same on bit 0x40 of a caller's flag word.
    bool ShiftToBayerPhaseFlag(uint32_t& flags, int32_t rowOffset) const;
    void ShowImageError(const char* text);

    // --- Changing the document (each marks it content-modified unless said).
    void SetImageSource(int32_t source);
    bool LinkDataSet(int32_t n, int32_t formatCode, int32_t bayerFlags);
    void ImageChanged();
    void Redraw(bool recompute);
    void UseLocalImage(bool keepMasters, bool silent);
    void SetLocalImage(const Arry& image);
    void TakeLocalImage(Arry& image);
    void TakeLocalImageNamed(Arry& image, NewStr& text);
    bool TakeResultImage(Arry& image);
    bool RequestSetImage(const Arry& image);
    void SetAutoApplyList(uint16_t value);
    void RestoreLoadedImage();
    void ReleaseSharedLoadedImage();
    void DetectImageFormat();
    void CheckWeights();
    void ResetStarList(int32_t a);
    // The list is switched off; unless silent, a list that was on with entries
    // says so first.
    void DeactivateList(bool silent);
    // The dark, flat and bias offsets into the image (reader crop) cleared.
    void ClearViewOffsets();
    // The image size the reader reported before its crop and the crop margins
    // {width, height, left, right, top, bottom}, recorded when an image is loaded.
    const int32_t* RecordedImageSize() const { return readerCrop_; }
    void RecordImageSize(const int32_t values[6]) { std::copy(values, values + 6, readerCrop_); }
    // Switches the use of a master on or off in the settings.
    void EnableMaster(int32_t kind, bool on);
    // Marks the document content-modified through the frame.
    void MarkModified();
    bool IsModified() const;
    void UpdateTitle();

    // --- Sections and regions.
    // i = 0..2 a user section; -2 the active section when it restricts, else the
    // one user section that restricts when exactly one does; else none.
    ImageRect* GetSection(int32_t i);
    ImageRect* GetActiveSection() const;
    bool HasActiveSection() const { return GetActiveSection() != nullptr; }
    int32_t ActiveSectionIndex() const;
    bool SectionIsSet(int32_t i);
    bool SectionRestricts(const ImageRect* rect) const;
    // Left edge (top false) or distance from the image's top (top true).
    int32_t SectionEdgeDistance(const ImageRect* rect, bool top) const;
    bool CopyActiveSection(Arry& out, const Arry& src, bool always) const;
    bool CutToActiveSection(Arry& array) const;
    void ClearSection(int32_t i);
    // Shows only user section i, or leaves the section view.
    void ShowSectionOnly(int32_t i);
    int32_t ZoomMode() const { return zoomMode_; }
    void SetZoomMode(int32_t mode) { zoomMode_ = mode; }
    void ShiftSections(int32_t dx, int32_t dy);
    void ShiftSectionsByRect(const ImageRect* rect);
    void ScaleSections(double s);
    // Moves the sections that restrict the image (and, while an entry is
    // previewed, the saved master section) and every region through an entry's
    // alignment: by its shift alone without a centre, else the rectangles'
    // centres through its rotation, scaling and shift about the centre of an
    // image of centre[0] x centre[1].
    void TransformSections(const ImageListEntry& entry, const int32_t* centre);
    // The command language's region list (script form); true.
    bool SetRegionList(const Arry* array, bool append);
    // Regions from an edge-distance table; false without image or with an empty
    // table.
    bool SetRegionsFromTable(const Arry& table, bool append);
    void RegionEditTable(Arry& table) const;
    void DescribeRegions(std::string& text, const char* separator) const;

    // --- Texts of the document (image_texts.cpp). Flags of the processing text:
    // 1 the description, 2 the active section, 4 the corrections, 8 the display
    // settings; a step name is followed by the date and time.
    void BuildDefaultDescription(std::string& out);
    void BuildProcessingText(std::string& out, const char* step, uint32_t flags);
    // Mode -2 "Sub(...)" of the active section, -1 every section, 0 the active one.
    void AppendSectionsText(std::string& text, int32_t mode);
    void AppendCorrectionsText(std::string& text, bool withOffset);
    void AppendDisplaySettingsText(std::string& text, uint32_t flags);
    std::string ImageInfoText(bool full);
    void CmImageInfo(bool copy);
    void CmShowImageInfo() { CmImageInfo(false); }
    void CmCopyImageInfo() { CmImageInfo(true); }
    // "Datei-Info" and the file-information dialog's requests (image_file_info.cpp).
    void CmFileInfo();
    win::LRESULT EvFileInfoRequest(win::WPARAM word, win::LPARAM request);

    // --- Save questions.
    bool CanClose() override;
    bool QuerySave(const char* text);
    // Before a *.dim file is opened over a modified document: the document's own
    // file again ("erneut öffnen?", Yes/No), otherwise the save question.
    bool QuerySaveBeforeOpen(const char* name);
    // Before the image list is replaced: a list of more than one entry in a
    // modified document is offered for saving.
    bool QuerySaveBeforeListChange();
    // A file by name: a container with image-processing records as document,
    // an image-list text as the list, any other file as image, each after its
    // question.
    bool OpenAnyFile(const char* name);
    // A container with image-processing records or an image-list text opened
    // as OpenAnyFile does (`opened` tells whether it was); false for any other
    // file, which is left alone.
    bool OpenDocumentFile(const char* name, bool* opened = nullptr);
    // An image file read into the window: it joins the recent files and its
    // folder is kept as the image folder.
    void ImageFileOpened(const char* path);
    // A recent-list command of the frame: code = kind * 256 + (command - 15900).
    win::LRESULT EvRecentFile(win::WPARAM code, win::LPARAM);

    // --- Master frames and the result image (master_commands.cpp).
    // The commands of master_commands.h; false when nothing was stored.
    void CmMasterCommand(win::UINT id);
    // Greys and checks them by the masters present (master_enablers.cpp).
    void CeMasterCommand(win::CommandEnabler& ce);
    // "Einstellungen: Format + Vorschau" (histo_dialog.cpp).
    void CmFormatSettings();
    bool CmCreateMaster(int32_t kind, bool selectFiles, bool addToExisting);
    // Sums the files (none: the image on display) into the master of the kind.
    // `frames`: the frame of each file (null: the first of each).
    // `given`: the options already chosen (no dialog).
    bool ComputeMaster(int32_t kind, const std::vector<std::string>& paths, bool addToExisting,
                       const std::vector<int32_t>* frames = nullptr,
                       const struct MasterRunOptions* given = nullptr);
    // The image on display (its active section) as the settings render it.
    bool ComputeResultImage(Arry& image);
    void CmResultImage();
    // --- Stacking (stack_command.cpp): the list's frames combined into a new window.
    void CmStack();
    // --- The Script menu (script_menu.cpp): runs the entry's command file.
    void CmRunScript(win::UINT id);
    void CeStack(win::CommandEnabler& ce);
    // --- Automatic alignment (auto_align.cpp): 18250, its enabler (also of 18251
    // and 18252 by the list), the run with or without the distortion template,
    // the weighting of the match rating, and the messages 1241 and 1242.
    void CmAutoAlign();
    // Manual alignment (manual_align.cpp): 18251; 1 when it went on to stacking.
    int32_t CmManualAlign();
    void CmManualAlignCommand() { CmManualAlign(); }
    // The distortion-correction template (distortion_commands.cpp): 18070 .. 18075.
    void CmDistortionCommand(win::UINT id);
    void CeDistortionCommand(win::CommandEnabler& ce);
    void IncorporateDistortionTemplate(bool realign, bool withMaster);
    void DistortionTemplateFromPairs();
    void CeAlign(win::CommandEnabler& ce);
    void RunAlignment(bool useTemplate);
    bool CmMatchWeighting(bool withBlock);
    void CmMatchWeightingCommand() { CmMatchWeighting(true); }
    win::LRESULT EvAlignOne(win::WPARAM kind, win::LPARAM record);
    win::LRESULT EvAlignResult(win::WPARAM kind, win::LPARAM record);
    // The "Bilderliste" commands on the whole list (image_list_commands.cpp).
    void CmListCommand(win::UINT id);
    void CeListCommand(win::CommandEnabler& ce);
    void CmConvertImages(); // stack_convert.cpp
    void CeConvertImages(win::CommandEnabler& ce);
    // --- Commands.
    void CmLinkDataSet();
    // Data sets dragged from a list: the window shows the first one (Ctrl, which
    // would combine it with other images, is refused).
    win::LRESULT EvDataSetDrop(win::WPARAM code, win::LPARAM record);
    void CmQuickFormat(win::UINT id);
    void CeQuickFormat(win::CommandEnabler& ce);
    void CeQuickMatrix(win::CommandEnabler& ce);
    void CmSectionOnly(win::UINT id);
    void CmClearSection(win::UINT id);
    void CmSectionOutlines();
    void CmRegionOutlines();
    void CeRegionOutlines(win::CommandEnabler& ce);
    void CmDeleteRegionList();
    // The region list (region_commands.cpp): "erweitern" chooses the mouse tool
    // whose rectangles are added (AddRegion); copy and paste as an edge-distance
    // table.
    void CmExtendRegionList();
    void AddRegion(const ImageRect& rect);
    void CmCopyRegionList();
    // The region list as a table of edge distances in a grid (section_dialogs.cpp).
    void CmEditRegionList();
    // One section's place and size entered as numbers (section_dialogs.cpp).
    void CmDefineSectionByNumbers();
    void CmPasteRegionList();
    // The list as a text file, and a text file read into the list: -1 cancelled,
    // else the rows read. Null asks for the file.
    void CmExportImageList();
    void CmImportImageList();
    int32_t ImportImageList(const char* name);
    ImageListTextWindow ListTextWindow();
    void CeSectionOutlines(win::CommandEnabler& ce);
    void CeSectionOnly(win::CommandEnabler& ce);
    void CeClearSection(win::CommandEnabler& ce);
    void CeRegionsPresent(win::CommandEnabler& ce);

    // --- Display (the display bitmap, zoom, scrolling, colour planes).
    Dib* GetDib() const { return dib_.get(); }
    // Takes the view's bitmap away (the view has none afterwards).
    std::unique_ptr<Dib> TakeDib();
    // No-op for null; else replaces the view's bitmap.
    void SetDib(std::unique_ptr<Dib> dib);
    void FreeDib();
    // The iterator through which a writer reads the picture: over the 16-bit
    // array when one is given, else over the display bitmap rendered with the
    // ComputeImage flags (0: the bitmap the window shows). Owned by the holder;
    // null when there is no picture.
    ImageIter* MakeDisplayIter(DisplayIterHolder& holder, const Arry* array, uint32_t flags);
    GradationLut& Gradation() { return gradLut_; }
    // The pending recomputation of the display without painting.
    void UpdateDisplay();
    void SetDisplaySize();
    void FitWindow(int32_t tries);
    void SetZoom(uint16_t zoom);
    // The zoom after one step (+1 in, -1 out, 0 100 %, other s: times s / 256);
    // false when it does not change.
    bool StepZoom(int32_t step, uint16_t& zoom) const;
    void ZoomBy(int32_t step);
    void ZoomToFit(double factor);
    void SetViewFlags(uint16_t value, bool toggle);
    void CmFitMode(win::UINT id);
    void CmColorPlane(win::UINT id);
    void CmScroll(win::UINT id);
    void CmZoomIn() { ZoomBy(1); }
    void CmZoomOut() { ZoomBy(-1); }
    void CmZoomToFit() { ZoomToFit(0); }
    void CmEscape();
    void CePlane(win::CommandEnabler& ce);
    void CeFitMode(win::CommandEnabler& ce);
    void CeDisplayPresent(win::CommandEnabler& ce);
    void CmPixelInfoShift();
    void CePixelInfoShift(win::CommandEnabler& ce);
    void CmSectionTool(win::UINT id);
    // Sections 1 and 2 belong to the image list: their tools need entries.
    void CeListSectionTool(win::CommandEnabler& ce);
    void CmPixelInfoTool() { SetMouseTool(34); }
    void CmOpenImageFile();
    // The file's image (its frame `frame`) replaces what is on display; false when it
    // could not be read.
    bool OpenImage(const char* path, int32_t frame = 0);
    void CmUseDataSet() { CmLinkDataSet(); }
    void CmExportImage(win::UINT id);
    void CmReloadImage();
    // --- Showing list entries in place of the main image (list_preview.cpp).
    bool ShowListEntry(int32_t position, uint32_t flags);
    bool PreviewEntry(int32_t slot, bool followAlignment);
    bool EndPreview();
    // --- Changing the list's master (master_change.cpp).
    // Makes list entry n the master, every alignment re-expressed relative to
    // it, shows its image and moves the sections and regions with it; asks
    // about what the change cannot carry over, and with `ask` for the change
    // itself. False when refused or failed (the list then stays as it was).
    bool ChangeMaster(int32_t n, bool ask);
    // The list dialog's and manual alignment's way to a new master: nothing
    // for the master itself; without a master it asks whether the image on
    // display may go. The active section stays active. True when changed.
    bool SelectMasterEntry(int32_t n, bool ask);
    void CmCopyBitmap();
    // The display bitmap on the clipboard; false without one or when the
    // clipboard refused it (the message shown).
    bool CopyDisplayBitmap();
    // The clipboard (image_clipboard.cpp): the whole document in the private
    // format of image-processing records; the paste of everything (18219) or
    // of the image only (18237).
    void CmCopyAll();
    void CmPaste(win::UINT id);
    // The same with their outcome (the command language's COPY and PASTE).
    bool CopyAll();
    bool PasteAll(bool imageOnly);
    // COPY: a clipboard copy code (0 to 100) or another window's id; 1 done.
    int32_t CopyRequest(intptr_t option);
    // This document (images, masters, list, settings, sections, regions) into
    // another view; true when copied.
    bool CopyDocument(BitmapView& target);
    bool PasteImage();
    // The clipboard's image: 0 failure (shown), 1 from a private format, 3 from
    // a bitmap; the title of a private item into `title`.
    int32_t ReadClipboardImage(Arry& target, NewStr& title);
    // The first picture of a data-set object on the clipboard, or of the
    // container of a private format; null, or the error text.
    const char* ReadDataSetObjectImage(Arry& target, NewStr& title);
    const char* ReadContainerImage(int32_t format, Arry& target, NewStr& title);
    // Files dropped on the window (image_drop.cpp).
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);
    // The list of the chosen files with entry 0 shown; false when it could not be.
    bool ListFromSelection();
    // The list replaced by the files (after the list question, unless asked
    // already); the first shown.
    void ReplaceListWith(const std::vector<std::string>& files, bool ask = true);
    void AddDroppedToList(const std::vector<std::string>& files);
    // "Weitere Bilder auswählen..." (18127) and "Liste verwenden" (18162).
    void CmAddImages();
    void CmUseList();
    void CeUseList(win::CommandEnabler& ce);
    // The image into data set n (made when missing). Flags: 1 8 bits per colour
    // (else 16), 2 the processed image as displayed (else the raw image).
    bool ExportImageToDataSet(int32_t n, int32_t flags);
    // The scroll position and the display size in screen pixels; the zoom scales.
    int32_t ScrollX() const { return scrollX_; }
    int32_t ScrollY() const { return scrollY_; }
    int32_t DisplayWidth() const { return displayW_; }
    int32_t DisplayHeight() const { return displayH_; }
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    // The client area less the scroll bars shown.
    void ClientSize(int32_t& w, int32_t& h) const;
    // The horizontal and vertical scale at which a picture of w x h pixels is
    // shown now: stretched to the window in zoom-to-window mode, else the zoom.
    void DisplayScaleFor(int32_t w, int32_t h, double& sx, double& sy) const;
    void ScrollTo(int32_t x, int32_t y);
    // The file the view reads when it is reloaded (the image file opened last).
    const std::string& ImagePath() const { return loadedPath_; }
    void SetImagePath(const char* path) { loadedPath_ = path ? path : ""; }

    // --- The image-processing record (*.dim files, projects, the clipboard).
    // Appends the record; an error text or null. In a project the image of a
    // linked data set is not stored (the project holds the set).
    const char* WriteDim(class xdfile& file, bool projectMode);
    // Reads record `entry` of type 40 (-1 the current one); mode 0 a file, 1 a
    // project, 2 a temporary document. An error text or null.
    const char* ReadDim(xdfile& file, int32_t entry, int32_t mode);
    // Saves the document as *.dim (asking for the name when it has none or with
    // newName); true when saved.
    bool SaveDim(bool newName) { return SaveDim(newName, newName); }
    // askDescription: when the name is asked, the description is asked after it.
    bool SaveDim(bool newName, bool askDescription);
    // Opens a *.dim file (null: asks to save the present document first, then
    // for the file); true when read.
    bool OpenDimFile(const char* name);
    bool DimFileDone(const char* error);
    void CmSave();
    void CmOpenDim();

    // --- Requests of the command language (sub-kind 7); the outcome is in the
    // record.
    void ExecuteRequest(struct ClientRequest& r);
    // GETDATA: flags as the request's first word, index its second (source 3).
    bool GetDataRequest(Arry& target, int32_t flags, int32_t index = 0);
    void GetInfoRequest(ClientRequest& r);
    // OPENIMG: mode bit 0 adds the file to the list, bit 1 keeps a single image
    // as the local one.
    bool OpenImageFileRequest(const char* path, int32_t frame, int32_t mode = 0);
    bool SetDataRequest(void* source, const void* block);
    // SETDATA into the master dark (f & 7 = 1) or flat (2): an array replaces it
    // (or its active section with bit 10), none removes it unless bit 11.
    bool SetMasterRequest(void* source, int32_t f, const char* text);
    void SetRangeRequest(const int32_t* block, const double* values);

    // --- Mouse tools and pixel information.
    void SetMouseTool(int32_t tool);
    bool ResetMouseTool();
    bool EndDrag();
    void ShowDefaultStatus(const char* text);
    // The image position (x, y from the top) of a point of the client area.
    void ClientToImage(int32_t px, int32_t py, int32_t& x, int32_t& y) const;
    // The image rectangle of the last drag; false when it had to be clamped.
    bool DragToImageRect(ImageRect& out) const;
    const std::string& PixelInfoText() const { return pixelInfo_; }
    const double* MouseReport() const { return lastReport_; }
    // The program-wide pixel-info mode (bit 0: only with Shift).
    static int32_t& PixelInfoMode();
    // The client rectangle of an image rectangle (rows from the bottom).
    QRect ImageRectToScreen(const ImageRect& rect) const;
    // The section (0-2) or region (100 + n) whose frame has an edge within 3
    // pixels of the client point, -1 for none; `edges` gets the edge bits (1 left,
    // 5 right, 2 top, 10 bottom, combined).
    int32_t HitFrameEdge(int32_t px, int32_t py, int32_t* edges = nullptr) const;
    // Removes the section or region whose edge is under the client point.
    bool DeleteFrameAt(int32_t px, int32_t py);

    // StarImageHost
    bool CopyImage(Arry& image) override;
    uint32_t FormatWord() const override;
    StarList& MasterStars() override { return masterStars_; }
    const TRANS* MasterEntryTrans() override;
    const Arry* DistortionTemplate() override;
    // ImageListOwner
    int32_t ChooseVideoFrames(int32_t keyFrames) override;

    // The initial window size from an image size (limited to 1024 x 768).
    static void InitialSize(int32_t width, int32_t height, int32_t& w, int32_t& h);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    win::LRESULT EvListChanged(win::WPARAM code, win::LPARAM record);
    win::LRESULT EvSetNotify(win::WPARAM, win::LPARAM window);
    bool NativeEvent(QWidget* target, QEvent* event) override;
    win::LRESULT EvSize(win::WPARAM type, win::LPARAM size);
    win::LRESULT EvMouseWheel(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvMouseHWheel(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvLButtonDown(win::WPARAM keys, win::LPARAM point);
    win::LRESULT EvLButtonUp(win::WPARAM keys, win::LPARAM point);
    win::LRESULT EvLButtonDblClk(win::WPARAM keys, win::LPARAM point);
    win::LRESULT EvMouseMove(win::WPARAM keys, win::LPARAM point);
    win::LRESULT EvRButtonDown(win::WPARAM keys, win::LPARAM point);
    win::LRESULT EvChar(win::WPARAM ch, win::LPARAM);

private:
    void InitState();
    // The parts of a *.dim record read into this (fresh) document; the active
    // section's index into `active`. AdoptDim takes such a document over.
    const char* ReadDimParts(xdfile& file, int32_t entry, int32_t mode, int32_t& active);
    void AdoptDim(BitmapView& staged, int32_t active);
    QWidget* MakeImageCanvas(QWidget* host);
    void Paint(QWidget* target, const QRect& update);
    void PaintOutlines(QPainter& painter);
    // Reads the four words of the image pixel (x, y from the bottom) on display.
    bool PixelWords(int32_t x, int32_t y, uint16_t words[4]) const;
    // The size of the image on display (the loaded image too).
    bool ShownSize(int32_t& width, int32_t& height) const;
    void LayoutScrollBars();
    void ReportMouse(int32_t event, int32_t px, int32_t py, uint32_t keys);
    void SendReport(const double* report);
    void DrawRubberBand();
    void BuildPixelInfo(int32_t x, int32_t y, bool dragging);
    // The lines of the masters at the image pixel (ax, ay from the bottom).
    void AppendCalibrationInfo(std::string& text, int32_t ax, int32_t ay, const uint16_t raw[4],
                               int32_t bayerColour);
    // The section a drag without tool defines (0-2), -1 when the person cancelled;
    // `clear` when the choice was to delete it.
    int32_t DragSection(const ImageRect& rect, bool ctrl, bool shift, bool& clear);
    // The client rectangle of a section (0-2) or region (100 + n) frame.
    QRect FrameRect(int32_t hit) const;
    // The loaded image is the image on display.
    bool LoadedOnDisplay() const;
    const VelquoData* LinkedSet() const;
    int32_t FormatCode() const { return settings_->format & kFormatDataMask; }
    // The size of the image on display; false without one.
    bool SourceSize(uint32_t& w, uint32_t& h) const;
    void SetFormatCode(int32_t code);

    Velquo* client_ = nullptr;
    BitmapFrame* frame_ = nullptr;
    int32_t mouseTool_ = -1;
    ImageRect markedRect_;
    Arry regions_;
    double levelCorrection_ = 1.0;
    double frameTemperature_ = kNoTemperature;
    int32_t formatOverride_ = 0;
    uint32_t formatWord_ = 0;
    int32_t channelCount_ = 0;
    int32_t bitsPerSample_ = 0;
    float whiteBalance_[3] = {1.0f, 1.0f, 1.0f};
    int32_t sourceWidth_ = 0;
    int32_t sourceHeight_ = 0;
    int32_t readerCrop_[6] = {};
    int32_t redrawLevel_ = 0;
    ImageSettings* settings_ = nullptr;
    win::HWND notifyWindow_ = win::HWND::Null;
    StarList masterStars_;
    AlignSettings alignSettings_;
    FileDialogData dimFiles_;
    bool ownFile_ = false;
    FileDialogData imageFiles_;
    FileDialogData corrFiles_;
    FileDialogData flatFiles_;
    uint16_t jpegQuality_ = 85;
    bool listFitsFlip_ = false;
    uint16_t autoApplyList_ = 0;
    ImageList list_;
    NewStr starText_;
    uint8_t starListState_ = 0;
    ImageSettings ownSettings_;
    int32_t linkedDataSet_ = -1;
    ImageRect* activeSection_ = nullptr;
    uint16_t zoomWord_ = 256;
    uint16_t viewFlags_ = 10;
    int32_t zoomMode_ = 0;
    uint16_t manualAlign_[22] = {};
    ImageRect thirdSection_;
    int32_t previewEntry_ = -1;
    ImageRect savedMasterSection_;
    uint16_t savedFormatWord_ = 0;
    bool savedWeightFlag_ = false;
    ImageRect* savedActiveSection_ = nullptr;
    // The sections and regions of the main image while a previewed entry shows
    // them moved through its alignment.
    struct FollowedView {
        bool kept = false;
        ImageRect sections[3]; // on the main image
        Arry regions;
        ImageRect moved[3]; // as the preview shows them
        Arry movedRegions;
    } followed_;
    void RestoreFollowedView(bool end);
    // The main image and what its reader told, kept while an entry is previewed.
    Arry previewKept_;
    uint32_t keptFormat_[4] = {};
    int32_t flatTableKey_ = 0;
    double resizeFactor_ = 0.5;
    Arry alignArray_;
    CorrectionData corrections_;
    MasterFrame flatMaster_;
    MasterFrame badPixelMaster_;
    NewStr description_;
    Arry localImage_;
    Arry loadedImage_;
    bool weightFlag_ = false;
    std::string imagePath_; // the file given at creation (the override name)
    std::string loadedPath_;
    // Display.
    std::unique_ptr<Dib> dib_;
    GradationLut gradLut_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    int32_t scrollX_ = 0;
    int32_t scrollY_ = 0;
    int32_t displayW_ = 1;
    int32_t displayH_ = 1;
    int32_t lineX_ = 1;
    int32_t lineY_ = 1;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    bool fitting_ = false;
    // Mouse.
    bool dragging_ = false;
    bool toolCursor_ = false;
    int32_t startX_ = 0, startY_ = 0, endX_ = 0, endY_ = 0;
    uint32_t follow_ = 3;
    // The frame edge a drag started on: 0 not yet known, -1 none, 1-3 a section,
    // 101 and more a region.
    int32_t hitIndex_ = 0;
    // The masters' values under the mouse, kept between moves.
    std::shared_ptr<PixelCalibrationProbe> calibrationProbe_;
    bool bandShown_ = false;
    std::string pixelInfo_;
    double lastReport_[12] = {};
};
