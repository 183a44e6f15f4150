// The private state of an image document: the images, masters, list, settings and
// alignment it holds, kept out of its public header so that a change here rebuilds
// only the files that work on the document's inside.
#pragma once

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/align/star_list.h"
#include "image/stack/list/image_list.h"
#include "image/window/document/image_document.h"

#include <cstdint>

struct ImageDocument::Data {
    explicit Data(ImageListOwner* owner) : list_(owner) {}

    double levelCorrection_ = 1.0;
    double frameTemperature_ = kNoTemperature;
    int32_t formatOverride_ = 0;
    uint32_t formatWord_ = 0;
    int32_t channelCount_ = 0;
    int32_t bitsPerSample_ = 0;
    int32_t sourceWidth_ = 0;
    int32_t sourceHeight_ = 0;
    int32_t readerCrop_[6] = {};
    ImageSettings* settings_ = nullptr;
    StarList masterStars_;
    AlignSettings alignSettings_;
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
    double resizeFactor_ = 0.5;
    Arry alignArray_;
    CorrectionData corrections_;
    MasterFrame flatMaster_;
    MasterFrame badPixelMaster_;
    NewStr description_;
    Arry localImage_;
    // The image read from a file: a grey frame as its plane of samples until a
    // reader asks for its pixel records (LoadedImage), else the records.
    MasterImage loadedImage_;
    bool weightFlag_ = false;
};
