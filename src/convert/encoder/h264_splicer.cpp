// Pictures of skipped macroblocks beside the encoder's in an H.264 stream: held frames and the
// frames of crossfades.

#include "convert/encoder/h264_splicer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "convert/encoder/mpeg_video_syntax.h"

namespace lumetta::encoder {

namespace {

constexpr int nalSlice = 1;
constexpr int nalIdrSlice = 5;
constexpr int nalSequenceParameters = 7;
constexpr int nalPictureParameters = 8;

// Reads the bits of a NAL unit's payload with its emulation prevention bytes removed.
class BitReader
{
public:
    explicit BitReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}

    bool overrun() const { return m_overrun; }
    std::size_t position() const { return m_position; }
    std::size_t bitsLeft() const
    {
        return m_position < m_bytes.size() * 8 ? m_bytes.size() * 8 - m_position : 0;
    }

    std::uint32_t bits(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }
    std::uint32_t bit()
    {
        if (m_position >= m_bytes.size() * 8) {
            m_overrun = true;
            return 0;
        }
        const std::uint32_t value = (m_bytes[m_position / 8] >> (7 - m_position % 8)) & 1u;
        ++m_position;
        return value;
    }
    // Exp-Golomb code; values beyond 32 bits count as an overrun.
    std::uint32_t unsignedCode()
    {
        int zeros = 0;
        while (bit() == 0) {
            if (m_overrun || ++zeros > 31) {
                m_overrun = true;
                return 0;
            }
        }
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + bits(zeros));
    }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_position = 0;
    bool m_overrun = false;
};

// H.264's Exp-Golomb codes and RBSP endings on the MPEG syntax's bit writer.
class BitWriter
{
public:
    void bits(std::uint32_t value, int count) { m_out.put(value, count); }
    void bit(std::uint32_t value) { m_out.put(value, 1); }
    void unsignedCode(std::uint32_t value)
    {
        const std::uint64_t coded = std::uint64_t{value} + 1;
        int length = 0;
        while ((coded >> (length + 1)) != 0)
            ++length;
        bits(0, length);
        for (int i = length; i >= 0; --i)
            bit(static_cast<std::uint32_t>((coded >> i) & 1u));
    }
    void signedCode(std::int32_t value)
    {
        unsignedCode(value <= 0 ? static_cast<std::uint32_t>(-std::int64_t{value} * 2)
                                : static_cast<std::uint32_t>(std::int64_t{value} * 2 - 1));
    }
    // Whole bytes, when the writer is at a byte boundary.
    void bytes(const std::uint8_t* data, std::size_t size) { m_out.append({data, size}); }
    // rbsp_trailing_bits
    std::vector<std::uint8_t> finish()
    {
        bit(1);
        return m_out.take();
    }
    // The bits written so far, which end at a byte boundary.
    std::vector<std::uint8_t> take() { return m_out.take(); }

private:
    mpeg::BitWriter m_out;
};

// The payload of a NAL unit (after its header byte) without emulation prevention bytes.
std::vector<std::uint8_t> unescape(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

// A NAL unit from its header byte and raw payload, with emulation prevention bytes put in.
std::vector<std::uint8_t> nalUnit(std::uint8_t header, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + payload.size() / 64 + 2);
    out.push_back(header);
    int zeros = 0;
    for (const std::uint8_t byte : payload) {
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    if (!payload.empty() && payload.back() == 0)
        out.push_back(3);
    return out;
}

struct NalView
{
    const std::uint8_t* data = nullptr; // from the header byte
    std::size_t size = 0;
};

// The NAL units of Annex B data (start codes) or of length-prefixed data.
std::optional<std::vector<NalView>> splitNals(const std::uint8_t* data, std::size_t size,
                                              int lengthSize)
{
    std::vector<NalView> nals;
    if (lengthSize > 0) {
        std::size_t at = 0;
        while (at < size) {
            if (size - at < static_cast<std::size_t>(lengthSize))
                return std::nullopt;
            std::size_t length = 0;
            for (int i = 0; i < lengthSize; ++i)
                length = (length << 8) | data[at + static_cast<std::size_t>(i)];
            at += static_cast<std::size_t>(lengthSize);
            if (length == 0 || length > size - at)
                return std::nullopt;
            nals.push_back({data + at, length});
            at += length;
        }
        return nals;
    }
    std::size_t start = 0;
    bool inNal = false;
    std::size_t i = 0;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (inNal) {
                std::size_t end = i;
                while (end > start && data[end - 1] == 0)
                    --end;
                nals.push_back({data + start, end - start});
            }
            i += 3;
            start = i;
            inNal = true;
            continue;
        }
        ++i;
    }
    if (!inNal)
        return std::nullopt;
    nals.push_back({data + start, size - start});
    return nals;
}

