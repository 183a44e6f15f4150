// BitmapView, the view of an image window and at the same time its document: the
// image on display and everything needed to compute it again (loaded image, local
// image, link to a client data set, master frames, image list, settings, sections,
// regions, description, alignment settings), with the rules that decide which
// image is on display and the operations through which the window's commands,
// the command language and the alignment and stacking jobs read and change it.
#pragma once

#include "image/stack/list/image_list.h"
#include "image/stack/align/master_stars.h"
#include "platform/qt/window.h"

#include <cstdint>
#include <memory>
#include <string>

struct AlignSettings;
class Arry;
struct CorrectionData;
struct MasterFrame;
class FileDialogData;
class ImageSettings;
class NewStr;
class StarList;
class Arr2DIter;
class WindowFiles;
class FileOperations;
class WindowDisplay;
class WindowMouse;
class WindowSections;
class SectionOperations;
class WindowMasters;
class MasterOperations;
class DisplayOperations;
class WindowAlignment;
class WindowListCommands;
class ListOperations;
class WindowScript;
class WindowProcess;
class ImageStacking;
class QRect;
class BitmapFrame;
class Velquo;
class VelquoData;

class BitmapView : public win::Window, public StarImageHost, public ImageListOwner {
public:
    // The window object of an image window for the client: the linked data set
    // (-1 none) and the image file to open (null none).
    BitmapView(win::Window* parent, Velquo* client, int32_t dataSet, const char* imagePath);
    // A document without a window (records are converted through it).
    BitmapView();
    ~BitmapView() override;
    VQ_DECLARE_RESPONSE_TABLE(BitmapView);

    // The window's features, each in a part of its own.
    WindowFiles& Files() const;
    // What the other rooms ask of the files (file_operations.h).
    FileOperations& FileOps() const;
    WindowDisplay& Display() const;
    WindowMouse& Mouse() const;
    WindowSections& Sections() const;
    // What the other rooms ask of the sections and regions (section_operations.h).
    SectionOperations& SectionOps() const;
    WindowMasters& Masters() const;
    // What the other rooms ask of the masters (master_operations.h).
    MasterOperations& MasterOps() const;
    // What the rooms other than the view ask of the display (display_operations.h).
    DisplayOperations& DisplayOps() const;
    WindowAlignment& Aligning() const;
    WindowListCommands& ListCommands() const;
    // What the rooms below the list ask of it (list_operations.h).
    ListOperations& ListOps() const;
    WindowScript& Script() const;
    WindowProcess& Process() const;

    // --- The document's parts.
    Velquo* Client() const;
    BitmapFrame* Frame() const;
    void SetFrame(BitmapFrame* frame);
    ImageSettings& Settings();
    // The settings the window draws with: the given ones (a dialog's working copy
    // while it previews), null for its own again.
    void UseSettings(ImageSettings* settings);
    ImageSettings& OwnSettings();
    const ImageSettings& Settings() const;
    ImageList& List();
    const ImageList& List() const;
    Arry& LocalImage();
    Arry& LoadedImage();
    NewStr& Description();
    CorrectionData& Corrections();
    // The master of a kind (kMasterDark, kMasterFlat, kMasterBias, kMasterBadPixel),
    // null for another.
    MasterFrame* Master(int32_t kind);
    FileDialogData& DimFiles();
    FileDialogData& ImageFiles();
    FileDialogData& CorrFiles();
    FileDialogData& FlatFiles();
    AlignSettings& Alignment();
    Arry& AlignArray();
    const uint16_t* ManualAlignSettings() const;
    uint16_t* ManualAlignSettings();

