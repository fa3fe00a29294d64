#include "media/audio_info.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <QFile>
#include <QtEndian>

#include "base/ffmpeg.h"
#include "base/input_file.h"

namespace lumetta {

namespace {

// No music lasts a year; a file that says so holds a gap or a damaged time (three billion ticks
// of a second each). Such a time is no play time, and nothing downstream counts whole seconds
// beyond the range of an int.
constexpr double longestPlaySeconds = 366.0 * 24 * 3600;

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
    // Times are the file's own numbers, anything a 64-bit field holds: every sum is checked, and
    // a time that does not fit is no time.
    bool overflowed = false;
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == streamIndex) {
            ++counted.packets;
            if (packet->duration > 0)
                overflowed |=
                    __builtin_add_overflow(summedDuration, packet->duration, &summedDuration);
            if (packet->pts != AV_NOPTS_VALUE) {
                std::int64_t packetEnd = 0;
                overflowed |= __builtin_add_overflow(
                    packet->pts, std::max<std::int64_t>(packet->duration, 0), &packetEnd);
                if (start == AV_NOPTS_VALUE || packet->pts < start)
                    start = packet->pts;
                if (end == AV_NOPTS_VALUE || packetEnd > end)
                    end = packetEnd;
            }
        }
        av_packet_unref(packet);
    }
    std::int64_t ticks = summedDuration;
    if (start != AV_NOPTS_VALUE && end != AV_NOPTS_VALUE)
        overflowed |= __builtin_sub_overflow(end, start, &ticks);
    if (ticks > 0 && !overflowed)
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
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > longestPlaySeconds)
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
