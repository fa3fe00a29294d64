/*
 * Opens the output files through libavformat muxers, takes the coded packets and finally puts the
 * finished files in place. One file carries both streams when the video and audio paths are equal;
 * otherwise the video goes to a raw MPEG-1 or MPEG-2 stream and the audio to a file of its own.
 * Each file is written under a temporary name held by a PendingFile, which the muxer reaches
 * through that file's descriptor. After open, packets go in through writeVideo and writeAudio;
 * finish writes trailers and closes each file whose header was written, and place then commits or
 * discards the temporary files.
 */
#include "convert/encoder/stream_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QFile>

#include "convert/encoder/conversion_statistics.h"

namespace lumetta::encoder {

namespace {

// The MPEG program stream muxers of the disc types.
bool isProgramStream(const AVOutputFormat& format)
{
    // Matched by the muxer's short name exactly: "dvd" matches, while "mpegts" does not.
    for (const char* name : {"mpeg", "vcd", "svcd", "dvd"}) {
        if (std::strcmp(format.name, name) == 0)
            return true;
    }
    return false;
}

// A stream described by its encoder; null when out of memory.
AVStream* addStream(AVFormatContext& context, const AVCodecContext& encoder)
{
    AVStream* stream = avformat_new_stream(&context, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, &encoder) < 0)
        return nullptr;
    // The muxer may still change this time base in avformat_write_header, which is why write
    // rescales each packet to stream->time_base rather than to the encoder's.
    stream->time_base = encoder.time_base;
    return stream;
}

Error outOfMemory(const QString& path)
{
    return writeError(path, QStringLiteral("out of memory while opening the file"));
}

} // namespace

Error writeError(const QString& path, const QString& problem)
{
    return Error{QStringLiteral("cannot write %1: %2").arg(path, problem),
                 ErrorCode::OutputUnwritable};
}

bool needsGlobalHeaders(const EncoderSettings& settings)
{
    // Only the single file is written with the preset's muxer (see open), so only there can its
    // AVFMT_GLOBALHEADER flag matter; an unknown muxer name also gives false.
    if (settings.codec.muxerName.isEmpty() || settings.videoFile != settings.audioFile)
        return false;
    const AVOutputFormat* format =
        av_guess_format(settings.codec.muxerName.toLatin1().constData(), nullptr, nullptr);
    return format != nullptr && (format->flags & AVFMT_GLOBALHEADER) != 0;
}

Result<std::unique_ptr<StreamWriter>> StreamWriter::open(const EncoderSettings& settings,
                                                         const AVCodecContext& videoEncoder,
                                                         const AVCodecContext& audioEncoder)
{
    std::unique_ptr<StreamWriter> writer(new StreamWriter(settings));
    writer->m_singleFile = settings.videoFile == settings.audioFile;
    writer->m_video.path = settings.videoFile;
    writer->m_audio.path = settings.audioFile;
    if (writer->m_singleFile) {
        Result<void> opened = writer->openFile(writer->m_video, settings.codec.muxerName,
                                               &videoEncoder, &audioEncoder);
        if (!opened)
            return opened.error();
        return writer;
    }
    // The video file is opened first and the audio file only when that succeeded; a failure of
    // either returns its error and the writer is released.
    Result<void> opened = writer->openFile(writer->m_video,
                                           settings.mpeg2 ? QStringLiteral("mpeg2video")
                                                          : QStringLiteral("mpeg1video"),
                                           &videoEncoder, nullptr);
    if (opened) {
        opened = writer->openFile(writer->m_audio, settings.codec.audioStreamFormat, nullptr,
                                  &audioEncoder);
    }
    if (!opened)
        return opened.error();
    return writer;
}

