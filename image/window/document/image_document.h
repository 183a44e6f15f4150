// ImageDocument, the document of an image window without the window: the loaded
// and the local image, the link to a client data set, the master frames, the image
// list, the settings, the description and the alignment settings, with the rules
// that decide which image is on display and the operations through which the
// window's rooms, the command language and the alignment and stacking jobs read and
// change it. What only a window can do (ask, tell, repaint, the active section, the
// client's data sets) it asks of the window through the virtual members below.
#pragma once

#include "image/stack/align/master_stars.h"

#include <cstdint>
#include <memory>
#include <string>

struct AlignSettings;
class Arry;
struct CorrectionData;
struct DimWindowParts;
struct ImageRect;
class ImageList;
class ImageListOwner;
struct MasterFrame;
class ImageSettings;
class NewStr;
class StarList;
class VelquoData;
class xdfile;

class ImageDocument : public StarImageHost {
public:
    // The list asks its questions (video frames) of the owner; null asks nobody.
    explicit ImageDocument(ImageListOwner* listOwner = nullptr);
    ~ImageDocument() override;
    ImageDocument(const ImageDocument&) = delete;
    ImageDocument& operator=(const ImageDocument&) = delete;

    // --- The document's parts.
    ImageSettings& Settings();
    // The settings the window draws with: the given ones (a dialog's working copy
    // while it previews), null for its own again.
    void UseSettings(ImageSettings* settings);
    ImageSettings& OwnSettings();
    const ImageSettings& Settings() const;
    ImageList& List();
    const ImageList& List() const;
    Arry& LocalImage();
    // The image read from a file as pixel records; a grey frame held as its
    // plane of samples is made into them here, byte for byte the records its
    // reader would have given, and held as records from then on.
    Arry& LoadedImage();
    // Takes a grey frame's plane of samples (IsCompactPlane) or pixel records
    // as the loaded image; what was loaded before is dropped unexpanded.
    void TakeLoadedImage(Arry&& image);
    // The loaded image's width and height (0 without one), a plane's without
    // making its records.
    int32_t LoadedImageSize(int32_t dim) const;
    NewStr& Description();
    CorrectionData& Corrections();
    // The master of a kind (kMasterDark, kMasterFlat, kMasterBias, kMasterBadPixel),
    // null for another.
    MasterFrame* Master(int32_t kind);
    AlignSettings& Alignment();
    Arry& AlignArray();
    uint16_t* ManualAlignSettings();

    int32_t LinkedDataSet() const;
    void SetLinkedDataSet(int32_t n);
    int32_t PreviewEntry() const;
    void SetPreviewEntry(int32_t slot);
    int32_t FormatOverride() const;
    void SetFormatOverride(int32_t code);
    uint32_t LoadedFormatWord() const;
    // The channels and the bits per sample the reader told (0: not from a file).
    int32_t LoadedChannels() const;
    int32_t LoadedBitsPerSample() const;
    // What an image reader tells of the image it loaded.
    void SetLoadedImageInfo(uint32_t formatWord, int32_t channels, int32_t bitsPerSample);
    // The sensor temperature of the image on display (kNoTemperature: unknown).
    double FrameTemperature() const;
    void SetFrameTemperature(double t);
    int32_t SourceWidth() const;
    int32_t SourceHeight() const;
    double ResizeFactor() const;
    void SetResizeFactor(double f);
    uint16_t JpegQuality() const;
    void SetJpegQuality(uint16_t quality);
    // The FITS row order and the RAW size compatibility this window reads with
    // (the program-wide options when it was set up).
    bool& ListFitsFlip();
    bool& ListOddCompatibility();
    // The list dialog's options, kept in the settings as "AutoApplyList".
    enum : uint16_t {
        kListShowPaths = 0x10,           // lines with the full path
        kListShowNumbers = 0x20,         // lines with the slot's number
        kListMasterWithoutAsking = 0x40, // a new master keeps its alignment unasked
    };
    uint16_t AutoApplyList() const;
    // False when `value` is what it is already.
    bool UpdateAutoApplyList(uint16_t value);
    uint8_t StarListState() const;
    const NewStr& StarText() const;

