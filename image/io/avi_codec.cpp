// The AVI reader's path for codecs it does not decode itself: the frames' chunks,
// found by the own RIFF reader, go as packets to libavcodec. Frames of codecs
// that predict from earlier frames are decoded from the key frame before them,
// or on from the frame decoded last, so that reading a video in order decodes
// every packet once.
#include "image/io/avi_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/video_codec.h"

#include <algorithm>

bool AviReader::OpenCodec(ImageFileIter& r, bool pictures) {
    codecTried = true;
    // The decoder is asked first without being told the header's size: the
    // decoders whose streams carry their size (JPEG-LS, MPEG-4 and the like)
    // give it from the first frame's header, and it must be the header's. Told
    // another size, some of them take the stream's pictures for parts of it
    // (fields of an interlaced frame) and write where no picture was made.
    std::unique_ptr<VideoCodec> heard = ReadFirstHeader(false);
    int32_t w = 0, h = 0;
    const bool streamSize = heard && heard->StreamSize(w, h);
    if (streamSize && (w != width || h != height)) {
        r.SetError(kAviFrameError);
        return false;
    }
    if (!streamSize) {
        // The stream carries no size (FFV1, Snow, Cinepak and the like): the
        // decoder is told the header's and decodes a picture of that size from
        // one key frame, which must hold it.
        if (!PictureFitsFrames(true)) {
            r.SetError(kAviFrameError);
            return false;
        }
        heard = ReadFirstHeader(true);
    }
    codec = VideoCodec::Open(compression, width, height, bitCount, extraData, !streamSize);
    codecNext = codecHave = -1;
    if (!codec) return true;
    // The first frame tells whether the video is grey and how deep its samples
    // are, where the decoder's own data do not. The information asks for no
    // picture; an open for the pictures decodes the first where its header did
    // not tell (and keeps it for the first read).
    const VideoCodec* told = heard && heard->StreamFormatKnown() ? heard.get() : nullptr;
    if (!told && !codec->StreamFormatKnown() && pictures) {
        ImageFileIter probe(nullptr, nullptr);
        DecodeCodecFrame(0, probe);
    }
    if (!told && codec->StreamFormatKnown()) told = codec.get();
    if (!told) return true;
    r.channels = told->StreamIsGrey() ? 1 : 3;
    r.bitsPerSample = told->StreamBits();
    return true;
}

std::unique_ptr<VideoCodec> AviReader::ReadFirstHeader(bool tellSize) {
    // The first frame is read for its header only: decoders that can skip a
    // picture make none, the others decode it within the bound they were opened
    // with. A decoder that skipped a picture is not used for the pictures, since
    // it may keep a part of the skipped one (the first field of an interlaced
    // frame) that the next would be written into.
    auto open = [&] {
        codec = VideoCodec::Open(compression, width, height, bitCount, extraData, tellSize);
        codecNext = codecHave = -1;
        return codec != nullptr;
    };
    if (!open()) return nullptr;
    ImageFileIter probe(nullptr, nullptr);
    int32_t w = 0, h = 0;
    if (!codec->StreamFormatKnown() || (!tellSize && !codec->StreamSize(w, h))) {
        codec->SkipPictures(true);
        DecodeCodecFrame(0, probe);
        codec->SkipPictures(false);
    }
    // Without the size told, a decoder that did not find the size while
    // skipping is given the first picture to decode, a fresh one.
    if (!tellSize && !codec->StreamSize(w, h) && open()) DecodeCodecFrame(0, probe);
    std::unique_ptr<VideoCodec> heard = std::move(codec);
    codecNext = codecHave = -1;
    return heard;
}

bool AviReader::ReadCodecFrame(int32_t n, ImageFileIter& r) {
    return DecodeCodecFrame(n, r) && codec->PictureToImage(r);
}

bool AviReader::DecodeCodecFrame(int32_t n, ImageFileIter& r) {
    // A frame of no bytes repeats the one before it.
    int32_t want = n;
    while (want > 0 && frames[size_t(want)].size == 0)
        --want;
    if (codecHave != want) {
        const auto after = std::upper_bound(keyFrames.begin(), keyFrames.end(), want);
        const int32_t key = after == keyFrames.begin() ? 0 : *(after - 1);
        int32_t start = key;
        if (codecNext > key && codecNext <= want) {
            start = codecNext;
        } else if (codecNext >= 0) {
            codec->Flush();
        }
        codecNext = codecHave = -1;
        bool got = false, failed = false;
        auto take = [&] {
            int64_t index = -1;
            int result;
            while (!got && (result = codec->Receive(index)) != 0) {
                if (result < 0) {
                    failed = true;
                    return;
                }
                got = index == want;
            }
        };
        for (int32_t i = start; i <= want && !failed; ++i) {
            const Chunk c = frames[size_t(i)];
            if (c.size == 0) continue;
            // The index's size and offset must lie within the file before the
            // packet is sized from them.
            if (c.offset < 0 || c.offset + int64_t(c.size) > fileSize) {
                failed = true;
                break;
            }
            uint8_t* data = codec->NewPacket(c.size);
            if (!data) {
                r.SetOutOfMemory();
                codec->Flush();
                return false;
            }
            failed =
                !ReadAt(c.offset, data, c.size) ||
                !codec->SendPacket(i, std::binary_search(keyFrames.begin(), keyFrames.end(), i));
            if (!failed) take();
        }
        if (!failed && !got) {
            // A decoder that holds pictures back gives them out at the stream's end.
            codec->Drain();
            take();
            codec->Flush();
        } else if (!failed) {
            codecNext = want + 1;
        }
        if (failed || !got) {
            codec->Flush();
            r.SetError(kAviFrameError);
            return false;
        }
        codecHave = want;
    }
    return true;
}
