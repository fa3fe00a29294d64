#include <cmath>

#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "project/picture_motion.h"
#include "project/project.h"
#include "project/project_file.h"
#include "media/test_files.h"
#include "transitions/random.h"

namespace lumetta {
namespace {

constexpr MotionPreset allPresets[] = {
    MotionPreset::ZoomIn,         MotionPreset::ZoomOut,        MotionPreset::PanLeftToRight,
    MotionPreset::PanRightToLeft, MotionPreset::PanTopToBottom, MotionPreset::PanBottomToTop,
    MotionPreset::GentleRandom};

std::string describe(MotionRect rect)
{
    return motionRectText(rect).toStdString();
}

// Every preset, for landscapes, portraits, squares and panoramas on 4:3 and 16:9 frames, keeps
// both rectangles inside the picture, of the frame's shape, and actually moves.
TEST(PictureMotionTest, PresetsStayInsideThePictureWithTheFramesShape)
{
    const QSize pictures[] = {{640, 480}, {480, 800}, {1000, 1000}, {3600, 1200},
                              {1920, 1080}, {300, 2000}, {4000, 3000}};
    transitions::setRandomSeed(7);
    for (const double shape : {4.0 / 3.0, 16.0 / 9.0}) {
        for (const QSize picture : pictures) {
            for (const MotionPreset preset : allPresets) {
                const std::optional<PictureMotion> motion = presetMotion(preset, picture, shape);
                ASSERT_TRUE(motion.has_value());
                const std::string where = motionPresetName(preset).toStdString() + " on " +
                                          std::to_string(picture.width()) + "x" +
                                          std::to_string(picture.height()) + " at " +
                                          std::to_string(shape);
                for (const MotionRect rect : {motion->start, motion->end}) {
                    EXPECT_GE(rect.x, -1e-12) << where << " " << describe(rect);
                    EXPECT_GE(rect.y, -1e-12) << where << " " << describe(rect);
                    EXPECT_LE(rect.x + rect.width, 1.0 + 1e-12) << where << " " << describe(rect);
                    EXPECT_LE(rect.y + rect.height, 1.0 + 1e-12) << where << " " << describe(rect);
                    EXPECT_NEAR(rect.width * picture.width() / (rect.height * picture.height()),
                                shape, 1e-9)
                        << where;
                    EXPECT_EQ(shapedRect(rect, picture, shape), rect) << where;
                }
                EXPECT_NE(motion->start, motion->end) << where;
            }
        }
    }
    EXPECT_FALSE(presetMotion(MotionPreset::None, {640, 480}, 4.0 / 3.0).has_value());
}

// A portrait picture on a 16:9 frame pans from its top to its bottom across its whole width; a
// panorama pans from end to end across its whole height.
TEST(PictureMotionTest, PansRunTheLengthOfTallAndWidePictures)
{
    const PictureMotion portrait =
        *presetMotion(MotionPreset::PanTopToBottom, {1080, 1920}, 16.0 / 9.0);
    EXPECT_EQ(portrait.start.y, 0.0);
    EXPECT_DOUBLE_EQ(portrait.end.y + portrait.end.height, 1.0);
    EXPECT_DOUBLE_EQ(portrait.start.width, 1.0);

    const PictureMotion panorama =
        *presetMotion(MotionPreset::PanRightToLeft, {3600, 1200}, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(panorama.start.x + panorama.start.width, 1.0);
    EXPECT_EQ(panorama.end.x, 0.0);
    EXPECT_DOUBLE_EQ(panorama.start.height, 1.0);
}

// The gentle motion comes from the program-wide generator: the same seed gives the same
// motions, and successive pictures get different ones.
TEST(PictureMotionTest, GentleMotionIsReproducible)
{
    const auto draw = [] {
        std::vector<PictureMotion> motions;
        for (int i = 0; i < 4; ++i)
            motions.push_back(*presetMotion(MotionPreset::GentleRandom, {800, 600}, 4.0 / 3.0));
        return motions;
    };
    transitions::setRandomSeed(0);
    const std::vector<PictureMotion> first = draw();
    transitions::setRandomSeed(0);
    EXPECT_EQ(draw(), first);
    EXPECT_NE(first[0], first[1]);
    // Small: no view shows less than 3/4 of the picture's width.
    for (const PictureMotion& motion : first)
        EXPECT_GE(std::min(motion.start.width, motion.end.width), 0.75 - 1e-9);
}

// A rectangle of another shape (drawn for a 4:3 frame, shown on 16:9) keeps its centre and area
// where it fits and stays inside the picture where it does not.
TEST(PictureMotionTest, RectanglesAreReshapedForTheFrame)
{
    struct Case
    {
        MotionRect rect;
        QSize picture;
        double shape;
        MotionRect shaped;
    };
    const Case cases[] = {
        // A 4:3 quarter of a 4:3 picture as 16:9: same centre and area.
        {{0.25, 0.25, 0.5, 0.5}, {800, 600}, 16.0 / 9.0,
         {0.5 - std::sqrt(0.25 * 4.0 / 3.0) / 2, 0.5 - std::sqrt(0.25 * 3.0 / 4.0) / 2,
          std::sqrt(0.25 * 4.0 / 3.0), std::sqrt(0.25 * 3.0 / 4.0)}},
        // The whole 4:3 picture cannot widen: the widest 16:9 strip, centred.
        {{0, 0, 1, 1}, {800, 600}, 16.0 / 9.0, {0, 0.125, 1, 0.75}},
        // At the right edge it is moved back inside.
        {{0.5, 0, 0.5, 0.5}, {800, 600}, 16.0 / 9.0,
         {1.0 - std::sqrt(0.25 * 4.0 / 3.0), 0.25 - std::sqrt(0.25 * 3.0 / 4.0) / 2,
          std::sqrt(0.25 * 4.0 / 3.0), std::sqrt(0.25 * 3.0 / 4.0)}},
        // Nothing inside the picture: the whole picture's view.
        {{2, 2, 1, 1}, {800, 600}, 4.0 / 3.0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const MotionRect shaped = shapedRect(c.rect, c.picture, c.shape);
        EXPECT_NEAR(shaped.x, c.shaped.x, 1e-9) << describe(c.rect);
        EXPECT_NEAR(shaped.y, c.shaped.y, 1e-9) << describe(c.rect);
        EXPECT_NEAR(shaped.width, c.shaped.width, 1e-9) << describe(c.rect);
        EXPECT_NEAR(shaped.height, c.shaped.height, 1e-9) << describe(c.rect);
    }
}

// The motion starts and ends at rest, exactly on its rectangles.
TEST(PictureMotionTest, EasedMotionStartsAndEndsOnItsRectangles)
{
    const PictureMotion motion{{0, 0, 1, 1}, {0.25, 0.25, 0.5, 0.5}};
    EXPECT_EQ(motionRectAt(motion, 0.0, {800, 600}, 4.0 / 3.0), QRectF(0, 0, 800, 600));
    EXPECT_EQ(motionRectAt(motion, 1.0, {800, 600}, 4.0 / 3.0), QRectF(200, 150, 400, 300));
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-12);
    EXPECT_LT(easeInOut(0.01), 0.001); // slow at the start
}

class MotionFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        for (const char* name : {"a.png", "b.png", "c.png"})
            ASSERT_FALSE(
                test::writePicture(QDir(m_folder.path()), QString::fromUtf8(name), 40, 30).isEmpty());
    }
    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }
    QString writeShow(const QStringList& lines, const QString& name = QStringLiteral("show.psp"))
    {
        QByteArray text;
        for (const QString& line : lines)
            text += QString(line).replace(u'@', m_folder.path()).toUtf8() + "\r\n";
        const QString file = path(name);
        EXPECT_TRUE(test::writeBytes(file, text));
        return file;
    }
    static QByteArray bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList show(const QStringList& motionLines) const
    {
        return QStringList{QStringLiteral("3|"), QStringLiteral("@/a.png"), QStringLiteral("1|3*3!"),
                           QStringLiteral("@/b.png"), QStringLiteral("2|2*4!"),
                           QStringLiteral("@/c.png"), QStringLiteral("3|1*0!"), QStringLiteral("0"),
                           QString::fromUtf16(defaultCaptionRecord),
                           QString::fromUtf16(defaultCaptionRecord),
                           QString::fromUtf16(defaultCaptionRecord)} +
               motionLines;
    }

