// Headerless camera frames, Andor multi-channel files and text images.
#include "image/io/other_sources.h"

#include "image/io/image_file_iter.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <sstream>

// Reads three kinds of headerless or text-described images and hands each to the reader as one
// grey 16-bit channel. Each entry point checks the kind of file before opening it, sets size and
// format on the reader, and can stop there when just the information is wanted. Otherwise the
// values pass through the reader's offset and gain, are clamped to 16 bits and delivered through a
// shared helper. The Andor path walks a chain of blocks to find the frame, the camera path
// recognises a file by its exact size, and the text path builds a table of numbers first. Damaged
// input can still yield a partial image together with a message.
const char* const kTextImageOneImage = "Die Datei enthält nur ein Bild!";
const char* const kTooFewColumnsText = "Zu wenige Spalten gefunden!";
const char* const kFormatChangeText = "Einlesen beendet wegen Formatänderung!";
const char* const kTableMemoryText = "Abbruch wegen Speichermangel!";

namespace {

const char* const kFileReadText = "Fehler beim Lesen der Datei!";

// Leaves the stream at its first byte, which the callers rely on because they read the header or
// the pixels straight afterwards. A failed position query counts as size 0.
int64_t FileSize(std::ifstream& in) {
    in.seekg(0, std::ios::end);
    const int64_t size = in.tellg();
    in.seekg(0);
    return size < 0 ? 0 : size;
}

// The raw reading settings' offset and gain; `black` adds the black level.
struct Scaling {
    double offset = 0;
    double gain = 1;
    bool on = false;
    Scaling(const ImageFileIter& r, bool black) {
        offset = r.raw.offset + (black ? r.raw.bias : 0);
        gain = r.raw.gain;
        // The test uses the truncated offset, so an offset of 0.5 with gain 1 leaves values
        // unchanged, while the same offset with another gain is applied in full. With offset 100
        // and gain 2, a value of 150 becomes 100.
        on = std::trunc(offset) != 0 || gain != 1.0;
    }
    double operator()(double v) const { return on ? (v - offset) * gain : v; }
};

uint16_t Clamp16(double v) {
    // The negated comparison also catches NaN, which would otherwise reach a cast with undefined
    // behaviour. Fractions are cut off rather than rounded, so 12.9 gives 12.
    if (!(v > 0)) return 0;
    return v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
}

// The frame into the reader as a grey image: one channel, no Bayer handling.
bool HoldGrey(ImageFileIter& r, SampleBuffer& frame, int32_t w, int32_t h, bool topFirst,
              int32_t bits) {
    // The samples are either moved into the reader as they are or converted to a pixel array. In
    // the first case the caller's buffer is given away, so it must not be used after this call.
    if (r.keepSamples) {
        r.HoldSamples(std::move(frame), w, h, topFirst);
    } else {
        std::unique_ptr<Arry> image = r.NewImageArray(w, h);
        // Returning here leaves the size and channel fields as the caller had them; they are
        // written once the image has been delivered.
        if (!image) return false;
        SamplesToPixels(*image, frame.data(), w, h, topFirst);
        r.HoldArray(std::move(image));
    }
    r.width = w;
    r.height = h;
    r.channels = 1;
    r.bitsPerSample = bits;
    r.bayerResult = -1;
    return true;
}

// --- Andor ---------------------------------------------------------------------

// Header lines end at a line feed that does not follow a carriage return; NUL
// bytes end lines too, a run of them counting once. Lines longer than the
// bound are refused (a damaged file), as is the end of the file.
bool AndorLine(std::istream& in, std::string& line) {
    constexpr size_t kMaxLine = 1 << 16;
    line.clear();
    int c;
    while ((c = in.get()) != EOF) {
        if (c == 0) {
            // Swallows the rest of a run of NUL bytes, so padding between two lines does not
            // produce empty lines and shift the line numbering that the header parser depends on.
            while (in.peek() == 0)
                in.get();
            return true;
        }
        // A line feed after a carriage return stays inside the line, so "a\r\nb\n" is read as one
        // line holding "a\r\nb".
        if (c == '\n' && (line.empty() || line.back() != '\r')) return true;
        line.push_back(char(c));
        if (line.size() > kMaxLine) return false;
    }
    // Text that ends with the file and no terminator is still delivered once; the next call then
    // finds nothing and fails.
    return !line.empty();
}

// Splits at any run of white space, so repeated blanks give no empty fields and a trailing
// carriage return drops off. Field numbers used below count tokens from 0.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream s(line);
    std::string f;
    while (s >> f)
        out.push_back(f);
    return out;
}

