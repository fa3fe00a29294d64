/*
 * Routes FFmpeg's log through logCallback. Only errors from a codec or format context whose opaque
 * points at a LibraryLogSink reach that sink, and every other line is dropped. The sink counts
 * each error and keeps the first few distinct texts under a mutex, so it can be read while
 * contexts are logging.
 */
#include "media/library_log.h"

#include <array>
#include <cstdarg>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace lumetta {

namespace {

void logCallback(void* context, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR || context == nullptr)
        return;
    // Every FFmpeg context passed to the log callback starts with a pointer to its AVClass, which
    // tells a codec context from a format context.
    const AVClass* contextClass = *static_cast<const AVClass* const*>(context);
    void* opaque = nullptr;
    if (contextClass == avcodec_get_class())
        opaque = static_cast<AVCodecContext*>(context)->opaque;
    else if (contextClass == avformat_get_class())
        opaque = static_cast<AVFormatContext*>(context)->opaque;
    // fromOpaque accepts only a pointer whose tag field matches, so an opaque set for another
    // purpose yields no sink.
    LibraryLogSink* sink = LibraryLogSink::fromOpaque(opaque);
    if (sink == nullptr)
        return;
    std::array<char, 512> line{};
    int printPrefix = 0;
    va_list copy;
    // The line is formatted from a copy, leaving the caller's va_list untouched; text beyond the
    // 512-byte buffer is cut off.
    va_copy(copy, arguments);
    av_log_format_line2(nullptr, level, format, copy, line.data(), static_cast<int>(line.size()),
                        &printPrefix);
    va_end(copy);
    sink->add(QString::fromUtf8(line.data()).trimmed());
}

} // namespace

void installLibraryLog()
{
    av_log_set_callback(logCallback);
}

void LibraryLogSink::attach(AVFormatContext* context)
{
    if (context != nullptr)
        context->opaque = this;
}

void LibraryLogSink::attach(AVCodecContext* context)
{
    if (context != nullptr)
        context->opaque = this;
}

LibraryLogSink* LibraryLogSink::fromOpaque(void* opaque)
{
    auto* sink = static_cast<LibraryLogSink*>(opaque);
    return sink != nullptr && sink->m_tag == tag ? sink : nullptr;
}

void LibraryLogSink::add(const QString& text)
{
    const std::lock_guard lock(m_mutex);
    ++m_errorCount;
    if (!text.isEmpty() && m_firstErrors.size() < keptErrors && !m_firstErrors.contains(text))
        m_firstErrors.append(text);
}

int LibraryLogSink::errorCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_errorCount;
}

QStringList LibraryLogSink::firstErrors() const
{
    const std::lock_guard lock(m_mutex);
    return m_firstErrors;
}

} // namespace lumetta
