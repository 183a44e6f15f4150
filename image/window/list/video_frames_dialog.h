// The question which frames of a video the image list takes ("Video-Stream
// öffnen:"): all frames, the key frames, or the key frames without the first.
#pragma once

#include <cstdint>

namespace win {
class Window;
}

inline constexpr int kVideoFramesDialog = 18770;
inline constexpr int kVideoFramesFirstChoice = 18771;

// `previous` the choice to start with (-1: the one remembered from the last
// call); the third choice is offered only with several key frames. Returns the
// choice 0 .. 2 (remembered for the next call) or -1 when cancelled.
int32_t AskVideoFrames(win::Window* owner, int32_t previous, bool severalKeyFrames);
