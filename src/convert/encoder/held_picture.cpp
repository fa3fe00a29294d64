#include "convert/encoder/held_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "convert/encoder/mpeg_video_syntax.h"

namespace lumetta::encoder {

namespace {

// Quantisers tried for the intra picture, finest first. 2 is the finest step the encoder's own
// refinements of a still picture reach, so a hold never looks worse than one coded frame by
// frame; coarser ones are taken only when the decoder buffer cannot take the finer.
// A flat intra matrix (the same step for every frequency gives the most fidelity for the bits)
// whose value, with the quantiser, sets the step: values between 16 and 32 give the steps
// between the quantisers 2 and 3 and 3 and 4, where a hold usually settles.
struct IntraStep
{
    int quantiser;
    int matrixValue;
};
constexpr std::array<IntraStep, 22> intraSteps = {{
    {2, 16},  {2, 18},  {2, 20},  {2, 22},  {3, 16},  {3, 18},  {3, 20},  {4, 16},
    {4, 20},  {5, 16},  {6, 16},  {7, 16},  {8, 16},  {10, 16}, {12, 16}, {14, 16},
    {16, 16}, {18, 16}, {20, 16}, {22, 16}, {24, 16}, {28, 16},
}};

std::array<std::uint8_t, 64> flatIntraMatrix(int value)
{
    std::array<std::uint8_t, 64> matrix{};
    matrix.fill(static_cast<std::uint8_t>(value));
    matrix[0] = 8; // the intra DC entry is always 8
    return matrix;
}

// Share of the buffer an intra picture may take, and of what the buffer holds when it is due.
// The unchanged pictures of a hold are a few hundred bytes, so between two copies the buffer
// fills again at the full rate: a copy may take nearly all of it. What is left is the
// multiplexer's slack (its packs carry parts of several pictures and their headers); the
// multiplexer sends a copy early enough as long as its longest delay covers the time the copy
// takes to arrive (see the output types).
constexpr double largestShareOfCapacity = 0.9;
constexpr double largestShareOfFullness = 0.9;

// When a hold starts there are no coded frames of it yet to measure against. The goal is then
// the intra step that is at least as faithful as a still picture coded frame by frame settles
// to on the finest step of the scale (measured: {2, 20} for MPEG-2's non-linear scale, whose
// finest step is 2; {3, 16} for the linear scale, whose finest step is 4). Such frames settle
// about this much below that intra picture: a later try must reach that.
constexpr std::size_t nonLinearStartStep = 2;
constexpr std::size_t linearStartStep = 4;
constexpr double settledBelowStart = 0.8;
// How much less faithful than the frames coded before it a hold's intra picture may be when the
// buffer cannot take one as faithful.
constexpr double allowedLossAfterCodedFrames = 0.9;

bool isSliceCode(std::uint8_t code)
{
    return code >= 0x01 && code <= 0xaf;
}

// Without B pictures and without the low-delay flag a picture is shown one frame period after
// it is decoded.
std::int64_t decodingTime(std::int64_t outputFrame)
{
    return outputFrame - 1;
}

// The peak signal-to-noise ratio, over all three planes, of the picture a packet codes against
// the frame it was coded from, as the encoder reports it; 0 when it does not.
double packetPsnr(const AVPacket& packet, int width, int height)
{
    std::size_t size = 0;
    const std::uint8_t* stats = av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &size);
    if (stats == nullptr || size < 8 + 3 * 8 || stats[5] < 3)
        return 0.0;
    double squares = 0.0;
    for (int plane = 0; plane < 3; ++plane) {
        std::uint64_t error = 0;
        for (int byte = 7; byte >= 0; --byte)
            error = (error << 8) | stats[8 + plane * 8 + byte];
        squares += static_cast<double>(error);
    }
    const double samples = 1.5 * width * height;
    return squares > 0 ? 10.0 * std::log10(255.0 * 255.0 * samples / squares) : 99.0;
}

std::span<const std::uint8_t> bytesOf(const AVPacket& packet)
{
    return {packet.data, static_cast<std::size_t>(packet.size)};
}

} // namespace

