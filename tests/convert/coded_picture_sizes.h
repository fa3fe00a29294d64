#pragma once

// Looks inside a written program stream with libavformat and libavcodec: the coded size of every
// picture in decoding order, and the decoded sound.

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QFile>
#include <QString>

#include "base/ffmpeg.h"

namespace lumetta::encoder_testing {

struct DecodedAudio
{
    std::vector<std::int16_t> samples; // interleaved
    int channels = 0;
    int sampleRateHz = 0;
    bool ok = false;

    std::int64_t frames() const
    {
        return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
};

struct StreamFile
{
    InputContextPtr owner;
    AVFormatContext* context = nullptr;
    explicit StreamFile(const QString& path) : owner(openInputContext(QFile::encodeName(path)))
    {
        if (owner && avformat_find_stream_info(owner.get(), nullptr) < 0)
            owner.reset();
        context = owner.get();
    }
};

// The bytes of each coded picture, in decoding order (the demuxer's parser joins each picture's
// packets, headers included).
inline std::vector<std::int64_t> codedPictureBytes(const QString& path)
{
    std::vector<std::int64_t> sizes;
    StreamFile file(path);
    if (file.context == nullptr)
        return sizes;
    const int video = av_find_best_stream(file.context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return sizes;
    const PacketPtr packet = makePacket();
    while (av_read_frame(file.context, packet.get()) >= 0) {
        if (packet->stream_index == video)
            sizes.push_back(packet->size);
        av_packet_unref(packet.get());
    }
    return sizes;
}

// The decoder buffer of the disc standards: full at the start, filled at the maximum rate up to
// its size, and one picture taken out per frame period. Counts the pictures that are not wholly
// in the buffer when their time comes.
inline int bufferUnderflows(const std::vector<std::int64_t>& pictureBytes, double bufferBits,
                            double maxRateBitsPerSecond, double framesPerSecond)
{
    double fullness = bufferBits;
    int underflows = 0;
    for (const std::int64_t bytes : pictureBytes) {
        const double bits = static_cast<double>(bytes) * 8.0;
        if (bits > fullness) {
            ++underflows;
            fullness = 0.0;
        } else {
            fullness -= bits;
        }
        fullness = std::min(bufferBits, fullness + maxRateBitsPerSecond / framesPerSecond);
    }
    return underflows;
}

inline DecodedAudio decodeAudio(const QString& path)
{
    DecodedAudio result;
    StreamFile file(path);
    if (file.context == nullptr)
        return result;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(file.context, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr)
        return result;
    const CodecContextPtr decoderOwner(avcodec_alloc_context3(codec));
    AVCodecContext* decoder = decoderOwner.get();
    avcodec_parameters_to_context(decoder, file.context->streams[index]->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0)
        return result;
    const PacketPtr packetOwner = makePacket();
    const FramePtr frameOwner = makeFrame();
    AVPacket* packet = packetOwner.get();
    AVFrame* frame = frameOwner.get();
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            result.channels = frame->ch_layout.nb_channels;
            result.sampleRateHz = frame->sample_rate;
            const auto format = static_cast<AVSampleFormat>(frame->format);
            for (int i = 0; i < frame->nb_samples; ++i) {
                for (int c = 0; c < result.channels; ++c) {
                    std::int16_t value = 0;
                    if (format == AV_SAMPLE_FMT_S16P)
                        value = reinterpret_cast<const std::int16_t*>(frame->extended_data[c])[i];
                    else if (format == AV_SAMPLE_FMT_S16)
                        value = reinterpret_cast<const std::int16_t*>(
                            frame->extended_data[0])[i * result.channels + c];
                    result.samples.push_back(value);
                }
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(file.context, packet) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    result.ok = true;
    return result;
}

} // namespace lumetta::encoder_testing
