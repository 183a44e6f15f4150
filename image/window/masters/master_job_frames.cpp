/*
 * Spreads the files chosen for a master into one path and frame number per frame.
 * ExpandMasterFrames joins the paths into one buffer and lets a temporary ImageList expand them,
 * while AskOnce answers the list's video question and remembers a cancel. The caller's vectors are
 * rewritten only when the list holds more entries than there were files.
 */
#include "image/window/masters/master_job_frames.h"

#include "image/stack/list/image_list.h"
#include "image/window/list/video_frames_dialog.h"

#include <algorithm>

namespace {

// Asks the video question at the first video that needs it and keeps the answer
// for the other files of the job.
class AskOnce : public ImageListOwner {
public:
    explicit AskOnce(win::Window* owner) : owner_(owner) {}
    int32_t ChooseVideoFrames(int32_t keyFrames) override {
        // kNotAsked differs from the cancel value -1, so a cancelled question is not put again for
        // the next video.
        if (choice_ == kNotAsked) choice_ = AskVideoFrames(owner_, -1, keyFrames > 1);
        return std::max(choice_, 0);
    }
    bool Cancelled() const { return choice_ == -1; }

private:
    static constexpr int32_t kNotAsked = -2;
    win::Window* owner_;
    int32_t choice_ = kNotAsked;
};

} // namespace

bool ExpandMasterFrames(win::Window* owner, std::vector<std::string>& paths,
                        std::vector<int32_t>& frames) {
    frames.clear();
    if (paths.empty()) return true;
    AskOnce ask(owner);
    ImageList expanded(&ask);
    std::string names;
    for (const std::string& p : paths)
        names += p + '\0';
    // The extra zero ends the list: two files become "a\0b\0\0".
    names += '\0';
    expanded.AddFromBuffer(names.data(), uint32_t(paths.size()));
    if (ask.Cancelled()) return false;
    if (expanded.Count() <= paths.size()) return true;
    paths.clear();
    for (int32_t line = 0; line < int32_t(expanded.Count()); ++line) {
        const int32_t slot = expanded.FindByNumber(line);
        if (slot < 0) continue;
        paths.emplace_back(expanded.Name(uint32_t(slot)));
        frames.push_back(int32_t(expanded.Entry(uint32_t(slot))->frame));
    }
    return true;
}
