#pragma once

// A model of a player's video decoder fed by a program stream, as the disc standards define it:
// the bytes of each pack arrive at the pack's mux rate from its system clock reference (SCR),
// the video elementary stream fills a buffer of the type's size, and each picture is taken out
// whole at its decoding time (DTS). A picture whose last byte has not arrived by then is late
// (the player stalls or shows garbage); a buffer that would hold more than its size overflows
// (the player drops data). Both MPEG-1 (VCD) and MPEG-2 (SVCD, DVD) program streams.
//
// Written from the program stream syntax only; it trusts nothing the multiplexer believes.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

namespace lumetta::encoder_testing {

struct DecoderModelReport
{
    QString error; // empty when the stream could be read
    int packs = 0;
    int pictures = 0;
    int latePictures = 0;
    double latestSeconds = 0.0;     // how late the latest picture's last byte came
    double firstLateSeconds = -1.0; // decoding time of the first late picture (from the first SCR)
    int overflows = 0;              // times the buffer held more than its size
    double fullestBytes = 0.0;
};

namespace decoder_model_detail {

struct Chunk // a run of video elementary bytes arriving steadily
{
    std::int64_t offset = 0; // in the elementary stream
    std::int64_t bytes = 0;
    double start = 0.0; // seconds
    double end = 0.0;
};

struct Stamp // a PES packet's decoding time and where its payload lies
{
    std::int64_t offset = 0;
    std::int64_t end = 0;
    double dts = 0.0;
};

inline std::int64_t timestamp(const unsigned char* p) // 5 bytes, 33 bits at 90 kHz
{
    return (std::int64_t{p[0] & 0x0e} << 29) | (std::int64_t{p[1]} << 22) |
           (std::int64_t{p[2] & 0xfe} << 14) | (std::int64_t{p[3]} << 7) | (p[4] >> 1);
}

} // namespace decoder_model_detail

inline DecoderModelReport modelVideoDecoder(const QByteArray& file, double bufferBytes)
{
    using namespace decoder_model_detail;
    DecoderModelReport report;
    const auto* data = reinterpret_cast<const unsigned char*>(file.constData());
    const std::int64_t size = file.size();
    std::vector<Chunk> chunks;
    std::vector<Stamp> stamps;
    QByteArray video;
    double scr = 0.0;
    double rate = 0.0; // bytes per second
    std::int64_t scrByte = 0;
    double firstScr = -1.0;
    bool mpeg2 = false;
    std::int64_t at = 0;
    auto arrival = [&](std::int64_t byte) {
        return scr + static_cast<double>(byte - scrByte) / rate;
    };
    while (at + 4 <= size) {
        if (data[at] == 0 && (data[at + 1] != 0 || data[at + 2] != 1)) {
            ++at; // zeros that fill a VCD sector after its pack
            continue;
        }
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) {
            report.error = QStringLiteral("no start code at byte %1").arg(at);
            return report;
        }
        const unsigned char code = data[at + 3];
        if (code == 0xb9) { // program end
            at += 4;
            continue;
        }
        if (code == 0xba) {
            const unsigned char* p = data + at + 4;
            if (at + 12 > size)
                break;
            std::int64_t base = 0;
            std::int64_t extension = 0;
            std::int64_t muxRate = 0;
            std::int64_t length = 12;
            if ((p[0] & 0xc0) == 0x40) {
                mpeg2 = true;
                if (at + 14 > size)
                    break;
                base = (std::int64_t{p[0] & 0x38} << 27) | (std::int64_t{p[0] & 0x03} << 28) |
                       (std::int64_t{p[1]} << 20) | (std::int64_t{p[2] & 0xf8} << 12) |
                       (std::int64_t{p[2] & 0x03} << 13) | (std::int64_t{p[3]} << 5) | (p[4] >> 3);
                extension = ((p[4] & 0x03) << 7) | (p[5] >> 1);
                muxRate = (std::int64_t{p[6]} << 14) | (std::int64_t{p[7]} << 6) | (p[8] >> 2);
                length = 14 + (p[9] & 0x07);
                scrByte = at + 9;
            } else {
                base = timestamp(p);
                muxRate =
                    (std::int64_t{p[5] & 0x7f} << 15) | (std::int64_t{p[6]} << 7) | (p[7] >> 1);
                scrByte = at + 8;
            }
            scr = (static_cast<double>(base) * 300.0 + static_cast<double>(extension)) / 27e6;
            rate = static_cast<double>(muxRate) * 50.0;
            if (firstScr < 0)
                firstScr = scr;
            if (!(rate > 0)) {
                report.error = QStringLiteral("a pack at byte %1 has no mux rate").arg(at);
                return report;
            }
            ++report.packs;
            at += length;
            continue;
        }
        if (at + 6 > size)
            break;
        const std::int64_t length = (std::int64_t{data[at + 4]} << 8) | data[at + 5];
        const std::int64_t end = at + 6 + length;
        if (end > size) {
            report.error = QStringLiteral("a packet at byte %1 runs past the end").arg(at);
            return report;
        }
        if (code == 0xe0) {
            if (rate <= 0) {
                report.error = QStringLiteral("video before the first pack header");
                return report;
            }
            std::int64_t payload = at + 6;
            std::int64_t pts = -1;
            std::int64_t dts = -1;
            if (mpeg2) {
                const unsigned flags = data[at + 7] >> 6;
                if (flags & 2)
                    pts = timestamp(data + at + 9);
                if (flags == 3)
                    dts = timestamp(data + at + 14);
                payload = at + 9 + data[at + 8];
            } else {
                while (payload < end && data[payload] == 0xff)
                    ++payload;
                if (payload < end && (data[payload] & 0xc0) == 0x40)
                    payload += 2; // buffer scale and size
                if (payload < end && (data[payload] & 0xf0) == 0x20) {
                    pts = timestamp(data + payload);
                    payload += 5;
                } else if (payload < end && (data[payload] & 0xf0) == 0x30) {
                    pts = timestamp(data + payload);
                    dts = timestamp(data + payload + 5);
                    payload += 10;
                } else {
                    ++payload; // 0x0f: no timestamps
                }
            }
            if (payload < end) {
                Chunk chunk;
                chunk.offset = video.size();
                chunk.bytes = end - payload;
                chunk.start = arrival(payload);
                chunk.end = arrival(end);
                chunks.push_back(chunk);
                if (pts >= 0) {
                    const std::int64_t decoding = dts >= 0 ? dts : pts;
                    stamps.push_back(Stamp{chunk.offset, chunk.offset + chunk.bytes,
                                           static_cast<double>(decoding) / 90000.0});
                }
                video.append(reinterpret_cast<const char*>(data + payload), end - payload);
            }
        }
        at = end;
    }
    if (chunks.empty()) {
        report.error = QStringLiteral("no video");
        return report;
    }

