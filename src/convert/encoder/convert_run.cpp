// The conversion itself: the calling thread runs the callbacks and converts frames to YUV, a
// video thread encodes and multiplexes, and the audio feed decodes and encodes the music on a
// third thread. All timestamps come from frame and sample counts on one clock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <QFile>

#include "base/ffmpeg.h"
#include "base/safe_output.h"
#include "convert/encoder/audio_feed.h"
#include "convert/encoder/blocking_queue.h"
#include "convert/encoder/encoder_job.h"
#include "convert/encoder/encoder_state.h"
#include "convert/encoder/held_picture.h"
#include "convert/encoder/yuv_conversion.h"

namespace lumetta::encoder {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct VideoItem
{
    FramePtr frame;                // YUV; null marks the end of the video
    std::int64_t outputFrames = 0; // output frames that show it
    bool startsGroup = false;      // its first output frame is an intra frame
    bool still = false;            // nothing in it has moved since the frame before
};

struct OutputFile
{
    QString path;
    // Written under a temporary name until the end; declared before the context, which writes
    // to its descriptor, so that the context goes first.
    std::optional<PendingFile> pending;
    OutputContextPtr context;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    bool headerWritten = false;
};

// The display aspect of an MPEG aspect code. The encoder is given the matching pixel aspect:
// MPEG-2 streams then carry the code itself; MPEG-1 streams can only carry a pixel aspect from
// their fixed list, and the encoder writes the nearest one (4:3 on a VCD frame becomes the
// CCIR 601 525- or 625-line entry, within 1 %; 16:9 comes within 3 %; 2.21:1 lies beyond the
// list on a PAL VCD frame and comes out as about 1.8:1).
AVRational displayAspect(int code)
{
    switch (code) {
    case 1:
        return AVRational{0, 0}; // square pixels, whatever the frame's proportions
    case 3:
        return AVRational{16, 9};
    case 4:
        return AVRational{221, 100};
    default:
        return AVRational{4, 3}; // 2, and 0 when the choice matched none
    }
}

// The MPEG program stream muxers of the disc types.
bool isProgramStream(const AVOutputFormat& format)
{
    for (const char* name : {"mpeg", "vcd", "svcd", "dvd"}) {
        if (std::strcmp(format.name, name) == 0)
            return true;
    }
    return false;
}

Error writeError(const QString& path, const QString& problem)
{
    return Error{QStringLiteral("cannot write %1: %2").arg(path, problem),
                 ErrorCode::OutputUnwritable};
}

class ConvertRun
{
public:
    ConvertRun(const EncoderSettings& settings, const EncoderCallbacks& callbacks,
               EncoderJob::State& state)
        : m_settings(settings), m_callbacks(callbacks), m_state(state)
    {}
    ~ConvertRun() { stopThreads(); }
    ConvertRun(const ConvertRun&) = delete;
    ConvertRun& operator=(const ConvertRun&) = delete;

    Result<void> run();
    EncoderStatistics statistics() const;
    // Moves the finished files into place (see OutputPlacement); `stopped` when the user stopped
    // the conversion.
    Result<OutputPlacement> placeOutputs(bool stopped);

private:
    Result<void> checkSettings();
    Result<void> checkMusicFiles();
    Result<void> openVideoEncoder();
    Result<void> openNamedVideoEncoder();
    AVCodecContext* allocateVideoEncoder(const AVCodec* codec);
    bool muxerNeedsGlobalHeaders() const;
    Result<void> openOutputs();
    Result<void> openOutput(OutputFile& output, const QString& muxerName, bool withVideo,
                            bool withAudio);
    void feedVideo();
    FramePtr toYuv(const QImage& image);
    void videoThreadMain();
    bool encodeVideoFrame(AVFrame* frame, std::int64_t index);
    PacketPtr codeFrameAside(AVFrame* frame);
    bool writeCodedAside(AVPacket& packet, std::int64_t index);
    void searchMotion(bool search);
    void measureFidelity(bool measure);
    void forceQuantiser(double quantiser);
    bool writeHeldFrame(std::int64_t index, bool intra, bool lastOfHold);
    bool receiveVideoPackets();
    bool pumpAudio(std::int64_t untilSample);
    bool writePacket(OutputFile& output, AVStream* stream, AVPacket* packet, AVRational from);
    bool finishFiles(std::int64_t videoFrames);
    FramePtr blackFrame() const;
    std::int64_t samplesAt(std::int64_t frameIndex) const;
    std::int64_t framesAt(std::int64_t samples) const;
    int abortRequest() const { return m_state.abortRequest.load(); }
    void fail(Error error);
    bool failed() const { return m_failed.load(); }
    void stopThreads();

    const EncoderSettings& m_settings;
    const EncoderCallbacks& m_callbacks;
    EncoderJob::State& m_state;

    AVRational m_outputRate{0, 1};
    std::unique_ptr<AudioFeed> m_audio;
    CodecContextPtr m_videoEncoder;
    OutputFile m_videoOutput;
    OutputFile m_audioOutput;
    bool m_singleFile = true;
    ScalerPtr m_scaler;
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    // Held pictures as copies of coded data; null when the output type codes every frame.
    std::unique_ptr<HeldPictureSplicer> m_splicer;
    // Whether the encoder's motion search can be switched off for still frames, and is on.
    bool m_motionSearchSwitchable = false;
    bool m_searchingMotion = true;
    // Whether the encoder measures the fidelity of each picture, which only frames of a
    // picture that may yet be held need.
    bool m_measuringFidelity = false;
    // The encoder sees only the frames it codes, numbered without gaps; these are their output
    // frames, in the order their packets come.
    std::int64_t m_encoderFrames = 0;
    std::deque<std::int64_t> m_encoderOutputFrames;

    // A few frames of slack let the encoder go on while the caller loads the next picture.
    BlockingQueue<VideoItem> m_videoQueue{8};
    std::thread m_videoThread;
    std::optional<AudioItem> m_pendingAudio;
    std::int64_t m_musicEndSample = -1;
    std::atomic<std::int64_t> m_audioSamplesWritten = 0;

    std::atomic<bool> m_failed = false;
    std::mutex m_failureMutex;
    std::optional<Error> m_failure;

    double m_colourSeconds = 0.0;
    double m_encodeSeconds = 0.0;
    double m_muxSeconds = 0.0;
    std::int64_t m_sourceFrames = 0;
    std::atomic<std::int64_t> m_outputFrames = 0;

