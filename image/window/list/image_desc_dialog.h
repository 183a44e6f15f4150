// ImageDescDialog, "Bildausrichtung bearbeiten": the file, transformation type
// and coefficients of one image-list entry, with stepping to its neighbours.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <functional>

class DblGrid;
class FileComboBox;
class FileDialogData;
class ImageList;
class RadioGroup;

inline constexpr int kImageDescDialog = 19370;

class ImageDescDialog : public HDialog {
public:
    // Told after an entry was changed: its slot, and whether it names a new
    // file (which is to be shown) or only its alignment changed (a repaint).
    using Applied = std::function<void(int32_t slot, bool newFile)>;

    // Over `parent`, on the entries of `list`; `files` is the dialog data of
    // the image files the browse button opens.
    ImageDescDialog(win::Window& parent, ImageList& list, FileDialogData& files, int32_t slot,
                    Applied applied);
    ~ImageDescDialog() override;

    int32_t Slot() const { return slot_; }
    // Fills the controls from the entry in the slot; null without a list or slot.
    ImageList* ShowEntry(int32_t slot);
    // Writes the controls back into the entry; false keeps the dialog open.
    bool ApplyEntry(bool ask);

    VQ_DECLARE_RESPONSE_TABLE(ImageDescDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    void Previous();
    void Next();
    void Step(int32_t delta);
    // The file box's browse button: another file for the entry.
    void Browse();
    // The window's list when the slot lies in it.
    ImageList* ListFor(int32_t slot) const;

    ImageList& list_;
    FileDialogData& files_;
    Applied applied_;
    int32_t slot_;
    int16_t type_ = 0;
    double values_[16] = {}; // row i: cx[i], cy[i]
    FileComboBox* file_ = nullptr;
    DblGrid* grid_ = nullptr;
    RadioGroup* types_ = nullptr;
};
