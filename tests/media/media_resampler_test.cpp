/*
 * Tests the picture resampler through its public functions. Filter names and numbers convert both
 * ways. Each listed filter returns the asked size in RGB32 and keeps flat colours and a ramp's
 * order, and the averaging ones turn fine stripes grey when shrinking. A number outside the list
 * gives no filter; resamplePicture then cuts the picture or extends it with black instead of
 * scaling it, while ResampleFilter::None repeats pixels when enlarging.
 */
#include <QImage>

#include <gtest/gtest.h>

#include "media/resampler.h"

namespace lumetta {
namespace {

QImage horizontalRamp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red climbs from 0 at x = 0 to 255 at x = width - 1 while green falls, so width must
            // be at least 2; at width 300, x = 150 gives 150 * 255 / 299 = 127.
            const int v = x * 255 / (width - 1);
            image.setPixel(x, y, qRgb(v, 255 - v, 128));
        }
    return image;
}

TEST(ResamplerTest, NamesAndNumbers)
{
    EXPECT_EQ(resampleFilterNames().size(), 10);
    EXPECT_EQ(resampleFilterNames().front(), QStringLiteral("rfNone"));
    EXPECT_EQ(resampleFilterNames().back(), QStringLiteral("rfFastLinear"));
    // Parsing ignores case, takes a bare number even past the ten names (as "11" shows), and gives
    // no value for an unknown name.
    EXPECT_EQ(parseResampleFilter(QStringLiteral("rfHermite")), 2);
    EXPECT_EQ(parseResampleFilter(QStringLiteral("RFLANCZOS3")), 5);
    EXPECT_EQ(parseResampleFilter(QStringLiteral("11")), 11);
    EXPECT_EQ(parseResampleFilter(QStringLiteral("bicubic")), std::nullopt);
}

// Every filter keeps a flat colour flat, gives the asked size and keeps a ramp's ends and order.
TEST(ResamplerTest, EveryFilterKeepsFlatColoursAndRampOrder)
{
    QImage flat(97, 61, QImage::Format_RGB32);
    flat.fill(qRgb(200, 30, 90));
    const QImage ramp = horizontalRamp(300, 20);
    for (int filter = 0; filter < resampleFilterCount; ++filter) {
        for (QSize size : {QSize(40, 25), QSize(250, 150)}) {
            const QImage out = resamplePicture(flat, size, resampleFilterNumbered(filter));
            ASSERT_EQ(out.size(), size) << filter;
            ASSERT_EQ(out.format(), QImage::Format_RGB32);
            for (QPoint p : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1),
                             QPoint(size.width() / 2, size.height() / 2)})
                EXPECT_EQ(out.pixel(p), qRgb(200, 30, 90)) << "filter " << filter;
        }
        const QImage small = resamplePicture(ramp, QSize(77, 5), resampleFilterNumbered(filter));
        int previous = -1;
        for (int x = 0; x < small.width(); ++x) {
            const int red = qRed(small.pixel(x, 2));
            // Red may dip by up to 2 between neighbours, so a filter that rings slightly still
            // counts as keeping the order.
            EXPECT_GE(red, previous - 2) << "filter " << filter << " x " << x;
            previous = red;
        }
        EXPECT_LT(qRed(small.pixel(0, 2)), 12) << filter;
        EXPECT_GT(qRed(small.pixel(76, 2)), 243) << filter;
    }
}

TEST(ResamplerTest, ShrinkingAveragesInsteadOfPicking)
{
    // One-pixel stripes: a filter that averages gives grey, picking gives black or white.
    QImage stripes(400, 4, QImage::Format_RGB32);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 4; ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    for (int filter : {1, 2, 3, 4, 5, 6, 7}) {
        const QImage out = resamplePicture(stripes, QSize(100, 1), resampleFilterNumbered(filter));
        // Each output pixel covers four source pixels, two black and two white, whose mean is
        // 127.5; two columns at each edge are left unchecked.
        for (int x = 2; x < 98; ++x)
            EXPECT_NEAR(qRed(out.pixel(x, 0)), 128, 12) << "filter " << filter;
    }
    const QImage picked = resamplePicture(stripes, QSize(100, 1), ResampleFilter::None);
    const int v = qRed(picked.pixel(50, 0));
    EXPECT_TRUE(v == 0 || v == 255);
}

TEST(ResamplerTest, NumbersOutsideTheListCutOrExtend)
{
    QImage source(10, 10, QImage::Format_RGB32);
    source.fill(qRgb(255, 0, 0));
    source.setPixel(9, 9, qRgb(0, 255, 0));
    for (int filter : {10, 11, -1}) {
        ASSERT_EQ(resampleFilterNumbered(filter), std::nullopt) << filter;
        // With no filter, pixels keep their places: width 5 cuts away the green corner pixel, and
        // rows 10 and 11 lie below the 10-row source.
        const QImage cut = resamplePicture(source, QSize(5, 12), resampleFilterNumbered(filter));
        ASSERT_EQ(cut.size(), QSize(5, 12));
        EXPECT_EQ(cut.pixel(4, 9), qRgb(255, 0, 0));
        EXPECT_EQ(cut.pixel(4, 10), qRgb(0, 0, 0)); // extended with black
    }
}

TEST(ResamplerTest, EnlargingWithoutInterpolationRepeatsPixels)
{
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 0, 255));
    // Each of the two source pixels is repeated three times: columns 0 to 2 are red and 3 to 5 are
    // blue.
    const QImage out = resamplePicture(source, QSize(6, 1), ResampleFilter::None);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(out.pixel(x, 0), x < 3 ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) << x;
}

} // namespace
} // namespace lumetta