    std::mutex m_videoDoneMutex;
    std::condition_variable m_videoDoneCondition;
    bool m_videoDone = false;
};

void ConvertRun::fail(Error error)
{
    {
        const std::lock_guard lock(m_failureMutex);
        if (!m_failure)
            m_failure = std::move(error);
    }
    m_failed = true;
    m_videoQueue.clearAndClose();
}

Result<void> ConvertRun::checkSettings()
{
    const EncoderSettings& s = m_settings;
    if (!m_callbacks.videoSource)
        return Error{QStringLiteral("no video source was given")};
    if (s.videoFile.isEmpty() || s.audioFile.isEmpty())
        return Error{QStringLiteral("no output file was given")};
    if (s.width <= 0 || s.height <= 0 || s.width % 2 != 0 || s.height % 2 != 0)
        return Error{QStringLiteral("the frame size %1 x %2 is not a positive even size")
                         .arg(s.width)
                         .arg(s.height)};
    if (!(s.frameRate > 0.0) || !std::isfinite(s.frameRate))
        return Error{QStringLiteral("the frame rate %1 is not above 0").arg(s.frameRate)};
    if (s.videoBitRateKbps <= 0)
        return Error{
            QStringLiteral("the video bit rate %1 kbit/s is not above 0").arg(s.videoBitRateKbps)};
    if (!s.videoConstantRate && s.videoMaxBitRateKbps < s.videoBitRateKbps)
        return Error{
            QStringLiteral("the maximum video bit rate %1 kbit/s is below the rate %2 kbit/s")
                .arg(s.videoMaxBitRateKbps)
                .arg(s.videoBitRateKbps)};
    if (s.codec.highestVideoBitRateKbps > 0 &&
        std::max(s.videoBitRateKbps, s.videoMaxBitRateKbps) > s.codec.highestVideoBitRateKbps)
        return Error{QStringLiteral("the maximum video bit rate %1 kbit/s is above the %2 kbit/s "
                                    "the disc standard allows")
                         .arg(std::max(s.videoBitRateKbps, s.videoMaxBitRateKbps))
                         .arg(s.codec.highestVideoBitRateKbps)};
    if (!s.videoConstantRate && s.videoMinBitRateKbps > s.videoBitRateKbps)
        return Error{
            QStringLiteral("the minimum video bit rate %1 kbit/s is above the rate %2 kbit/s")
                .arg(s.videoMinBitRateKbps)
                .arg(s.videoBitRateKbps)};
    if (s.audioSampleRateHz <= 0 || s.audioChannels < 1 || s.audioChannels > 2)
        return Error{QStringLiteral("the audio format %1 Hz, %2 channels is not supported")
                         .arg(s.audioSampleRateHz)
                         .arg(s.audioChannels)};
    m_outputRate = av_d2q(s.frameRate, 100000);
    m_singleFile = s.videoFile == s.audioFile;
    return {};
}

// Every music file is checked before anything is written, so a bad one fails at once.
Result<void> ConvertRun::checkMusicFiles()
{
    const QStringList& files = m_settings.musicFiles;
    for (qsizetype index = 0; index < files.size(); ++index) {
        Result<void> check = AudioFeed::checkFile(files.at(index));
        if (!check)
            return check;
        if (m_callbacks.progress)
            m_callbacks.progress(ProgressStatus::AudioFileOpened, 0, index);
    }
    return {};
}

bool ConvertRun::muxerNeedsGlobalHeaders() const
{
    if (m_settings.codec.muxerName.isEmpty() || !m_singleFile)
        return false;
    const AVOutputFormat* format =
        av_guess_format(m_settings.codec.muxerName.toLatin1().constData(), nullptr, nullptr);
    return format != nullptr && (format->flags & AVFMT_GLOBALHEADER) != 0;
}

// The encoder's context with the frame's size, 4:2:0 samples and the output rate; each caller
// sets what its codec needs on top.
AVCodecContext* ConvertRun::allocateVideoEncoder(const AVCodec* codec)
{
    m_videoEncoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = m_videoEncoder.get();
    c->width = m_settings.width;
    c->height = m_settings.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->framerate = m_outputRate;
    c->time_base = av_inv_q(m_outputRate);
    return c;
}

// An encoder for files beyond the disc standards (H.264): a quality-based rate under the cap of
// its video buffer, square or given pixels, the colour matrix tagged.
Result<void> ConvertRun::openNamedVideoEncoder()
{
    const EncoderSettings& s = m_settings;
    const QByteArray name = s.codec.videoCodecName.toLatin1();
    const AVCodec* codec = avcodec_find_encoder_by_name(name.constData());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO)
        return Error{
            QStringLiteral("this FFmpeg has no %1 video encoder").arg(s.codec.videoCodecName)};
    AVCodecContext* c = allocateVideoEncoder(codec);
    // The video thread places the intra frames, never further apart than gopSize.
    c->gop_size = std::max(s.codec.gopSize, 1);
    c->max_b_frames = s.codec.maxBFrames;
    if (s.codec.constantRateFactor > 0)
        av_opt_set_double(c->priv_data, "crf", s.codec.constantRateFactor, 0);
    else
        c->bit_rate = s.videoBitRateKbps * 1000;
    if (s.videoMaxBitRateKbps > 0 && s.codec.vbvBufferBits > 0) {
        c->rc_max_rate = s.videoMaxBitRateKbps * 1000;
        c->rc_buffer_size = static_cast<int>(s.codec.vbvBufferBits);
        c->rc_initial_buffer_occupancy =
            static_cast<int>(static_cast<double>(c->rc_buffer_size) * s.codec.vbvInitialFill);
    }
    if (!s.codec.speedPreset.isEmpty())
        av_opt_set(c->priv_data, "preset", s.codec.speedPreset.toLatin1().constData(), 0);
    if (!s.codec.videoProfile.isEmpty())
        av_opt_set(c->priv_data, "profile", s.codec.videoProfile.toLatin1().constData(), 0);
    const AVRational aspect = displayAspect(s.aspectRatioCode);
    if (aspect.num == 0) {
        c->sample_aspect_ratio = AVRational{1, 1};
    } else {
        av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den,
                  std::int64_t{aspect.num} * s.height, std::int64_t{aspect.den} * s.width, 1 << 30);
    }
    if (s.codec.bt709Colours) {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
    } else {
        c->colorspace = AVCOL_SPC_SMPTE170M;
    }
    c->color_range = AVCOL_RANGE_MPEG;
    if (muxerNeedsGlobalHeaders())
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Frame threads: the encoder's own choice of how many for this machine.
    c->thread_count = 0;
    c->thread_type = FF_THREAD_FRAME;
    const int status = avcodec_open2(c, codec, nullptr);
    if (status < 0) {
        return Error{QStringLiteral("cannot set up the %1 video encoder (%2 x %3): %4")
                         .arg(s.codec.videoCodecName)
                         .arg(s.width)
                         .arg(s.height)
                         .arg(ffmpegErrorText(status))};
    }
    return {};
}