    // --- Reading the document.
    const Arry* GetSourceArray() const;
    // Whether GetSourceArray would give an image; asked without it, so that a
    // grey frame held as its plane stays so.
    bool HasSourceArray() const;
    // The plane of samples (IsCompactPlane) the loaded grey frame is held as
    // while it is the source and its records were not asked for; else null.
    // Reading it leaves the frame as it is held.
    const Arry* LoadedPlane() const;
    // How often the loaded image's plane was turned into records (MasterImage).
    int64_t LoadedExpansionsForTesting() const;
    // A copy of the image (`source`, else the source array) as pixel words,
    // cut to the active section when asked; false (shown) when memory ran out.
    bool GetImageCopy(Arry& target, bool cutToSection, bool want16Bit,
                      const Arry* source = nullptr);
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
    // The pixel image of a data set (two dimensions of 8-byte real elements): Z,
    // then Y, then X; nullptr when none of them is one.
    static const Arry* FindImageArray(const VelquoData* set);

    // --- Changing the document (each marks it content-modified unless said).
    void SetImageSource(int32_t source);
    void UseLocalImage(bool keepMasters, bool silent);
    void SetLocalImage(const Arry& image);
    void TakeLocalImage(Arry& image);
    void TakeLocalImageNamed(Arry& image, NewStr& text);
    bool RequestSetImage(const Arry& image);
    void RestoreLoadedImage();
    // The local and the loaded image dropped (a linked data set shows instead).
    void DropImages();
    void DetectImageFormat();
    void CheckWeights();
    void ResetStarList(int32_t a);
    // The dark, flat and bias offsets into the image (reader crop) cleared.
    void ClearViewOffsets();
    // The image size the reader reported before its crop and the crop margins
    // {width, height, left, right, top, bottom}, recorded when an image is loaded.
    const int32_t* RecordedImageSize() const;
    void RecordImageSize(const int32_t values[6]);
    // Switches the use of a master on or off in the settings.
    void EnableMaster(int32_t kind, bool on);

    // --- The image-processing record: *.dim files, the image windows of
    // projects, the clipboard's "Bildbearbeitung" block.
    // Reads record `entry` (-1: the one at the file's current entry) into this
    // document and the window's parts of it into `window`. Mode 1 leaves a record
    // without pixels without its linked set's image; mode 2 (a conversion) keeps
    // a linked set's values and their format as stored. Null, or the error text
    // with the document partly read: a record is read into a document of its
    // own, which AdoptDim takes over once it was read whole.
    const char* ReadDim(xdfile& file, int32_t entry, int32_t mode, DimWindowParts& window);
    // Takes over what `read` read with ReadDim; `read` is left emptied.
    void AdoptDim(ImageDocument& read);
    // Writes the record and the records it names, with the window's parts. A
    // project's record stores no linked data set's image (the project holds
    // the set). An empty description is written as DefaultDescription, marked
    // generated. Null, or the container's error text.
    const char* WriteDim(xdfile& file, const DimWindowParts& window, bool projectMode);
    // The description of an image that has none: the linked data set's name,
    // else the file of the active list's master (and its frame); then the star
    // text. Empty when none of them is there.
    std::string DefaultDescription() const;

    // --- What the window adds: a document alone keeps these quiet.
    // The list is switched off; unless silent, a list that was on with entries
    // says so first.
    virtual void DeactivateList(bool silent);
    // The image on display changed: computed and drawn again, marked modified.
    virtual void ImageChanged();
    // Marks the document content-modified through the frame.
    virtual void MarkModified();
    virtual bool IsModified() const;
    virtual void ShowImageError(const char* text);

    // --- The window's inner view of the document: the linked set, which image
    // is on display, the format code and the shown image's size.
    // The data set the document is linked to (null: none or no client).
    virtual const VelquoData* LinkedSet() const;
    // The loaded image is the image on display.
    bool LoadedOnDisplay() const;
    int32_t FormatCode() const;
    void SetFormatCode(int32_t code);
    // The size of the image on display; false without one.
    bool SourceSize(uint32_t& w, uint32_t& h) const;

    // StarImageHost
    bool CopyImage(Arry& image) override;
    uint32_t FormatWord() const override;
    StarList& MasterStars() override;
    const TRANS* MasterEntryTrans() override;
    const Arry* DistortionTemplate() override;

protected:
    // The section the image is cut to (null: the whole image).
    virtual const ImageRect* ActiveSection() const;
    // The loaded image is what GetSourceArray gives: a list entry's preview, or
    // no linked data set's image in its place.
    bool LoadedIsSource() const;

private:
    // The document's state (document/image_document_state.h).
    struct Data;
    std::unique_ptr<Data> d_;
};

// The pixel format of a 2-D image array of 8-byte elements: 1 (16-bit pixels)
// when more than a sixteenth of the elements are tagged 16-bit pixels, not
// finite or in (0, 1], else 2 (grey) when more than half are in (0, 255], else 0
// (8-bit colour numbers) when more than half are above 255, else -1 (also for
// any other array).
int32_t DetectArrayFormat(const Arry& image);