HeldPictureSplicer::HeldPictureSplicer(const AVCodecContext& encoder,
                                       const EncoderSettings& settings)
    : m_encoder(encoder), m_settings(settings)
{
    const AVRational rate = av_inv_q(encoder.time_base);
    m_timeCodeRate = static_cast<int>((rate.num + rate.den / 2) / rate.den);
    m_capacityBits = static_cast<double>(encoder.rc_buffer_size);
    m_bufferBits = static_cast<double>(encoder.rc_initial_buffer_occupancy);
    m_encoderBufferBits = m_bufferBits;
    m_constantRate = settings.videoConstantRate;
    m_maxRateBitsPerSecond = static_cast<double>(encoder.rc_max_rate);
    m_inflowBitsPerFrame = m_maxRateBitsPerSecond * av_q2d(encoder.time_base);
    // The encoder writes a real vbv_delay only at a constant rate, and only when the buffer's
    // delay fits the field.
    m_writeVbvDelay = m_constantRate && encoder.rc_max_rate > 0 &&
                      90000.0 * (m_capacityBits - 1) <= m_maxRateBitsPerSecond * 0xffff;
}

HeldPictureSplicer::~HeldPictureSplicer() = default;

void HeldPictureSplicer::withoutDelay(AVCodecContext& encoder)
{
    encoder.flags |= AV_CODEC_FLAG_LOW_DELAY;
    // MPEG-1 has no low-delay flag in its syntax; the encoder asks to be told that this is
    // meant.
    if (encoder.codec_id == AV_CODEC_ID_MPEG1VIDEO)
        encoder.strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
}

double HeldPictureSplicer::afterPicture(double level, std::int64_t bits, double ceiling) const
{
    const double after = std::max(0.0, level - static_cast<double>(bits)) + m_inflowBitsPerFrame;
    return ceiling > 0 ? std::min(after, ceiling) : after;
}

double HeldPictureSplicer::heldCeiling(double intraBits) const
{
    // At a constant rate the hold keeps the buffer no fuller than the encoder kept it, unless
    // the intra picture needs more.
    if (!m_constantRate)
        return m_capacityBits;
    return std::min(
        m_capacityBits,
        std::max(m_encoderBufferBits, intraBits / largestShareOfFullness + m_inflowBitsPerFrame));
}

std::span<std::uint8_t> HeldPictureSplicer::keepHeaders(AVPacket& packet)
{
    const std::span<std::uint8_t> coded(packet.data, static_cast<std::size_t>(packet.size));
    // Every header looked at here comes before the picture's first slice: the slices, nearly
    // all of the packet, need no search.
    std::size_t firstSlice = 0;
    while (const std::optional<std::size_t> found = mpeg::findStartCode(coded, firstSlice)) {
        if (isSliceCode(coded[*found + 3]))
            break;
        firstSlice = *found + 4;
    }
    const std::span<std::uint8_t> headers = coded.first(firstSlice);
    if (m_settings.mpeg2) {
        // The stream keeps the one-picture decoding delay of a sequence without B pictures:
        // the low_delay flag of the sequence extension goes back to 0.
        std::size_t at = 0;
        while (const std::optional<std::size_t> found =
                   mpeg::findStartCode(headers, at, mpeg::extensionStartCode)) {
            constexpr std::uint32_t sequenceExtensionId = 1;
            constexpr std::size_t lowDelayBit = 40;
            const std::size_t payload = (*found + 4) * 8;
            if (*found + 10 <= coded.size() &&
                mpeg::readBits(coded, payload, 4) == sequenceExtensionId)
                mpeg::writeBits(coded, payload + lowDelayBit, 1, 0);
            at = *found + 4;
        }
    }
    const std::optional<std::size_t> sequence =
        mpeg::findStartCode(headers, 0, mpeg::sequenceHeaderCode);
    if (sequence) {
        const std::optional<std::size_t> next = mpeg::findStartCode(headers, *sequence + 4);
        const std::optional<std::size_t> group =
            mpeg::findStartCode(headers, *sequence + 4, mpeg::groupStartCode);
        if (next && group) {
            m_sequenceHeader.assign(coded.begin() + static_cast<std::ptrdiff_t>(*sequence),
                                    coded.begin() + static_cast<std::ptrdiff_t>(*next));
            m_sequenceExtensions.assign(coded.begin() + static_cast<std::ptrdiff_t>(*next),
                                        coded.begin() + static_cast<std::ptrdiff_t>(*group));
        }
    }
    return headers;
}