Result<void> ConvertRun::openVideoEncoder()
{
    const EncoderSettings& s = m_settings;
    if (!s.codec.videoCodecName.isEmpty())
        return openNamedVideoEncoder();
    const AVCodecID codecId = s.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO;
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (codec == nullptr)
        return Error{QStringLiteral("this FFmpeg has no %1 encoder")
                         .arg(QLatin1String(avcodec_get_name(codecId)))};
    AVCodecContext* c = allocateVideoEncoder(codec);
    // The video thread places the intra frames itself, never further apart than this.
    c->gop_size = s.codec.gopSize * 2;
    c->max_b_frames = s.codec.maxBFrames;
    c->bit_rate = s.videoBitRateKbps * 1000;
    if (s.videoConstantRate) {
        c->rc_max_rate = c->bit_rate;
        c->rc_min_rate = c->bit_rate;
    } else {
        c->rc_max_rate = s.videoMaxBitRateKbps * 1000;
        c->rc_min_rate = s.videoMinBitRateKbps * 1000;
    }
    if (s.codec.vbvBufferBits > 0) {
        // The multiplexer sends a pack only when the whole of it fits the player's buffer, so
        // it cannot fill the last pack's room: the rate control keeps below that, or the
        // multiplexer falls behind it for good and big pictures arrive late.
        std::int64_t bufferBits = s.codec.vbvBufferBits;
        if (m_singleFile && !s.codec.muxerName.isEmpty())
            bufferBits -= std::int64_t{s.codec.packetSizeBytes} * 8;
        c->rc_buffer_size = static_cast<int>(bufferBits);
        c->rc_initial_buffer_occupancy =
            static_cast<int>(static_cast<double>(c->rc_buffer_size) * s.codec.vbvInitialFill);
    }
    const AVRational aspect = displayAspect(s.aspectRatioCode);
    if (aspect.num == 0) {
        c->sample_aspect_ratio = AVRational{1, 1};
    } else {
        av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den,
                  std::int64_t{aspect.num} * s.height, std::int64_t{aspect.den} * s.width, 1 << 30);
    }
    // On two cores the encoder takes one while the caller renders, decodes and mixes the
    // music on the other; with more, it codes two slices at once.
    c->thread_count = std::thread::hardware_concurrency() > 2 ? 2 : 1;
    c->thread_type = FF_THREAD_SLICE;
    m_motionSearchSwitchable = true;
    if (s.codec.scanOffset)
        av_opt_set_int(c->priv_data, "scan_offset", 1, 0);
    // Hard pictures may rise above the usual quantiser so that the decoder buffer never runs
    // dry: MPEG-2 through its non-linear scale (up to 88 where the linear one stops at 62),
    // MPEG-1 through trellis quantisation, which drops the coefficients that cost most for
    // what they add.
    if (s.codec.nonLinearQuantiser) {
        av_opt_set_int(c->priv_data, "non_linear_quant", 1, 0);
        c->qmax = 28;
        // The non-linear scale goes down to steps of 1 and 2, which the linear scale (and
        // MPEG-1) never reaches. Moving frames stop at step 6: steps 4 and 5 gave the intra
        // pictures that start the groups of a transition a quarter more bits and made the
        // whole conversion a fifth slower, for under two decibels in frames that are on
        // screen for a thirtieth of a second each. Held pictures have an encoder of their
        // own and keep the finest steps.
        c->qmin = 6;
    }
    if (s.codec.trellisQuantisation)
        c->trellis = 1;
    const bool holdsByCopy = s.codec.holdsByCopy && s.codec.maxBFrames == 0;
    if (holdsByCopy)
        HeldPictureSplicer::withoutDelay(*c);
    if (s.codec.highestLambdaQuantiser > 0)
        av_opt_set_int(c->priv_data, "lmax", s.codec.highestLambdaQuantiser * FF_QP2LAMBDA, 0);
    const int status = avcodec_open2(c, codec, nullptr);
    if (status < 0) {
        return Error{QStringLiteral("cannot set up the video encoder (%1 x %2, %3 kbit/s): %4")
                         .arg(s.width)
                         .arg(s.height)
                         .arg(s.videoBitRateKbps)
                         .arg(ffmpegErrorText(status))};
    }
    if (holdsByCopy) {
        m_splicer = std::make_unique<HeldPictureSplicer>(*c, s);
        // One override of the rate control's step, used before holds (see forceQuantiser).
        c->rc_override = static_cast<RcOverride*>(av_mallocz(sizeof(RcOverride)));
        if (c->rc_override == nullptr)
            return Error{QStringLiteral("out of memory while setting up the video encoder")};
    }
    return {};
}

