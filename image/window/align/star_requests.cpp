#include "image/window/align/star_requests.h"

#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/align/master_stars.h"
#include "image/stack/align/star_tables.h"
#include "image/stack/align/trans_array.h"
#include "image/window/document/image_document.h"
#include "image/window/align/star_paint.h"
#include "shell/client/client_request.h"
#include "shell/shell_messages.h"

#include <cstring>

namespace {

// The block MATCHSTARS hands over: the first table (null: the window's master
// stars), the second, the result array, and channel bits, match flags and
// pattern tolerance.
struct StarMatchBlock {
    Arry* first;
    Arry* second;
    Arry* result;
    double channels;
    double flags;
    double tolerance;
};

// The rows found, -1 without an image.
int32_t FindStars(ImageDocument& doc, Arry& table, const StarTableRequest& request) {
    const int32_t flags = int32_t(request.values[1]);
    Arry image;
    uint32_t format = 0;
    StarImageHost& host = doc;
    if ((flags & StarTableRequest::kLoadedImage) && doc.LoadedImage().NumDims() == 2) {
        image.Copy(doc.LoadedImage(), 0);
        format = doc.LoadedFormatWord();
    } else {
        if (!host.CopyImage(image)) return -1;
        format = host.FormatWord();
    }
    StarDetectParams params = doc.Alignment().stars;
    if (!(flags & StarTableRequest::kKeepParams)) ApplyStarRequest(params, request);
    return FitStarProfiles(table, image, request, params, format);
}

// The block MAPIMAGE hands over: the result, the source array (null: the
// window's image), the transformation, the source mode and the options.
struct MapImageBlock {
    Arry* result;
    Arry* source;
    Arry* matrix;
    int32_t mode;
    int32_t flags;
};

// The window's image through the transformation: its computed image for a mode
// of 0 or more, else the data as loaded.
int32_t TransformImage(ImageDocument& doc, const MapImageBlock& block) {
    Arry image;
    if (block.mode < 0 && doc.LoadedImage().NumDims() == 2) {
        image.Copy(doc.LoadedImage(), 0);
    } else {
        StarImageHost& host = doc;
        if (!host.CopyImage(image)) return -1;
    }
    return TransformImageArray(*block.result, image, *block.matrix, block.flags);
}

// ADDSTARS: the stars of the table painted into the image on display, which
// becomes the window's local image; the number of painted stars goes into
// values[0]. True when one was painted.
bool PaintStars(ImageDocument& doc, const Arry& table, double values[5]) {
    Arry image;
    if (!doc.GetImageCopy(image, false, true) || image.NumDims() != 2) {
        values[0] = 0;
        return false;
    }
    image.MakeUnique();
    const int32_t painted = PaintStarsInto(image, table, values);
    values[0] = painted;
    doc.TakeLocalImage(image);
    doc.MarkModified();
    return painted > 0;
}

// FINDSTARS's answer as GETERROR gives it: 1 cancelled, 2 no image, 3 no stars,
// 0 stars found.
int32_t FindStarsAnswer(int32_t rows) {
    if (rows == -2) return 1;
    if (rows == -1) return 2;
    return rows == 0 ? 3 : 0;
}

} // namespace

bool AnswerStarRequest(ImageDocument* doc, ClientRequest& r) {
    if (r.Value != kWinReqFindStars && r.Value != kWinReqAddStars && r.Value != kWinReqMatchStars &&
        r.Value != kWinReqMapImage)
        return false;
    if (r.Value == kWinReqAddStars) {
        const Arry* table = r.PtrB<const Arry>();
        auto* values = r.PtrC<double>();
        if (!doc || !table || !values) return false;
        r.Value = PaintStars(*doc, *table, values) ? 1 : 0;
        r.ArgA = 0;
        return true;
    }
    if (r.Value == kWinReqMapImage) {
        const auto* block = r.PtrC<const MapImageBlock>();
        if (!block || !block->result || !block->matrix) return false;
        if (r.IntA() == 0) {
            if (!block->source) return false;
            r.Value =
                TransformImageArray(*block->result, *block->source, *block->matrix, block->flags);
            return true;
        }
        if (!doc) return false;
        r.Value = TransformImage(*doc, *block);
        return true;
    }
    if (r.Value == kWinReqFindStars) {
        Arry* table = r.PtrB<Arry>();
        const double* values = r.PtrC<const double>();
        if (!doc || !table || !values) return false;
        StarTableRequest request;
        std::memcpy(request.values, values, sizeof request.values);
        r.Value = FindStarsAnswer(FindStars(*doc, *table, request));
        return true;
    }
    const auto* block = r.PtrC<const StarMatchBlock>();
    if (!block || !block->second || !block->result) return false;
    const int32_t channels = int32_t(block->channels);
    const int32_t flags = int32_t(block->flags);
    if (r.IntA() == 0) {
        if (!block->first) return false;
        r.Value = MatchStarTables(*block->result, *block->first, *block->second, channels, flags,
                                  block->tolerance);
        return true;
    }
    if (!doc) return false;
    StarList image;
    StarListFromArray(image, *block->second, channels);
    StarImageHost& host = *doc;
    r.Value = MatchStarLists(*block->result, host.MasterStars(), image, flags, block->tolerance);
    return true;
}
