/*
 * Reads back a written MPEG program stream through libavformat and libavcodec, so tests can check
 * the encoder's output. StreamFile opens the file and probes its streams; each helper builds its
 * own, and an empty or failed result stands for a file that could not be opened. codedPictures
 * scans the video packets for start codes to get each picture's type, GOP start and trailing zero
 * bytes; bufferUnderflows replays those sizes through a model of the decoder buffer.
 * forEachDecodedPicture and decodeAudio send every packet to a decoder and empty it after each
 * one, then flush it at the end.
 */
#pragma once

// Looks inside a written program stream with libavformat and libavcodec: the coded size and type
// of every picture in decoding order, the decoded pictures and the decoded sound.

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
    // Channel by channel within each frame: left, right, left, right for stereo.
    std::vector<std::int16_t> samples; // interleaved
    int channels = 0;
    int sampleRateHz = 0;
    // Set once the file was opened and decoded to its end, even if no samples came out.
    bool ok = false;

    std::int64_t frames() const
    {
        // Sample frames, not samples: 88,200 stereo values are 44,100 frames. Zero channels gives
        // 0 instead of dividing by zero.
        return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
};

struct StreamFile
{
    // Owns the context; context is only a plain pointer to the same object, or null.
    InputContextPtr owner;
    AVFormatContext* context = nullptr;
    explicit StreamFile(const QString& path) : owner(openInputContext(QFile::encodeName(path)))
    {
        // A file whose streams cannot be probed is treated like one that failed to open, so
        // callers test context alone.
        if (owner && avformat_find_stream_info(owner.get(), nullptr) < 0)
            owner.reset();
        // Taken after the possible reset, so it is null whenever owner is empty.
        context = owner.get();
    }
};

struct CodedPicture
{
    std::int64_t bytes = 0;
    // Counted back from the packet's end, so a slice ending in a zero byte adds to the count.
    std::int64_t stuffingBytes = 0; // zero bytes after the last slice
    char type = '?';                // 'I', 'P' or 'B'
    bool groupStart = false;        // a GOP header comes first
};

// Each coded picture in decoding order (the demuxer's parser joins each picture's packets,
// headers included).
inline std::vector<CodedPicture> codedPictures(const QString& path)
{
    std::vector<CodedPicture> pictures;
    StreamFile file(path);
    if (file.context == nullptr)
        return pictures;
    const int video = av_find_best_stream(file.context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return pictures;
    const PacketPtr packet = makePacket();
    while (av_read_frame(file.context, packet.get()) >= 0) {
        if (packet->stream_index == video) {
            CodedPicture picture;
            picture.bytes = packet->size;
            const std::uint8_t* data = packet->data;
            const int size = packet->size;
            // Looks for the 00 00 01 start code prefix; i + 5 < size keeps the byte read for the
            // picture type inside the packet.
            for (int i = 0; i + 5 < size; ++i) {
                if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
                    continue;
                if (data[i + 3] == 0xb8)
                    picture.groupStart = true;
                if (data[i + 3] == 0x00) {
                    // The picture coding type is 3 bits of the sixth byte after the prefix starts:
                    // 0x08 there gives 1, that is 'I', and 0 gives '?'. The scan stops at the
                    // first picture header.
                    picture.type = "?IPB"[std::min((data[i + 5] >> 3) & 7, 3)];
                    break;
                }
            }
            for (int i = size - 1; i >= 0 && data[i] == 0; --i)
                ++picture.stuffingBytes;
            pictures.push_back(picture);
        }
        // Each packet is released before the next read reuses it.
        av_packet_unref(packet.get());
    }
    return pictures;
}

inline std::vector<std::int64_t> codedPictureBytes(const QString& path)
{
    std::vector<std::int64_t> sizes;
    for (const CodedPicture& picture : codedPictures(path))
        sizes.push_back(picture.bytes);
    return sizes;
}

// Calls `visit` with each decoded picture of the video stream, in display order.
template <typename Visit> bool forEachDecodedPicture(const QString& path, Visit visit)
{
    StreamFile file(path);
    if (file.context == nullptr)
        return false;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(file.context, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr)
        return false;
    const CodecContextPtr decoder(avcodec_alloc_context3(codec));
    // Codec parameters are copied from the stream before opening, or the decoder would not know
    // the size and format.
    avcodec_parameters_to_context(decoder.get(), file.context->streams[index]->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    const PacketPtr packet = makePacket();
    const FramePtr frame = makeFrame();
    auto drain = [&] {
        // A decoder may return no frames, or several, for one packet, so it is emptied after every
        // packet, not only after video packets.
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            visit(*frame);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(file.context, packet.get()) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet starts the flush, so the pictures still held for reordering reach visit.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return true;
}

// The decoder buffer of the disc standards: full at the start, filled at the maximum rate up to
// its size, and one picture taken out per frame period. Counts the pictures that are not wholly
// in the buffer when their time comes.
inline int bufferUnderflows(const std::vector<std::int64_t>& pictureBytes, double bufferBits,
                            double maxRateBitsPerSecond, double framesPerSecond)
{
    // Full at the start. Each frame a picture is taken out, then rate ÷ fps bits flow in, capped
    // at the buffer size. With 1,000,000 bits, 2,500,000 bits/s and 25 fps, 100,000 bits come in
    // per frame; a 150,000-byte picture (1,200,000 bits) underflows and leaves only those 100,000
    // bits.
    double fullness = bufferBits;
    int underflows = 0;
    for (const std::int64_t bytes : pictureBytes) {
        const double bits = static_cast<double>(bytes) * 8.0;
        if (bits > fullness) {
            ++underflows;
            // After an underflow the buffer counts as empty, so one large picture also puts the
            // pictures that follow at risk.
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
            // Channels and rate are taken from each frame in turn, so the values left are those of
            // the last frame.
            result.channels = frame->ch_layout.nb_channels;
            result.sampleRateHz = frame->sample_rate;
            const auto format = static_cast<AVSampleFormat>(frame->format);
            for (int i = 0; i < frame->nb_samples; ++i) {
                for (int c = 0; c < result.channels; ++c) {
                    std::int16_t value = 0;
                    // Only signed 16-bit samples are read. In the planar form each channel has its
                    // own plane, indexed by i; in the packed form all channels share plane 0,
                    // indexed by i × channels + c.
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
    // The flush returns the samples the decoder still holds, so the end of the sound is not lost.
    avcodec_send_packet(decoder, nullptr);
    drain();
    result.ok = true;
    return result;
}

} // namespace lumetta::encoder_testing
