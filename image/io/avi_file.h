// AVI video files through the program's own RIFF reader: the first video stream's
// frames (uncompressed RGB and palette frames, YUY2/UYVY, grey, Motion-JPEG
// through libjpeg; the other codecs through FFmpeg's libavcodec) decoded one at a
// time into an ImageFileIter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ImageFileIter;
class VideoCodec;

extern const char* const kAviNoStreamError;
extern const char* const kAviNoFramesError;
extern const char* const kAviDecodeError;
extern const char* const kAviFrameError;

// What an AVI file is opened for: its frame count only (no decoder is
// opened), its information (the decoder reads no picture where it can skip
// one), or its pictures.
enum class AviOpening { kFrames, kInformation, kPictures };

class AviReader {
public:
    // Reads the file's headers and frame list: the first video stream's format,
    // its frames (from the index, else from the movie list) and key frames.
    // False with "Die AVI-Datei enthält keinen Video-Stream!" in the reader; a
    // stream without frames opens with "Die AVI-Datei enthält keine Video-Frames!".
    // A stream whose picture is larger than its frames' bytes can hold is
    // refused with "Kann Video-Frame nicht lesen!". A reader opened for less
    // than the pictures still reads them.
    bool Open(std::string_view path, ImageFileIter& r, AviOpening use = AviOpening::kPictures);
    void Close();
    bool IsOpen() const { return file >= 0; }
    int32_t FrameCount() const { return int32_t(frames.size()); }
    const std::vector<int32_t>& KeyFrames() const { return keyFrames; }
    // Frame n into the reader as a held pixel array (grey streams through the
    // raw frame conversion); false with the reader's message.
    bool ReadFrame(int32_t n, ImageFileIter& r);

    AviReader();
    ~AviReader();

    int32_t width = 0;
    int32_t height = 0; // positive; rows stored top first when topDown
    bool topDown = false;
    int32_t bitCount = 0;
    uint32_t compression = 0;
    std::vector<uint8_t> palette; // BGRX entries of palette frames

private:
    struct Chunk {
        int64_t offset; // of the data
        uint32_t size;
    };
    bool ParseList(int64_t start, int64_t end, int32_t depth);
    bool ReadAt(int64_t offset, void* buffer, size_t size) const;
    // Whether the frames are of a format the own decoders take.
    bool OwnDecoderServes() const;
    // The libavcodec path for the other codecs: the decoder opened on the first
    // frame's header (which tells the picture's size where the codec's streams
    // carry it, and grey or colour; with `pictures` the frame is decoded where
    // its header does not tell), and frame n decoded from the key frame before
    // it, or on from the frame decoded last. False with the reader's message
    // when the stream's size is not the header's, or the header's size, which a
    // decoder must then be told, is more than one frame's bytes can hold.
    bool OpenCodec(ImageFileIter& r, bool pictures);
    // A decoder that read the first frame's header: told the header's size or
    // not; null when there is no decoder.
    std::unique_ptr<VideoCodec> ReadFirstHeader(bool tellSize);
    // Whether the stream's picture size is one its frames' bytes can hold in any
    // coding, all of them or, with `oneFrame`, the largest alone in the codecs
    // whose decoders must be told the size (a picture is decoded from one key
    // frame): the decoders allocate by the size they are told before they find
    // the data short.
    bool PictureFitsFrames(bool oneFrame = false) const;
    bool ReadCodecFrame(int32_t n, ImageFileIter& r);
    bool DecodeCodecFrame(int32_t n, ImageFileIter& r);

    int file = -1;
    int64_t fileSize = 0;
    int64_t movi = -1;   // start of the movie list's data
    int32_t stream = -1; // number of the first video stream
    int32_t streamsSeen = 0;
    std::vector<Chunk> frames;
    std::vector<int32_t> keyFrames;
    std::vector<std::pair<uint32_t, uint32_t>> index; // (offset, size | key bit) of idx1
    std::vector<bool> indexKey;
    std::vector<uint8_t> extraData; // the stream format's bytes behind its bitmap header
    std::unique_ptr<VideoCodec> codec;
    bool codecTried = false; // whether the decoder was asked for since the open
    int32_t codecNext = -1;  // the frame whose packet the decoder takes next
    int32_t codecHave = -1;  // the frame of the decoder's last picture
};

// Number of frames of the first video stream (0 when the file has none) and its
// key frames when asked.
int32_t CountAviFrames(std::string_view path, std::vector<int32_t>* keyFrames);

class PixelGrid;

// The frame decoders shared with the video capture, rows top first into the
// pixel array: a Motion-JPEG frame (false on a decoding error or another size)
// and packed 4:2:2 rows (Y U Y V with `yuyv`, else U Y V Y), `stride` bytes apart.
bool DecodeMjpegFrame(const uint8_t* data, size_t size, const PixelGrid& at, int32_t w, int32_t h);
void DecodeYuv422Rows(const uint8_t* data, int64_t stride, bool yuyv, const PixelGrid& at,
                      int32_t w, int32_t h);
