/*
 * Tests the startup settings read from an INI store, the graphics-library and colour-depth checks,
 * and how the program folder is found. Each settings test opens QSettings on a file in its own
 * temporary folder, so the user's settings are never read or written. The settings tests check
 * three things: defaults are written on first run, existing values are used but never rewritten,
 * and a value that is not a number or is out of range gives the default for that run only.
 */
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/environment_checks.h"
#include "app/gui_test_support.h"
#include "app/program_folder.h"
#include "app/startup_settings.h"
#include "test_paths.h"

namespace lumetta {
namespace {

// storePath is a file inside m_dir, so each test starts without a store.
class StartupSettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    QString storePath() const { return m_dir.filePath(QStringLiteral("Discarra Pro.ini")); }
};

// The inner block destroys the first QSettings, which writes its changes to the file before the
// second QSettings reads it. The defaults are stored as strings. Because the large-pictures key
// now exists, the second read returns false.
TEST_F(StartupSettingsTest, FirstRunWritesDefaultsAndChecksLargePicturesOnlyOnce)
{
    {
        QSettings store(storePath(), QSettings::IniFormat);
        const StartupSettings first = readStartupSettings(store);
        EXPECT_TRUE(first.checkLargePictures);
        EXPECT_EQ(first.peach, 2);
        EXPECT_EQ(first.tstep, 6);
        EXPECT_EQ(first.crate, 1);
        EXPECT_EQ(first.outputType, OutputTypeNumber::NtscDvd);
    }
    QSettings written(storePath(), QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("peach")).toString(), QStringLiteral("2"));
    EXPECT_EQ(written.value(QStringLiteral("tstep")).toString(), QStringLiteral("6"));
    EXPECT_EQ(written.value(QStringLiteral("crate")).toString(), QStringLiteral("1"));
    EXPECT_EQ(written.value(QStringLiteral("otype")).toString(), QStringLiteral("1"));
    EXPECT_EQ(written.value(QStringLiteral("is_process_bigpictures")).toString(),
              QStringLiteral("1"));

    const StartupSettings second = readStartupSettings(written);
    EXPECT_FALSE(second.checkLargePictures);
}

// The values are written in a block of their own so that the file holds them before the settings
// are read. An otype of 4 gives PalDvd.
TEST_F(StartupSettingsTest, PresentValuesAreUsedAndNeverRewritten)
{
    {
        QSettings store(storePath(), QSettings::IniFormat);
        store.setValue(QStringLiteral("otype"), QStringLiteral("4"));
        store.setValue(QStringLiteral("peach"), QStringLiteral("many"));
        store.setValue(QStringLiteral("is_process_bigpictures"), QStringLiteral("0"));
    }
    QSettings store(storePath(), QSettings::IniFormat);
    const StartupSettings settings = readStartupSettings(store);
    EXPECT_EQ(settings.outputType, OutputTypeNumber::PalDvd); // PAL DVD preselected
    // The stored "many" stays in the file, as the check below shows.
    EXPECT_EQ(settings.peach, 2);              // not a number: the default stands for this run
    // The stored "0" turns the check off, just as "1" would, since only the key's presence is
    // read.
    EXPECT_FALSE(settings.checkLargePictures); // only whether the value exists counts
    EXPECT_EQ(store.value(QStringLiteral("peach")).toString(), QStringLiteral("many"));
    EXPECT_EQ(store.value(QStringLiteral("otype")).toString(), QStringLiteral("4"));
}

// An otype of 9 gives NtscDvd, the type that the first-run default "1" also gives.
TEST_F(StartupSettingsTest, OutputTypeOutsideTheSixTypesFallsBackToTheFirst)
{
    QSettings store(storePath(), QSettings::IniFormat);
    store.setValue(QStringLiteral("otype"), QStringLiteral("9"));
    EXPECT_EQ(readStartupSettings(store).outputType, OutputTypeNumber::NtscDvd);
}

TEST(GraphicsLibraryCheck, VersionStrings)
{
    struct Case
    {
        const char* version;
        bool message;
    };
    // The cases put the threshold between 4.08.01.0810, which needs the message, and 4.09.00.0904,
    // which does not. An empty string, non-digits and a too-short "4.0" all need the message.
    const Case cases[] = {
        {"4.09.00.0904", false}, {"4.08.01.0810", true}, {"", true},
        {"4.10.00.0000", false}, {"4.x9.00.0000", true}, // not digits: like a missing value
        {"4.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphicsLibraryMessageNeeded(QString::fromLatin1(c.version)), c.message)
            << c.version;
}

// The application is created first because the version is read from the running desktop.
TEST(GraphicsLibraryCheck, AWorkingDesktopNeverWarns)
{
    testing::testApplication();
    EXPECT_FALSE(graphicsLibraryMessageNeeded(graphicsLibraryVersion()));
}

// 16 bits is the highest depth that still warns, and 24 is the lowest that does not.
TEST(ColorDepthCheck, WarnsAtSixteenBitsAndBelow)
{
    EXPECT_TRUE(colorDepthWarningNeeded(16));
    EXPECT_TRUE(colorDepthWarningNeeded(8));
    EXPECT_FALSE(colorDepthWarningNeeded(24));
    EXPECT_FALSE(colorDepthWarningNeeded(32));
}

// An empty folder makes findProgramFolder fall back to the source tree's data folder.
// withTrailingSlash adds a slash only when there is none.
TEST(ProgramFolder, EndsInASlashAndFallsBackToTheDataFolder)
{
    QTemporaryDir empty;
    const QString folder = findProgramFolder(empty.path());
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_EQ(folder, withTrailingSlash(QStringLiteral(LUMETTA_SOURCE_DIR "/data")));
    EXPECT_EQ(withTrailingSlash(QStringLiteral("/opt/lumetta")), QStringLiteral("/opt/lumetta/"));
    EXPECT_EQ(withTrailingSlash(QStringLiteral("/opt/lumetta/")), QStringLiteral("/opt/lumetta/"));
}

} // namespace
} // namespace lumetta
