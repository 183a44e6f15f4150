// libavcodec's decoders behind the AVI reader: packets in, pictures out, and the
// pictures converted by libswscale into the rows the pixel arrays take.
#include "image/io/video_codec.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/avi_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/raw_frame.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {
constexpr int64_t kPadding = 128;
constexpr int64_t kScratch = int64_t{1} << 20;

// libavcodec's messages reach no console (damaged frames are reported by the
// reader's own messages); a decoder's warnings and errors are counted into the
// counter its context carries as user data, where it has one.
void CountComplaints(void* owner, int level, const char*, va_list) {
    if (!owner || level > AV_LOG_WARNING) return;
    if (*static_cast<const AVClass* const*>(owner) != avcodec_get_class()) return;
    if (void* counter = static_cast<const AVCodecContext*>(owner)->opaque)
        static_cast<std::atomic<int32_t>*>(counter)->fetch_add(1);
}
} // namespace

std::unique_ptr<VideoCodec> VideoCodec::Open(uint32_t fourCC, int32_t width, int32_t height,
                                             int32_t bitCount, const std::vector<uint8_t>& extra,
                                             bool tellSize) {
    static std::once_flag logging;
    std::call_once(logging, [] { av_log_set_callback(CountComplaints); });
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tags, fourCC);
    const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (!decoder) return nullptr;
    std::unique_ptr<VideoCodec> codec(new VideoCodec);
    codec->width = width;
    codec->height = height;
    AVCodecContext* c = codec->context = avcodec_alloc_context3(decoder);
    codec->packet = av_packet_alloc();
    codec->picture = av_frame_alloc();
    if (!c || !codec->packet || !codec->picture) return nullptr;
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_tag = fourCC;
    if (tellSize) {
        c->width = width;
        c->height = height;
        // The decoder's complaints and the bytes it leaves over in a packet are
        // what tells a frame of another size than the one told (Receive).
        codec->sizeTold = true;
        codec->spare = av_frame_alloc();
        c->opaque = &codec->complaints;
#ifdef AV_CODEC_FLAG_TRUNCATED
        c->flags |= AV_CODEC_FLAG_TRUNCATED;
#endif
    }
    c->bits_per_coded_sample = bitCount;
    // The stream's size is checked already; a picture the bitstream claims to be
    // much larger is refused by the decoder before it allocates it (a decoder
    // not told the size as well). The bound
    // leaves room for the padding of rows and columns to the codec's blocks and
    // for its scratch buffers, whose size is also checked against it; a picture
    // of another size within it is refused before it is converted.
    c->max_pixels = 4 * (int64_t{width} + kPadding) * (int64_t{height} + kPadding) + kScratch;
    // Slices in parallel, but no frame threads: they would hold pictures back.
    c->thread_type = FF_THREAD_SLICE;
    c->thread_count = 0;
    if (!extra.empty()) {
        c->extradata =
            static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) return nullptr;
        std::memcpy(c->extradata, extra.data(), extra.size());
        c->extradata_size = int(extra.size());
    }
    if (avcodec_open2(c, decoder, nullptr) < 0) return nullptr;
    return codec;
}

VideoCodec::~VideoCodec() {
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_frame_free(&spare);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

uint8_t* VideoCodec::NewPacket(size_t size) {
    av_packet_unref(packet);
    if (size > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return nullptr;
    if (av_new_packet(packet, int(size)) < 0) return nullptr;
    return packet->data;
}

namespace {

// The fewest bits a HuffYUV picture of the size can take: every sample of
// every plane is one Huffman code of at least one bit (chroma planes as the
// format subsamples them). A decoder told a larger picture than the frame's
// reads on beyond the packet without a word; a packet below this bound holds
// a smaller picture than the one told.
int64_t HuffyuvLeastBits(const AVCodecContext* c, int32_t width, int32_t height) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c->pix_fmt);
    if (!d) return 0;
    int64_t bits = 0;
    for (int i = 0; i < d->nb_components; ++i) {
        const bool chroma = (i == 1 || i == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        const int sw = chroma ? d->log2_chroma_w : 0, sh = chroma ? d->log2_chroma_h : 0;
        bits += int64_t{-((-width) >> sw)} * int64_t{-((-height) >> sh)};
    }
    return bits;
}

} // namespace

bool VideoCodec::SendPacket(int64_t index, bool key) {
    const AVCodecID id = context->codec_id;
    if (sizeTold && (id == AV_CODEC_ID_HUFFYUV || id == AV_CODEC_ID_FFVHUFF) &&
        int64_t{packet->size} * 8 < HuffyuvLeastBits(context, width, height)) {
        av_packet_unref(packet);
        return false;
    }
    // A Cinepak frame names its picture's size in its header (big-endian width
    // and height behind the flags and the length), which the decoder passes
    // over: a frame naming another size than the one told is refused.
    if (sizeTold && context->codec_id == AV_CODEC_ID_CINEPAK && packet->size >= 8) {
        const uint8_t* p = packet->data;
        const int32_t w = p[4] << 8 | p[5], h = p[6] << 8 | p[7];
        if (w != 0 && h != 0 && (w != width || h != height)) {
            av_packet_unref(packet);
            return false;
        }
    }
    packet->pts = packet->dts = index;
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    complaints = 0;
    const int result = avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    return result >= 0;
}

void VideoCodec::Drain() {
    avcodec_send_packet(context, nullptr);
}

int VideoCodec::Receive(int64_t& index) {
    const int result = avcodec_receive_frame(context, picture);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
    if (result < 0) return -1;
    index = picture->pts != AV_NOPTS_VALUE ? picture->pts : picture->best_effort_timestamp;
    if (sizeTold && complaints.exchange(0) > 0) return -1;
    // Bytes a packet left over are decoded as a further picture (without an
    // index of its own) when the next one is asked for; a decoder that holds
    // no pictures back is asked at once, into the spare frame.
    if (sizeTold && spare && !(context->codec->capabilities & AV_CODEC_CAP_DELAY)) {
        const int further = avcodec_receive_frame(context, spare);
        av_frame_unref(spare);
        if (further != AVERROR(EAGAIN) && further != AVERROR_EOF) return -1;
        if (complaints.exchange(0) > 0) return -1;
    }
    return 1;
}

void VideoCodec::Flush() {
    avcodec_flush_buffers(context);
}

void VideoCodec::SkipPictures(bool skip) {
    context->skip_frame = skip ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
}

namespace {

// Whether a sample format has no colour, and its bits per sample (8 or 16).
bool FormatIsGrey(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
    return d && d->nb_components <= 2 && !(d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_RGB));
}

int32_t FormatBits(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
    return d && d->comp[0].depth > 8 ? 16 : 8;
}

} // namespace