Result<void> ConvertRun::openOutput(OutputFile& output, const QString& muxerName, bool withVideo,
                                    bool withAudio)
{
    Result<PendingFile> pending = PendingFile::create(output.path);
    if (!pending)
        return pending.error();
    output.pending.emplace(std::move(pending).value());
    // The muxer knows the file by its temporary name, which it only ever opens again through
    // the descriptor (see attachOutputDescriptor).
    const QByteArray encodedPath = QFile::encodeName(output.pending->temporaryPath());
    const QByteArray muxer = muxerName.toLatin1();
    AVFormatContext* allocated = nullptr;
    int status = avformat_alloc_output_context2(&allocated, nullptr, muxer.constData(),
                                                encodedPath.constData());
    output.context.reset(allocated);
    if (status < 0 || !output.context)
        return writeError(output.path,
                          QStringLiteral("the %1 format is not available").arg(muxerName));
    AVFormatContext* context = output.context.get();
    const CodecPreset& preset = m_settings.codec;
    if (withVideo && withAudio) {
        context->packet_size = static_cast<unsigned int>(preset.packetSizeBytes);
        context->max_delay = static_cast<int>(preset.muxMaxDelaySeconds * timeBase());
        if (preset.muxRateBitsPerSecond > 0)
            av_opt_set_int(context->priv_data, "muxrate", preset.muxRateBitsPerSecond, 0);
        av_opt_set_int(context->priv_data, "preload",
                       static_cast<std::int64_t>(preset.muxPreloadSeconds * 1e6), 0);
    }
    AVDictionary* muxerOptions = nullptr;
    if (preset.indexAtFront)
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    if (withVideo) {
        output.videoStream = avformat_new_stream(context, nullptr);
        avcodec_parameters_from_context(output.videoStream->codecpar, m_videoEncoder.get());
        output.videoStream->time_base = m_videoEncoder->time_base;
        output.videoStream->avg_frame_rate = m_outputRate;
        // The muxer sizes its buffers from the encoder's buffer size and maximum rate.
        for (int i = 0; i < m_videoEncoder->nb_coded_side_data; ++i) {
            const AVPacketSideData& data = m_videoEncoder->coded_side_data[i];
            std::uint8_t* copy = av_stream_new_side_data(output.videoStream, data.type, data.size);
            if (copy == nullptr)
                continue;
            std::memcpy(copy, data.data, data.size);
            // A program stream muxer allows the decoder 6 KiB more than the buffer size it is
            // given and fills it that far when it can: it is given the player's buffer (the
            // type's size) less that.
            constexpr std::int64_t muxerSlackBits = 6 * 1024 * 8;
            if (data.type == AV_PKT_DATA_CPB_PROPERTIES && isProgramStream(*context->oformat) &&
                preset.vbvBufferBits > 2 * muxerSlackBits) {
                auto* properties = reinterpret_cast<AVCPBProperties*>(copy);
                properties->buffer_size = preset.vbvBufferBits - muxerSlackBits;
            }
        }
    }
    if (withAudio) {
        output.audioStream = avformat_new_stream(context, nullptr);
        avcodec_parameters_from_context(output.audioStream->codecpar, m_audio->encoder());
        output.audioStream->time_base = m_audio->encoder()->time_base;
    }
    if ((context->oformat->flags & AVFMT_NOFILE) == 0) {
        status = attachOutputDescriptor(context, output.pending->descriptor());
        if (status < 0)
            return writeError(output.path, ffmpegErrorText(status));
    }
    status = avformat_write_header(context, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (status < 0)
        return writeError(output.path, ffmpegErrorText(status));
    output.headerWritten = true;
    return {};
}

Result<void> ConvertRun::openOutputs()
{
    m_videoOutput.path = m_settings.videoFile;
    if (m_singleFile)
        return openOutput(m_videoOutput, m_settings.codec.muxerName, true, true);
    m_audioOutput.path = m_settings.audioFile;
    Result<void> video =
        openOutput(m_videoOutput,
                   m_settings.mpeg2 ? QStringLiteral("mpeg2video") : QStringLiteral("mpeg1video"),
                   true, false);
    if (!video)
        return video;
    return openOutput(m_audioOutput, m_settings.codec.audioStreamFormat, false, true);
}

std::int64_t ConvertRun::samplesAt(std::int64_t frameIndex) const
{
    return av_rescale_rnd(frameIndex, std::int64_t{m_settings.audioSampleRateHz} * m_outputRate.den,
                          m_outputRate.num, AV_ROUND_UP);
}

std::int64_t ConvertRun::framesAt(std::int64_t samples) const
{
    return av_rescale_rnd(samples, m_outputRate.num,
                          std::int64_t{m_settings.audioSampleRateHz} * m_outputRate.den,
                          AV_ROUND_UP);
}

// Rows 64-byte aligned give the frame the line sizes of the MPEG encoders' own pictures (the
// width plus their borders, rounded up to 64 bytes, comes to the same for every disc size), so
// that the encoder takes a reference to the frame instead of copying it.
FramePtr makeVideoFrame(int width, int height)
{
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 64) < 0)
        return {};
    return frame;
}

FramePtr ConvertRun::blackFrame() const
{
    FramePtr frame = makeVideoFrame(m_settings.width, m_settings.height);
    if (!frame)
        return {};
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : frame->height / 2;
        std::memset(frame->data[plane], plane == 0 ? 16 : 128,
                    static_cast<std::size_t>(frame->linesize[plane]) *
                        static_cast<std::size_t>(rows));
    }
    return frame;
}

FramePtr ConvertRun::toYuv(const QImage& image)
{
    const Clock::time_point started = Clock::now();
    FramePtr frame = makeVideoFrame(m_settings.width, m_settings.height);
    if (!frame)
        return {};
    if (image.width() == m_settings.width && image.height() == m_settings.height) {
        convertBgrxToYuv420(image, *frame,
                            m_settings.codec.bt709Colours ? YuvMatrix::Bt709 : YuvMatrix::Bt601);
    } else {
        // Frames of another size are scaled to the output size.
        if (!m_scaler || m_scalerWidth != image.width() || m_scalerHeight != image.height()) {
            m_scaler.reset(sws_getContext(image.width(), image.height(), AV_PIX_FMT_BGR0,
                                          m_settings.width, m_settings.height, AV_PIX_FMT_YUV420P,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr));
            m_scalerWidth = image.width();
            m_scalerHeight = image.height();
        }
        if (!m_scaler)
            return {};
        const std::uint8_t* source[] = {image.constBits(), nullptr, nullptr, nullptr};
        const int stride[] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        sws_scale(m_scaler.get(), source, stride, 0, image.height(), frame->data, frame->linesize);
    }
    m_colourSeconds += secondsSince(started);
    return frame;
}

