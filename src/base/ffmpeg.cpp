#include "base/ffmpeg.h"

namespace lumetta {

QString ffmpegErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer);
}

void CodecContextDeleter::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

void FrameDeleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void PacketDeleter::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

void InputContextDeleter::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

void OutputContextDeleter::operator()(AVFormatContext* context) const
{
    if (context->pb != nullptr)
        avio_closep(&context->pb);
    avformat_free_context(context);
}

void ResamplerDeleter::operator()(SwrContext* context) const
{
    swr_free(&context);
}

void ScalerDeleter::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}

void AudioFifoDeleter::operator()(AVAudioFifo* fifo) const
{
    av_audio_fifo_free(fifo);
}

InputContextPtr openInputContext(const QByteArray& encodedPath, int* status,
                                 AVFormatContext* prepared)
{
    // avformat_open_input frees the context itself when it fails.
    AVFormatContext* context = prepared;
    const int result = avformat_open_input(&context, encodedPath.constData(), nullptr, nullptr);
    if (status != nullptr)
        *status = result;
    if (result < 0)
        return InputContextPtr();
    return InputContextPtr(context);
}

} // namespace lumetta
