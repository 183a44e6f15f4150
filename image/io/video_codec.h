// Video frames of the codecs the program's own AVI reader does not decode itself
// (FFV1, HuffYUV, MPEG-4 and the others FFmpeg knows), decoded by libavcodec from
// the packets that the AVI reader finds, and turned into the reader's pixel
// arrays the way the own decoders fill them.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ImageFileIter;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class VideoCodec {
public:
    // A decoder for the stream's FourCC, frame size and bit count, with the
    // stream format's bytes behind its bitmap header as the codec's own data;
    // null when libavcodec knows no decoder for the code or cannot open it.
    // Pictures of another size than `width` x `height` are refused. Without
    // `tellSize` the decoder is not told the size and takes the one its
    // stream's headers give (a decoder whose stream carries none makes no
    // picture).
    static std::unique_ptr<VideoCodec> Open(uint32_t fourCC, int32_t width, int32_t height,
                                            int32_t bitCount, const std::vector<uint8_t>& extra,
                                            bool tellSize = true);
    ~VideoCodec();
    VideoCodec(const VideoCodec&) = delete;
    VideoCodec& operator=(const VideoCodec&) = delete;

    // An empty packet of `size` bytes to fill, false when it cannot be had.
    uint8_t* NewPacket(size_t size);
    // Hands the filled packet to the decoder as the stream's packet `index`.
    bool SendPacket(int64_t index, bool key);
    // Ends the stream, so that the decoder gives out what it still holds.
    void Drain();
    // The decoder's next picture: 1 with its packet's index, 0 when the decoder
    // needs more packets (or has given all after Drain), -1 on a decoding error.
    // A decoder told the picture's size also gives -1 for a picture of a packet
    // it complained about, or of a packet that gives a second picture: its
    // stream carries no size, and these are how a frame of another size than
    // the one told shows (a larger frame leaves bytes over that make another
    // picture, a smaller one runs out of data), where the decoder says
    // anything at all.
    int Receive(int64_t& index);
    // Forgets every packet sent, for a new start at a key frame.
    void Flush();
    // While set, the decoder reads only the headers of the packets sent where it
    // can (no picture is made); decoders that cannot skip decode as before.
    void SkipPictures(bool skip);

    // Whether the decoder knows the stream's sample format (from its own data or
    // a packet's header), whether that has no colour, and its bits per sample
    // (8 or 16).
    bool StreamFormatKnown() const;
    // The picture size the decoder works with (for a decoder not told the size,
    // the one its stream's headers gave); false while it has none.
    bool StreamSize(int32_t& w, int32_t& h) const;
    bool StreamIsGrey() const;
    int32_t StreamBits() const;

    // Whether the last picture has no colour, and its bits per sample (8 or 16).
    bool PictureIsGrey() const;
    int32_t PictureBits() const;
    // The last picture into the reader as a pixel array (grey pictures through the
    // raw frame conversion); false with the reader's message on a picture of
    // another size than the stream's.
    bool PictureToImage(ImageFileIter& r);

private:
    VideoCodec() = default;
    int32_t width = 0;
    int32_t height = 0;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    SwsContext* scaler = nullptr;
    bool sizeTold = false;
    AVFrame* spare = nullptr; // a further picture of a packet, for a decoder told the size
    std::atomic<int32_t> complaints = 0; // warnings and errors the decoder logged for a packet
};