void HeldPictureSplicer::takeHeaders(AVPacket& packet)
{
    keepHeaders(packet);
}

void HeldPictureSplicer::dropEncoderPacket(const AVPacket& packet)
{
    m_encoderBufferBits =
        afterPicture(m_encoderBufferBits, std::int64_t{packet.size} * 8, m_capacityBits);
}

void HeldPictureSplicer::takeEncoderPacket(AVPacket& packet, std::int64_t outputFrame)
{
    const std::span<std::uint8_t> coded(packet.data, static_cast<std::size_t>(packet.size));
    const std::span<const std::uint8_t> headers = keepHeaders(packet);
    if (mpeg::findStartCode(headers, 0, mpeg::groupStartCode))
        m_groupStartFrame = outputFrame;
    mpeg::renumberPicture(coded, outputFrame, m_groupStartFrame, m_timeCodeRate);
    ++m_encoderPictures;
    m_encoderPsnr = packetPsnr(packet, m_encoder.width, m_encoder.height);
    const std::int64_t bits = std::int64_t{packet.size} * 8;
    std::size_t statsSize = 0;
    const std::uint8_t* stats =
        av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &statsSize);
    if (stats != nullptr && statsSize >= 5 && stats[4] == AV_PICTURE_TYPE_P) {
        const std::uint32_t lambda = std::uint32_t{stats[0]} | (std::uint32_t{stats[1]} << 8) |
                                     (std::uint32_t{stats[2]} << 16) |
                                     (std::uint32_t{stats[3]} << 24);
        // Predicted pictures of a transition alternate between a few bytes (a step too small
        // to code) and many: the pace is the recent mean.
        const double quantiser = static_cast<double>(lambda) / FF_QP2LAMBDA;
        const bool first = m_predictedBits <= 0;
        m_predictedBits = first ? static_cast<double>(bits)
                                : 0.5 * (m_predictedBits + static_cast<double>(bits));
        m_predictedQuantiser = first ? quantiser : 0.5 * (m_predictedQuantiser + quantiser);
    }
    m_bufferBits = afterPicture(m_bufferBits, bits, m_capacityBits);
    m_encoderBufferBits = afterPicture(m_encoderBufferBits, bits, m_capacityBits);
    packet.pts = outputFrame;
    packet.dts = decodingTime(outputFrame);
    packet.duration = 1;
}

AVCodecContext* HeldPictureSplicer::intraEncoder(int matrixValue)
{
    CodecContextPtr& slot = m_intraEncoders[matrixValue];
    if (slot)
        return slot.get();
    const AVCodec* codec = avcodec_find_encoder(m_encoder.codec_id);
    if (codec == nullptr)
        return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    AVCodecContext* c = context.get();
    c->width = m_encoder.width;
    c->height = m_encoder.height;
    c->pix_fmt = m_encoder.pix_fmt;
    c->time_base = m_encoder.time_base;
    c->framerate = m_encoder.framerate;
    c->sample_aspect_ratio = m_encoder.sample_aspect_ratio;
    c->gop_size = 0; // intra pictures only
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_PSNR;
    c->qmin = 1;
    c->qmax = m_settings.codec.nonLinearQuantiser ? 28 : 31;
    c->thread_count = 2;
    c->thread_type = FF_THREAD_SLICE;
    withoutDelay(*c);
    if (!setUpIntraCoding(*c, m_settings.codec, m_settings.mpeg2, matrixValue))
        return nullptr;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return nullptr;
    slot = std::move(context);
    return slot.get();
}

