// The detection of the master frame's stars.
#include "image/stack/align/master_stars.h"

#include "core/arrays/arry.h"
#include "image/stack/align/star_list.h"
#include "image/geometry/trans.h"

int32_t AnalyseMaster(StarImageHost& host, const StarDetectParams* params, const Arry* image,
                      const int32_t* crop, bool force, int32_t mode) {
    StarList& master = host.MasterStars();
    // Without force, an existing list returns before the parameters are copied, so new parameters
    // take effect only when a detection really runs.
    if (!force && master.Count() > 0) return master.Count();
    if (params) master.params = *params;
    // Declared at function level because image may point to it until Detect is done.
    Arry copy;
    if (!image) {
        if (!host.CopyImage(copy)) return 0;
        image = &copy;
    }
    master.Detect(*image, host.FormatWord(), crop, 0);
    if (mode == 0) {
        // ApplyDistortion ignores any order but 4, so a purely linear master entry leaves the
        // positions as detected.
        if (const TRANS* t = host.MasterEntryTrans()) master.ApplyDistortion(*t);
    } else if (mode == 1) {
        if (const Arry* distortion = host.DistortionTemplate())
            master.ApplyDistortionTemplate(*distortion);
    }
    return master.Count();
}