    QTemporaryDir m_folder;
};

// Files with and without motion are written back byte for byte as read, and a file with motion
// is the file without it followed by its motion lines, so that readers which stop after the
// captions read the same show, still.
TEST_F(MotionFileTest, FilesWithAndWithoutMotionWriteBackAsRead)
{
    const QStringList motions{QStringLiteral("motion|1|0,0,1,1|0.25,0.25,0.5,0.5"),
                              QStringLiteral("motion|3|0.1,0.2,0.333333,0.4|0,0,0.5,0.5")};
    const QString still = writeShow(show({}), QStringLiteral("still.psp"));
    const QString moving = writeShow(show(motions), QStringLiteral("moving.psp"));
    for (const QString& file : {still, moving}) {
        const Result<LoadedProject> loaded = readProject(file);
        ASSERT_TRUE(loaded.ok());
        EXPECT_TRUE(loaded->problems.isEmpty()) << loaded->problems.value(0).toString().toStdString();
        const QString again = file + QStringLiteral(".again");
        ASSERT_TRUE(writeProject(again, loaded->data).ok());
        EXPECT_EQ(bytes(again), bytes(file)) << file.toStdString();
    }
    const Result<LoadedProject> loaded = readProject(moving);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->data.pictures[0].motion,
              (PictureMotion{{0, 0, 1, 1}, {0.25, 0.25, 0.5, 0.5}}));
    EXPECT_FALSE(loaded->data.pictures[1].motion.has_value());
    EXPECT_TRUE(bytes(moving).startsWith(bytes(still)));
}