bool VideoCodec::StreamFormatKnown() const {
    return av_pix_fmt_desc_get(context->pix_fmt) != nullptr;
}

bool VideoCodec::StreamSize(int32_t& w, int32_t& h) const {
    if (context->width <= 0 || context->height <= 0) return false;
    w = context->width;
    h = context->height;
    return true;
}

bool VideoCodec::StreamIsGrey() const {
    return FormatIsGrey(context->pix_fmt);
}

int32_t VideoCodec::StreamBits() const {
    return FormatBits(context->pix_fmt);
}

bool VideoCodec::PictureIsGrey() const {
    return FormatIsGrey(picture->format);
}

int32_t VideoCodec::PictureBits() const {
    return FormatBits(picture->format);
}

bool VideoCodec::PictureToImage(ImageFileIter& r) {
    const int32_t w = width, h = height;
    const AVPixelFormat source = AVPixelFormat(picture->format);
    if (picture->width != w || picture->height != h || !av_pix_fmt_desc_get(source)) {
        r.SetError(kAviFrameError);
        return false;
    }
    const bool grey = PictureIsGrey();
    const bool deep = PictureBits() > 8;
    const AVPixelFormat target = grey ? (deep ? AV_PIX_FMT_GRAY16 : AV_PIX_FMT_GRAY8)
                                      : (deep ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24);
    scaler = sws_getCachedContext(scaler, w, h, source, w, h, target,
                                  SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                  nullptr, nullptr);
    if (!scaler) {
        r.SetError(kAviDecodeError);
        return false;
    }
    // The picture's own matrix and range, where its stream names them.
    if (!grey && !(av_pix_fmt_desc_get(source)->flags & AV_PIX_FMT_FLAG_RGB)) {
        int* inverse = nullptr;
        int* table = nullptr;
        int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler, &inverse, &sourceRange, &table, &targetRange,
                                     &brightness, &contrast, &saturation) >= 0) {
            const int space = picture->colorspace == AVCOL_SPC_UNSPECIFIED
                                  ? SWS_CS_DEFAULT
                                  : int(picture->colorspace);
            if (picture->color_range == AVCOL_RANGE_JPEG) sourceRange = 1;
            sws_setColorspaceDetails(scaler, sws_getCoefficients(space), sourceRange, table,
                                     targetRange, brightness, contrast, saturation);
        }
    }
    const int32_t samples = grey ? 1 : 3;
    const int32_t bytes = samples * (deep ? 2 : 1);
    // Rows 64-byte aligned, as libswscale's fast paths want them.
    const int64_t stride = (int64_t{w} * bytes + 63) / 64 * 64;
    std::vector<uint8_t> rows;
    try {
        rows.resize(size_t(stride * h));
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return false;
    }
    uint8_t* planes[4] = {rows.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(stride), 0, 0, 0};
    if (sws_scale(scaler, picture->data, picture->linesize, 0, h, planes, strides) != h) {
        r.SetError(kAviFrameError);
        return false;
    }
    auto sample = [&](const uint8_t* p) -> uint16_t {
        if (!deep) return uint16_t(p[0] << 8);
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    };
    if (grey) {
        SampleBuffer frame(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* p = rows.data() + stride * y;
            uint16_t* out = &frame[size_t(y) * size_t(w)];
            for (int32_t x = 0; x < w; ++x)
                out[x] = sample(p + int64_t{x} * bytes);
        }
        if (!RawFrameToImage(r, frame, w, h, true, -1)) return false;
        r.channels = 1;
    } else {
        std::unique_ptr<Arry> image = r.NewImageArray(w, h);
        if (!image) return false;
        const PixelGrid at(*image);
        const int32_t step = bytes / 3;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* p = rows.data() + stride * y;
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* q = p + int64_t{x} * bytes;
                at(x, h - 1 - y) = MakeRGB16(sample(q), sample(q + step), sample(q + 2 * step));
            }
        }
        r.HoldArray(std::move(image));
        r.channels = 3;
    }
    r.width = w;
    r.height = h;
    r.bitsPerSample = deep ? 16 : 8;
    return true;
}
