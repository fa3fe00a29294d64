#pragma once

// The FFmpeg C API as the rest of the program uses it: one owner type for each kind of object,
// so that nothing is freed by hand, and the macros that do not compile cleanly as C++.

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

namespace lumetta {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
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

// FFmpeg's text for an error code, "Invalid data found when processing input" and so on.
QString ffmpegErrorText(int code);

struct CodecContextDeleter
{
    void operator()(AVCodecContext* context) const;
};
struct FrameDeleter
{
    void operator()(AVFrame* frame) const;
};
struct PacketDeleter
{
    void operator()(AVPacket* packet) const;
};
// A context opened by avformat_open_input.
struct InputContextDeleter
{
    void operator()(AVFormatContext* context) const;
};
// A context made by avformat_alloc_output_context2; its file, when open, is closed first.
struct OutputContextDeleter
{
    void operator()(AVFormatContext* context) const;
};
struct ResamplerDeleter
{
    void operator()(SwrContext* context) const;
};
struct ScalerDeleter
{
    void operator()(SwsContext* context) const;
};
struct AudioFifoDeleter
{
    void operator()(AVAudioFifo* fifo) const;
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// Options handed to an FFmpeg function that takes them by address and leaves behind those it did
// not use; freed with the owner whatever happened in between.
class OptionDictionary
{
public:
    OptionDictionary() = default;
    ~OptionDictionary() { av_dict_free(&m_dictionary); }
    OptionDictionary(const OptionDictionary&) = delete;
    OptionDictionary& operator=(const OptionDictionary&) = delete;

    // Returns an FFmpeg status.
    int set(const char* key, const char* value)
    {
        return av_dict_set(&m_dictionary, key, value, 0);
    }
    AVDictionary** address() { return &m_dictionary; }

private:
    AVDictionary* m_dictionary = nullptr;
};

inline FramePtr makeFrame()
{
    return FramePtr(av_frame_alloc());
}
inline PacketPtr makePacket()
{
    return PacketPtr(av_packet_alloc());
}

// Gives an output context a file that the caller has opened (for reading and writing) and keeps
// open until the context is gone: nothing is opened by name, so nothing but that file is written.
// The muxer may seek in it and may read it again (the MP4 muxer does, to put its index first),
// through its own position. Returns an FFmpeg status.
int attachOutputDescriptor(AVFormatContext* context, int descriptor);
// Writes out what is buffered and lets go of the context's file, whichever way it was opened;
// returns the first write error, or 0.
int closeOutputFile(AVFormatContext* context);

// Opens `path` for reading (format probed); null when it cannot be opened, with the FFmpeg
// status in `status` when given. `prepared`, when given, is an allocated context to open with
// (its callbacks already set); it is consumed either way.
InputContextPtr openInputContext(const QByteArray& encodedPath, int* status = nullptr,
                                 AVFormatContext* prepared = nullptr);

} // namespace lumetta
