/*
 * Matches one frame's stars against the master list, stores the alignment in the frame's entry and
 * decides whether the frame is stacked. Each call resets the match result in the shared settings
 * and appends to the shared log, so calls must not overlap. The callback runs before the decision
 * and therefore also sees failed frames.
 */
#include "image/stack/combine/stack_align.h"

#include "core/arrays/arry.h"
#include "image/stack/list/image_list.h"
#include "image/stack/align/match_store.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/stack/list/stack_options.h"
#include "image/stack/align/star_match.h"

#include <cstdio>
#include <filesystem>

StackAligner::StackAligner(const AlignSettings& settings, const StarList& master,
                           uint32_t formatWord, uint32_t options)
    : settings_(settings), master_(master), formatWord_(formatWord), options_(options) {
    settings_.matchedCount = 0;
}

bool StackAligner::Align(StackFrame& frame, const Arry& image) {
    // Cleared before the outcome is known, so a failed match leaves it cleared too.
    frame.needsAlignment = false;
    log_ += std::filesystem::path(frame.path).filename().string();
    if (frame.index != 0) {
        char index[16];
        std::snprintf(index, sizeof index, ", %d", frame.index);
        log_ += index;
    }
    log_ += ": ";
    bool aligned = false;
    if (image.NumDims() == 2) {
        // A fresh result for every frame, from the frame's own distortion terms.
        settings_.match = MatchResult{};
        TRANS start = settings_.match.trans;
        TransCopyDistortion(start, TRANS(frame.entry.trans), true);
        settings_.match.trans = start;
        StarList stars(settings_.stars);
        const char* error = FindAndMatchStars(stars, image, formatWord_, settings_, master_);
        if (StarMatchResult(log_, settings_, error)) {
            const bool rated =
                StoreMatch(frame.entry, stars, settings_, image.DimSize(0), image.DimSize(1));
            log_ += rated ? "[+] " : "[  ] ";
            StarListStatistics(stars, log_, false);
            aligned = true;
        } else if (settings_.options & kAlignUnmarkBad) {
            // Done before the callback, which thus sees the deselection; an image that is not
            // two-dimensional keeps its mark.
            frame.entry.SetMarked(false);
        }
    } else {
        log_ += "Enthält kein Bild!";
    }
    log_ += "\r\n";
    if (adopt) adopt(frame);
    // An unaligned frame needs both bits: with kStackUnmarked alone it is refused here, even when
    // selected.
    if (!aligned && (options_ & (kStackUnmarked | kStackUnmarkedUnaligned)) !=
                        (kStackUnmarked | kStackUnmarkedUnaligned))
        return false;
    return frame.entry.IsMarked() || (options_ & kStackUnmarked);
}