void appendFramed(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& nal,
                  int lengthSize)
{
    if (lengthSize == 0) {
        out.insert(out.end(), {0, 0, 0, 1});
    } else {
        for (int i = lengthSize - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(nal.size() >> (8 * i)));
    }
    out.insert(out.end(), nal.begin(), nal.end());
}

bool replaceExtradata(AVCodecContext& encoder, const std::vector<std::uint8_t>& bytes)
{
    auto* copy =
        static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, bytes.data(), bytes.size());
    av_free(encoder.extradata);
    encoder.extradata = copy;
    encoder.extradata_size = static_cast<int>(bytes.size());
    return true;
}

// The profiles whose sequence parameter sets carry the chroma format and bit depths.
bool hasChromaFormat(std::uint32_t profile)
{
    for (const std::uint32_t p :
         {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u})
        if (profile == p)
            return true;
    return false;
}

// Copies the bits from the reader's position to the end; the writer must stand a whole number
// of bytes ahead of the reader's bit position, so that past the first byte the copy is bytes.
void copyRest(BitReader& r, BitWriter& w, const std::vector<std::uint8_t>& source)
{
    while (r.bitsLeft() > 0 && r.position() % 8 != 0)
        w.bit(r.bit());
    const std::size_t at = r.position() / 8;
    if (at < source.size())
        w.bytes(source.data() + at, source.size() - at);
}

// The bits from the reader's position up to the stop bit of rbsp_trailing_bits, which is left out.
void copyUpToStopBit(BitReader& r, BitWriter& w, const std::vector<std::uint8_t>& source)
{
    std::size_t end = source.size() * 8;
    while (end > r.position()) {
        const std::size_t bit = end - 1;
        if ((source[bit / 8] >> (7 - bit % 8)) & 1u)
            break;
        --end;
    }
    // `end` is one past the stop bit.
    while (r.position() + 1 < end)
        w.bit(r.bit());
}

struct ParameterSets
{
    int lengthSize = 0;                                  // 0: Annex B start codes
    std::vector<std::vector<std::uint8_t>> sequenceSets; // whole NAL units
    std::vector<std::vector<std::uint8_t>> pictureSets;
    std::vector<std::uint8_t> recordTail; // of an avcC record, after its picture parameter sets
    std::vector<std::uint8_t> recordHead; // its first four bytes
};

std::optional<ParameterSets> readParameterSets(const std::uint8_t* extra, std::size_t extraSize)
{
    ParameterSets sets;
    if (extraSize < 7)
        return std::nullopt;
    if (extra[0] == 1) {
        sets.lengthSize = (extra[4] & 3) + 1;
        sets.recordHead.assign(extra, extra + 4);
        std::size_t at = 5;
        for (int pass = 0; pass < 2; ++pass) {
            if (at >= extraSize)
                return std::nullopt;
            const int count = pass == 0 ? (extra[at] & 0x1f) : extra[at];
            ++at;
            for (int i = 0; i < count; ++i) {
                if (at + 2 > extraSize)
                    return std::nullopt;
                const std::size_t length = (std::size_t{extra[at]} << 8) | extra[at + 1];
                at += 2;
                if (length == 0 || at + length > extraSize)
                    return std::nullopt;
                (pass == 0 ? sets.sequenceSets : sets.pictureSets)
                    .emplace_back(extra + at, extra + at + length);
                at += length;
            }
        }
        sets.recordTail.assign(extra + at, extra + extraSize);
        return sets;
    }
    const std::optional<std::vector<NalView>> nals = splitNals(extra, extraSize, 0);
    if (!nals)
        return std::nullopt;
    for (const NalView& nal : *nals) {
        if ((nal.data[0] & 0x1f) == nalSequenceParameters)
            sets.sequenceSets.emplace_back(nal.data, nal.data + nal.size);
        else if ((nal.data[0] & 0x1f) == nalPictureParameters)
            sets.pictureSets.emplace_back(nal.data, nal.data + nal.size);
    }
    return sets;
}

