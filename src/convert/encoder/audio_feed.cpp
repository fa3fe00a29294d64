/*
 * Decodes a list of music files one after another on its own thread and resamples them to one
 * rate, channel layout and sample format. It encodes them with MPEG audio layer II or a named
 * FFmpeg encoder into packets queued for a consumer. The calls go in this order: openEncoder,
 * start, then next until the stream ends, then stop, which the destructor also calls; checkFile
 * probes a file without an encoder. Samples pass through a resampler into a FIFO, which
 * encodeFromFifo empties in whole encoder frames. After the last file, a mark holds the sample
 * where the music ends, then silent packets follow until production stops. The first error is kept
 * for failure() and closes the queue.
 */
#include "convert/encoder/audio_feed.h"

#include <chrono>
#include <vector>

#include "base/input_file.h"
#include "media/audio_info.h"

namespace lumetta::encoder {

namespace {

// What openInput leaves open for reading: the container, the decoder and the chosen audio stream's
// index, which stays -1 until one is found.
struct OpenedInput
{
    InputContextPtr format;
    CodecContextPtr decoder;
    int streamIndex = -1;
};

// Telephone sound is 8000 Hz, studio recordings go to 384 kHz; the bounds leave room on both
// sides.
constexpr int lowestMusicSampleRateHz = 1000;
constexpr int highestMusicSampleRateHz = 1000000;

// Every reading problem carries ErrorCode::InputUnreadable, with the path in its text.
Error musicError(const QString& path, const QString& reason)
{
    return Error{QStringLiteral("cannot read music file %1: %2").arg(path, reason),
                 ErrorCode::InputUnreadable};
}

Result<OpenedInput> openInput(const QString& path, LibraryLogSink* log = nullptr)
{
    // A non-empty problem text from inputFileProblem refuses the file before FFmpeg opens it.
    if (const QString problem = inputFileProblem(path, InputFileKind::Music); !problem.isEmpty())
        return musicError(path, problem);
    OpenedInput input;
    AVFormatContext* prepared = avformat_alloc_context();
    if (prepared == nullptr)
        return musicError(path, QStringLiteral("out of memory"));
    if (log != nullptr)
        log->attach(prepared);
    int status = 0;
    input.format = openMusicInput(path, &status, prepared);
    // Data FFmpeg cannot recognise gets a plain reason; other failures get FFmpeg's own text.
    if (status == AVERROR_INVALIDDATA)
        return musicError(path, QStringLiteral("not music in a format that can be read"));
    if (status < 0)
        return musicError(path, ffmpegErrorText(status));
    AVFormatContext* format = input.format.get();
    status = avformat_find_stream_info(format, nullptr);
    if (status < 0)
        return musicError(path, ffmpegErrorText(status));
    const AVCodec* decoder = nullptr;
    status = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (status < 0 || decoder == nullptr)
        return musicError(path, QStringLiteral("no audio that can be decoded"));
    // On success av_find_best_stream returns the stream's index.
    input.streamIndex = status;
    input.decoder.reset(avcodec_alloc_context3(decoder));
    if (!input.decoder)
        return musicError(path, QStringLiteral("out of memory"));
    if (log != nullptr)
        log->attach(input.decoder.get());
    status = avcodec_parameters_to_context(input.decoder.get(),
                                           format->streams[input.streamIndex]->codecpar);
    if (status >= 0)
        status = avcodec_open2(input.decoder.get(), decoder, nullptr);
    if (status < 0)
        return musicError(path, ffmpegErrorText(status));
    // The rate and channel count are known only once the decoder is open. Zero or less leaves
    // nothing to resample from.
    if (input.decoder->sample_rate <= 0 || input.decoder->ch_layout.nb_channels <= 0)
        return musicError(path, QStringLiteral("no sample rate or channel count"));
    // Every sample of the file becomes output rate / file rate samples: a file that claims a
    // rate of 1 Hz would have each of its samples played for a second, thousands of times the
    // file's own length, with buffers to match.
    const int rate = input.decoder->sample_rate;
    // A 44100 Hz file passes; a file claiming 500 Hz is refused.
    if (rate < lowestMusicSampleRateHz || rate > highestMusicSampleRateHz)
        return musicError(path, QStringLiteral("its sample rate of %1 Hz is not one of music "
                                               "(%2 to %3 Hz)")
                                    .arg(rate)
                                    .arg(lowestMusicSampleRateHz)
                                    .arg(highestMusicSampleRateHz));
    return input;
}

} // namespace

AudioFeed::AudioFeed(QStringList files, int sampleRateHz, int channels, std::int64_t bitRateKbps,
                     QString codecName, bool globalHeader)
    : m_files(std::move(files)), m_sampleRateHz(sampleRateHz), m_channels(channels),
      m_bitRateKbps(bitRateKbps), m_codecName(std::move(codecName)), m_globalHeader(globalHeader)
{}

AudioFeed::~AudioFeed()
{
    // Stopping joins the feed thread, so it has ended before the members it uses are destroyed.
    stop();
}

Result<void> AudioFeed::checkFile(const QString& path)
{
    // Opens without a log. The opened input closes when it goes out of scope; only success or the
    // reason matters.
    Result<OpenedInput> input = openInput(path);
    if (!input)
        return input.error();
    return {};
}

Result<void> AudioFeed::openEncoder()
{
    // With no codec name, the MPEG layer II encoder is used. A named encoder must exist and must
    // be an audio one.
    const AVCodec* codec = m_codecName.isEmpty()
                               ? avcodec_find_encoder(AV_CODEC_ID_MP2)
                               : avcodec_find_encoder_by_name(m_codecName.toLatin1().constData());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_AUDIO) {
        return Error{m_codecName.isEmpty()
                         ? QStringLiteral("this FFmpeg has no MPEG audio layer II encoder")
                         : QStringLiteral("this FFmpeg has no %1 audio encoder").arg(m_codecName)};
    }
    // 16-bit samples where the encoder takes them, else its own first format (AAC: planar float).
    m_sampleFormat = AV_SAMPLE_FMT_S16;
    // An encoder listing {FLTP} gets FLTP. Any list containing S16 gets S16, wherever it stands.
    if (codec->sample_fmts != nullptr) {
        m_sampleFormat = codec->sample_fmts[0];
        for (const AVSampleFormat* format = codec->sample_fmts; *format != AV_SAMPLE_FMT_NONE;
             ++format) {
            if (*format == AV_SAMPLE_FMT_S16)
                m_sampleFormat = AV_SAMPLE_FMT_S16;
        }
    }
    // Encoders with the delay capability hold frames and give packets later. packetStart uses this
    // to time packets, and run uses it to choose how many silent rounds flush them.
    m_encoderDelays = (codec->capabilities & AV_CODEC_CAP_DELAY) != 0;
    m_encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = m_encoder.get();
    // When asked for, the encoder puts its set-up data into the context's extradata rather than
    // into the stream.
    if (m_globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    context->sample_fmt = m_sampleFormat;
    context->sample_rate = m_sampleRateHz;
    av_channel_layout_default(&context->ch_layout, m_channels);
    // kbit/s to bit/s: 224 becomes 224000.
    context->bit_rate = m_bitRateKbps * 1000;
    // A time base of one sample makes pts count samples, as m_samplesEncoded does.
    context->time_base = AVRational{1, m_sampleRateHz};
    const int status = avcodec_open2(context, codec, nullptr);
    if (status < 0) {
        return Error{
            QStringLiteral("cannot set up the audio encoder (%1 Hz, %2 channels, %3 kbit/s): %4")
                .arg(m_sampleRateHz)
                .arg(m_channels)
                .arg(m_bitRateKbps)
                .arg(ffmpegErrorText(status))};
    }
    // The FIFO starts with room for four encoder frames; av_audio_fifo_write enlarges it when more
    // is written.
    m_fifo.reset(av_audio_fifo_alloc(m_sampleFormat, m_channels, context->frame_size * 4));
    return {};
}

void AudioFeed::start()
{
    // The thread uses this object, which is why stop, and so the destructor, joins it.
    m_thread = std::thread([this] { run(); });
}

std::optional<AudioItem> AudioFeed::next()
{
    return m_queue.pop();
}

void AudioFeed::stop()
{
    // The flag is set first so the loops in run, feedFile and encodeFromFifo leave at their next
    // check. The queue is then emptied and closed, and its refused pushes end the producer's
    // loops.
    m_stopRequested = true;
    m_queue.clearAndClose();
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<Error> AudioFeed::failure() const
{
    const std::lock_guard lock(m_failureMutex);
    return m_failure;
}

void AudioFeed::fail(Error error)
{
    {
        const std::lock_guard lock(m_failureMutex);
        // Only the first error is kept; later ones are dropped.
        if (!m_failure)
            m_failure = std::move(error);
    }
    // Closed without clearing, unlike stop, so items already queued stay readable.
    m_queue.close();
}

bool AudioFeed::pushPacket(PacketPtr packet, std::int64_t startSample)
{
    AudioItem item;
    item.packet = std::move(packet);
    item.startSample = startSample;
    return pushItem(std::move(item));
}

bool AudioFeed::pushItem(AudioItem item)
{
    // The time spent waiting for the consumer is not work.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    // The time since m_busySince is added before the push, which may wait, and m_busySince is
    // reset after it. Only the time between pushes is counted as busy.
    m_busySeconds.store(m_busySeconds.load() +
                        std::chrono::duration<double>(now - m_busySince).count());
    // false when the queue refuses the item; callers then stop producing.
    const bool pushed = m_queue.push(std::move(item));
    m_busySince = Clock::now();
    return pushed;
}

Result<void> AudioFeed::encodeFromFifo(bool flushPartialFrame)
{
    AVCodecContext* context = m_encoder.get();
    const int frameSize = context->frame_size;
    while (!m_stopRequested) {
        const int available = av_audio_fifo_size(m_fifo.get());
        // Without a flush, a remainder smaller than one frame waits in the FIFO for the next
        // file's samples, so the files join without a gap. With frames of 1152 and 3000 samples
        // available, two frames are encoded and 696 samples wait.
        if (available == 0 || (available < frameSize && !flushPartialFrame))
            return {};
        FramePtr frame = makeFrame();
        frame->nb_samples = frameSize;
        frame->format = context->sample_fmt;
        frame->sample_rate = context->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return Error{QStringLiteral("out of memory while encoding the audio")};
        // A last partial frame is completed with silence.
        av_samples_set_silence(frame->data, 0, frameSize, m_channels, context->sample_fmt);
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data),
                           std::min(available, frameSize));
        // pts counts samples including padding silence, so a flushed partial frame still advances
        // m_samplesEncoded by a whole frame.
        frame->pts = m_samplesEncoded;
        const std::int64_t startSample = m_samplesEncoded;
        m_samplesEncoded += frameSize;
        int status = avcodec_send_frame(context, frame.get());
        if (status < 0)
            return Error{
                QStringLiteral("the audio encoder failed: %1").arg(ffmpegErrorText(status))};
        for (;;) {
            PacketPtr packet = makePacket();
            status = avcodec_receive_packet(context, packet.get());
            // Again means the encoder wants more frames; end of file comes after a flush. Neither
            // is an error.
            if (status == errorAgain() || status == errorEndOfFile())
                break;
            if (status < 0) {
                return Error{
                    QStringLiteral("the audio encoder failed: %1").arg(ffmpegErrorText(status))};
            }
            const std::int64_t start = packetStart(*packet, startSample);
            packet->pts = start;
            packet->dts = start;
            // A refused push is not an error; the stop flag then ends the loops above.
            if (!pushPacket(std::move(packet), start))
                return {};
        }
    }
    return {};
}

