// The image-processing records of a document (*.dim, the image window of a
// project, the clipboard's "Bildbearbeitung" block) as the window reads them,
// apart from their pixel arrays: each record with its positions checked, the
// image of the data set a record stands for cut to the record's third section
// and shown in each format of values, and the parts the record names (texts,
// master names, image list, settings, regions, alignment and bad-pixel tables).
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_mem_file.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/fits/region_list.h"
#include "image/calib/pixels/document_arrays.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/list/image_list.h"
#include "image/window/document/dim_record.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// The linked set's image as the window copies it: cut to the section, its
// values made pixels in each format. Failures come as the array errors the
// window reports.
void ShowLinkedImage(const Arry& linked, const ImageRect& section) {
    try {
        Arry cut;
        cut.Copy(linked, 4);
        cut.SubRangeN(section.x.start, section.x.count, uint32_t(section.x.step), 0);
        cut.SubRangeN(section.y.start, section.y.count, uint32_t(section.y.step), 1);
        for (const int32_t code : {0, 2}) {
            Arry shown;
            shown.Copy(cut, 0);
            ValuesToPixelWords(shown, code);
        }
    } catch (const ArryError&) {
    } catch (const std::bad_alloc&) {
    }
}

void ReadParts(XtdMemFile& file, const ImageProcessingRecord& h) {
    NewStr text;
    if (h.texts >= 0)
        for (int32_t i = 0; i < 3; ++i)
            file.ReadString(h.texts + i, text);
    if (h.strings >= 0 && !file.ReadStringList(h.strings, text))
        for (int32_t i = 0; i < 6; ++i)
            text.ItemAt(i);
    if (h.list >= 0) {
        ImageList list;
        list.ReadRecord(file, h.list);
    }
    if (h.settings >= 0) {
        ImageSettings settings;
        InitImageSettings(settings);
        ReadImageSettings(settings, file, h.settings);
    }
    Arry table;
    if (h.regions >= 0 && !ReadDoubleArray(file, h.regions, table))
        ShiftRegionList(table, 1.0, -1.0);
    if (h.alignArray > 0) ReadDoubleArray(file, h.alignArray - 1, table);
    BadPixelCrop crop{};
    if (h.badPixel >= 0 && !ReadDoubleArray(file, h.badPixel, table) && table.NumDims() != 0)
        BadPixelData::GetCrop(table, crop);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XtdMemFile file;
    if (file.OpenImage(reinterpret_cast<const char*>(data), size)) return 0;
    for (int32_t n = 0; n < file.CountEntries(kXdfImageProcessing); ++n) {
        ImageProcessingRecord h{};
        if (ReadDimRecord(file, n, h)) continue;
        Arry linked;
        if (h.linkedDataSet >= 0 && ReadLinkedSetImage(file, h.linkedDataSet, linked))
            ShowLinkedImage(linked, h.thirdSection);
        ReadParts(file, h);
    }
    return 0;
}
