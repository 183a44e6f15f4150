// Text files imported as the plot window and the main window import them: the
// format found in the text, then the layout the input's first byte picks read
// into one data set (coordinate triples arranged as a grid, the grid question
// answered as that byte says), and the readers of several series (columns,
// lines and triples with several ordinates) that the main window's import
// stores set by set, each set of triples arranged as a grid. The rest of the
// input is the text; it is also read as a file is (through a descriptor, its
// encoding and byte-order mark judged by the reader), the format detected from
// the file's head as the dialog detects it.
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"
#include "datafiles/ascii_file.h"
#include "datafiles/text_format.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Answers : public TextImportNotices {
public:
    explicit Answers(bool yes) : yes_(yes) {}
    void Warn(const char*) override {}
    bool Ask(const char*) override { return yes_; }

private:
    bool yes_;
};

// The file at the format's first data line, as the imports open it.
void Open(AsciiFile& file, const std::string& text, const TextFormat& format) {
    file.OpenText(text.c_str(), uint32_t(text.size()));
    const int32_t decimal = std::abs(int32_t(static_cast<signed char>(format.decimalChar[0])));
    if (decimal != 0) file.SetDecimalChar(decimal);
    file.SetMissingValue(format.missingText, format.replacement);
    file.SkipHeaderLines(format.commentLines & 0x7FFFFFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TextFormat format;
    format.DetectFromMemory(text.c_str());
    format.layout = choice % 7;
    const int32_t k = 1 + (choice >> 3) % 3;
    Answers answers((choice >> 5) & 1);
    try {
        AsciiFile file;
        Open(file, text, format);
        d2DSet set;
        format.ReadIntoDataSet(file, set, &answers);
    } catch (const AnyError&) {
    }
    try {
        AsciiFile file;
        Open(file, text, format);
        std::vector<Arry> arrays(size_t(k) + 1);
        TextFormat::ReadColumnTable(file, format.xIndex, format.yIndex, k, arrays.data(), &answers);
    } catch (const AnyError&) {
    }
    try {
        AsciiFile file;
        Open(file, text, format);
        std::vector<int32_t> lines{format.xIndex - 1, format.yIndex - 1};
        for (int32_t m = 0; m < k; ++m)
            lines.push_back(format.zIndex - 1 + m);
        std::vector<Arry> arrays(lines.size());
        TextFormat::ReadRowSet(file, lines.data(), arrays.data(), int32_t(lines.size()), &answers);
    } catch (const AnyError&) {
    }
    try {
        AsciiFile file;
        Open(file, text, format);
        std::vector<Arry> arrays(size_t(k) + 2);
        if (!TextFormat::ReadColumnTriples(file, format.xIndex, format.yIndex, format.zIndex, k,
                                           arrays.data(), &answers)) {
            for (int32_t m = 0; m < k && arrays[size_t(m) + 2].NumDims() > 0; ++m) {
                d2DSet points;
                points.X.Copy(arrays[0], 0);
                points.Y.Copy(arrays[1], 0);
                points.Z = std::move(arrays[size_t(m) + 2]);
                points.noZ = 0;
                TextFormat::ArrangeAsGrid(points, &answers);
            }
        }
    } catch (const AnyError&) {
    }
    // The text as a file: a descriptor in memory, read through the buffer.
    const int fd = memfd_create("text_import_fuzz", 0);
    if (fd >= 0) {
        if (write(fd, text.data(), text.size()) == ssize_t(text.size())) {
            try {
                AsciiFile head;
                if (!head.OpenHandle(fd)) {
                    TextFormat detected;
                    detected.DetectFromMemory(ReadTextHead(head).c_str());
                    head.Detach();
                    detected.layout = format.layout;
                    AsciiFile file;
                    if (!file.OpenHandle(fd)) {
                        d2DSet set;
                        detected.ReadIntoDataSet(file, set, &answers);
                        file.Detach();
                    }
                }
            } catch (const AnyError&) {
            }
        }
        close(fd);
    }
    return 0;
}