QStringList AudioFeed::damagedFiles() const
{
    const std::lock_guard lock(m_logMutex);
    QStringList damaged;
    // Logs follow the order the files were read, and only those with errors are listed. The mutex
    // guards against the feed thread adding a log meanwhile.
    for (const std::unique_ptr<LibraryLogSink>& log : m_fileLogs) {
        if (log->errorCount() == 0)
            continue;
        damaged.append(QStringLiteral("%1: damaged, %2 decoding errors (%3); those parts are "
                                      "skipped or silent")
                           .arg(log->fileName())
                           .arg(log->errorCount())
                           .arg(log->firstErrors().join(QStringLiteral("; "))));
    }
    return damaged;
}

Result<void> AudioFeed::feedFile(const QString& path)
{
    LibraryLogSink* log = nullptr;
    {
        const std::lock_guard lock(m_logMutex);
        // The vector holds unique_ptrs, so the raw pointer stays valid when later files are added.
        m_fileLogs.push_back(std::make_unique<LibraryLogSink>(path));
        log = m_fileLogs.back().get();
    }
    Result<OpenedInput> opened = openInput(path, log);
    if (!opened)
        return opened.error();
    OpenedInput& input = *opened;
    AVCodecContext* decoder = input.decoder.get();

    // A file may change its sound format on the way (MPEG audio frames each say their own rate
    // and channels; joined files): the resampler follows the decoded frames, after giving back
    // what it holds of the format before.
    ResamplerPtr resampler;
    // The input format of the current resampler. Each decoded frame is compared with it.
    AVChannelLayout resamplerLayout{};
    AVSampleFormat resamplerFormat = AV_SAMPLE_FMT_NONE;
    int resamplerRate = 0;
    struct LayoutRelease
    {
        AVChannelLayout* layout;
        // Frees the copied layout on every return path out of feedFile.
        ~LayoutRelease() { av_channel_layout_uninit(layout); }
    } releaseLayout{&resamplerLayout};

    std::vector<std::uint8_t> buffer;
    // Converts a frame's samples, or with no frame those the resampler still holds, into the
    // FIFO and encodes what fills the encoder's frames.
    auto convert = [&](const AVFrame* frame) -> Result<void> {
        const int inputSamples = frame != nullptr ? frame->nb_samples : 0;
        // swr_get_out_samples bounds the output of this many input samples plus those the
        // resampler holds, and 32 samples of room are added. The overflow test makes an enormous
        // frame an error instead of a wrapped size.
        const int expected = swr_get_out_samples(resampler.get(), inputSamples);
        int capacity = 0;
        if (expected < 0 || __builtin_add_overflow(expected, 32, &capacity))
            return musicError(path, QStringLiteral("a block of %1 samples is more than can be "
                                                   "converted")
                                        .arg(inputSamples));
        int lineSize = 0;
        const int bufferSize =
            av_samples_get_buffer_size(&lineSize, m_channels, capacity, m_sampleFormat, 1);
        if (bufferSize < 0)
            return musicError(path, ffmpegErrorText(bufferSize));
        buffer.resize(static_cast<std::size_t>(bufferSize));
        std::uint8_t* out[AV_NUM_DATA_POINTERS] = {};
        av_samples_fill_arrays(out, &lineSize, buffer.data(), m_channels, capacity, m_sampleFormat,
                               1);
        // A null input drains what the resampler holds. Everything produced goes into the FIFO and
        // then to the encoder in whole frames.
        const int produced = swr_convert(
            resampler.get(), out, capacity,
            frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
            inputSamples);
        if (produced < 0)
            return musicError(path, ffmpegErrorText(produced));
        if (produced > 0)
            av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(out), produced);
        return encodeFromFifo(false);
    };
    auto flushResampler = [&]() -> Result<void> {
        // With no resampler yet there is nothing to flush. Otherwise at most four drain rounds are
        // made, each sized for what the resampler still holds.
        for (int round = 0; resampler && round < 4 && !m_stopRequested; ++round) {
            Result<void> result = convert(nullptr);
            if (!result)
                return result;
        }
        return {};
    };
    // A resampler for the frame's format; what the one before held has been given back.
    auto makeResampler = [&](const AVFrame& frame) -> Result<void> {
        // The old resampler is freed here; its held samples were flushed by the caller.
        resampler.reset();
        av_channel_layout_uninit(&resamplerLayout);
        if (av_channel_layout_copy(&resamplerLayout, &frame.ch_layout) < 0)
            return musicError(path, QStringLiteral("out of memory"));
        resamplerFormat = static_cast<AVSampleFormat>(frame.format);
        resamplerRate = frame.sample_rate;
        // Channels without a layout are taken in the usual order for their number.
        AVChannelLayout unnamed{};
        // A 2-channel stream with unspecified order gets the default stereo layout.
        if (resamplerLayout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&unnamed, resamplerLayout.nb_channels);
        SwrContext* rawResampler = nullptr;
        // The output side is the encoder's layout, format and rate; the input side is the frame's.
        int status = swr_alloc_set_opts2(&rawResampler, &m_encoder->ch_layout, m_sampleFormat,
                                         m_sampleRateHz,
                                         unnamed.nb_channels > 0 ? &unnamed : &resamplerLayout,
                                         resamplerFormat, resamplerRate, 0, nullptr);
        av_channel_layout_uninit(&unnamed);
        ResamplerPtr created(rawResampler);
        if (status >= 0)
            status = swr_init(created.get());
        if (status < 0)
            return musicError(
                path,
                QStringLiteral("cannot convert its sound format: %1").arg(ffmpegErrorText(status)));
        resampler = std::move(created);
        return {};
    };
    auto resampleInto = [&](const AVFrame* frame) -> Result<void> {
        const int rate = frame->sample_rate;
        const auto format = static_cast<AVSampleFormat>(frame->format);
        // A frame without a usable format is a damaged part of the file: its sound is left out.
        if (frame->ch_layout.nb_channels <= 0 || format <= AV_SAMPLE_FMT_NONE ||
            format >= AV_SAMPLE_FMT_NB || rate < lowestMusicSampleRateHz ||
            rate > highestMusicSampleRateHz || frame->nb_samples <= 0 ||
            frame->extended_data == nullptr)
            return {};
        // The resampler is rebuilt only on a change. A joined file switching from 44100 to 48000
        // Hz flushes the old one, then builds one for 48000 Hz.
        if (!resampler || format != resamplerFormat || rate != resamplerRate ||
            av_channel_layout_compare(&frame->ch_layout, &resamplerLayout) != 0) {
            if (Result<void> flushed = flushResampler(); !flushed)
                return flushed;
            if (Result<void> made = makeResampler(*frame); !made)
                return made;
        }
        return convert(frame);
    };

    FramePtr decoded = makeFrame();
    PacketPtr packet = makePacket();
    auto drainDecoder = [&]() -> Result<void> {
        for (;;) {
            const int received = avcodec_receive_frame(decoder, decoded.get());
            if (received == errorAgain() || received == errorEndOfFile())
                return {};
            if (received < 0)
                return musicError(path, ffmpegErrorText(received));
            Result<void> result = resampleInto(decoded.get());
            // Unref releases the frame's buffers so the same frame can receive the next one.
            av_frame_unref(decoded.get());
            if (!result)
                return result;
        }
    };

    bool reading = true;
    while (reading && !m_stopRequested) {
        const int status = av_read_frame(input.format.get(), packet.get());
        if (status == errorEndOfFile()) {
            reading = false;
            // A null packet puts the decoder into draining. The drain below then collects its last
            // frames until end of file.
            avcodec_send_packet(decoder, nullptr);
        } else if (status < 0) {
            return musicError(path, ffmpegErrorText(status));
        } else {
            if (packet->stream_index == input.streamIndex) {
                // A damaged packet costs its few milliseconds of sound, not the conversion.
                avcodec_send_packet(decoder, packet.get());
            }
            // Unref releases the packet's data so the same packet can be read into again.
            av_packet_unref(packet.get());
        }
        Result<void> result = drainDecoder();
        if (!result)
            return result;
    }
    // The samples the resampler still holds.
    return flushResampler();
}