// The calling thread: ask for frames, let the video function draw on them, time them, queue
// them for the video thread.
void ConvertRun::feedVideo()
{
    const EncoderSettings& s = m_settings;
    const EncoderCallbacks& callbacks = m_callbacks;
    double sourceRate = s.frameRate;
    long double sourceSeconds = 0.0L;
    std::int64_t assignedFrames = 0;
    // A group start asked for on a frame too short to reach the output moves to the next one.
    bool groupPending = false;
    while (!failed() && abortRequest() == EncoderJob::State::noAbort) {
        VideoSource source;
        callbacks.videoSource(source);
        if (source.frameRate()) {
            const double rate = *source.frameRate();
            if (!(rate > 0.0) || !std::isfinite(rate)) {
                fail(Error{
                    QStringLiteral("the video source set the frame rate %1; it must be above 0")
                        .arg(rate)});
                return;
            }
            sourceRate = rate;
        }
        if (!source.hasFrame())
            return;
        QImage image = source.frame();
        if (callbacks.videoFunction) {
            callbacks.videoFunction(image);
            if (image.isNull())
                image = source.frame();
            else if (image.depth() != 32)
                image = image.convertToFormat(QImage::Format_RGB32);
        }
        sourceSeconds += 1.0L / sourceRate;
        // Output frame n starts at n / rate and shows the source frame whose span covers it.
        const long double endFrame = sourceSeconds * m_outputRate.num / m_outputRate.den - 1e-6L;
        const auto lastFrame = static_cast<std::int64_t>(std::ceil(endFrame));
        const std::int64_t count = std::max<std::int64_t>(0, lastFrame - assignedFrames);
        ++m_sourceFrames;
        groupPending = groupPending || (source.startsGroup() && s.codec.keyFrameAtGroupStart);
        if (count > 0) {
            VideoItem item;
            item.frame = toYuv(image);
            if (!item.frame) {
                fail(writeError(m_videoOutput.path,
                                QStringLiteral("out of memory while converting a frame")));
                return;
            }
            item.outputFrames = count;
            item.startsGroup = groupPending;
            item.still = source.isStill();
            groupPending = false;
            assignedFrames += count;
            if (!m_videoQueue.push(std::move(item)))
                return;
        }
        if (callbacks.progress)
            callbacks.progress(ProgressStatus::Encoding, m_sourceFrames,
                               m_audioSamplesWritten.load());
        if (source.isFinished())
            return;
    }
}

bool ConvertRun::writePacket(OutputFile& output, AVStream* stream, AVPacket* packet,
                             AVRational from)
{
    const Clock::time_point started = Clock::now();
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet, from, stream->time_base);
    const int status = av_interleaved_write_frame(output.context.get(), packet);
    m_muxSeconds += secondsSince(started);
    if (status < 0) {
        fail(writeError(output.path, ffmpegErrorText(status)));
        return false;
    }
    return true;
}

// Writes the audio packets that start before untilSample.
bool ConvertRun::pumpAudio(std::int64_t untilSample)
{
    OutputFile& output = m_singleFile ? m_videoOutput : m_audioOutput;
    const AVRational audioTimeBase = m_audio->encoder()->time_base;
    for (;;) {
        if (failed())
            return false;
        if (!m_pendingAudio) {
            m_pendingAudio = m_audio->next();
            if (!m_pendingAudio) {
                // A music file that cannot be read names itself; an encoder failure names the
                // output it was meant for.
                Error error =
                    m_audio->failure().value_or(Error{QStringLiteral("the audio feed stopped")});
                if (error.code != ErrorCode::InputUnreadable)
                    error = writeError(output.path, error.message);
                fail(std::move(error));
                return false;
            }
        }
        if (m_pendingAudio->filesEndSample >= 0) {
            m_musicEndSample = m_pendingAudio->filesEndSample;
            m_pendingAudio.reset();
            continue;
        }
        if (m_pendingAudio->startSample >= untilSample)
            return true;
        const std::int64_t endSample = m_pendingAudio->startSample + m_audio->encoder()->frame_size;
        PacketPtr packet = std::move(m_pendingAudio->packet);
        m_pendingAudio.reset();
        if (!writePacket(output, output.audioStream, packet.get(), audioTimeBase))
            return false;
        m_audioSamplesWritten = endSample;
    }
}

bool ConvertRun::receiveVideoPackets()
{
    for (;;) {
        PacketPtr packet = makePacket();
        const Clock::time_point started = Clock::now();
        const int status = avcodec_receive_packet(m_videoEncoder.get(), packet.get());
        m_encodeSeconds += secondsSince(started);
        if (status == errorAgain() || status == errorEndOfFile())
            return true;
        if (status < 0) {
            fail(writeError(m_videoOutput.path, QStringLiteral("the video encoder failed: ") +
                                                    ffmpegErrorText(status)));
            return false;
        }
        if (m_splicer && !m_encoderOutputFrames.empty()) {
            m_splicer->takeEncoderPacket(*packet, m_encoderOutputFrames.front());
            m_encoderOutputFrames.pop_front();
        }
        if (!writePacket(m_videoOutput, m_videoOutput.videoStream, packet.get(),
                         m_videoEncoder->time_base))
            return false;
    }
}

// The fidelity of the frames of a still picture tells how faithful its held copies must be
// when the hold starts only after some frames were coded one by one (see videoThreadMain). The
// MPEG encoders read the flag afresh for each picture; measuring costs a twentieth of the
// coding, so the frames of transitions go without.
void ConvertRun::measureFidelity(bool measure)
{
    if (!m_splicer || measure == m_measuringFidelity)
        return;
    if (measure)
        m_videoEncoder->flags |= AV_CODEC_FLAG_PSNR;
    else
        m_videoEncoder->flags &= ~AV_CODEC_FLAG_PSNR;
    m_measuringFidelity = measure;
}

// The MPEG encoders read their motion search method afresh for each picture: frames where
// nothing moved (a fade, a held picture) are predicted in place, which costs a fraction of the
// search and finds the same prediction.
void ConvertRun::searchMotion(bool search)
{
    if (!m_motionSearchSwitchable || search == m_searchingMotion)
        return;
    if (av_opt_set(m_videoEncoder->priv_data, "motion_est", search ? "epzs" : "zero", 0) >= 0)
        m_searchingMotion = search;
}

// The MPEG encoders' rate control reads its overrides afresh for each picture: a step forced
// here holds for the next pictures until it is lifted (0).
void ConvertRun::forceQuantiser(double quantiser)
{
    AVCodecContext* c = m_videoEncoder.get();
    if (c->rc_override == nullptr)
        return;
    if (quantiser <= 0) {
        c->rc_override_count = 0;
        return;
    }
    RcOverride& step = c->rc_override[0];
    step.start_frame = 0;
    step.end_frame = std::numeric_limits<int>::max();
    // Read there on the scale of the rate control's lambda, not of the quantiser.
    step.qscale = static_cast<int>(std::lround(quantiser * FF_QP2LAMBDA));
    step.quality_factor = 1.0F;
    c->rc_override_count = 1;
}