// Hand-edited motion lines: numbers that are not numbers are reported with their line and the
// picture stays still; rectangles reaching outside the picture are cut to it; a line for a
// picture that was left out goes with it, and the others keep their pictures.
TEST_F(MotionFileTest, HandEditedMotionIsBoundedAndReported)
{
    struct Case
    {
        const char* line;
        std::optional<PictureMotion> motion; // of the first picture
        const char* problem;                  // part of the message for line 12, or ""
    };
    const Case cases[] = {
        {"motion|1|0,0,1,1|0.5,0.5,0.5,0.5", PictureMotion{{0, 0, 1, 1}, {0.5, 0.5, 0.5, 0.5}}, ""},
        {"motion|1|0,0,x,1|0,0,1,1", std::nullopt, "\"0,0,x,1\" is not four numbers"},
        {"motion|1|0,0,1|0,0,1,1", std::nullopt, "is not four numbers"},
        {"motion|1|-0.5,0,1,1|0.75,0.5,0.5,1", PictureMotion{{0, 0, 0.5, 1}, {0.75, 0.5, 0.25, 0.5}},
         "is cut to 0,0,0.5,1"},
        {"motion|1|2,2,1,1|0,0,1,1", std::nullopt, "lies outside the picture"},
        {"motion|1|nan,0,1,1|0,0,1,1", std::nullopt, "is not four numbers"},
        {"motion|9|0,0,1,1|0,0,1,1", std::nullopt, "names no picture"},
        {"motion|one|0,0,1,1|0,0,1,1", std::nullopt, "names no picture"},
        {"something a later version writes", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const Result<LoadedProject> loaded = readProject(writeShow(show({QString::fromUtf8(c.line)})));
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded->data.pictures[0].motion, c.motion) << c.line;
        if (*c.problem == '\0') {
            EXPECT_TRUE(loaded->problems.isEmpty()) << c.line;
        } else {
            ASSERT_FALSE(loaded->problems.isEmpty()) << c.line;
            for (const ProjectProblem& problem : loaded->problems)
                EXPECT_EQ(problem.lineNumber, 12) << c.line;
            EXPECT_TRUE(loaded->problems[0].message.contains(QString::fromUtf8(c.problem)))
                << c.line << ": " << loaded->problems[0].message.toStdString();
        }
    }

    // Picture 2 is gone: picture 3's motion stays with picture 3, now the second.
    QFile::remove(path(QStringLiteral("b.png")));
    const Result<LoadedProject> loaded = readProject(
        writeShow(show({QStringLiteral("motion|2|0,0,1,1|0,0,0.5,0.5"),
                        QStringLiteral("motion|3|0,0,0.5,0.5|0,0,1,1")})));
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded->data.pictures.size(), 2);
    EXPECT_FALSE(loaded->data.pictures[0].motion.has_value());
    EXPECT_EQ(loaded->data.pictures[1].motion,
              (PictureMotion{{0, 0, 0.5, 0.5}, {0, 0, 1, 1}}));
}

// Each motion edit is one undoable step; a preset for several pictures is one step too.
TEST(ProjectMotionTest, MotionEditsAreUndoableSteps)
{
    Project project;
    ProjectData data;
    for (int i = 0; i < 3; ++i) {
        PictureEntry entry;
        entry.path = QStringLiteral("/p%1.png").arg(i);
        data.pictures.append(entry);
    }
    project.replaceData(data);
    const PictureMotion zoom{{0, 0, 1, 1}, {0.25, 0.25, 0.5, 0.5}};
    const PictureMotion pan{{0, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};

    project.setMotion(1, zoom);
    EXPECT_EQ(project.undoName(), QStringLiteral("Motion"));
    // A drag: many moves under one key make one step.
    for (double x : {0.1, 0.2, 0.3})
        project.setMotion(1, PictureMotion{{x, 0, 0.5, 0.5}, zoom.end}, QStringLiteral("drag"));
    project.endMerging();
    project.setMotions({0, 2}, {pan, pan});
    EXPECT_EQ(project.picture(0).motion, pan);
    EXPECT_TRUE(project.hasUnsavedChanges());

    project.undo();
    EXPECT_FALSE(project.picture(0).motion.has_value());
    EXPECT_FALSE(project.picture(2).motion.has_value());
    project.undo();
    EXPECT_EQ(project.picture(1).motion, zoom);
    project.undo();
    EXPECT_FALSE(project.picture(1).motion.has_value());
    EXPECT_FALSE(project.canUndo());
    project.redo();
    project.redo();
    EXPECT_EQ(project.picture(1).motion, (PictureMotion{{0.3, 0, 0.5, 0.5}, zoom.end}));
}

} // namespace
} // namespace lumetta