// A missing field reads as an empty string instead of going out of bounds, so short header lines
// need no checks by the callers. The result refers into the vector and must not outlive it.
const std::string& Field(const std::vector<std::string>& f, size_t i) {
    static const std::string empty;
    return i < f.size() ? f[i] : empty;
}

// Every integer of the header goes through here: a field beyond the 32-bit range
// (or no number) reads as 0, so that the sums and products of the header's
// sizes stay within 64 bits before they are checked against the file.
int64_t FieldInt(const std::vector<std::string>& f, size_t i) {
    const std::string& s = Field(f, i);
    int64_t v = 0;
    // Parsing stops at the first character that does not fit, so "12.5" reads as 12. An empty
    // field is an error here and gives 0.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)end;
    if (ec != std::errc() || v < INT32_MIN || v > INT32_MAX) return 0;
    return v;
}

double FieldDouble(const std::vector<std::string>& f, size_t i) {
    return std::strtod(Field(f, i).c_str(), nullptr);
}

void AppendLine(std::string& text, const char* label, const std::string& value) {
    text += label;
    text += value;
    text += "\r\n";
}

} // namespace

// Returns a frame count, or 0 when the file is refused or the pixels cannot be delivered. With a
// null reader it walks the blocks just to count. Once a frame is found the walk stops, so the
// count then covers the blocks up to and including the one holding it.
int32_t ReadAndorFile(const char* path, int32_t frame, ImageFileIter* r, bool infoOnly) {
    if (win::CheckFileKind(path) != 0) return 0;
    std::ifstream in(win::PathToNative(path), std::ios::binary);
    if (!in) return 0;
    const int64_t fileSize = FileSize(in);
    std::string line;
    if (!AndorLine(in, line) || line.rfind("Andor Technology", 0) != 0) return 0;
    const bool info = r && r->infoText;
    std::string collected = line + "\r\n";
    int64_t total = 0;
    int32_t width = 0, height = 0;
    int64_t perFrame = 0;
    bool found = false;
    // At most three blocks are visited. The number of lines searched for a presence mark shrinks
    // with the block: three for the first, two for the second, one for the third.
    for (int32_t block = 0; block < 3 && !found; ++block) {
        // The block's presence line.
        bool present = false;
        for (int32_t t = 0; t < 3 - block && !present; ++t) {
            if (!AndorLine(in, line)) break;
            if (block == 0) {
                const size_t space = line.find(' ');
                // In the first block the mark is a 1 directly after the line's first blank; in
                // later blocks it is the line's first character.
                present = space != std::string::npos && line.compare(space + 1, 1, "1") == 0;
            } else {
                present = !line.empty() && line[0] == '1';
            }
        }
        // No further block ends the walk normally, and the frames counted so far stand. If this
        // happens at the first block, the total is 0 and the file is refused.
        if (!present) break;
        std::vector<std::string> lines{line};
        // Line 2 tells the version and so how many lines the block's header has.
        if (!AndorLine(in, line)) return 0;
        lines.push_back(line);
        const std::vector<std::string> f2 = Fields(line);
        // The two fields combine as thousands and units, so 4 and 18 give 4018. An unreadable
        // version comes out as 0 and is treated as 4018, which the information text marks with a
        // question mark.
        int64_t version = FieldInt(f2, 54) * 1000 + FieldInt(f2, 55);
        const bool versionUnknown = version == 0;
        if (versionUnknown) version = 4018;
        const int32_t e = version > 4012 ? 4 : 0;
        while (int32_t(lines.size()) < e + 25) {
            if (!AndorLine(in, line)) return 0;
            lines.push_back(line);
        }
        const std::vector<std::string> fs = Fields(lines[size_t(e + 23)]);
        const std::vector<std::string> fr = Fields(lines[size_t(e + 24)]);
        const int64_t storedW = FieldInt(fs, 3), storedH = FieldInt(fs, 4);
        const int64_t frames = FieldInt(fs, 6);
        const int64_t blockFloats = FieldInt(fs, 8);
        perFrame = FieldInt(fs, 9);
        const int64_t left = FieldInt(fr, 1), top = FieldInt(fr, 2), right = FieldInt(fr, 3),
                      bottom = FieldInt(fr, 4);
        const int64_t hbin = FieldInt(fr, 5), vbin = FieldInt(fr, 6);
        // Both edges are inclusive, and rows are counted upwards, so top is the larger number.
        // Columns 1 to 1024 give 1024, and with a horizontal binning of 2 the width is 512.
        int64_t w = right - left + 1, h = top - bottom + 1;
        if (hbin > 1) w /= hbin;
        if (vbin > 1) h /= vbin;
        // Every size the header gives is checked against the file before use:
        // the frames must hold the image and the block must hold its frames.
        const int64_t maxFloats = fileSize / 4;
        // The order of these tests matters. The factors are bounded before they are multiplied,
        // and the area is computed after the image size has been accepted, so neither product can
        // overflow 64 bits. Passing also makes the casts to 32 bits and the later allocation
        // reasonable for the size of the file.
        if (frames <= 0 || frames > maxFloats || perFrame <= 0 || perFrame > maxFloats ||
            blockFloats < frames * perFrame || blockFloats > maxFloats ||
            !ImageSizeAllowed(w, h, 1, 4, fileSize, 1) || w * h > perFrame)
            return 0;
        width = int32_t(w);
        height = int32_t(h);
        // The rest of the block's header.
        const int64_t headerLines = frames + e + (version > 4014 ? 1 : 0) + 26;
        for (int64_t i = int64_t(lines.size()); i < headerLines; ++i)
            if (!AndorLine(in, line)) return 0;
        if (info) {
            char text[96];
            const int64_t seconds = FieldInt(f2, 4);
            const time_t t = time_t(seconds);
            struct tm when {};
            if (gmtime_r(&t, &when)) {
                std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &when);
                AppendLine(collected, "Date (UTC)\t: ", text);
            }
            const std::string& temperature = Field(f2, 5);
            // A reading that starts with -99 is not shown; field 47 is shown in its place and
            // marked unstable.
            if (temperature.rfind("-99", 0) == 0)
                collected += "Temperature (°C)\t: " + Field(f2, 47) + " (Unstable)\r\n";
            else
                AppendLine(collected, "Temperature (°C)\t: ", temperature);
            AppendLine(collected, "Exposure Time (s)\t: ", Field(f2, 12));
            AppendLine(collected, "Cycle Time (s)\t: ", Field(f2, 14));
            const double readout = FieldDouble(f2, 18);
            if (readout > 0) {
                // The field is a time per pixel in seconds, so its inverse is scaled to megahertz:
                // 1e-7 s gives 10. The test above keeps a missing field, read as 0, from dividing
                // by zero.
                std::snprintf(text, sizeof text, "Pixel Readout Rate (MHz)\t: %.3g\r\n",
                              1e-6 / readout);
                collected += text;
            }
            AppendLine(collected, "EM Gain Level\t: ", Field(f2, 21));
            AppendLine(collected, "Vertical Shift Speed (s)\t: ", Field(f2, 41));
            AppendLine(collected, "Pre-Amplifier Gain\t: ", Field(f2, 43));
            collected += "Software Version\t: " + Field(f2, 54) + "." + Field(f2, 55) + "." +
                         Field(f2, 56) + "." + Field(f2, 57);
            collected += versionUnknown ? " (4.18.30005.0 ?)\r\n" : "\r\n";
            AppendLine(collected, "Camera Model\t: ", lines.size() > 2 ? lines[2] : "");
            AppendLine(collected, "Original Filename\t: ", lines.size() > 4 ? lines[4] : "");
            std::string comment = lines.size() > 6 ? lines[6] : "";
            if (!comment.empty() && comment.back() == '\n') comment.pop_back();
            if (!comment.empty()) collected += "User Comment\t:" + comment + "\r\n";
        }
        total += frames;
        if (r && frame >= 0 && frame < total) {
            if (info) {
                char text[128];
                if (storedW != w || storedH != h) {
                    std::snprintf(text, sizeof text,
                                  "Sub Image\t: Hor.: [%lld - %lld]   Vert.: [%lld - %lld]\r\n",
                                  (long long)left, (long long)right, (long long)bottom,
                                  (long long)top);
                    collected += text;
                }
                if (hbin > 1 || vbin > 1) {
                    std::snprintf(text, sizeof text,
                                  "Binning       \t: Hor.: %lld   Vert.: %lld\r\n", (long long)hbin,
                                  (long long)vbin);
                    collected += text;
                }
                r->infoText->Append(collected.c_str());
            }
            // The total already includes this block, so subtracting its frames gives the number
            // before it. With blocks of 10 and 5 frames, frame 12 is number 2 here, and two frames
            // of 4-byte floats are skipped.
            const int64_t skip = (frame - (total - frames)) * perFrame * 4;
            in.seekg(skip, std::ios::cur);
            found = true;
            break;
        }
        // Drops this block's description but keeps the signature line, so the text finally
        // appended describes just the block that holds the frame.
        if (info) collected.erase(collected.find("\r\n") + 2);
        const int64_t skip = blockFloats * 4;
        // Seeking past the end of a file need not fail, so the target is compared with the file
        // size first.
        if (int64_t(in.tellg()) + skip > fileSize) break;
        in.seekg(skip, std::ios::cur);
        if (!in) break;
    }
    if (total <= 0) return 0;
    if (!r) return int32_t(std::min<int64_t>(total, INT32_MAX));
    r->width = width;
    r->height = height;
    // A frame number outside the file still returns the count, with the size of the last block
    // accepted but no pixels.
    if (infoOnly || !found) return int32_t(std::min<int64_t>(total, INT32_MAX));
    SampleBuffer samples;
    try {
        samples.resize(size_t(int64_t{width} * height));
    } catch (const std::bad_alloc&) {
        r->SetOutOfMemory();
        return 0;
    }
    const Scaling scale(*r, true);
    std::vector<float> row(static_cast<size_t>(width));
    // Rows in file order, the first the picture's bottom.
    for (int32_t y = 0; y < height; ++y) {
        // A short read ends the loop but not the function: the frame is still delivered, with a
        // message. An earlier message is kept.
        if (!in.read(reinterpret_cast<char*>(row.data()), std::streamsize(width) * 4)) {
            r->SetMessageIfNone(kFileReadText);
            break;
        }
        uint16_t* out = samples.data() + int64_t{y} * width;
        for (int32_t x = 0; x < width; ++x)
            out[x] = Clamp16(scale(double(row[size_t(x)])));
    }
    if (!HoldGrey(*r, samples, width, height, false, -24)) return 0;
    r->format = (r->format & ~kImageFormatCodeMask) | kImageAndor | kImageMonochrome;
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

