// Helpers that the sources of the client's data-set files share.
#pragma once

#include "core/arrays/arry.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/import_target.h"
#include "datafiles/text_format.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"

#include <algorithm>
#include <cstring>

// A name into a comment line, cut to the line's width.
inline void CopyLine(char (&line)[kCommentLineWidth], const char* text) {
    const size_t n = std::min(std::strlen(text), sizeof line - 1);
    std::memcpy(line, text, n);
    line[n] = 0;
}

// The sets of one text file in a row: the first keeps the abscissa it was given
// (X, and Y for coordinate triples); the later ones share the first one's unless
// the format's option or the grid asks for an abscissa of their own.
class TextSeries {
public:
    TextSeries(ImportHost& host, Velquo& client, ImportTarget& target)
        : host_(host), client_(client), target_(target) {}

    // False when the set could not be stored or the user cancelled.
    bool Store(const Arry* x, const Arry* y, const Arry* z, bool sharesY, uint8_t options) {
        if (x && x->NumDims() == 0) x = nullptr;
        const bool own = !firstX_ || (options & kTextOwnAbscissa);
        if (!AssignImportedDataSet(host_, target_, own ? x : nullptr, own || !sharesY ? y : nullptr,
                                   z, 0, true, true, &target_.options))
            return false;
        VelquoData* set = client_.At(target_.index);
        if (!set) return false;
        if (!own) {
            if (firstX_->NumDims()) set->X.Copy(*firstX_, 4);
            if (sharesY && firstY_->NumDims()) set->Y.Copy(*firstY_, 4);
        } else if (!firstX_) {
            firstX_ = &set->X;
            firstY_ = &set->Y;
        }
        return true;
    }

private:
    ImportHost& host_;
    Velquo& client_;
    ImportTarget& target_;
    const Arry* firstX_ = nullptr;
    const Arry* firstY_ = nullptr;
};