std::vector<std::uint8_t> writeParameterSets(const ParameterSets& sets)
{
    std::vector<std::uint8_t> out;
    if (sets.lengthSize == 0) {
        for (const auto* list : {&sets.sequenceSets, &sets.pictureSets})
            for (const std::vector<std::uint8_t>& nal : *list)
                appendFramed(out, nal, 0);
        return out;
    }
    out = sets.recordHead;
    out.push_back(static_cast<std::uint8_t>(0xfc | (sets.lengthSize - 1)));
    out.push_back(static_cast<std::uint8_t>(0xe0 | sets.sequenceSets.size()));
    for (const std::vector<std::uint8_t>& nal : sets.sequenceSets) {
        out.push_back(static_cast<std::uint8_t>(nal.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(nal.size()));
        out.insert(out.end(), nal.begin(), nal.end());
    }
    out.push_back(static_cast<std::uint8_t>(sets.pictureSets.size()));
    for (const std::vector<std::uint8_t>& nal : sets.pictureSets) {
        out.push_back(static_cast<std::uint8_t>(nal.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(nal.size()));
        out.insert(out.end(), nal.begin(), nal.end());
    }
    out.insert(out.end(), sets.recordTail.begin(), sets.recordTail.end());
    return out;
}

// Explicit weights of a fade frame: (1 - share) of the earlier reference and share of the later
// one, as luma_log2_weight_denom and the two weights. Each weight must stay within -128..127.
struct FadeWeights
{
    int denominator = 6;
    int earlier = 64;
    int later = 64;
};

FadeWeights fadeWeights(double share)
{
    // Denominator 6: the weights add up to 128.
    const int later = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 128.0));
    if (later <= 0)
        return {5, 64, 0}; // the earlier frame alone: 64 / 64
    if (later >= 128)
        return {5, 0, 64};
    return {6, 128 - later, later};
}

} // namespace

struct H264Splicer::Stream
{
    int lengthSize = 0;
    int frameNumberBits = 0;
    int orderCountBits = 0;    // the encoder's pic_order_cnt_lsb
    int newOrderCountBits = 0; // eight more, in the rewritten sequence parameter set
    std::uint32_t macroblocks = 0;
    std::uint32_t pictureId = 0; // of the inserted pictures' parameter set
};

H264Splicer::H264Splicer(std::unique_ptr<Stream> stream) : m_stream(std::move(stream)) {}

H264Splicer::~H264Splicer() = default;

