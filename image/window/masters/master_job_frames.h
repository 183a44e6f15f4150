// The frames a master computation takes from files the user chose: every frame
// of a file of several (a video, a FITS file of frames), with the video question
// ("Video-Stream öffnen:") asked once for the whole job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {
class Window;
}

// Replaces `paths` by one path per frame and fills `frames` with each one's
// frame number; `frames` stays empty when every file holds a single image.
// False when the video question was cancelled.
bool ExpandMasterFrames(win::Window* owner, std::vector<std::string>& paths,
                        std::vector<int32_t>& frames);