    // Pictures: each from its headers (sequence, group) to the next picture's.
    const auto* es = reinterpret_cast<const unsigned char*>(video.constData());
    const std::int64_t esSize = video.size();
    std::vector<std::int64_t> pictureStarts; // of the picture start code
    std::vector<std::int64_t> unitStarts;    // of the headers before it
    double framePeriod = 0.0;
    std::int64_t pendingHeaders = -1;
    for (std::int64_t i = 0; i + 4 <= esSize; ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1)
            continue;
        const unsigned char code = es[i + 3];
        if ((code == 0xb3 || code == 0xb8) && pendingHeaders < 0)
            pendingHeaders = i;
        if (code == 0xb3 && framePeriod == 0.0 && i + 8 <= esSize) {
            static constexpr double rates[] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                               50, 60000.0 / 1001, 60};
            const int rateCode = es[i + 7] & 0x0f;
            if (rateCode >= 1 && rateCode <= 8)
                framePeriod = 1.0 / rates[rateCode];
        }
        if (code == 0x00) {
            pictureStarts.push_back(i);
            unitStarts.push_back(pendingHeaders >= 0 ? pendingHeaders : i);
            pendingHeaders = -1;
        }
        if (code >= 0x01 && code <= 0xaf)
            i += 3; // slice data follows; the search goes on from there
    }
    if (pictureStarts.empty() || framePeriod == 0.0) {
        report.error = QStringLiteral("no pictures in the video");
        return report;
    }
    const std::size_t count = pictureStarts.size();
    std::vector<double> decoding(count, -1.0);
    std::size_t stamp = 0;
    for (std::size_t k = 0; k < count; ++k) {
        while (stamp < stamps.size() && stamps[stamp].end <= pictureStarts[k])
            ++stamp;
        if (stamp < stamps.size() && stamps[stamp].offset <= pictureStarts[k]) {
            decoding[k] = stamps[stamp].dts;
            ++stamp; // a packet's timestamp belongs to the first picture starting in it
        } else if (k > 0 && decoding[k - 1] >= 0) {
            decoding[k] = decoding[k - 1] + framePeriod;
        }
    }
    // When the last byte of elementary stream offset `byte` arrives.
    auto arrivalOf = [&](std::int64_t byte) {
        auto chunk = std::upper_bound(chunks.begin(), chunks.end(), byte,
                                      [](std::int64_t b, const Chunk& c) { return b < c.offset; });
        --chunk;
        const double share =
            static_cast<double>(byte + 1 - chunk->offset) / static_cast<double>(chunk->bytes);
        return chunk->start + share * (chunk->end - chunk->start);
    };
    std::vector<std::int64_t> unitEnds(count);
    for (std::size_t k = 0; k < count; ++k)
        unitEnds[k] = k + 1 < count ? unitStarts[k + 1] : esSize;
    constexpr double tolerance = 1.0 / 90000.0;
    for (std::size_t k = 0; k < count; ++k) {
        if (decoding[k] < 0)
            continue;
        ++report.pictures;
        const double late = arrivalOf(unitEnds[k] - 1) - decoding[k];
        if (late > tolerance) {
            ++report.latePictures;
            if (report.firstLateSeconds < 0)
                report.firstLateSeconds = decoding[k] - firstScr;
        }
        report.latestSeconds = std::max(report.latestSeconds, late);
    }
    // Fullness just before each picture is taken out, and at the end of each chunk: it only
    // rises between those moments.
    std::vector<std::pair<double, std::int64_t>> removals; // decoding time, bytes through
    for (std::size_t k = 0; k < count; ++k) {
        if (decoding[k] >= 0)
            removals.emplace_back(decoding[k], unitEnds[k]);
    }
    std::sort(removals.begin(), removals.end());
    auto arrivedBy = [&](double time) -> double {
        double bytes = 0.0;
        for (const Chunk& chunk : chunks) { // few thousand chunks in a test stream
            if (chunk.start >= time)
                break;
            if (chunk.end <= time || chunk.end <= chunk.start)
                bytes += static_cast<double>(chunk.bytes);
            else
                bytes += static_cast<double>(chunk.bytes) * (time - chunk.start) /
                         (chunk.end - chunk.start);
        }
        return bytes;
    };
    auto removedBefore = [&](double time, bool inclusive) -> double {
        std::int64_t through = 0;
        for (const auto& [when, bytes] : removals) {
            if (when > time || (!inclusive && when == time))
                break;
            through = std::max(through, bytes);
        }
        return static_cast<double>(through);
    };
    auto check = [&](double fullness) {
        report.fullestBytes = std::max(report.fullestBytes, fullness);
        if (fullness > bufferBytes + 0.5)
            ++report.overflows;
    };
    for (const auto& [when, bytes] : removals)
        check(arrivedBy(when) - removedBefore(when, false));
    for (const Chunk& chunk : chunks)
        check(static_cast<double>(chunk.offset + chunk.bytes) - removedBefore(chunk.end, true));
    return report;
}

} // namespace lumetta::encoder_testing
