#pragma once

// The few pieces of MPEG-1 and MPEG-2 video syntax the encoder writes or rewrites itself: the
// numbering in picture and group headers, the decoder buffer delay of a picture, a sequence
// header that carries an intra quantiser matrix, and a P picture in which nothing changes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumetta::encoder::mpeg {

inline constexpr std::uint8_t pictureStartCode = 0x00;
inline constexpr std::uint8_t userDataStartCode = 0xb2;
inline constexpr std::uint8_t sequenceHeaderCode = 0xb3;
inline constexpr std::uint8_t extensionStartCode = 0xb5;
inline constexpr std::uint8_t groupStartCode = 0xb8;

// Writes bits most significant first.
class BitWriter
{
public:
    void put(std::uint32_t value, int bitCount);
    // Zero bits up to the next byte boundary.
    void align();
    // Aligns, then writes 00 00 01 code.
    void startCode(std::uint8_t code);
    void append(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> take();

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_pending = 0;
    int m_pendingBits = 0;
};

// The offset of the first start code prefix (00 00 01) at or after `from` whose code is `code`;
// any start code when `code` is empty.
std::optional<std::size_t> findStartCode(std::span<const std::uint8_t> data, std::size_t from,
                                         std::optional<std::uint8_t> code = std::nullopt);

std::uint32_t readBits(std::span<const std::uint8_t> data, std::size_t bitOffset, int bitCount);
void writeBits(std::span<std::uint8_t> data, std::size_t bitOffset, int bitCount,
               std::uint32_t value);

// Renumbers the pictures of one coded picture (with the headers before it) for its place in
// the output: a group header gets the time code of `outputFrame` on a clock of `timeCodeRate`
// frames per second (non-drop) and is marked closed; the picture's temporal reference becomes
// its distance from `groupStartFrame`. Decoding order must be display order (no B pictures).
void renumberPicture(std::span<std::uint8_t> coded, std::int64_t outputFrame,
                     std::int64_t groupStartFrame, int timeCodeRate);

// The byte offset of the picture header's vbv_delay field (its first three bits are the low
// bits of that byte); empty when there is no picture header.
std::optional<std::size_t> vbvDelayByte(std::span<const std::uint8_t> coded);
void setVbvDelay(std::span<std::uint8_t> coded, std::uint16_t delay90kHz);

// A sequence header (from its start code up to, not including, the next start code) that loads
// `intraMatrix` (in zigzag order, first value 8) in place of whatever intra matrix it had, and
// `nonIntraMatrix` in place of the non-intra one when given.
std::vector<std::uint8_t>
withIntraMatrix(std::span<const std::uint8_t> sequenceHeader,
                const std::array<std::uint8_t, 64>& intraMatrix,
                const std::array<std::uint8_t, 64>* nonIntraMatrix = nullptr);

struct PictureShape
{
    int widthMacroblocks = 0;
    int heightMacroblocks = 0;
    bool mpeg2 = false;
};

// A P picture in which every macroblock repeats the reference picture: in each slice the first
// and last macroblocks are coded "motion compensated, not coded" with zero vectors and all the
// others are skipped. MPEG-1 takes one slice for the whole picture; MPEG-2 one slice per
// macroblock row, as its main profile requires. `userData` (complete, start code included) goes
// after the picture header and its extension. Temporal reference 0, vbv_delay 0xffff.
std::vector<std::uint8_t> unchangedPicture(const PictureShape& shape,
                                           std::span<const std::uint8_t> userData);

} // namespace lumetta::encoder::mpeg