std::unique_ptr<H264Splicer> H264Splicer::create(AVCodecContext& encoder)
{
    if (encoder.codec_id != AV_CODEC_ID_H264 || encoder.extradata == nullptr)
        return nullptr;
    std::optional<ParameterSets> sets = readParameterSets(
        encoder.extradata, static_cast<std::size_t>(std::max(encoder.extradata_size, 0)));
    if (!sets || sets->sequenceSets.size() != 1 || sets->pictureSets.empty() ||
        sets->sequenceSets[0].size() < 4)
        return nullptr;
    auto stream = std::make_unique<Stream>();
    stream->lengthSize = sets->lengthSize;

    // The sequence parameter set, read up to the frame size, rewritten with the wider order
    // count.
    const std::vector<std::uint8_t>& spsNal = sets->sequenceSets[0];
    const std::vector<std::uint8_t> sps = unescape(spsNal.data() + 1, spsNal.size() - 1);
    BitReader r(sps);
    BitWriter w;
    const std::uint32_t profile = r.bits(8);
    w.bits(profile, 8);
    w.bits(r.bits(16), 16); // constraint flags, level
    const std::uint32_t sequenceId = r.unsignedCode();
    w.unsignedCode(sequenceId);
    if (hasChromaFormat(profile)) {
        if (r.unsignedCode() != 1) // 4:2:0 only
            return nullptr;
        w.unsignedCode(1);
        w.unsignedCode(r.unsignedCode()); // bit depths
        w.unsignedCode(r.unsignedCode());
        w.bit(r.bit());   // transform bypass
        if (r.bit() != 0) // scaling matrices
            return nullptr;
        w.bit(0);
    }
    const std::uint32_t frameNumberCode = r.unsignedCode();
    w.unsignedCode(frameNumberCode);
    stream->frameNumberBits = static_cast<int>(frameNumberCode) + 4;
    if (r.unsignedCode() != 0) // picture order counted in the slice headers
        return nullptr;
    w.unsignedCode(0);
    stream->orderCountBits = static_cast<int>(r.unsignedCode()) + 4;
    stream->newOrderCountBits = stream->orderCountBits + 8;
    if (stream->orderCountBits > 8 || stream->frameNumberBits > 16)
        return nullptr;
    w.unsignedCode(static_cast<std::uint32_t>(stream->newOrderCountBits - 4));
    const std::size_t restAt = r.position();
    const std::uint32_t referenceFrames = r.unsignedCode();
    r.bit(); // gaps in frame numbers allowed
    const std::uint32_t widthInMbs = r.unsignedCode() + 1;
    const std::uint32_t heightInMbs = r.unsignedCode() + 1;
    const std::uint32_t frameMbsOnly = r.bit();
    // A fade frame refers to two frames at once.
    if (r.overrun() || referenceFrames < 2 || frameMbsOnly != 1)
        return nullptr;
    stream->macroblocks = widthInMbs * heightInMbs;
    BitReader rest(sps);
    rest.bits(static_cast<int>(restAt));
    copyUpToStopBit(rest, w, sps);
    sets->sequenceSets[0] = nalUnit(spsNal[0], w.finish());

    // A picture parameter set of their own: CAVLC (a run of skipped macroblocks says it all), one
    // reference in each list, explicit weights for B pictures, no deblocking.
    std::uint32_t highestId = 0;
    for (const std::vector<std::uint8_t>& nal : sets->pictureSets) {
        const std::vector<std::uint8_t> pps = unescape(nal.data() + 1, nal.size() - 1);
        BitReader pr(pps);
        const std::uint32_t id = pr.unsignedCode();
        if (pr.overrun())
            return nullptr;
        highestId = std::max(highestId, id);
    }
    if (highestId >= 255)
        return nullptr;
    stream->pictureId = highestId + 1;
    BitWriter p;
    p.unsignedCode(stream->pictureId);
    p.unsignedCode(sequenceId);
    p.bit(0);          // entropy_coding_mode_flag: CAVLC
    p.bit(0);          // bottom_field_pic_order_in_frame_present_flag
    p.unsignedCode(0); // num_slice_groups_minus1
    p.unsignedCode(0); // num_ref_idx_l0_default_active_minus1
    p.unsignedCode(0); // num_ref_idx_l1_default_active_minus1
    p.bit(0);          // weighted_pred_flag
    p.bits(1, 2);      // weighted_bipred_idc: explicit
    p.signedCode(0);   // pic_init_qp_minus26
    p.signedCode(0);   // pic_init_qs_minus26
    p.signedCode(0);   // chroma_qp_index_offset
    p.bit(1);          // deblocking_filter_control_present_flag
    p.bit(0);          // constrained_intra_pred_flag
    p.bit(0);          // redundant_pic_cnt_present_flag
    sets->pictureSets.push_back(nalUnit(0x68, p.finish()));

    if (!replaceExtradata(encoder, writeParameterSets(*sets)))
        return nullptr;
    return std::unique_ptr<H264Splicer>(new H264Splicer(std::move(stream)));
}

void H264Splicer::coded(std::int64_t outputFrame, double share)
{
    m_lastCoded = outputFrame;
    const double span = share - m_lastShare;
    for (Inserted& picture : m_waiting) {
        if (picture.anchored)
            continue;
        picture.anchored = true;
        picture.anchor = outputFrame;
        if (picture.share)
            picture.share = span > 0.0 ? (*picture.share - m_lastShare) / span : 0.0;
    }
    m_lastShare = share < 1.0 ? share : 0.0;
}

void H264Splicer::hold(std::int64_t outputFrame)
{
    Inserted picture;
    picture.outputFrame = outputFrame;
    picture.anchor = m_lastCoded;
    picture.anchored = true;
    m_waiting.push_back(picture);
}