bool ConvertRun::encodeVideoFrame(AVFrame* frame, std::int64_t index)
{
    // The audio of this frame's time goes in first, so both streams advance together.
    if (!pumpAudio(samplesAt(index + 1)))
        return false;
    // A held frame is sent again and again; the encoder takes its own reference each time.
    frame->pts = m_splicer ? m_encoderFrames : index;
    ++m_encoderFrames;
    if (m_splicer)
        m_encoderOutputFrames.push_back(index);
    const Clock::time_point started = Clock::now();
    const int status = avcodec_send_frame(m_videoEncoder.get(), frame);
    m_encodeSeconds += secondsSince(started);
    if (status < 0) {
        fail(writeError(m_videoOutput.path,
                        QStringLiteral("the video encoder failed: ") + ffmpegErrorText(status)));
        return false;
    }
    ++m_outputFrames;
    return receiveVideoPackets();
}

// Codes `frame` as an intra picture whose packet is not written yet (see videoThreadMain); null
// when the encoder fails.
PacketPtr ConvertRun::codeFrameAside(AVFrame* frame)
{
    frame->pict_type = AV_PICTURE_TYPE_I;
    frame->pts = m_encoderFrames++;
    PacketPtr packet = makePacket();
    const Clock::time_point started = Clock::now();
    int status = avcodec_send_frame(m_videoEncoder.get(), frame);
    if (status >= 0)
        status = avcodec_receive_packet(m_videoEncoder.get(), packet.get());
    m_encodeSeconds += secondsSince(started);
    if (status < 0) {
        fail(writeError(m_videoOutput.path,
                        QStringLiteral("the video encoder failed: ") + ffmpegErrorText(status)));
        return nullptr;
    }
    m_splicer->takeHeaders(*packet);
    return packet;
}

// Writes a packet coded aside as output frame `index`.
bool ConvertRun::writeCodedAside(AVPacket& packet, std::int64_t index)
{
    if (!pumpAudio(samplesAt(index + 1)))
        return false;
    m_splicer->takeEncoderPacket(packet, index);
    ++m_outputFrames;
    return writePacket(m_videoOutput, m_videoOutput.videoStream, &packet,
                       m_videoEncoder->time_base);
}

bool ConvertRun::writeHeldFrame(std::int64_t index, bool intra, bool lastOfHold)
{
    if (!pumpAudio(samplesAt(index + 1)))
        return false;
    const Clock::time_point started = Clock::now();
    PacketPtr packet = m_splicer->picture(index, intra, lastOfHold);
    m_encodeSeconds += secondsSince(started);
    if (!packet) {
        fail(writeError(m_videoOutput.path, QStringLiteral("out of memory while writing a frame")));
        return false;
    }
    ++m_outputFrames;
    return writePacket(m_videoOutput, m_videoOutput.videoStream, packet.get(),
                       m_videoEncoder->time_base);
}

bool ConvertRun::finishFiles(std::int64_t videoFrames)
{
    const Clock::time_point started = Clock::now();
    avcodec_send_frame(m_videoEncoder.get(), nullptr);
    m_encodeSeconds += secondsSince(started);
    if (!receiveVideoPackets())
        return false;
    // The audio ends with the video, within one audio frame.
    if (!pumpAudio(samplesAt(videoFrames)))
        return false;
    m_audio->stop();
    for (OutputFile* output : {&m_videoOutput, &m_audioOutput}) {
        if (!output->context || !output->headerWritten)
            continue;
        int status = av_write_trailer(output->context.get());
        output->headerWritten = false;
        const int closed = closeOutputFile(output->context.get());
        if (status >= 0)
            status = closed;
        if (status < 0) {
            fail(writeError(output->path, ffmpegErrorText(status)));
            return false;
        }
    }
    return true;
}

