/*
 * Lets the FFmpeg muxer write to a file descriptor the caller has already opened, and supplies
 * deleters and small helpers for FFmpeg objects. attachOutputDescriptor installs a writing
 * AVIOContext whose callbacks use pread and pwrite over a DescriptorIo that keeps its own
 * position, plus open and close hooks through which the muxer can reopen only its own file, for
 * reading, on the same descriptor. closeOutputFile recognises these contexts by their close hook
 * and frees them itself; other contexts are closed through avio_closep. OutputContextDeleter calls
 * closeOutputFile before freeing the format context.
 */
#include "base/ffmpeg.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetta {

namespace {

// A file descriptor and a position of its own: the writing context and a reading one opened
// again on the same file do not move each other.
struct DescriptorIo
{
    int descriptor = -1;
    std::int64_t position = 0;
};

int errorFromErrno(int error)
{
    // FFmpeg's error codes for system errors are the negated errno values.
    return -error; // AVERROR() without its old-style cast
}

int readDescriptor(void* opaque, std::uint8_t* buffer, int size)
{
    auto* io = static_cast<DescriptorIo*>(opaque);
    for (;;) {
        // pread reads at this context's own position and leaves the descriptor's shared offset
        // alone, so the writer and a reader do not disturb each other.
        const ssize_t got =
            ::pread(io->descriptor, buffer, static_cast<std::size_t>(size), io->position);
        // A read interrupted by a signal is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errorFromErrno(errno);
        // Zero bytes means the end of the file, reported with FFmpeg's end-of-file code.
        if (got == 0)
            return errorEndOfFile();
        io->position += got;
        return static_cast<int>(got);
    }
}

int writeDescriptor(void* opaque, std::uint8_t* buffer, int size)
{
    auto* io = static_cast<DescriptorIo*>(opaque);
    std::size_t done = 0;
    // pwrite may write less than asked: if 40000 of 65536 bytes go out, the next call writes the
    // remaining 25536 at the position 40000 further on.
    while (done < static_cast<std::size_t>(size)) {
        const ssize_t put = ::pwrite(io->descriptor, buffer + done,
                                     static_cast<std::size_t>(size) - done, io->position);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return errorFromErrno(errno);
        io->position += put;
        done += static_cast<std::size_t>(put);
    }
    // The full size is reported only once every byte is written; an error midway returns the error
    // code, although the earlier bytes are on disk and the position has moved.
    return size;
}

std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence)
{
    auto* io = static_cast<DescriptorIo*>(opaque);
    // The force flag is dropped because moving this position costs nothing.
    whence &= ~AVSEEK_FORCE;
    struct stat status = {};
    // fstat runs only when the file's size is needed.
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        if (::fstat(io->descriptor, &status) != 0)
            return errorFromErrno(errno);
        if (whence == AVSEEK_SIZE)
            return status.st_size;
    }
    // Example: SEEK_END with offset -10 on a 1000-byte file gives position 990.
    std::int64_t position = offset;
    if (whence == SEEK_CUR)
        position += io->position;
    else if (whence == SEEK_END)
        position += status.st_size;
    else if (whence != SEEK_SET)
        return errorFromErrno(EINVAL);
    // A negative position is refused; a position past the end is accepted.
    if (position < 0)
        return errorFromErrno(EINVAL);
    io->position = position;
    return position;
}

AVIOContext* makeDescriptorIo(int descriptor, bool writing)
{
    // The buffer comes from av_malloc because the context frees it with av_freep.
    constexpr int bufferBytes = 64 * 1024;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(bufferBytes));
    if (buffer == nullptr)
        return nullptr;
    // The DescriptorIo is owned through the context's opaque pointer and deleted in
    // freeDescriptorIo; its position starts at 0 whatever the descriptor's own offset is.
    auto* io = new DescriptorIo{descriptor, 0};
    // A context gets either the read or the write callback, never both, and always the seek
    // callback.
    AVIOContext* context = avio_alloc_context(buffer, bufferBytes, writing ? 1 : 0, io,
                                              writing ? nullptr : readDescriptor,
                                              writing ? writeDescriptor : nullptr, seekDescriptor);
    // On failure the buffer and DescriptorIo are released and the caller receives null.
    if (context == nullptr) {
        av_free(buffer);
        delete io;
    }
    return context;
}

int freeDescriptorIo(AVIOContext* context)
{
    if (context == nullptr)
        return 0;
    // Buffered bytes are flushed first, so a failing last write shows up in the status read next.
    if (context->write_flag)
        avio_flush(context);
    const int status = context->error;
    delete static_cast<DescriptorIo*>(context->opaque);
    // The buffer is freed through the context's field, which holds the buffer the context is using
    // now; the descriptor itself is never closed here.
    av_freep(&context->buffer);
    avio_context_free(&context);
    return status;
}

// The muxer opens nothing but its own file again, for reading.
int openOwnFileAgain(AVFormatContext* context, AVIOContext** opened, const char* url, int flags,
                     AVDictionary** /*options*/)
{
    // Anything but a read of the muxer's own URL, with a context to take the descriptor from, is
    // refused with EPERM.
    if ((flags & AVIO_FLAG_WRITE) != 0 || url == nullptr || context->url == nullptr ||
        std::strcmp(url, context->url) != 0 || context->pb == nullptr)
        return errorFromErrno(EPERM);
    const auto* own = static_cast<const DescriptorIo*>(context->pb->opaque);
    *opened = makeDescriptorIo(own->descriptor, false);
    return *opened != nullptr ? 0 : errorFromErrno(ENOMEM);
}

int closeOwnFileAgain(AVFormatContext* /*context*/, AVIOContext* opened)
{
    return freeDescriptorIo(opened);
}

bool hasDescriptorIo(const AVFormatContext* context)
{
    // Only contexts set up by attachOutputDescriptor carry this close hook.
    return context->io_close2 == closeOwnFileAgain;
}

} // namespace

int attachOutputDescriptor(AVFormatContext* context, int descriptor)
{
    // The descriptor is neither duplicated nor closed here, so it has to stay open until
    // closeOutputFile has run.
    context->pb = makeDescriptorIo(descriptor, true);
    if (context->pb == nullptr)
        return errorFromErrno(ENOMEM);
    // The custom-I/O flag tells libavformat that pb belongs to the caller, so it does not open or
    // close a file of its own.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = openOwnFileAgain;
    context->io_close2 = closeOwnFileAgain;
    return 0;
}

int closeOutputFile(AVFormatContext* context)
{
    if (context->pb == nullptr)
        return 0;
    // These contexts were not opened by avio_open, so they are released by freeDescriptorIo
    // instead of avio_closep.
    if (hasDescriptorIo(context)) {
        const int status = freeDescriptorIo(context->pb);
        context->pb = nullptr;
        return status;
    }
    // An earlier write error takes precedence over the result of closing.
    int status = context->pb->error;
    const int closed = avio_closep(&context->pb);
    if (status >= 0)
        status = closed;
    return status;
}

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
    // The output file is closed first, while the format context still holds its pb pointer.
    closeOutputFile(context);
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
    // A null `prepared` lets FFmpeg allocate the context; when opening fails a prepared context is
    // freed too, so the caller must not use it again, and `status` receives the code.
    const int result = avformat_open_input(&context, encodedPath.constData(), nullptr, nullptr);
    if (status != nullptr)
        *status = result;
    if (result < 0)
        return InputContextPtr();
    return InputContextPtr(context);
}

} // namespace lumetta
