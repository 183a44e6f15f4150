// How many images a file of the image list holds: the list asks when a file is
// added, so that a video or a file of frames becomes one entry per frame.
#include "image/window/list/image_list_frames.h"

#include "datafiles/unknown_file.h"
#include "image/io/avi_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/image_formats.h"
#include "image/io/mlv_file.h"
#include "image/io/xdf_image_file.h"
#include "image/stack/list/image_list.h"

#include <cstdint>
#include <vector>

namespace {

// The image reader's count; for a video also its key frames (their count first),
// so that the list can offer to take only those.
int32_t CountListFrames(const char* path, std::vector<int32_t>& list) {
    list.clear();
    const int32_t type = IdentifyImageFile(path);
    if (type == 0) return 0;
    if (type == kKindXdf) return CountXdfImageArrays(path, list);
    // An MLV file's frame positions are kept in the list's entries.
    if (type == kKindMlv) return -CountMlvFrames(path, &list);
    if (type != kKindAvi) return CountImageFileFrames(path, type);
    std::vector<int32_t> keys;
    const int32_t n = CountAviFrames(path, &keys);
    list.push_back(int32_t(keys.size()));
    list.insert(list.end(), keys.begin(), keys.end());
    return n;
}

} // namespace

void InstallImageListFrameCounter() {
    SetImageFrameCounter(&CountListFrames);
}