void ConvertRun::videoThreadMain()
{
    FramePtr current = blackFrame();
    std::int64_t encoded = 0;
    bool sourceFinished = false;
    auto stopNow = [this] {
        return failed() || abortRequest() == EncoderJob::State::abortImmediately;
    };
    // Intra frames are placed here, not by the encoder: one at every group start and one at most
    // gopSize frames after the last. None falls in the frames less than 0.4 s before a group
    // start, because a program stream muxer starts a new navigation unit (and with it a place
    // for a DVD chapter) only at an intra frame 0.4 s or more after the unit before. So the
    // thread looks that far ahead.
    const std::int64_t gopSize = std::max(m_settings.codec.gopSize, 1);
    const std::int64_t leadFrames =
        av_rescale_rnd(2, m_outputRate.num, std::int64_t{5} * m_outputRate.den, AV_ROUND_UP);
    std::deque<VideoItem> ahead;
    bool endReached = false;
    auto lookAhead = [&](std::int64_t wantedFrames) {
        std::int64_t frames = 0;
        for (const VideoItem& item : ahead)
            frames += item.outputFrames;
        while (!endReached && frames < wantedFrames) {
            std::optional<VideoItem> item = m_videoQueue.pop();
            if (!item || !item->frame) {
                endReached = true;
                break;
            }
            frames += item->outputFrames;
            ahead.push_back(std::move(*item));
        }
    };
    // Frames from the one about to be encoded to the next group start, when that is at most
    // leadFrames away; -1 otherwise.
    auto framesToGroupStart = [&](std::int64_t leftInItem) -> std::int64_t {
        lookAhead(leadFrames);
        std::int64_t distance = leftInItem;
        for (const VideoItem& item : ahead) {
            if (distance > leadFrames)
                break;
            if (item.startsGroup)
                return distance;
            distance += item.outputFrames;
        }
        return -1;
    };
    std::int64_t lastIntra = 0;
    // Whether output frame k of `item`, the next to be coded, is an intra frame.
    auto wantsIntra = [&](const VideoItem& item, std::int64_t k, std::int64_t frame,
                          std::int64_t lastIntraFrame) {
        const std::int64_t sinceIntra = frame - lastIntraFrame;
        bool intra = frame == 0 || (k == 0 && item.startsGroup);
        if (!intra && (sinceIntra + leadFrames >= gopSize)) {
            const std::int64_t toGroup = framesToGroupStart(item.outputFrames - k);
            if (toGroup < 0)
                intra = sinceIntra >= gopSize;
            else if (toGroup == leadFrames)
                intra = sinceIntra + toGroup > gopSize;
        }
        return intra;
    };
    // A hold shorter than the lead would put its intra frame where no group may start.
    const std::int64_t shortestHold = std::max<std::int64_t>(leadFrames, 3);
    // After a hold the encoder's reference is not what the decoder shows: it starts afresh.
    bool intraAfterHold = false;
    // A held picture is held from its first frame by copies of an intra picture as faithful as
    // frames coded one by one settle to (see HeldPictureSplicer::begin). When the decoder
    // buffer cannot take one yet, the picture is coded as usual for a group's length and tried
    // again, a few times, with an intra picture no less faithful than that or than the best of
    // the frames so far (within allowedPsnrLoss).
    constexpr double allowedPsnrLoss = 0.1;
    constexpr int holdTries = 4;
    double bestPsnr = 0.0;
    // The frames before a hold, over at most a second, leave the decoder buffer room for the
    // hold's first intra picture, so that the hold is copied from its first frame even after a
    // transition that drained the buffer.
    const std::int64_t steeringFrames =
        av_rescale_rnd(1, m_outputRate.num, m_outputRate.den, AV_ROUND_UP);
    auto steerTowardsHold = [&](std::int64_t leftInItem) {
        if (!m_splicer)
            return;
        double quantiser = 0.0;
        if (leftInItem <= steeringFrames) {
            lookAhead(steeringFrames);
            std::int64_t distance = leftInItem;
            for (const VideoItem& next : ahead) {
                if (distance > steeringFrames)
                    break;
                if (next.outputFrames >= shortestHold) {
                    quantiser = m_splicer->quantiserBeforeHold(*next.frame, distance);
                    break;
                }
                distance += next.outputFrames;
            }
        }
        forceQuantiser(quantiser);
    };
    auto endHold = [&] {
        if (m_splicer && m_splicer->holding()) {
            m_splicer->end();
            intraAfterHold = true;
        }
    };
    while (!stopNow()) {
        lookAhead(1);
        if (ahead.empty()) {
            sourceFinished = true;
            break;
        }
        VideoItem item = std::move(ahead.front());
        ahead.pop_front();
        endHold();
        current = std::move(item.frame);
        const std::int64_t frames = item.outputFrames;
        const bool mayHold = m_splicer && frames >= shortestHold;
        // When the pictures end here, the last one stays: the hold goes on.
        bool holdGoesOn = false;
        if (mayHold) {
            lookAhead(1);
            holdGoesOn = ahead.empty();
        }
        std::int64_t holdStart = -1;
        std::int64_t lastTry = 0;
        int tries = 0;
        bestPsnr = 0.0;
        for (std::int64_t k = 0; k < frames && !stopNow(); ++k) {
            if (mayHold && !m_splicer->holding() && frames - k >= shortestHold &&
                (k == 0 || k - lastTry >= gopSize) && tries < holdTries) {
                lastTry = k;
                ++tries;
                std::vector<bool> plan(static_cast<std::size_t>(frames - k));
                std::int64_t planIntra = lastIntra;
                for (std::int64_t j = k; j < frames; ++j) {
                    const bool intra = j == k || wantsIntra(item, j, encoded + j - k, planIntra);
                    plan[static_cast<std::size_t>(j - k)] = intra;
                    if (intra)
                        planIntra = encoded + j - k;
                }
                // Nothing coded of this picture yet: the start step's fidelity; later no
                // less than that either.
                const double wanted =
                    k == 0 ? 0.0 : std::max(bestPsnr - allowedPsnrLoss, m_splicer->settledPsnr());
                // The last picture stays until the music ends: the video ends with its hold.
                const auto after = holdGoesOn ? HeldPictureSplicer::AfterHold::videoEnds
                                              : HeldPictureSplicer::AfterHold::encoderGoesOn;
                // A show that starts with a held picture: the copies start their groups with
                // the encoder's sequence header, which comes with its first picture. The
                // encoder codes the first frame aside; the hold takes its place, or when the
                // hold cannot start yet the frame is written as coded.
                PacketPtr aside;
                if (encoded == 0 && m_splicer->needsSequenceHeader()) {
                    aside = codeFrameAside(current.get());
                    if (!aside)
                        return;
                }
                if (m_splicer->begin(*current, plan, wanted, after))
                    holdStart = k;
                if (aside && holdStart == k) {
                    m_splicer->dropEncoderPacket(*aside);
                } else if (aside) {
                    lastIntra = encoded;
                    if (!writeCodedAside(*aside, encoded++))
                        return;
                    continue;
                }
            }
            if (m_splicer && m_splicer->holding()) {
                const bool intra = k == holdStart || wantsIntra(item, k, encoded, lastIntra);
                if (intra)
                    lastIntra = encoded;
                const bool last = k + 1 == frames && !holdGoesOn;
                if (!writeHeldFrame(encoded++, intra, last))
                    return;
                continue;
            }
            const bool intra = wantsIntra(item, k, encoded, lastIntra) || intraAfterHold;
            intraAfterHold = false;
            current->pict_type = intra ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
            if (intra)
                lastIntra = encoded;
            searchMotion(k == 0 && !item.still);
            measureFidelity(mayHold);
            steerTowardsHold(frames - k);
            if (!encodeVideoFrame(current.get(), encoded++))
                return;
            if (m_splicer)
                bestPsnr = std::max(bestPsnr, m_splicer->encoderPsnr());
        }
    }
    if (stopNow())
        m_videoQueue.clearAndClose();
    // The pictures are over; the last one stays until the music ends, with a group started
    // at least every gopSize frames.
    if (sourceFinished && current) {
        // How long the music goes on is not known yet: the intra picture must fit a steady run
        // of groups.
        std::vector<bool> steadyPlan(static_cast<std::size_t>(gopSize * 4));
        for (std::size_t k = 0; k < steadyPlan.size(); k += static_cast<std::size_t>(gopSize))
            steadyPlan[k] = true;
        std::int64_t tailFrames = 0;
        std::int64_t lastTry = 0;
        int tries = 0;
        auto nextFrame = [&] {
            if (m_splicer && !m_splicer->holding() && encoded > 0 &&
                tailFrames - lastTry >= gopSize && tries < holdTries) {
                lastTry = tailFrames;
                ++tries;
                if (m_splicer->begin(*current, steadyPlan, bestPsnr - allowedPsnrLoss,
                                     HeldPictureSplicer::AfterHold::videoEnds))
                    lastIntra = encoded - gopSize;
            }
            ++tailFrames;
            const bool intra = encoded - lastIntra >= gopSize || intraAfterHold;
            intraAfterHold = false;
            if (intra)
                lastIntra = encoded;
            if (m_splicer && m_splicer->holding())
                return writeHeldFrame(encoded++, intra, false);
            current->pict_type = intra ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
            searchMotion(false);
            measureFidelity(true);
            forceQuantiser(0.0);
            if (!encodeVideoFrame(current.get(), encoded++))
                return false;
            if (m_splicer)
                bestPsnr = std::max(bestPsnr, m_splicer->encoderPsnr());
            return true;
        };
        while (!failed() && abortRequest() == EncoderJob::State::noAbort) {
            // Music that starts before the video's present end is written; if the mark of its
            // end has not come by then, the music goes on past the video.
            if (!pumpAudio(samplesAt(encoded)))
                return;
            if (m_musicEndSample >= 0) {
                const std::int64_t end = framesAt(m_musicEndSample);
                while (encoded < end && !stopNow()) {
                    if (!nextFrame())
                        return;
                }
                break;
            }
            if (!nextFrame())
                return;
        }
    }
    if (!failed())
        finishFiles(encoded);
}