// --- Camera frames -------------------------------------------------------------

bool ReadCameraFrame(const char* path, int32_t frame, ImageFileIter& r, bool infoOnly) {
    if (frame != 0 || win::CheckFileKind(path) != 0) return false;
    std::ifstream in(win::PathToNative(path), std::ios::binary);
    if (!in) return false;
    const int64_t size = FileSize(in);
    int32_t w = 0, h = 0;
    const char* description = nullptr;
    // The exact file size is the sole means of recognition. The pixels start at byte 0, and bytes
    // remain after them: 1388 x 1040 x 2 is 2887040, which leaves 1912 unread.
    if (size == 2888952) {
        w = 1388;
        h = 1040;
        description = "FOB432SB F7M0 1388x1040";
    } else if (size == 712320) {
        w = 688;
        h = 516;
        description = "FOB432SB F7M1 688x516 (2x2 Binning)";
    } else {
        return false;
    }
    if (r.infoText) r.infoText->Append(description);
    r.width = w;
    r.height = h;
    r.format = (r.format & ~kImageFormatCodeMask) | kImageRawFrame | kImageMonochrome;
    if (infoOnly) return true;
    SampleBuffer samples(size_t(int64_t{w} * h));
    const Scaling scale(r, true);
    for (int32_t y = 0; y < h; ++y) {
        uint16_t* row = samples.data() + int64_t{y} * w;
        if (!in.read(reinterpret_cast<char*>(row), std::streamsize(w) * 2)) {
            r.SetMessageIfNone(kFileReadText);
            break;
        }
        for (int32_t x = 0; x < w; ++x) {
            uint8_t b[2];
            std::memcpy(b, row + x, 2);
            // The row was read as raw bytes into the sample buffer, and the word is put together
            // low byte first, so the result does not depend on the machine's byte order. Each
            // sample is rewritten in its own place after its bytes were copied out.
            const uint16_t word = uint16_t(b[0] | (b[1] << 8));
            // Twelve bits stored rotated by four.
            const uint16_t v = uint16_t((word >> 4) | ((word << 12) & 0xFFFF));
            // Without scaling the value is stored directly, which skips the trip through floating
            // point.
            row[x] = scale.on ? Clamp16(scale(v)) : v;
        }
    }
    return HoldGrey(r, samples, w, h, true, 12);
}