std::vector<std::uint8_t> HeldPictureSplicer::encodeIntra(const AVFrame& picture, int quantiser,
                                                          int matrixValue, double& psnr)
{
    AVCodecContext* encoder = intraEncoder(matrixValue);
    if (encoder == nullptr)
        return {};
    FramePtr frame(av_frame_clone(&picture));
    if (!frame)
        return {};
    frame->pict_type = AV_PICTURE_TYPE_I;
    frame->quality = quantiser * FF_QP2LAMBDA;
    frame->pts = m_intraEncodes++;
    if (avcodec_send_frame(encoder, frame.get()) < 0)
        return {};
    const PacketPtr packet = makePacket();
    if (avcodec_receive_packet(encoder, packet.get()) < 0 || packet->pts != frame->pts)
        return {};
    psnr = packetPsnr(*packet, m_encoder.width, m_encoder.height);
    const std::span<const std::uint8_t> coded = bytesOf(*packet);
    const std::optional<std::size_t> start = mpeg::findStartCode(coded, 0, mpeg::pictureStartCode);
    if (!start)
        return {};
    return {coded.begin() + static_cast<std::ptrdiff_t>(*start), coded.end()};
}

std::vector<std::uint8_t> HeldPictureSplicer::sequenceHeader(int matrixValue) const
{
    return mpeg::withIntraMatrix(m_sequenceHeader, flatIntraMatrix(matrixValue));
}

bool HeldPictureSplicer::fits(std::int64_t intraBytes, std::int64_t unchangedBytes,
                              const std::vector<bool>& plan, double startBits,
                              AfterHold after) const
{
    if (m_capacityBits <= 0)
        return true;
    const double intraBits = static_cast<double>(intraBytes) * 8;
    if (intraBits > largestShareOfCapacity * m_capacityBits)
        return false;
    const double ceiling = heldCeiling(intraBits);
    double level = startBits;
    for (const bool intra : plan) {
        const double bits = intra ? intraBits : static_cast<double>(unchangedBytes) * 8;
        if (bits > largestShareOfFullness * level)
            return false;
        level = afterPicture(level, static_cast<std::int64_t>(bits), ceiling);
    }
    // The encoder goes on believing the buffer is as full as before the hold: it must be. (A
    // short last group may not give that back; when the video ends with the hold, nothing
    // needs it.)
    return after == AfterHold::videoEnds || level >= std::min(m_encoderBufferBits, ceiling);
}

