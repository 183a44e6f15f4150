// The detection of the master frame's stars for an image window. The window is
// reached through a small interface that the image document implements, so that
// the star code needs no window.
#pragma once

#include <cstdint>

class Arry;
class StarList;
struct StarDetectParams;
struct TRANS;

class StarImageHost {
public:
    virtual ~StarImageHost() = default;
    // A copy of the window's current image (two dimensions of 8-byte pixels in the
    // layout of the format word); false when the copy fails.
    virtual bool CopyImage(Arry& image) = 0;
    // The effective format word of the window's image.
    virtual uint32_t FormatWord() const = 0;
    // The window's master star list.
    virtual StarList& MasterStars() = 0;
    // The TRANS of the image list's master entry (null without one).
    virtual const TRANS* MasterEntryTrans() = 0;
    // The window's distortion-template array (null without one).
    virtual const Arry* DistortionTemplate() = 0;
};

// When forced or when the window holds no master stars: takes the parameters
// (when given) and detects the master's stars in the given image, else in a copy
// of the window's image; then corrects the positions by the master entry's
// distortion template (mode 0) or the window's template array (mode 1). Returns
// the master star count, 0 when the image copy fails.
int32_t AnalyseMaster(StarImageHost& host, const StarDetectParams* params, const Arry* image,
                      const int32_t* crop, bool force, int32_t mode);