// --- Text images -----------------------------------------------------------------

namespace {

// The numbers at the start of a line (at most `max`, 0 for no limit), separated
// by blanks, tabs or semicolons; a token that is no number ends them.
int32_t LineNumbers(const std::string& line, char decimal, std::vector<double>& out, size_t max) {
    out.clear();
    size_t i = 0;
    std::string token;
    while (i < line.size() && (max == 0 || out.size() < max)) {
        // A comma separates numbers unless it is the decimal sign. With a decimal comma "1,5;2"
        // gives 1.5 and 2; with a point it gives 1, 5 and 2.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ';' ||
                                   line[i] == '\r' || (decimal != ',' && line[i] == ',')))
            ++i;
        if (i >= line.size()) break;
        token.clear();
        for (; i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';' &&
               line[i] != '\r' && !(decimal != ',' && line[i] == ',');
             ++i)
            token.push_back(line[i] == decimal ? '.' : line[i]);
        double v = 0;
        // from_chars does not accept a leading plus sign, so it is stepped over. Looking at the
        // first character is valid because the separators were skipped and the line has not ended,
        // so the token is not empty.
        const char* begin = token.data() + (token[0] == '+' ? 1 : 0);
        const auto [end, ec] = std::from_chars(begin, token.data() + token.size(), v);
        // A token must be a number to its last character: "12px" ends the line's numbers instead
        // of counting as 12.
        if (ec != std::errc() || end != token.data() + token.size()) break;
        out.push_back(v);
    }
    return int32_t(out.size());
}

