// The private state of an image window's document and view: what BitmapView
// holds itself (images, masters, list, settings, files, alignment), kept out of
// its public header so that a change here rebuilds only the files that work on
// the window's inside. The parts keep their own fields (the display its bitmap,
// zoom and scrolling, the mouse its drag, the sections the sections and regions).
#pragma once

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/align/star_list.h"
#include "image/window/bitmap_view.h"

#include <memory>
#include <string>

struct BitmapView::State {
    // Out of line: the parts it owns are complete only there.
    explicit State(ImageListOwner* owner);
    ~State();

    Velquo* client_ = nullptr;
    BitmapFrame* frame_ = nullptr;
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
    // The caption names the *.dim file: it is the window's own file, or was
    // until a project took the window's state over.
    bool namesDimFile_ = false;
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
    uint16_t manualAlign_[22] = {};
    int32_t previewEntry_ = -1;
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
    // The window's features.
    std::unique_ptr<ImageStacking> stacking_;
    std::unique_ptr<WindowFiles> files_;
    std::unique_ptr<WindowDisplay> display_;
    std::unique_ptr<WindowMouse> mouse_;
    std::unique_ptr<WindowSections> sections_;
    std::unique_ptr<WindowMasters> masters_;
    std::unique_ptr<WindowAlignment> aligning_;
    std::unique_ptr<WindowListCommands> listCommands_;
    std::unique_ptr<WindowScript> script_;
    std::unique_ptr<WindowProcess> process_;
};