Result<void> StreamWriter::openFile(File& file, const QString& muxerName,
                                    const AVCodecContext* videoEncoder,
                                    const AVCodecContext* audioEncoder)
{
    Result<PendingFile> pending = PendingFile::create(file.path);
    if (!pending)
        return pending.error();
    file.pending.emplace(std::move(pending).value());
    // The muxer knows the file by its temporary name, which it only ever opens again through
    // the descriptor (see attachOutputDescriptor).
    const QByteArray encodedPath = QFile::encodeName(file.pending->temporaryPath());
    const QByteArray muxer = muxerName.toLatin1();
    AVFormatContext* allocated = nullptr;
    int status = avformat_alloc_output_context2(&allocated, nullptr, muxer.constData(),
                                                encodedPath.constData());
    file.context.reset(allocated);
    if (status < 0 || !file.context)
        return writeError(file.path,
                          QStringLiteral("the %1 format is not available").arg(muxerName));
    AVFormatContext* context = file.context.get();
    const CodecPreset& preset = m_settings.codec;
    // Only a file with both streams gets the program stream settings: the packet size, the maximum
    // delay, the mux rate when positive and the preload in microseconds, e.g. 0.5 s becomes
    // 500000.
    if (videoEncoder != nullptr && audioEncoder != nullptr) {
        context->packet_size = static_cast<unsigned int>(preset.packetSizeBytes);
        context->max_delay = static_cast<int>(preset.muxMaxDelaySeconds * timeBase());
        if (preset.muxRateBitsPerSecond > 0)
            av_opt_set_int(context->priv_data, "muxrate", preset.muxRateBitsPerSecond, 0);
        av_opt_set_int(context->priv_data, "preload",
                       static_cast<std::int64_t>(preset.muxPreloadSeconds * 1e6), 0);
    }
    OptionDictionary muxerOptions;
    // A negative result from setting the option is reported as lack of memory.
    if (preset.indexAtFront && muxerOptions.set("movflags", "+faststart") < 0)
        return outOfMemory(file.path);
    if (videoEncoder != nullptr) {
        AVStream* stream = addStream(*context, *videoEncoder);
        if (stream == nullptr)
            return outOfMemory(file.path);
        file.videoStream = stream;
        stream->avg_frame_rate = videoEncoder->framerate;
        // The muxer sizes its buffers from the encoder's buffer size and maximum rate.
        for (int i = 0; i < videoEncoder->nb_coded_side_data; ++i) {
            const AVPacketSideData& data = videoEncoder->coded_side_data[i];
            std::uint8_t* copy = av_stream_new_side_data(stream, data.type, data.size);
            if (copy == nullptr)
                return outOfMemory(file.path);
            std::memcpy(copy, data.data, data.size);
            // A program stream muxer allows the decoder 6 KiB more than the buffer size it is
            // given and fills it that far when it can: it is given the player's buffer (the
            // type's size) less that.
            constexpr std::int64_t muxerSlackBits = 6 * 1024 * 8;
            // With a buffer of 1835008 bits the muxer is told 1835008 - 49152 = 1785856; a buffer
            // of 98304 bits or less keeps the encoder's own size.
            if (data.type == AV_PKT_DATA_CPB_PROPERTIES && isProgramStream(*context->oformat) &&
                preset.vbvBufferBits > 2 * muxerSlackBits) {
                auto* properties = reinterpret_cast<AVCPBProperties*>(copy);
                properties->buffer_size = preset.vbvBufferBits - muxerSlackBits;
            }
        }
    }
    if (audioEncoder != nullptr) {
        file.audioStream = addStream(*context, *audioEncoder);
        if (file.audioStream == nullptr)
            return outOfMemory(file.path);
    }
    // Muxers flagged AVFMT_NOFILE do no file I/O of their own, so only the others are given the
    // pending file's descriptor.
    if ((context->oformat->flags & AVFMT_NOFILE) == 0) {
        status = attachOutputDescriptor(context, file.pending->descriptor());
        if (status < 0)
            return writeError(file.path, ffmpegErrorText(status));
    }
    status = avformat_write_header(context, muxerOptions.address());
    if (status < 0)
        return writeError(file.path, ffmpegErrorText(status));
    // Set only after the header succeeded, so finish passes over a file whose opening failed part
    // way.
    file.headerWritten = true;
    return {};
}

Result<void> StreamWriter::write(File& file, AVStream* stream, AVPacket& packet, AVRational from)
{
    // Timestamps move from the caller's time base to the stream's, e.g. pts 3 at 1/25 becomes
    // 10800 at 1/90000.
    packet.stream_index = stream->index;
    av_packet_rescale_ts(&packet, from, stream->time_base);
    int status = 0;
    {
        // Only the muxing call itself is counted in m_muxSeconds.
        const StageTimer timer(m_muxSeconds);
        status = av_interleaved_write_frame(file.context.get(), &packet);
    }
    if (status < 0)
        return writeError(file.path, ffmpegErrorText(status));
    return {};
}

Result<void> StreamWriter::writeVideo(AVPacket& packet, AVRational from)
{
    return write(m_video, m_video.videoStream, packet, from);
}

Result<void> StreamWriter::writeAudio(AVPacket& packet, AVRational from)
{
    // In a single file the audio stream belongs to the video file's context.
    File& file = m_singleFile ? m_video : m_audio;
    return write(file, file.audioStream, packet, from);
}

Result<void> StreamWriter::finish()
{
    for (File* file : {&m_video, &m_audio}) {
        if (!file->context || !file->headerWritten)
            continue;
        // The file is closed even when the trailer failed, and the trailer's error is reported
        // before the close's; clearing headerWritten first makes a second finish skip the file.
        // The loop returns at the first failing file, leaving any later one unfinished.
        int status = av_write_trailer(file->context.get());
        file->headerWritten = false;
        const int closed = closeOutputFile(file->context.get());
        if (status >= 0)
            status = closed;
        if (status < 0)
            return writeError(file->path, ffmpegErrorText(status));
    }
    return {};
}

Result<OutputPlacement> StreamWriter::place(bool stopped, std::int64_t framesWritten)
{
    std::vector<PendingFile*> files;
    for (File* file : {&m_video, &m_audio}) {
        if (file->pending)
            files.push_back(&*file->pending);
    }
    // A stopped job must not replace earlier output with part of the show.
    if (stopped) {
        // Part of the show replaces nothing: earlier files stay as a set, and a stop before the
        // first frame leaves no file at all.
        const bool taken = std::any_of(files.begin(), files.end(), [](const PendingFile* file) {
            return file->targetExists();
        });
        // When any target exists every file is discarded, so the earlier files stay together as a
        // set.
        if (taken || framesWritten == 0) {
            for (PendingFile* file : files)
                file->discard();
            return taken ? OutputPlacement::KeptEarlier : OutputPlacement::NothingWritten;
        }
        for (PendingFile* file : files) {
            // Returns at the first file whose target turned out to be taken; files committed
            // before it stay committed and later ones stay pending.
            Result<bool> placed = file->commitIfFree();
            if (!placed)
                return placed.error();
            if (!*placed)
                return OutputPlacement::KeptEarlier;
        }
        return OutputPlacement::Written;
    }
    // A finished job commits every file in turn; the first failing commit returns its error and
    // the files after it are left uncommitted.
    for (PendingFile* file : files) {
        if (Result<void> committed = file->commit(); !committed)
            return committed.error();
    }
    return OutputPlacement::Written;
}

} // namespace lumetta::encoder