bool Blank(const std::string& line) {
    return line.find_first_not_of(" \t\r\f\v") == std::string::npos;
}

} // namespace

// The first line that is not blank fixes the number of columns, less the `skip` leading ones.
// False means no table at all. A true result with a message means the table was cut short and the
// rows read so far are valid.
bool ReadNumberTable(std::istream& in, int32_t skip, char decimal, std::vector<double>& values,
                     int32_t& columns, int32_t& rows, std::string& message) {
    constexpr int64_t kLimit = 0x1FFFFFFF;
    values.clear();
    columns = rows = 0;
    std::string line;
    std::vector<double> numbers;
    bool any = false;
    while (std::getline(in, line))
        if (!Blank(line)) {
            any = true;
            break;
        }
    const int32_t c = any ? LineNumbers(line, decimal, numbers, 0) : 0;
    if (c <= skip) {
        message = kTooFewColumnsText;
        return false;
    }
    columns = c - skip;
    // Limits rows times columns to the bound above: with 1000 columns, 536870 rows are allowed.
    const int64_t maxRows = kLimit / columns;
    std::vector<double> previous(numbers.begin() + skip, numbers.end());
    values.insert(values.end(), previous.begin(), previous.end());
    rows = 1;
    while (std::getline(in, line)) {
        // Reading stops at the first line's count, so extra numbers in a longer line are ignored.
        const int32_t n = LineNumbers(line, decimal, numbers, size_t(c));
        if (n <= skip) {
            // Blank lines at the end of the file end the table quietly.
            bool more = !Blank(line);
            // Blank lines are passed over to see whether anything follows. If something does, the
            // table still ends here, but the caller is told that the format changed.
            while (!more && std::getline(in, line))
                more = !Blank(line);
            if (more) message = kFormatChangeText;
            break;
        }
        if (rows >= maxRows) {
            message = kTableMemoryText;
            break;
        }
        // A short line overwrites just the columns it has, and the others keep the value of the
        // row above: "1 2 3" followed by "4 5" stores 4 5 3. Every stored row therefore has the
        // full width.
        for (int32_t i = skip; i < n; ++i)
            previous[size_t(i - skip)] = numbers[size_t(i)];
        values.insert(values.end(), previous.begin(), previous.end());
        ++rows;
    }
    return true;
}

