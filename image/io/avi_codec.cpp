// The AVI reader's path for codecs it does not decode itself: the frames' chunks,
// found by the own RIFF reader, go as packets to libavcodec. Frames of codecs
// that predict from earlier frames are decoded from the key frame before them,
// or on from the frame decoded last, so that reading a video in order decodes
// every packet once.
#include "image/io/avi_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/video_codec.h"

#include <algorithm>

void AviReader::OpenCodec(ImageFileIter& r, bool pictures) {
    codec = VideoCodec::Open(compression, width, height, bitCount, extraData);
    codecTried = true;
    codecNext = codecHave = -1;
    if (!codec || frames.empty()) return;
    // The first frame tells whether the video is grey and how deep its samples
    // are, where the decoder's own data do not. It is read for its header only:
    // decoders that can skip a picture make none, the others decode it within
    // the bound they were opened with (and keep it for the first read).
    ImageFileIter probe(nullptr, nullptr);
    if (!codec->StreamFormatKnown()) {
        codec->SkipPictures(true);
        DecodeCodecFrame(0, probe);
        codec->SkipPictures(false);
    }
    // The information asks for no picture; an open for the pictures decodes
    // the first where its header did not tell.
    if (!codec->StreamFormatKnown() && pictures) DecodeCodecFrame(0, probe);
    if (!codec->StreamFormatKnown()) return;
    r.channels = codec->StreamIsGrey() ? 1 : 3;
    r.bitsPerSample = codec->StreamBits();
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