Result<void> ConvertRun::run()
{
    Result<void> result = checkSettings();
    if (result)
        result = checkMusicFiles();
    if (result) {
        m_audio =
            std::make_unique<AudioFeed>(m_settings.musicFiles, m_settings.audioSampleRateHz,
                                        m_settings.audioChannels, m_settings.audioBitRateKbps,
                                        m_settings.codec.audioCodecName, muxerNeedsGlobalHeaders());
        result = m_audio->openEncoder();
    }
    if (result)
        result = openVideoEncoder();
    if (result)
        result = openOutputs();
    if (!result)
        return result;
    if (m_callbacks.progress)
        m_callbacks.progress(ProgressStatus::Started, 0, 0);

    m_audio->start();
    m_videoThread = std::thread([this] {
        videoThreadMain();
        const std::lock_guard lock(m_videoDoneMutex);
        m_videoDone = true;
        m_videoDoneCondition.notify_all();
    });
    feedVideo();
    m_videoQueue.push(VideoItem{});
    m_videoQueue.close();
    // The rest can take long (the last picture stays until the music ends): keep reporting.
    std::unique_lock lock(m_videoDoneMutex);
    while (!m_videoDone) {
        lock.unlock();
        if (m_callbacks.progress && !failed())
            m_callbacks.progress(ProgressStatus::Finishing, m_outputFrames.load(),
                                 m_audioSamplesWritten.load());
        lock.lock();
        m_videoDoneCondition.wait_for(lock, std::chrono::milliseconds(250),
                                      [this] { return m_videoDone; });
    }
    lock.unlock();
    m_videoThread.join();
    m_audio->stop();

    const std::lock_guard failureLock(m_failureMutex);
    if (m_failure)
        return *m_failure;
    return {};
}

Result<OutputPlacement> ConvertRun::placeOutputs(bool stopped)
{
    std::vector<PendingFile*> files;
    for (OutputFile* output : {&m_videoOutput, &m_audioOutput}) {
        if (output->pending)
            files.push_back(&*output->pending);
    }
    if (stopped) {
        // Part of the show replaces nothing: earlier files stay as a set, and a stop before the
        // first frame leaves no file at all.
        const bool taken = std::any_of(files.begin(), files.end(), [](const PendingFile* file) {
            return file->targetExists();
        });
        if (taken || m_outputFrames.load() == 0) {
            for (PendingFile* file : files)
                file->discard();
            return taken ? OutputPlacement::KeptEarlier : OutputPlacement::NothingWritten;
        }
        for (PendingFile* file : files) {
            Result<bool> placed = file->commitIfFree();
            if (!placed)
                return placed.error();
            if (!*placed)
                return OutputPlacement::KeptEarlier;
        }
        return OutputPlacement::Written;
    }
    for (PendingFile* file : files) {
        if (Result<void> committed = file->commit(); !committed)
            return committed.error();
    }
    return OutputPlacement::Written;
}

EncoderStatistics ConvertRun::statistics() const
{
    EncoderStatistics statistics;
    statistics.colourConversionSeconds = m_colourSeconds;
    statistics.videoEncodeSeconds = m_encodeSeconds;
    statistics.audioSeconds = m_audio ? m_audio->busySeconds() : 0.0;
    statistics.muxSeconds = m_muxSeconds;
    statistics.sourceFrames = m_sourceFrames;
    statistics.outputFrames = m_outputFrames.load();
    statistics.audioSamples = m_audioSamplesWritten.load();
    if (m_audio)
        statistics.damagedMusic = m_audio->damagedFiles();
    return statistics;
}

// The output contexts close their files when they go.
void ConvertRun::stopThreads()
{
    m_videoQueue.clearAndClose();
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_audio)
        m_audio->stop();
}

} // namespace

Result<void> EncoderJob::convert()
{
    ConvertRun run(m_settings, m_callbacks, *m_state);
    Result<void> result = run.run();
    const int abortRequest = m_state->abortRequest.load();
    // A failed conversion leaves nothing: its temporaries go with the run.
    OutputPlacement placement = OutputPlacement::NothingWritten;
    if (result) {
        Result<OutputPlacement> placed = run.placeOutputs(abortRequest == State::abortImmediately);
        if (placed)
            placement = *placed;
        else
            result = placed.error();
    }
    const std::lock_guard lock(m_state->resultMutex);
    m_state->statistics = run.statistics();
    m_state->endReason = abortRequest != State::noAbort ? EndReason::Aborted : EndReason::Completed;
    m_state->placement = placement;
    return result;
}

void EncoderJob::abort(AbortMode mode)
{
    if (mode == AbortMode::Immediately) {
        m_state->abortRequest = State::abortImmediately;
    } else {
        int expected = State::noAbort;
        m_state->abortRequest.compare_exchange_strong(expected, State::abortAfterHandedOverFrames);
    }
}

EndReason EncoderJob::endReason() const
{
    const std::lock_guard lock(m_state->resultMutex);
    return m_state->endReason;
}

OutputPlacement EncoderJob::placement() const
{
    const std::lock_guard lock(m_state->resultMutex);
    return m_state->placement;
}

EncoderStatistics EncoderJob::statistics() const
{
    const std::lock_guard lock(m_state->resultMutex);
    return m_state->statistics;
}

} // namespace lumetta::encoder
