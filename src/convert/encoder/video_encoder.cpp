#include "convert/encoder/video_encoder.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "convert/encoder/stream_writer.h"

namespace lumetta::encoder {

namespace {

// The encoder's context with the frame's size, 4:2:0 samples, the output rate and the pixel
// aspect of the display aspect; null when out of memory.
CodecContextPtr allocateContext(const AVCodec* codec, const EncoderSettings& s)
{
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return context;
    AVCodecContext* c = context.get();
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->framerate = outputRate(s);
    c->time_base = av_inv_q(c->framerate);
    // MPEG-2 streams then carry the display aspect itself; MPEG-1 streams can only carry a pixel
    // aspect from their fixed list, and the encoder writes the nearest one.
    if (s.displayAspect.width == 0 || s.displayAspect.height == 0) {
        c->sample_aspect_ratio = AVRational{1, 1};
    } else {
        av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den,
                  std::int64_t{s.displayAspect.width} * s.height,
                  std::int64_t{s.displayAspect.height} * s.width, 1 << 30);
    }
    return context;
}

Error outOfMemory()
{
    return Error{QStringLiteral("out of memory while setting up the video encoder")};
}

// Opens the encoder with the settings on its context; the error names the encoder, what was
// asked of it and FFmpeg's reason.
Result<void> openContext(AVCodecContext& context, const AVCodec& codec, const QString& encoder,
                         const QString& asked)
{
    const int status = avcodec_open2(&context, &codec, nullptr);
    if (status < 0)
        return Error{QStringLiteral("cannot set up the %1 (%2): %3")
                         .arg(encoder, asked, ffmpegErrorText(status))};
    return {};
}

// MPEG-1 or MPEG-2 for a disc: the standard's rates and buffer, the quantiser limits of the
// output type, and held pictures by copy where the type has them.
Result<VideoEncoder> openMpegEncoder(const EncoderSettings& s)
{
    const AVCodecID codecId = s.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO;
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (codec == nullptr)
        return Error{QStringLiteral("this FFmpeg has no %1 encoder")
                         .arg(QLatin1String(avcodec_get_name(codecId)))};
    VideoEncoder encoder;
    encoder.context = allocateContext(codec, s);
    if (!encoder.context)
        return outOfMemory();
    AVCodecContext* c = encoder.context.get();
    const CodecPreset& preset = s.codec;
    // The video thread places the intra frames itself, never further apart than this.
    c->gop_size = preset.gopSize * 2;
    c->max_b_frames = preset.maxBFrames;
    c->bit_rate = s.videoBitRateKbps * 1000;
    if (s.videoConstantRate) {
        c->rc_max_rate = c->bit_rate;
        c->rc_min_rate = c->bit_rate;
    } else {
        c->rc_max_rate = s.videoMaxBitRateKbps * 1000;
        c->rc_min_rate = s.videoMinBitRateKbps * 1000;
    }
    if (preset.vbvBufferBits > 0) {
        // The multiplexer sends a pack only when the whole of it fits the player's buffer, so
        // it cannot fill the last pack's room: the rate control keeps below that, or the
        // multiplexer falls behind it for good and big pictures arrive late.
        std::int64_t bufferBits = preset.vbvBufferBits;
        if (s.videoFile == s.audioFile && !preset.muxerName.isEmpty())
            bufferBits -= std::int64_t{preset.packetSizeBytes} * 8;
        c->rc_buffer_size = static_cast<int>(bufferBits);
        c->rc_initial_buffer_occupancy =
            static_cast<int>(static_cast<double>(c->rc_buffer_size) * preset.vbvInitialFill);
    }
    // On two cores the encoder takes one while the caller renders, decodes and mixes the
    // music on the other; with more, it codes its slices on the type's threads.
    c->thread_count = std::thread::hardware_concurrency() > 2 ? preset.videoSliceThreads : 1;
    c->thread_type = FF_THREAD_SLICE;
    encoder.motionSearchSwitchable = true;
    if (preset.scanOffset)
        av_opt_set_int(c->priv_data, "scan_offset", 1, 0);
    // Hard pictures may rise above the usual quantiser so that the decoder buffer never runs
    // dry: MPEG-2 through its non-linear scale (up to 88 where the linear one stops at 62),
    // MPEG-1 through trellis quantisation, which drops the coefficients that cost most for
    // what they add.
    if (preset.nonLinearQuantiser)
        av_opt_set_int(c->priv_data, "non_linear_quant", 1, 0);
    if (preset.highestQuantiser > 0)
        c->qmax = preset.highestQuantiser;
    if (preset.lowestQuantiser > 0)
        c->qmin = preset.lowestQuantiser;
    if (preset.trellisQuantisation)
        c->trellis = 1;
    const bool holdsByCopy = preset.holdsByCopy && preset.maxBFrames == 0;
    if (holdsByCopy)
        HeldPictureSplicer::withoutDelay(*c);
    if (preset.highestLambdaQuantiser > 0)
        av_opt_set_int(c->priv_data, "lmax", preset.highestLambdaQuantiser * FF_QP2LAMBDA, 0);
    if (Result<void> opened = openContext(*c, *codec, QStringLiteral("video encoder"),
                                          QStringLiteral("%1 x %2, %3 kbit/s")
                                              .arg(s.width)
                                              .arg(s.height)
                                              .arg(s.videoBitRateKbps));
        !opened)
        return opened.error();
    if (holdsByCopy) {
        encoder.splicer = std::make_unique<HeldPictureSplicer>(*c, s);
        // One override of the rate control's step, used before holds (see
        // VideoStage::forceQuantiser).
        c->rc_override = static_cast<RcOverride*>(av_mallocz(sizeof(RcOverride)));
        if (c->rc_override == nullptr)
            return outOfMemory();
    }
    return encoder;
}

// A named encoder for files beyond the disc standards (H.264): the type's speed preset and
// quality-based rate under the cap of its video buffer, the colour matrix tagged.
Result<VideoEncoder> openNamedEncoder(const EncoderSettings& s)
{
    const CodecPreset& preset = s.codec;
    const QByteArray name = preset.videoCodecName.toLatin1();
    const AVCodec* codec = avcodec_find_encoder_by_name(name.constData());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO)
        return Error{
            QStringLiteral("this FFmpeg has no %1 video encoder").arg(preset.videoCodecName)};
    VideoEncoder encoder;
    encoder.context = allocateContext(codec, s);
    if (!encoder.context)
        return outOfMemory();
    AVCodecContext* c = encoder.context.get();
    // The video thread places the intra frames, never further apart than gopSize.
    c->gop_size = std::max(preset.gopSize, 1);
    c->max_b_frames = preset.maxBFrames;
    if (preset.constantRateFactor > 0)
        av_opt_set_double(c->priv_data, "crf", preset.constantRateFactor, 0);
    else
        c->bit_rate = s.videoBitRateKbps * 1000;
    if (s.videoMaxBitRateKbps > 0 && preset.vbvBufferBits > 0) {
        c->rc_max_rate = s.videoMaxBitRateKbps * 1000;
        c->rc_buffer_size = static_cast<int>(preset.vbvBufferBits);
        c->rc_initial_buffer_occupancy =
            static_cast<int>(static_cast<double>(c->rc_buffer_size) * preset.vbvInitialFill);
    }
    if (!preset.speedPreset.isEmpty())
        av_opt_set(c->priv_data, "preset", preset.speedPreset.toLatin1().constData(), 0);
    if (!preset.videoProfile.isEmpty())
        av_opt_set(c->priv_data, "profile", preset.videoProfile.toLatin1().constData(), 0);
    if (preset.referenceFrames > 0)
        c->refs = preset.referenceFrames;
    if (!preset.encoderOptions.isEmpty())
        av_opt_set(c->priv_data, "x264-params", preset.encoderOptions.toLatin1().constData(), 0);
    // A lossless render of the same frames, as a reference for measuring quality (bench/).
    const bool lossless = qEnvironmentVariableIsSet("LUMETTA_LOSSLESS_H264");
    if (lossless) {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "profile", "high444", 0);
        av_opt_set(c->priv_data, "x264-params", "qp=0", 0);
    }
    if (preset.bt709Colours) {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
    } else {
        c->colorspace = AVCOL_SPC_SMPTE170M;
    }
    c->color_range = AVCOL_RANGE_MPEG;
    if (needsGlobalHeaders(s))
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Frame threads: the encoder's own choice of how many for this machine.
    c->thread_count = 0;
    c->thread_type = FF_THREAD_FRAME;
    if (Result<void> opened =
            openContext(*c, *codec, preset.videoCodecName + QStringLiteral(" video encoder"),
                        QStringLiteral("%1 x %2").arg(s.width).arg(s.height));
        !opened)
        return opened.error();
    if (preset.splicesPictures && !lossless)
        encoder.h264Splicer = H264Splicer::create(*c);
    return encoder;
}

} // namespace

Result<void> checkEncoderSettings(const EncoderSettings& s)
{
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
    return {};
}

AVRational outputRate(const EncoderSettings& settings)
{
    return av_d2q(settings.frameRate, 100000);
}

Result<VideoEncoder> openVideoEncoder(const EncoderSettings& settings)
{
    return settings.codec.videoCodecName.isEmpty() ? openMpegEncoder(settings)
                                                   : openNamedEncoder(settings);
}

} // namespace lumetta::encoder
