#include "media/audio_info.h"

#include <cmath>
#include <memory>

#include <QFile>
#include <QtEndian>

#include "base/ffmpeg.h"
#include "media/input_file.h"

namespace lumetta {

namespace {

struct CountedTime
{
    std::int64_t packets = 0;
    std::optional<double> seconds; // none when the packets carry no timing
};

// Counts the stream's packets to the end: the play time of what is really there. A container's
// own figure is only an estimate (an MP3 without a VBR header: from the first bit rate) or a
// promise the file may not keep (a VBR header or a WAV header of a file cut short).
CountedTime countedTime(AVFormatContext* context, int streamIndex)
{
    CountedTime counted;
    const AVStream* stream = context->streams[streamIndex];
    std::int64_t start = AV_NOPTS_VALUE;
    std::int64_t end = AV_NOPTS_VALUE;
    std::int64_t summedDuration = 0;
    const PacketPtr owner = makePacket();
    AVPacket* packet = owner.get();
    if (packet == nullptr)
        return counted;
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == streamIndex) {
            ++counted.packets;
            summedDuration += packet->duration;
            if (packet->pts != AV_NOPTS_VALUE) {
                if (start == AV_NOPTS_VALUE || packet->pts < start)
                    start = packet->pts;
                if (end == AV_NOPTS_VALUE || packet->pts + packet->duration > end)
                    end = packet->pts + packet->duration;
            }
        }
        av_packet_unref(packet);
    }
    const std::int64_t ticks =
        start != AV_NOPTS_VALUE && end != AV_NOPTS_VALUE ? end - start : summedDuration;
    if (ticks > 0)
        counted.seconds = static_cast<double>(ticks) * av_q2d(stream->time_base);
    return counted;
}

// The audio decoders, named for the format context's codec whitelist.
const QByteArray& audioDecoderNames()
{
    static const QByteArray names = [] {
        QByteArray list;
        void* iterator = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&iterator)) {
            if (codec->type != AVMEDIA_TYPE_AUDIO || !av_codec_is_decoder(codec))
                continue;
            if (!list.isEmpty())
                list += ',';
            list += codec->name;
        }
        return list;
    }();
    return names;
}

// Whether a RIFF WAVE file has a chunk other than the sound that claims more bytes than the file
// holds. FFmpeg allocates what an information chunk claims before it reads it (80 bytes of file
// asked for 1.9 GB, zeroed). The sound chunk may run past the end: a file cut short plays what
// it has.
bool waveChunkOverrunsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    qint64 at = 12;
    while (at + 8 <= size) {
        if (!file.seek(at))
            return false;
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return false;
        const auto length = static_cast<qint64>(qFromLittleEndian<quint32>(header.constData() + 4));
        if (header.left(4) != "data" && at + 8 + length > size)
            return true;
        at += 8 + length + (length & 1);
    }
    return false;
}

InputContextPtr openFile(const QString& path)
{
    return openMusicInput(path);
}

} // namespace

InputContextPtr openMusicInput(const QString& path, int* status, AVFormatContext* prepared)
{
    // Containers of music. Format names are matched against every name a demuxer has, so "mov"
    // admits M4A files.
    static constexpr char musicFormats[] = "mp3,wav,w64,aiff,flac,ogg,mov,asf,matroska,aac,"
                                           "ac3,eac3,mpc,mpc8,ape,wv,tta,caf,au,voc,amr";
    if (waveChunkOverrunsFile(path)) {
        if (prepared != nullptr)
            avformat_free_context(prepared);
        if (status != nullptr)
            *status = AVERROR_INVALIDDATA;
        return InputContextPtr();
    }
    AVFormatContext* context = prepared != nullptr ? prepared : avformat_alloc_context();
    if (context == nullptr) {
        if (status != nullptr)
            *status = AVERROR(ENOMEM);
        return InputContextPtr();
    }
    context->format_whitelist = av_strdup(musicFormats);
    context->protocol_whitelist = av_strdup("file");
    context->codec_whitelist = av_strdup(audioDecoderNames().constData());
    if (context->format_whitelist == nullptr || context->protocol_whitelist == nullptr ||
        context->codec_whitelist == nullptr) {
        avformat_free_context(context);
        if (status != nullptr)
            *status = AVERROR(ENOMEM);
        return InputContextPtr();
    }
    int opened = 0;
    InputContextPtr input = openInputContext(QFile::encodeName(path), &opened, context);
    // A format off the list is refused as an invalid argument; the file itself was fine.
    if (opened == AVERROR(EINVAL))
        opened = AVERROR_INVALIDDATA;
    if (status != nullptr)
        *status = opened;
    return input;
}

std::optional<double> audioPlaySeconds(const QString& path)
{
    if (!checkInputFile(path, InputFileKind::Music))
        return std::nullopt;
    InputContextPtr input = openFile(path);
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const int streamIndex =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0)
        return std::nullopt;
    std::optional<double> declared;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0 &&
        input->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        declared = static_cast<double>(input->duration) / AV_TIME_BASE;

    if (av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0) {
        // Reading goes on from where the stream probing stopped; reopen to count from the start.
        input = openFile(path);
        if (!input)
            return std::nullopt;
    }
    const CountedTime counted = countedTime(input.get(), streamIndex);
    if (counted.packets == 0)
        return std::nullopt;
    const std::optional<double> seconds = counted.seconds ? counted.seconds : declared;
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return std::nullopt;
    return seconds;
}

std::optional<int> audioPlayWholeSeconds(const QString& path)
{
    const std::optional<double> seconds = audioPlaySeconds(path);
    if (!seconds)
        return std::nullopt;
    return static_cast<int>(std::trunc(*seconds));
}

} // namespace lumetta