bool ReadTextImage(const char* path, int32_t frame, ImageFileIter& r, bool infoOnly) {
    if (frame != 0) {
        r.SetError(kTextImageOneImage);
        return false;
    }
    // A named pipe or device is never opened: it reads as no file.
    std::ifstream in;
    if (win::CheckFileKind(path) == 0) in.open(win::PathToNative(path), std::ios::binary);
    const int64_t fileSize = in ? FileSize(in) : 0;
    std::string first;
    // The first line is taken as the description and is consumed here, so the number table is read
    // from the second line on.
    if (!in || !std::getline(in, first)) {
        r.SetError(kFileReadText);
        return false;
    }
    if (!first.empty() && first.back() == '\r') first.pop_back();
    // Finds the key at or after `from` and reads the number behind it, leaving `at` behind the key
    // for the next search. A missing key gives 0 and sets `at` to npos, which stops the search for
    // the columns.
    auto numberAfter = [&](const char* key, size_t from, size_t& at) -> int64_t {
        at = first.find(key, from);
        if (at == std::string::npos) return 0;
        at += std::strlen(key);
        return std::strtoll(first.c_str() + at, nullptr, 10);
    };
    size_t at = 0;
    const int64_t rows = numberAfter("consisting of ", 0, at);
    const int64_t cols = at != std::string::npos ? numberAfter("lines with ", at, at) : 0;
    if (r.infoText) r.infoText->Assign(first.c_str());
    r.format = (r.format & ~kImageFormatCodeMask) | kImageText | kImageMonochrome;
    // The information path trusts the sizes named in the description, clamped to 32 bits. A full
    // read replaces them with the size of the table actually found.
    if (infoOnly) {
        r.width = int32_t(std::clamp<int64_t>(cols, 0, INT32_MAX));
        r.height = int32_t(std::clamp<int64_t>(rows, 0, INT32_MAX));
        return true;
    }
    std::vector<double> values;
    int32_t columns = 0, tableRows = 0;
    std::string message;
    try {
        // The header's size is only a hint: no more is reserved than the file
        // can hold, a number and its separator taking at least two bytes.
        if (rows >= 1 && rows <= 9999 && cols >= 1 && cols <= 9999 &&
            rows * cols <= fileSize / 2 + 1)
            values.reserve(size_t(rows * cols));
        // The decimal sign is a comma here, but a point is understood as well, since the number
        // parser expects one.
        if (!ReadNumberTable(in, 0, ',', values, columns, tableRows, message)) {
            r.SetError(message.c_str());
            return false;
        }
        if (!ImageSizeAllowed(columns, tableRows, 1, 1, 0, 1)) {
            r.SetOutOfMemory();
            return false;
        }
        SampleBuffer samples(values.size());
        const Scaling scale(r, false);
        for (size_t i = 0; i < values.size(); ++i)
            samples[i] = Clamp16(scale(values[i]));
        // Swapping with an empty vector really releases the doubles, which clear would not, before
        // the image array is allocated.
        std::vector<double>().swap(values);
        // The table's first row is the picture's top.
        if (!HoldGrey(r, samples, columns, tableRows, true, -16)) return false;
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return false;
    }
    r.format = (r.format & ~kImageFormatCodeMask) | kImageText | kImageMonochrome;
    // A table that ended early still gives an image, so the message is set without turning the
    // result into a failure.
    if (!message.empty()) r.SetErrorIfNone(0, message.c_str());
    return true;
}
