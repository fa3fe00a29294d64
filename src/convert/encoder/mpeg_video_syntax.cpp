/*
 * Writes and patches MPEG-1 and MPEG-2 video syntax. BitWriter packs fields most significant bit
 * first and pads to a byte wherever a start code or raw bytes follow. The free functions find
 * start codes and read or overwrite bit fields in place; on top of these sit renumbering,
 * vbv_delay writing and the rebuilding of a sequence header with another intra matrix.
 * unchangedPicture builds a P picture whose macroblocks all repeat the reference, and it leaves
 * temporal_reference and vbv_delay for renumberPicture and setVbvDelay to fill in.
 */
#include "convert/encoder/mpeg_video_syntax.h"

namespace lumetta::encoder::mpeg {

namespace {

// A variable-length code: its value sits in the low `length` bits and is written most significant
// bit first.
struct Code
{
    std::uint32_t bits;
    int length;
};

// macroblock_address_increment 1 to 33.
constexpr std::array<Code, 33> addressIncrementCodes = {{
    {0x1, 1},   {0x3, 3},   {0x2, 3},   {0x3, 4},   {0x2, 4},   {0x3, 5},   {0x2, 5},
    {0x7, 7},   {0x6, 7},   {0xb, 8},   {0xa, 8},   {0x9, 8},   {0x8, 8},   {0x7, 8},
    {0x6, 8},   {0x17, 10}, {0x16, 10}, {0x15, 10}, {0x14, 10}, {0x13, 10}, {0x12, 10},
    {0x23, 11}, {0x22, 11}, {0x21, 11}, {0x20, 11}, {0x1f, 11}, {0x1e, 11}, {0x1d, 11},
    {0x1c, 11}, {0x1b, 11}, {0x1a, 11}, {0x19, 11}, {0x18, 11},
}};
constexpr Code addressEscape{0x8, 11}; // adds 33
// P picture macroblock_type "motion compensated, not coded".
constexpr Code forwardOnlyType{0x1, 3};
// motion_code 0.
constexpr Code zeroMotion{0x1, 1};
// picture_coding_type: 1 is I, 2 is P, 3 is B.
constexpr int pictureTypeP = 2;
// Slices carry a quantiser that no block of these pictures uses; it must not be 0.
constexpr int sliceQuantiser = 8;

void putCode(BitWriter& out, Code code)
{
    out.put(code.bits, code.length);
}

// Increments above 33 take one escape per 33. For example, 70 becomes escape, escape, then the
// code for 4; 66 becomes one escape and the code for 33. The increment must be at least 1.
void putAddressIncrement(BitWriter& out, int increment)
{
    while (increment > 33) {
        putCode(out, addressEscape);
        increment -= 33;
    }
    putCode(out, addressIncrementCodes[static_cast<std::size_t>(increment - 1)]);
}

// A macroblock of a P picture with a zero forward vector and no coded blocks. Macroblocks skipped
// between two such macroblocks are copied from the reference as well. A slice's first and last
// macroblock may not be skipped, which is why these two are written.
void putUnchangedMacroblock(BitWriter& out, int increment)
{
    putAddressIncrement(out, increment);
    putCode(out, forwardOnlyType);
    // Frame prediction in a frame picture with frame_pred_frame_dct set: no motion type, one
    // vector, both of its parts 0.
    putCode(out, zeroMotion);
    // The vertical part of the vector.
    putCode(out, zeroMotion);
}

// A slice from macroblock `first` (the column given by the first increment) covering `count`
// macroblocks, of which only the first and the last are coded.
void putUnchangedSlice(BitWriter& out, int row, int count)
{
    // The slice start code is the row plus one, so MPEG-1's single slice starts at row 1.
    out.startCode(static_cast<std::uint8_t>(row + 1));
    out.put(sliceQuantiser, 5);
    out.put(0, 1); // extra_bit_slice
    // From the slice start, an increment of 1 reaches column 0, and count - 1 more reaches the
    // last macroblock. At 720 pixels wide (45 macroblocks) that is 44: one escape, then the code
    // for 11.
    putUnchangedMacroblock(out, 1);
    if (count > 1)
        putUnchangedMacroblock(out, count - 1);
}

} // namespace

// bitCount may be 0 to 32. A byte is stored each time eight bits have gathered.
void BitWriter::put(std::uint32_t value, int bitCount)
{
    for (int i = bitCount - 1; i >= 0; --i) {
        m_pending = (m_pending << 1) | ((value >> i) & 1U);
        if (++m_pendingBits == 8) {
            m_bytes.push_back(static_cast<std::uint8_t>(m_pending));
            m_pending = 0;
            m_pendingBits = 0;
        }
    }
}

void BitWriter::align()
{
    if (m_pendingBits > 0)
        put(0, 8 - m_pendingBits);
}

// The start code is aligned, so its four bytes land on a byte boundary.
void BitWriter::startCode(std::uint8_t code)
{
    align();
    m_bytes.insert(m_bytes.end(), {0x00, 0x00, 0x01, code});
}

void BitWriter::append(std::span<const std::uint8_t> bytes)
{
    align();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

// Pads the last partial byte with zeros before handing the bytes over.
std::vector<std::uint8_t> BitWriter::take()
{
    align();
    return std::move(m_bytes);
}

// Returns the offset of the 00 00 01 prefix, but only when a code byte follows it. With no `code`,
// any start code matches.
std::optional<std::size_t> findStartCode(std::span<const std::uint8_t> data, std::size_t from,
                                         std::optional<std::uint8_t> code)
{
    for (std::size_t i = from; i + 3 < data.size(); ++i) {
        // When this byte is above 1, no prefix can begin at i, i+1 or i+2, so the scan moves on
        // three bytes.
        if (data[i + 2] > 1) {
            i += 2;
            continue;
        }
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (!code || data[i + 3] == *code))
            return i;
    }
    return std::nullopt;
}

// Reads most significant bit first; the bits must lie inside `data`.
std::uint32_t readBits(std::span<const std::uint8_t> data, std::size_t bitOffset, int bitCount)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bitCount; ++i) {
        const std::size_t bit = bitOffset + static_cast<std::size_t>(i);
        value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1U);
    }
    return value;
}