void H264Splicer::keyFrameCopy(std::int64_t outputFrame)
{
    Inserted picture;
    picture.outputFrame = outputFrame;
    picture.anchor = m_lastCoded;
    picture.anchored = true;
    picture.keyFrameCopy = true;
    m_waiting.push_back(picture);
}

void H264Splicer::blend(std::int64_t outputFrame, double share)
{
    Inserted picture;
    picture.outputFrame = outputFrame;
    picture.share = share;
    m_waiting.push_back(picture);
}

std::int64_t H264Splicer::waitingFrames() const
{
    return std::count_if(m_waiting.begin(), m_waiting.end(),
                         [](const Inserted& picture) { return !picture.anchored; });
}

std::int64_t H264Splicer::maxWaitingFrames() const
{
    // A picture's order count may differ from the last reference picture's by less than half
    // the counter's range; counts go in steps of 2 per frame.
    return (std::int64_t{1} << m_stream->newOrderCountBits) / 4 - 4;
}

bool H264Splicer::emitDue(std::int64_t beforeFrame, std::vector<PacketPtr>& out)
{
    while (!m_waiting.empty() && m_waiting.front().anchored &&
           m_waiting.front().anchor < beforeFrame) {
        PacketPtr packet = insertedPicture(m_waiting.front());
        if (!packet)
            return false;
        m_waiting.pop_front();
        out.push_back(std::move(packet));
    }
    return true;
}

bool H264Splicer::take(const AVPacket& packet, std::vector<PacketPtr>& out)
{
    if (!emitDue(packet.pts, out))
        return false;
    PacketPtr own = rewritten(packet);
    if (!own)
        return false;
    out.push_back(std::move(own));
    return true;
}

bool H264Splicer::finish(std::vector<PacketPtr>& out)
{
    for (Inserted& picture : m_waiting) {
        if (!picture.anchored) {
            picture.anchored = true;
            picture.anchor = m_lastCoded;
            picture.share.reset();
        }
    }
    return emitDue(std::numeric_limits<std::int64_t>::max(), out);
}

std::uint32_t H264Splicer::orderCount(std::int64_t outputFrame) const
{
    const std::uint64_t count = static_cast<std::uint64_t>(2 * (outputFrame - m_idrFrame));
    return static_cast<std::uint32_t>(count &
                                      ((std::uint64_t{1} << m_stream->newOrderCountBits) - 1));
}

PacketPtr H264Splicer::insertedPicture(const Inserted& picture)
{
    const Stream& s = *m_stream;
    if (picture.keyFrameCopy && !m_lastIdr.empty()) {
        // The same bytes decode to the same picture, and start the numbering afresh as the
        // encoder's IDR picture did.
        m_idrFrame = picture.outputFrame;
        m_previousFrameNumber = 0;
        PacketPtr packet = finishedPacket(m_lastIdr, picture.outputFrame);
        if (packet)
            packet->flags |= AV_PKT_FLAG_KEY;
        return packet;
    }
    const std::uint32_t mask = (1u << s.frameNumberBits) - 1;
    const bool held = !picture.share.has_value(); // a key frame copy without a key frame too
    // A held frame is a reference picture, as the encoder's P pictures are: the encoder's next
    // picture refers to it in place of the picture it repeats. A fade frame is referred to by
    // nothing.
    const std::uint32_t frameNumber = (m_previousFrameNumber + 1) & mask;
    if (held)
        m_previousFrameNumber = frameNumber;
    BitWriter w;
    w.unsignedCode(0);            // first_mb_in_slice
    w.unsignedCode(held ? 5 : 6); // slice_type: P or B, as every slice of the picture
    w.unsignedCode(s.pictureId);
    w.bits(frameNumber, s.frameNumberBits);
    w.bits(orderCount(picture.outputFrame), s.newOrderCountBits);
    if (held) {
        w.bit(0); // num_ref_idx_active_override_flag
        w.bit(0); // ref_pic_list_modification_flag_l0
        w.bit(0); // adaptive_ref_pic_marking_mode_flag: sliding window
    } else {
        w.bit(1); // direct_spatial_mv_pred_flag: skipped macroblocks predict from both lists' first
        w.bit(0); // num_ref_idx_active_override_flag
        w.bit(0); // ref_pic_list_modification_flag_l0
        w.bit(0); // ref_pic_list_modification_flag_l1
        const FadeWeights weights = fadeWeights(*picture.share);
        w.unsignedCode(static_cast<std::uint32_t>(weights.denominator)); // luma
        w.unsignedCode(static_cast<std::uint32_t>(weights.denominator)); // chroma
        for (const int weight : {weights.earlier, weights.later}) {
            w.bit(1); // luma_weight_flag
            w.signedCode(weight);
            w.signedCode(0); // offset
            w.bit(1);        // chroma_weight_flag
            for (int plane = 0; plane < 2; ++plane) {
                w.signedCode(weight);
                w.signedCode(0);
            }
        }
    }
    w.signedCode(0);               // slice_qp_delta
    w.unsignedCode(1);             // disable_deblocking_filter_idc: off
    w.unsignedCode(s.macroblocks); // mb_skip_run: the whole picture
    // nal_ref_idc 2 for a reference picture, 0 for one that is not.
    const std::vector<std::uint8_t> nal = nalUnit(held ? 0x41 : 0x01, w.finish());
    std::vector<std::uint8_t> framed;
    appendFramed(framed, nal, s.lengthSize);
    return finishedPacket(framed, picture.outputFrame);
}