std::int64_t AudioFeed::packetStart(const AVPacket& packet, std::int64_t startSample) const
{
    // Layer II gives each packet for the frame just sent; its filter bank's delay is left in
    // the stream, as players expect. AAC's packets lag behind the frames sent and the encoder
    // times them, its priming before 0.
    return m_encoderDelays && packet.pts != AV_NOPTS_VALUE ? packet.pts : startSample;
}

Result<std::vector<PacketPtr>> AudioFeed::encodeSilentFrame()
{
    const Error failed{QStringLiteral("the audio encoder failed on silence")};
    FramePtr frame = makeFrame();
    frame->nb_samples = m_encoder->frame_size;
    frame->format = m_encoder->sample_fmt;
    frame->sample_rate = m_encoder->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return failed;
    // The frame is filled with silence in the encoder's own sample format.
    av_samples_set_silence(frame->data, 0, frame->nb_samples, m_channels, m_encoder->sample_fmt);
    const std::int64_t startSample = m_samplesEncoded;
    frame->pts = startSample;
    // Advances like a real frame, so silent packets follow the music without a gap in pts.
    m_samplesEncoded += m_encoder->frame_size;
    if (avcodec_send_frame(m_encoder.get(), frame.get()) < 0)
        return failed;
    std::vector<PacketPtr> packets;
    for (;;) {
        PacketPtr packet = makePacket();
        const int status = avcodec_receive_packet(m_encoder.get(), packet.get());
        if (status == errorAgain() || status == errorEndOfFile())
            break;
        if (status < 0)
            return failed;
        const std::int64_t start = packetStart(*packet, startSample);
        packet->pts = start;
        packet->dts = start;
        packets.push_back(std::move(packet));
    }
    return packets;
}

