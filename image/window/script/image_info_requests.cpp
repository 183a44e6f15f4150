// The part of the command language's GETINFO that reaches beyond the image on
// display: image-list entries, the list's master and the master frames, and the
// default description. It reads only what the window hands it (ObjectInfoSource).
#include "core/arrays/arry.h"
#include "image/calib/masters/master_frame.h"
#include "core/strings/new_str.h"
#include "datafiles/xdf_mem_file.h"
#include "image/io/image_file_iter.h"
#include "image/window/files/image_texts.h"
#include "image/stack/list/image_list.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/view/image_commands.h"
#include "image/window/script/image_requests.h"
#include "shell/client/velquo_data.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The answers for list entry `slot` (which exists).
void EntryInfo(const ObjectInfoSource& view, int32_t s, uint32_t slot, double& result, NewStr* text,
               Arry* array) {
    // Leaves result untouched where a selector has no number or the value cannot be found, so the
    // -1 set by AnswerObjectInfo is then the answer. Text and array are optional and are skipped
    // when null.
    ImageList& list = view.list;
    ImageListEntry& e = *list.Entry(slot);
    const char* path = list.Name(slot);
    switch (s) {
    case 0:
        if (text) {
            ImageFileIter reader(&view.settings, nullptr);
            reader.OpenInfo(path, int32_t(e.frame), 1);
            text->Assign(reader.text.IsEmpty() ? "" : reader.text.Text());
        }
        return;
    case 40:
        if (text) text->Assign(path);
        return;
    case 41:
        result = double(e.frame);
        return;
    case 42:
        result = e.flags & 1;
        return;
    case 43:
        // The deviation is stored in 1/256 steps: 384 is answered as 1.5.
        result = e.deviation / 256.0;
        return;
    case 44:
        result = e.shiftX;
        return;
    case 45:
        result = e.shiftY;
        return;
    case 46:
        result = e.angle;
        return;
    case 47:
        result = e.scaling;
        return;
    case 48:
        if (array) TransToArray(e.trans, *array);
        return;
    case 49:
        result = e.preamp;
        return;
    case 50:
        // A low byte of 0 means the entry has no format of its own, and the window's format word
        // is answered instead.
        result = (e.format & 0xFF) ? double(e.format & 0xFF) : double(view.formatWord);
        return;
    case 51:
    case 52:
        // Unknown sizes are read from the file's header and kept in the entry.
        if (e.width == 0 || e.height == 0) {
            ImageFileIter reader(&view.settings, nullptr);
            if (reader.OpenInfo(path, int32_t(e.frame), 1) && reader.width > 0 &&
                reader.height > 0) {
                // Both sizes are stored together, so asking for the height after the width does
                // not open the file again.
                e.width = uint16_t(reader.width);
                e.height = uint16_t(reader.height);
            }
        }
        // If the header could not be read the sizes are still 0, and the answer stays -1.
        if (e.width && e.height) result = s == 51 ? e.width : e.height;
        return;
    case 53:
        result = (e.flags >> 1) & 1;
        return;
    default:
        return;
    }
}

// The answers for a master frame (dark or flat).
void MasterInfo(MasterFrame& m, int32_t s, double& result, NewStr* text) {
    switch (s) {
    case 0:
        if (text) text->Assign(m.name.Text() ? m.name.Text() : "");
        return;
    case 40:
        // A path is given only for a master that is kept by its path; otherwise the text is empty.
        if (text) text->Assign(m.KeptByPath() && m.path.Text() ? m.path.Text() : "");
        return;
    case 42:
        // The flag is inverted: a set bit answers 0.
        result = (m.flags & 4) ? 0 : 1;
        return;
    case 51:
    case 52:
        if (!m.IsEmpty() && m.image.NumDims() == 2) result = m.image.DimSize(s == 51 ? 0 : 1);
        return;
    case 54:
        result = m.IsEmpty() ? 0 : 1;
        return;
    default:
        return;
    }
}

} // namespace

// Sorts the request by object number: -1 the master dark, -2 the master flat, 0 the list's master,
// n the list's entry n. False means that the caller must answer for the image on display itself;
// true means that the request is settled, with result -1 where nothing was found.
bool AnswerObjectInfo(const ObjectInfoSource& view, int32_t s, int32_t i, double& result,
                      NewStr* text, Arry* array) {
    ImageList& list = view.list;
    const bool listMaster = list.HasMaster();
    if (i == 0 && !listMaster) return false; // the image on display
    result = -1;
    if (i <= -3) return true;
    if (i < 0) {
        MasterFrame* m = i == -1 ? view.dark : view.flat;
        if (m) MasterInfo(*m, s, result, text);
        return true;
    }
    if (i == 0) {
        // The list's master answers these two selectors for itself; the others are read from its
        // list entry below.
        if (s == 0) {
            result = 0;
            if (text) text->Assign(view.defaultDescription().c_str());
            return true;
        }
        if (s == 54) {
            result = 1;
            return true;
        }
    }
    // Object numbers count from 1 and list slots from 0: object 3 is slot 2, while the stored
    // master is a slot already.
    const uint32_t slot = i == 0 ? uint32_t(list.master) : uint32_t(i - 1);
    // Comes before the range check, because the question whether an entry exists has to give 0
    // rather than -1 for a missing one.
    if (s == 54) {
        result = slot < list.Count() ? 1 : 0;
        return true;
    }
    if (slot >= list.Count()) return true;
    EntryInfo(view, s, slot, result, text, array);
    return true;
}
