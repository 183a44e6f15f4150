// Opening an image file into an image window's document: the file goes through
// the generic image reader into the document's loaded image.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

struct ImageListEntry;
struct ImageListOptions;
class ImageDocument;
class ImageWindow;

class FileDialogData;

// The filter of the image file selections.
extern const char* const kImageFileFilter;
// The image file selections' filter, its first entry (every image kind, packed
// forms included) chosen: for dialogs whose data a save dialog shares.
void UseImageOpenFilter(FileDialogData& files);

// Reads the image (first frame) of the file into the view's loaded image with
// the view's image settings and names it; a failure shows the reader's message
// in a file error box. With `ask`, a frame whose values were clipped in reading
// asks what to do, as ReadListEntryImage does; without it (a script, where no
// person answers) such a frame is taken as read with the stored RAW offset and
// nothing is shown. Every load of a file into the window comes through here or
// ReadListEntryImage. True when an image was read.
bool OpenImageFileIntoView(ImageWindow& view, const char* path, int32_t frame = 0,
                           bool ask = false);

// What the document shows set aside while a file is read in its place: the
// local image is taken away and a linked data set parked (-n - 2, so that a later
// link offers it again). GiveBack() restores both when the file could not be
// read; otherwise the file's image stays and the parked link with it.
class ImageSetAside {
public:
    explicit ImageSetAside(ImageDocument& doc);
    void GiveBack();

private:
    ImageDocument& doc_;
    Arry localImage_;
    int32_t linkedDataSet_;
};

// The image of list entry `slot` (its file and frame) as read, without touching
// the view's images (the entry keeps the image's size); a failure shows the
// reader's message. With `ask`, a frame whose values were clipped in reading
// asks whether to take it, to clip silently from now on, or to read it again
// with an offset; without `ask` it is taken silently. True when read.
bool ReadListEntryImage(ImageWindow& view, uint32_t slot, Arry& image, bool ask = true);

// The list options the window's frames are read with (FITS row order, RAW
// sizes): the same for the window's own reads and its alignment jobs.
ImageListOptions WindowReadOptions(ImageDocument& doc);

// Whether the list's master frame can be shown: the document holds no image of
// its own (local or linked) and the master's file exists.
bool ListMasterCanShow(ImageDocument& doc);

// The list's master frame read from its file onto the display when it can be
// shown, keeping the document's description (a generated one was not kept) and
// its settings; the list is on afterwards. `ask` as for OpenImageFileIntoView.
// True when the master frame is shown.
bool ShowListMasterFrame(ImageWindow& view, bool ask);

// Stores the size of an entry's image in the entry once it has been read
// (sizes beyond the entry's 16-bit fields are kept at their limit).
void StoreEntrySize(ImageListEntry& entry, const Arry& image);
// The same for the window's loaded image, read off the form it is held in (a
// grey frame's plane is not turned into its records for it).
void StoreLoadedImageSize(ImageListEntry& entry, const ImageDocument& doc);
