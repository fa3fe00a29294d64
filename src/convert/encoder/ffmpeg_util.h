/*
 * Makes FFmpeg objects owned by std::unique_ptr, whose deleters call the matching FFmpeg release
 * function. It exposes FFmpeg macros as constexpr functions and turns FFmpeg error codes into
 * text.
 */
#pragma once

// Small helpers around the FFmpeg C API: owners for its objects and the macros that do not
// compile cleanly as C++.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>

#include <QString>

namespace lumetta::encoder {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
// These macros expand to C-style casts, which is why old-style-cast warnings are switched off
// around the four wrappers.
inline constexpr int errorAgain()
{
    return AVERROR(EAGAIN);
}
inline constexpr int errorEndOfFile()
{
    return AVERROR_EOF;
}
inline constexpr std::int64_t noTimestamp()
{
    return AV_NOPTS_VALUE;
}
inline constexpr std::int64_t timeBase()
{
    return AV_TIME_BASE;
}
#pragma GCC diagnostic pop

// av_strerror fills a zeroed buffer of AV_ERROR_MAX_STRING_SIZE bytes, and the text is read in the
// local 8-bit encoding.
inline QString ffmpegErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer);
}

struct CodecContextDeleter
{
    // avcodec_free_context takes the pointer's address so it can null it. Passing a local copy is
    // enough, since unique_ptr stops using the pointer once it calls the deleter.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct InputContextDeleter
{
    // avformat_close_input both closes an opened input and frees its context.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct ResamplerDeleter
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct ScalerDeleter
{
    // sws_freeContext and av_audio_fifo_free take the pointer itself rather than its address.
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct AudioFifoDeleter
{
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// The returned pointer is null when allocation fails.
inline FramePtr makeFrame()
{
    return FramePtr(av_frame_alloc());
}
inline PacketPtr makePacket()
{
    return PacketPtr(av_packet_alloc());
}

} // namespace lumetta::encoder