void writeBits(std::span<std::uint8_t> data, std::size_t bitOffset, int bitCount,
               std::uint32_t value)
{
    for (int i = 0; i < bitCount; ++i) {
        const std::size_t bit = bitOffset + static_cast<std::size_t>(i);
        const auto mask = static_cast<std::uint8_t>(0x80U >> (bit % 8));
        if ((value >> (bitCount - 1 - i)) & 1U)
            data[bit / 8] |= mask;
        else
            data[bit / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

// Writes only the group header and the first picture header found, then stops. The time code comes
// from `outputFrame` at `timeCodeRate`: frame 90061 at 25 gives hours 1, minutes 0, seconds 2,
// frames 11. Each group is marked closed.
void renumberPicture(std::span<std::uint8_t> coded, std::int64_t outputFrame,
                     std::int64_t groupStartFrame, int timeCodeRate)
{
    std::size_t at = 0;
    while (const std::optional<std::size_t> found = findStartCode(coded, at)) {
        // The bit offset just past the four start-code bytes.
        const std::size_t payload = (*found + 4) * 8;
        const std::uint8_t code = coded[*found + 3];
        // The time code and the two flags after it take 27 bits, so the header needs four bytes
        // after the start code.
        if (code == groupStartCode && *found + 8 <= coded.size()) {
            const std::int64_t frames = outputFrame;
            const std::int64_t rate = timeCodeRate;
            writeBits(coded, payload, 1, 0); // drop_frame_flag
            writeBits(coded, payload + 1, 5,
                      static_cast<std::uint32_t>(frames / (rate * 3600) % 24));
            writeBits(coded, payload + 6, 6, static_cast<std::uint32_t>(frames / (rate * 60) % 60));
            writeBits(coded, payload + 12, 1, 1); // marker
            writeBits(coded, payload + 13, 6, static_cast<std::uint32_t>(frames / rate % 60));
            writeBits(coded, payload + 19, 6, static_cast<std::uint32_t>(frames % rate));
            writeBits(coded, payload + 25, 1, 1); // closed_gop
            writeBits(coded, payload + 26, 1, 0); // broken_link
        } else if (code == pictureStartCode && *found + 6 <= coded.size()) {
            // temporal_reference counts from the group's first frame, modulo 1024.
            writeBits(coded, payload, 10,
                      static_cast<std::uint32_t>((outputFrame - groupStartFrame) & 0x3ff));
            // The slices after the picture header are not scanned.
            return;
        }
        at = *found + 4;
    }
}

// vbv_delay follows the 10-bit temporal_reference and 3-bit type: bit 5 of the second payload
// byte. Its 16 bits end in the fourth payload byte, hence the length check.
std::optional<std::size_t> vbvDelayByte(std::span<const std::uint8_t> coded)
{
    const std::optional<std::size_t> picture = findStartCode(coded, 0, pictureStartCode);
    if (!picture || *picture + 8 > coded.size())
        return std::nullopt;
    return *picture + 5;
}

void setVbvDelay(std::span<std::uint8_t> coded, std::uint16_t delay90kHz)
{
    if (const std::optional<std::size_t> field = vbvDelayByte(coded))
        writeBits(coded, *field * 8 + 5, 16, delay90kHz);
}

// Only the sequence header is returned; anything after its matrices is not copied. With no
// `nonIntraMatrix`, the header's own non-intra matrix, if any, is kept.
std::vector<std::uint8_t> withIntraMatrix(std::span<const std::uint8_t> sequenceHeader,
                                          const std::array<std::uint8_t, 64>& intraMatrix,
                                          const std::array<std::uint8_t, 64>* nonIntraMatrix)
{
    // After the start code: size, aspect, rate, bit rate, marker, buffer size and the
    // constrained parameters flag take 62 bits; then the two matrices, each behind its flag.
    constexpr std::size_t fixedBits = 62;
    const std::size_t start = 4 * 8;
    BitWriter out;
    out.startCode(sequenceHeaderCode);
    // The 62 fixed bits are copied in two 31-bit reads.
    for (std::size_t bit = 0; bit < fixedBits; bit += 31)
        out.put(readBits(sequenceHeader, start + bit,
                         static_cast<int>(std::min<std::size_t>(31, fixedBits - bit))),
                static_cast<int>(std::min<std::size_t>(31, fixedBits - bit)));
    std::size_t at = start + fixedBits;
    // Skips the old intra matrix when its load flag is set; the increment below then steps over
    // the flag itself.
    if (readBits(sequenceHeader, at, 1) != 0)
        at += 64 * 8;
    ++at;
    out.put(1, 1);
    for (const std::uint8_t value : intraMatrix)
        out.put(value, 8);
    // `at` now points at load_non_intra_quantiser_matrix.
    const bool nonIntra = readBits(sequenceHeader, at, 1) != 0;
    if (nonIntraMatrix != nullptr) {
        out.put(1, 1);
        for (const std::uint8_t value : *nonIntraMatrix)
            out.put(value, 8);
        return out.take();
    }
    out.put(nonIntra ? 1 : 0, 1);
    ++at;
    if (nonIntra) {
        for (int i = 0; i < 64; ++i, at += 8)
            out.put(readBits(sequenceHeader, at, 8), 8);
    }
    return out.take();
}

// The result has temporal_reference 0 and vbv_delay 0xffff until renumberPicture and setVbvDelay
// write them.
std::vector<std::uint8_t> unchangedPicture(const PictureShape& shape,
                                           std::span<const std::uint8_t> userData)
{
    BitWriter out;
    out.startCode(pictureStartCode);
    out.put(0, 10); // temporal_reference
    out.put(pictureTypeP, 3);
    out.put(0xffff, 16); // vbv_delay
    out.put(0, 1);       // full_pel_forward_vector
    // forward_f_code: MPEG-2 writes 7 here and carries its f_codes in the extension. MPEG-1 uses
    // 1, which codes a zero vector in one bit.
    out.put(shape.mpeg2 ? 7 : 1, 3);
    out.put(0, 1); // extra_bit_picture
    if (shape.mpeg2) {
        out.startCode(extensionStartCode);
        out.put(8, 4); // picture coding extension
        out.put(1, 4); // forward f_codes
        out.put(1, 4);
        out.put(15, 4); // no backward prediction
        out.put(15, 4);
        out.put(0, 2); // intra_dc_precision
        // picture_structure 3 is a frame picture.
        out.put(3, 2); // frame picture
        out.put(0, 1); // top_field_first
        out.put(1, 1); // frame_pred_frame_dct
        out.put(0, 1); // concealment_motion_vectors
        out.put(0, 1); // q_scale_type
        out.put(0, 1); // intra_vlc_format
        out.put(0, 1); // alternate_scan
        out.put(0, 1); // repeat_first_field
        out.put(1, 1); // chroma_420_type
        out.put(1, 1); // progressive_frame
        out.put(0, 1); // composite_display_flag
    }
    // The user data goes in byte-aligned, after the headers and before the first slice.
    out.append(userData);
    if (shape.mpeg2) {
        // MPEG-2 slices may not span macroblock rows, so there is one slice per row.
        for (int row = 0; row < shape.heightMacroblocks; ++row)
            putUnchangedSlice(out, row, shape.widthMacroblocks);
    } else {
        // MPEG-1 allows a single slice over the whole picture. At 22×18 macroblocks the second
        // increment is 395: eleven escapes, then the code for 32.
        putUnchangedSlice(out, 0, shape.widthMacroblocks * shape.heightMacroblocks);
    }
    return out.take();
}

} // namespace lumetta::encoder::mpeg