    int32_t LinkedDataSet() const;
    void SetLinkedDataSet(int32_t n);
    int32_t PreviewEntry() const;
    void SetPreviewEntry(int32_t slot);
    int32_t RedrawLevel() const;
    void SetRedrawLevel(int32_t level);
    int32_t FormatOverride() const;
    void SetFormatOverride(int32_t code);
    uint32_t LoadedFormatWord() const;
    // The channels and the bits per sample the reader told (0: not from a file).
    int32_t LoadedChannels() const;
    int32_t LoadedBitsPerSample() const;
    // What an image reader tells of the image it loaded.
    void SetLoadedImageInfo(uint32_t formatWord, int32_t channels, int32_t bitsPerSample);
    void SetLevelCorrection(double f);
    // The sensor temperature of the image on display (kNoTemperature: unknown).
    double FrameTemperature() const;
    void SetFrameTemperature(double t);
    int32_t SourceWidth() const;
    int32_t SourceHeight() const;
    uint16_t ZoomWord() const;
    uint16_t ViewFlags() const;
    int32_t MouseTool() const;
    double ResizeFactor() const;
    void SetResizeFactor(double f);
    uint16_t JpegQuality() const;
    void SetJpegQuality(uint16_t quality);
    // The FITS row order and the RAW size compatibility this window reads with
    // (the program-wide options when it was set up).
    bool& ListFitsFlip();
    bool& ListOddCompatibility();
    uint16_t AutoApplyList() const;
    uint8_t StarListState() const;
    const NewStr& StarText() const;
    bool OwnFile() const;
    // Setting the own file makes the caption name it; clearing it forgets the
    // name's place in the caption too.
    void SetOwnFile(bool on);
    // A project holds the window's state now: the next save asks for a name,
    // while the caption goes on naming the *.dim file the document came from.
    void ReleaseOwnFile();
    bool NamesDimFile() const;
    win::HWND NotifyWindow() const;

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
    // The image's pixels carry a weight (alpha) word.
    bool HasWeights() const;
    void SetHasWeights(bool on);
    double GetLevelCorrection() const;
    int32_t ImageHeight() const;
    bool ImageSize(int32_t& width, int32_t& height) const;
    bool IsImageListActive() const;
    bool HasListEntries() const;
    bool IsEmpty() const;
    // The pixel image of a data set (two dimensions of 8-byte real elements): Z,
    // then Y, then X; nullptr when none of them is one.
    static const Arry* FindImageArray(const VelquoData* set);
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
    const int32_t* RecordedImageSize() const;
    void RecordImageSize(const int32_t values[6]);
    // Switches the use of a master on or off in the settings.
    void EnableMaster(int32_t kind, bool on);
    // Marks the document content-modified through the frame.
    void MarkModified();
    bool IsModified() const;
    void UpdateTitle();

    bool CanClose() override;

    // --- Stacking and converting the list's frames (stack_command.h).
    ImageStacking& Stacking();

    // StarImageHost
    bool CopyImage(Arry& image) override;
    uint32_t FormatWord() const override;
    StarList& MasterStars() override;
    const TRANS* MasterEntryTrans() override;
    const Arry* DistortionTemplate() override;
    // ImageListOwner
    int32_t ChooseVideoFrames(int32_t keyFrames) override;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    win::LRESULT EvListChanged(win::WPARAM code, win::LPARAM record);
    win::LRESULT EvSetNotify(win::WPARAM, win::LPARAM window);
    bool NativeEvent(QWidget* target, QEvent* event) override;
    win::LRESULT EvSize(win::WPARAM type, win::LPARAM size);
    win::LRESULT EvChar(win::WPARAM ch, win::LPARAM);

private:
    friend class WindowFiles;
    friend class WindowDisplay;
    friend class WindowMouse;
    friend class WindowSections;
    friend class WindowMasters;
    friend class WindowAlignment;
    friend class WindowListCommands;
    friend class WindowScript;
    void InitState();
    // The parts of a *.dim record read into this (fresh) document; the active
    // section's index into `active`. AdoptDim takes such a document over.
    const char* ReadDimParts(xdfile& file, int32_t entry, int32_t mode, int32_t& active);
    void AdoptDim(BitmapView& staged, int32_t active);
    QWidget* MakeImageCanvas(QWidget* host);
    void Paint(QWidget* target, const QRect& update);
    // The loaded image is the image on display.
    bool LoadedOnDisplay() const;
    const VelquoData* LinkedSet() const;
    int32_t FormatCode() const;
    // The size of the image on display; false without one.
    bool SourceSize(uint32_t& w, uint32_t& h) const;
    void SetFormatCode(int32_t code);

    // The window's state (bitmap_view_state.h).
    struct State;
    std::unique_ptr<State> d_;
};
