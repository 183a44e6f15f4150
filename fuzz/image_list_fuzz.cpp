// Image-list texts as a drop or an import reads them: the whole text replacing
// a list, then appended to it.
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImageList list;
    ImageListTextWindow window;
    ImageListTextHeader header;
    ImageListFromText(text, list, window, header, true);
    ImageListFromText(text, list, window, header, false);
    return 0;
}