PacketPtr H264Splicer::finishedPacket(const std::vector<std::uint8_t>& framed,
                                      std::int64_t outputFrame)
{
    PacketPtr packet = makePacket();
    if (!packet || av_new_packet(packet.get(), static_cast<int>(framed.size())) < 0)
        return {};
    std::memcpy(packet->data, framed.data(), framed.size());
    packet->pts = outputFrame;
    packet->dts = std::min(outputFrame, m_packetsWritten - 1);
    packet->duration = 1;
    ++m_packetsWritten;
    return packet;
}

// The encoder's picture numbered on from the reference pictures written before it (the encoder
// numbers its own without gaps: an IDR picture 0, every other the one after its latest
// reference), with its picture order count from its output frame in the wider field; the rest of
// each slice as it was, eight bits further on.
PacketPtr H264Splicer::rewritten(const AVPacket& packet)
{
    const Stream& s = *m_stream;
    const std::uint32_t mask = (1u << s.frameNumberBits) - 1;
    const std::optional<std::vector<NalView>> nals =
        splitNals(packet.data, static_cast<std::size_t>(packet.size), s.lengthSize);
    if (!nals)
        return {};
    std::vector<std::uint8_t> framed;
    framed.reserve(static_cast<std::size_t>(packet.size) + 16);
    std::optional<std::uint32_t> frameNumber;
    bool reference = false;
    bool idr = false;
    for (const NalView& nal : *nals) {
        const int type = nal.data[0] & 0x1f;
        if (type != nalSlice && type != nalIdrSlice) {
            appendFramed(framed, std::vector<std::uint8_t>(nal.data, nal.data + nal.size),
                         s.lengthSize);
            continue;
        }
        if (type == nalIdrSlice && !idr) {
            idr = true;
            m_idrFrame = packet.pts;
        }
        reference = (nal.data[0] & 0x60) != 0;
        const std::vector<std::uint8_t> payload = unescape(nal.data + 1, nal.size - 1);
        BitReader r(payload);
        BitWriter w;
        w.unsignedCode(r.unsignedCode()); // first_mb_in_slice
        w.unsignedCode(r.unsignedCode()); // slice_type
        w.unsignedCode(r.unsignedCode()); // pic_parameter_set_id
        r.bits(s.frameNumberBits);
        const std::uint32_t number = idr ? 0 : (m_previousFrameNumber + 1) & mask;
        w.bits(number, s.frameNumberBits);
        if (type == nalIdrSlice)
            w.unsignedCode(r.unsignedCode()); // idr_pic_id
        r.bits(s.orderCountBits);
        w.bits(orderCount(packet.pts), s.newOrderCountBits);
        if (r.overrun())
            return {};
        copyRest(r, w, payload);
        frameNumber = number;
        appendFramed(framed, nalUnit(nal.data[0], w.take()), s.lengthSize);
    }
    if (frameNumber && reference)
        m_previousFrameNumber = *frameNumber;
    if (idr)
        m_lastIdr = framed;
    PacketPtr out = finishedPacket(framed, packet.pts);
    if (!out)
        return {};
    out->flags = packet.flags;
    return out;
}

} // namespace lumetta::encoder
