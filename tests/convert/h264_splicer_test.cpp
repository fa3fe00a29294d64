// Pictures go beside the encoder's only into streams whose pictures they cannot confuse.

#include <gtest/gtest.h>

#include "base/ffmpeg.h"
#include "convert/encoder/h264_splicer.h"

namespace lumetta::encoder {
namespace {

struct StreamCase
{
    const char* name;
    int bFrames;
    const char* options;
    bool spliceable;
};

class H264SplicerTest : public ::testing::TestWithParam<StreamCase>
{
};

// The HD types' settings take them: picture order counted in the slice headers (B frames) and
// room for a fade's two reference frames. Without B frames the order follows the frame numbers
// and a fade's frames could not come after its end in decoding order; such streams code every
// frame, their parameter sets untouched.
TEST_P(H264SplicerTest, TakesOnlyStreamsThatReorderWithTwoReferenceFrames)
{
    const StreamCase c = GetParam();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        GTEST_SKIP() << "this FFmpeg has no libx264";
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    ASSERT_TRUE(encoder);
    encoder->width = 64;
    encoder->height = 48;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 30};
    encoder->framerate = AVRational{30, 1};
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    encoder->max_b_frames = c.bFrames;
    encoder->refs = 1;
    av_opt_set(encoder->priv_data, "preset", "medium", 0);
    av_opt_set(encoder->priv_data, "x264-params", c.options, 0);
    ASSERT_GE(avcodec_open2(encoder.get(), codec, nullptr), 0);
    const QByteArray before(reinterpret_cast<const char*>(encoder->extradata),
                            encoder->extradata_size);

    const std::unique_ptr<H264Splicer> splicer = H264Splicer::create(*encoder);
    const QByteArray after(reinterpret_cast<const char*>(encoder->extradata),
                           encoder->extradata_size);
    EXPECT_EQ(splicer != nullptr, c.spliceable);
    if (c.spliceable) {
        // The same record with a wider order count and one more picture parameter set.
        EXPECT_GT(after.size(), before.size());
        EXPECT_EQ(after.left(5), before.left(5));
        EXPECT_GT(splicer->maxWaitingFrames(), 1000);
    } else {
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, H264SplicerTest,
                         ::testing::Values(StreamCase{"HdSettings", 3,
                                                      "b-pyramid=none:keyint=infinite:scenecut=0",
                                                      true},
                                           StreamCase{"NoBFrames", 0, "keyint=infinite", false}),
                         [](const ::testing::TestParamInfo<StreamCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace lumetta::encoder