void AudioFeed::run()
{
    m_busySince = std::chrono::steady_clock::now();
    for (const QString& path : m_files) {
        if (m_stopRequested)
            return;
        Result<void> result = feedFile(path);
        if (!result) {
            fail(result.error());
            return;
        }
    }
    // The music ends here; the rest of the last frame is silence.
    std::int64_t musicSamples = m_samplesEncoded + av_audio_fifo_size(m_fifo.get());
    Result<void> result = encodeFromFifo(true);
    if (!result) {
        fail(result.error());
        return;
    }
    AudioItem mark;
    // The mark carries no packet, only where the music ends, so the consumer can tell music from
    // the silence after it.
    mark.filesEndSample = musicSamples;
    if (!pushItem(std::move(mark)))
        return;

    // Silence until the consumer has enough. The encoder still holds the end of the music (its
    // filter bank, and with AAC its delay and the overlap of its transform), so the first silent
    // frames carry it; after that the encoder holds nothing else, and its packet is true digital
    // silence that stands for all the rest.
    const int frameSize = m_encoder->frame_size;
    // For AAC with frames of 1024 and an initial_padding of 1024, this gives 2 + 2 * 1 = 4 rounds;
    // layer II gets 2.
    const int flushRounds =
        m_encoderDelays ? 2 + 2 * ((m_encoder->initial_padding + frameSize - 1) / frameSize) : 2;
    PacketPtr silence;
    std::int64_t nextStart = 0;
    for (int round = 0; round < flushRounds && !m_stopRequested; ++round) {
        Result<std::vector<PacketPtr>> encoded = encodeSilentFrame();
        if (!encoded) {
            fail(encoded.error());
            return;
        }
        for (PacketPtr& packet : *encoded) {
            const std::int64_t startSample = packet->pts;
            nextStart = startSample + frameSize;
            if (round == flushRounds - 1)
                silence.reset(av_packet_clone(packet.get()));
            if (!pushPacket(std::move(packet), startSample))
                return;
        }
    }
    // If the last round gave no packet, the feed ends here without the endless silence.
    if (!silence)
        return;
    while (!m_stopRequested) {
        // Copies of the template are re-timed one frame apart until a stop or a refused push.
        PacketPtr packet(av_packet_clone(silence.get()));
        packet->pts = nextStart;
        packet->dts = nextStart;
        const std::int64_t startSample = nextStart;
        nextStart += frameSize;
        if (!pushPacket(std::move(packet), startSample))
            return;
    }
}

} // namespace lumetta::encoder