HeldPictureSplicer::IntraChoice HeldPictureSplicer::chooseIntra(const AVFrame& picture,
                                                                 double wantedPsnr)
{
    std::vector<std::uint8_t> chosen;
    int chosenMatrixValue = 16;
    std::size_t chosenIndex = 0;
    double chosenPsnr = 0.0;
    bool encoderFailed = false;
    const bool fromStart = wantedPsnr <= 0.0;
    const std::size_t startStep =
        m_settings.codec.nonLinearQuantiser ? nonLinearStartStep : linearStartStep;
    // The coarsest quantiser whose picture is as faithful as wanted.
    auto attempt = [&](std::size_t index) {
        double psnr = 0.0;
        const IntraStep step = intraSteps[index];
        std::vector<std::uint8_t> coded =
            encodeIntra(picture, step.quantiser, step.matrixValue, psnr);
        if (coded.empty()) {
            encoderFailed = true;
            return false;
        }
        if (fromStart) {
            wantedPsnr = psnr - settledBelowStart;
            m_settledPsnr = wantedPsnr;
        }
        if (psnr < wantedPsnr)
            return false;
        chosen = std::move(coded);
        chosenMatrixValue = step.matrixValue;
        chosenIndex = index;
        chosenPsnr = psnr;
        return true;
    };
    // Fidelity falls as the quantiser rises. The wanted fidelity is usually near the fine end,
    // so the steps are tried from there in growing strides (0, 2, 6, 14), then the last
    // stride is halved: few pictures are coded either way.
    std::size_t low = 0;
    std::size_t high = intraSteps.size();
    if (fromStart) {
        if (!attempt(startStep))
            return {};
        low = startStep + 1;
        high = low;
    }
    for (std::size_t stride = 1; low < high && !encoderFailed; stride *= 2) {
        const std::size_t index = low + stride - 1;
        if (index >= high)
            break;
        if (!attempt(index)) {
            high = index;
            break;
        }
        low = index + 1;
    }
    while (low < high && !encoderFailed) {
        const std::size_t middle = (low + high) / 2;
        if (attempt(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return {std::move(chosen), chosenMatrixValue, chosenIndex, chosenPsnr};
}

double HeldPictureSplicer::bufferForHold(const AVFrame& picture)
{
    if (&picture == m_plannedPicture && picture.data[0] == m_plannedData)
        return m_plannedBufferBits;
    m_plannedPicture = &picture;
    m_plannedData = picture.data[0];
    m_plannedBufferBits = 0.0;
    if (m_capacityBits <= 0 || m_sequenceHeader.empty())
        return 0.0;
    // What a hold's first try will want; looking ahead leaves the present hold's goal alone.
    const double settled = m_settledPsnr;
    const IntraChoice choice = chooseIntra(picture, 0.0);
    m_settledPsnr = settled;
    if (choice.coded.empty())
        return 0.0;
    const double intraBits =
        8.0 * static_cast<double>(choice.coded.size() + m_sequenceHeader.size() + 64 +
                                  m_sequenceExtensions.size() + 8);
    // A picture too large for the buffer is held as the most faithful one that fits: then the
    // fuller the buffer the better.
    m_plannedBufferBits = std::min(intraBits / largestShareOfFullness, m_capacityBits);
    return m_plannedBufferBits;
}

double HeldPictureSplicer::quantiserBeforeHold(const AVFrame& picture, std::int64_t framesToHold)
{
    if (framesToHold <= 0 || m_holding)
        return 0.0;
    const double wanted = bufferForHold(picture);
    if (wanted <= 0 || m_predictedBits <= 0 || m_predictedQuantiser <= 0)
        return 0.0;
    // Spread over the frames left, each may take this much for the buffer to reach the hold's
    // need; the step follows from the latest predicted picture (bits fall as the step rises).
    const auto frames = static_cast<double>(framesToHold);
    const double budget = (m_bufferBits + frames * m_inflowBitsPerFrame - wanted) / frames;
    if (budget >= m_predictedBits)
        return 0.0;
    // Bits fall somewhat faster than the step rises on such frames.
    constexpr double smallestBudgetShare = 0.05;
    constexpr double bitsPerStep = 0.7;
    const double quantiser =
        m_predictedQuantiser *
        std::pow(m_predictedBits / std::max(budget, smallestBudgetShare * m_inflowBitsPerFrame),
                 bitsPerStep);
    return std::clamp(quantiser, 1.0, 31.0);
}

bool HeldPictureSplicer::begin(const AVFrame& picture, const std::vector<bool>& intraPlan,
                               double wantedPsnr, AfterHold after)
{
    // Without a fidelity to reach, the start step is the goal.
    const bool fromStart = wantedPsnr <= 0.0;
    if (fromStart)
        m_settledPsnr = 0.0;
    if (m_sequenceHeader.empty() || intraPlan.empty())
        return false;
    const mpeg::PictureShape shape{(m_encoder.width + 15) / 16, (m_encoder.height + 15) / 16,
                                   m_settings.mpeg2};
    const auto headerBytes =
        static_cast<std::int64_t>(m_sequenceHeader.size() + 64 + m_sequenceExtensions.size() + 8);
    // The unchanged picture that follows an intra picture: user data between the picture's
    // headers and its first slice (the scan offsets of a SVCD) goes into it too.
    auto unchangedAfter = [&shape](const std::vector<std::uint8_t>& coded) {
        std::vector<std::uint8_t> userData;
        std::size_t at = 4;
        while (const std::optional<std::size_t> found = mpeg::findStartCode(coded, at)) {
            const std::uint8_t code = coded[*found + 3];
            if (isSliceCode(code))
                break;
            const std::size_t end = mpeg::findStartCode(coded, *found + 4).value_or(coded.size());
            if (code == mpeg::userDataStartCode)
                userData.insert(userData.end(), coded.begin() + static_cast<std::ptrdiff_t>(*found),
                                coded.begin() + static_cast<std::ptrdiff_t>(end));
            at = end;
        }
        return mpeg::unchangedPicture(shape, userData);
    };
    IntraChoice choice = chooseIntra(picture, wantedPsnr);
    if (choice.coded.empty())
        return false;
    std::vector<std::uint8_t> chosen = std::move(choice.coded);
    int chosenMatrixValue = choice.matrixValue;
    const std::size_t chosenIndex = choice.index;
    std::vector<std::uint8_t> unchanged = unchangedAfter(chosen);
    auto fitsPlan = [&](const std::vector<std::uint8_t>& coded, double startBits) {
        return fits(static_cast<std::int64_t>(coded.size()) + headerBytes,
                    static_cast<std::int64_t>(unchanged.size()), intraPlan, startBits, after);
    };
    if (!fitsPlan(chosen, m_bufferBits)) {
        // A buffer that the frames before drained takes such a picture once it has filled
        // again (the frames before a hold are steered to leave it room, see
        // quantiserBeforeHold). A picture barely less faithful that fits now is held from
        // here; otherwise the caller codes the frames until the next group and tries again,
        // rather than hold a much coarser picture all along. When the show starts with the
        // hold, waiting would show a coarse first picture refined frame by frame: a picture
        // no more than a decibel below what such frames settle to is held instead. At a
        // constant rate it always waits: the hold keeps the buffer as full as it found it, and
        // only the encoder's frames fill it for the holds after it.
        const bool waitForBuffer = fromStart && fitsPlan(chosen, m_capacityBits);
        if (waitForBuffer && m_constantRate)
            return false;
        const double lowestWhenWaiting =
            (m_encoderPictures == 0 ? m_settledPsnr : choice.psnr) - allowedLossAfterCodedFrames;
        // Too large for the buffer: the most faithful coarser intra picture that fits stands
        // for it in every group, so that every frame of the hold shows one picture. (A coarser
        // picture at each group start refined by the picture after it pulses visibly.) After
        // frames coded one by one, it may be at most a decibel less faithful than they were.
        const double lowest = waitForBuffer ? lowestWhenWaiting
                              : fromStart   ? 0.0
                                            : wantedPsnr - allowedLossAfterCodedFrames;
        std::vector<std::uint8_t> fitting;
        double fittingPsnr = 0.0;
        int fittingMatrixValue = 16;
        std::size_t low = chosenIndex + 1;
        std::size_t high = intraSteps.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            const IntraStep step = intraSteps[middle];
            double psnr = 0.0;
            std::vector<std::uint8_t> coded =
                encodeIntra(picture, step.quantiser, step.matrixValue, psnr);
            if (coded.empty())
                return false;
            if (fitsPlan(coded, m_bufferBits)) {
                fitting = std::move(coded);
                fittingPsnr = psnr;
                fittingMatrixValue = step.matrixValue;
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        if (fitting.empty() || fittingPsnr < lowest)
            return false;
        chosen = std::move(fitting);
        chosenMatrixValue = fittingMatrixValue;
        unchanged = unchangedAfter(chosen);
    }

    mpeg::BitWriter intra;
    intra.append(sequenceHeader(chosenMatrixValue));
    intra.append(m_sequenceExtensions);
    intra.startCode(mpeg::groupStartCode);
    intra.put(0, 32); // time code and flags, set for each copy
    intra.append(chosen);
    m_intraCopy = intra.take();
    m_unchanged = std::move(unchanged);
    m_heldFrame.reset(av_frame_clone(&picture));
    m_holding = m_heldFrame != nullptr;
    return m_holding;
}

PacketPtr HeldPictureSplicer::picture(std::int64_t outputFrame, bool intra, bool lastOfHold)
{
    std::vector<std::uint8_t> coded = intra ? m_intraCopy : m_unchanged;
    if (intra)
        m_groupStartFrame = outputFrame;
    mpeg::renumberPicture(coded, outputFrame, m_groupStartFrame, m_timeCodeRate);
    if (m_constantRate && m_capacityBits > 0) {
        // Stuffing keeps the buffer from overflowing; after the last picture the buffer is
        // where the encoder believes it is, never above.
        const double bits = static_cast<double>(coded.size()) * 8;
        double excess = m_bufferBits - bits + m_inflowBitsPerFrame -
                        heldCeiling(static_cast<double>(m_intraCopy.size()) * 8);
        if (lastOfHold)
            excess =
                std::max(excess, m_bufferBits - bits + m_inflowBitsPerFrame - m_encoderBufferBits);
        const double room = m_bufferBits - bits;
        const auto stuffing =
            static_cast<std::size_t>(std::clamp(std::ceil(excess / 8), 0.0, std::floor(room / 8)));
        coded.resize(coded.size() + stuffing, 0);
        if (m_writeVbvDelay) {
            // From the picture start code's last byte entering the buffer to the picture's
            // decoding time, at the constant rate.
            const std::size_t field = mpeg::vbvDelayByte(coded).value_or(1);
            const double before = static_cast<double>(field - 1) * 8;
            const double total = static_cast<double>(coded.size()) * 8;
            const double delay =
                std::max(std::floor((m_bufferBits - before) * 90000 / m_maxRateBitsPerSecond),
                         std::ceil((total - before) * 90000 / m_maxRateBitsPerSecond));
            mpeg::setVbvDelay(coded, static_cast<std::uint16_t>(std::clamp(delay, 0.0, 65534.0)));
        }
    }
    m_bufferBits =
        afterPicture(m_bufferBits, static_cast<std::int64_t>(coded.size()) * 8, m_capacityBits);

    PacketPtr packet = makePacket();
    if (!packet || av_new_packet(packet.get(), static_cast<int>(coded.size())) < 0)
        return {};
    std::copy(coded.begin(), coded.end(), packet->data);
    packet->pts = outputFrame;
    packet->dts = decodingTime(outputFrame);
    packet->duration = 1;
    if (intra)
        packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

void HeldPictureSplicer::end()
{
    m_holding = false;
    m_heldFrame.reset();
    m_intraCopy.clear();
    m_unchanged.clear();
}

bool setUpIntraCoding(AVCodecContext& c, const CodecPreset& codec, bool mpeg2, int flatMatrixValue)
{
    if (flatMatrixValue > 0) {
        auto* matrix = static_cast<std::uint16_t*>(av_malloc(64 * sizeof(std::uint16_t)));
        if (matrix == nullptr)
            return false;
        const std::array<std::uint8_t, 64> values = flatIntraMatrix(flatMatrixValue);
        for (std::size_t i = 0; i < 64; ++i)
            matrix[i] = values[i];
        c.intra_matrix = matrix;
        if (mpeg2) {
            // Ten bits of DC keep smooth skies free of steps; the second coefficient table suits
            // intra blocks.
            av_opt_set_int(&c, "dc", 10, 0);
            av_opt_set_int(c.priv_data, "intra_vlc", 1, 0);
        }
    }
    if (codec.nonLinearQuantiser)
        av_opt_set_int(c.priv_data, "non_linear_quant", 1, 0);
    if (codec.scanOffset)
        av_opt_set_int(c.priv_data, "scan_offset", 1, 0);
    return true;
}

} // namespace lumetta::encoder
