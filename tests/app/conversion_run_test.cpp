#include <functional>
#include <utility>

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/conversion_run.h"
#include "app/gui_test_support.h"
#include "app/main_window.h"
#include "convert/conversion_show.h"
#include "convert/output_types.h"
#include "project/project.h"
#include "windows/process_form.h"
#include "windows/transition_view.h"

namespace lumetta {
namespace {

using testing::FakeDialogs;
using testing::FakeSoundPlayer;

// Records a widget's enabled state at each change, as "0" and "1".
class EnabledStates : public QObject
{
public:
    explicit EnabledStates(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    QString states;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::EnabledChange)
            states += m_widget->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return false;
    }

private:
    QWidget* m_widget = nullptr;
};

class ConversionRunTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testing::testApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_window = std::make_unique<MainWindow>(
            m_project, testing::windowEnvironment(m_dialogs, m_player, m_dir));
        m_run = std::make_unique<ConversionRun>(*m_window, m_dialogs);
        m_run->setOptionsDialog([this](MainWindow&) -> std::optional<ConversionOptions> {
            ++m_optionsAsked;
            return m_options;
        });
    }

    void TearDown() override
    {
        m_run.reset();
        m_window.reset();
    }

    // A real show of three pictures and a soundtrack, as if it had just been edited. Its length
    // is ShowLength::Short (2 seconds a picture, done in a moment) or ShowLength::Long (a minute
    // of transition a picture: minutes of work, so that a stop reliably lands in the middle).
    enum class ShowLength
    {
        Short,
        Long,
    };
    void loadShow(OutputTypeNumber outputType, ShowLength length = ShowLength::Short)
    {
        ASSERT_TRUE(testing::haveFfmpegTools());
        const int transitionSeconds = length == ShowLength::Short ? 1 : 60;
        m_project.replaceData(testing::makeShow(QDir(m_dir.path()), transitionSeconds));
        m_project.setModified(false);
        m_window->setProjectCommandsEnabled(true);
        m_options = ConversionOptions{};
        m_options->outputType = outputType;
        m_options->outputFileName = m_dir.filePath(QStringLiteral("show.mpg"));
    }

    // Waits for the end of the disc image being made; true when it was made.
    bool waitForDiscImage()
    {
        if (!m_run->isMakingDiscImage())
            return false;
        bool made = false;
        QEventLoop loop;
        QObject::connect(m_run.get(), &ConversionRun::discImageFinished, &loop, [&](bool ended) {
            made = ended;
            loop.quit();
        });
        loop.exec();
        return made;
    }

    // Convert, as the menu item does.
    void clickConvert() const { m_window->convertGroup().menuItem->trigger(); }

    ConversionOutcome waitForEnd()
    {
        ConversionOutcome outcome = ConversionOutcome::Failed;
        if (!m_run->isRunning())
            return m_run->lastResult().outcome;
        QEventLoop loop;
        QObject::connect(m_run.get(), &ConversionRun::finished, &loop,
                         [&](ConversionOutcome ended) {
                             outcome = ended;
                             loop.quit();
                         });
        loop.exec();
        return outcome;
    }

    // New, Open, Save, Convert, Preview and Stop (menu items) as 0/1, for readable failures.
    QString commandStates() const
    {
        QString states;
        for (const CommandGroup& group :
             {m_window->newGroup(), m_window->openGroup(), m_window->saveGroup(),
              m_window->convertGroup(), m_window->previewGroup(), m_window->stopGroup()})
            states += group.menuItem->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return states;
    }

    // The end message of a conversion that wrote `file`.
    static QString completedMessage(const QString& file)
    {
        return QStringLiteral("Conversion completed.\n\nWritten: ") +
               QDir::toNativeSeparators(file);
    }

    QString statusText() const
    {
        return m_window->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text();
    }

    QTemporaryDir m_dir;
    FakeDialogs m_dialogs;
    FakeSoundPlayer m_player;
    Project m_project;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ConversionRun> m_run;
    std::optional<ConversionOptions> m_options;
    int m_optionsAsked = 0;
};

TEST_F(ConversionRunTest, WithoutSoundtrackItSaysSoAndShowsTheAudioPage)
{
    m_project.replaceData(testing::makeShow(QDir(m_dir.path())));
    m_project.clearSoundtrack();
    m_window->setProjectCommandsEnabled(true);
    m_window->showPage(MainWindow::Page::Image);

    clickConvert();

    EXPECT_EQ(m_dialogs.messages,
              QStringList{QStringLiteral("You must add at least 1 music or sound track.")});
    EXPECT_EQ(m_window->currentPage(), MainWindow::Page::Audio);
    EXPECT_EQ(m_optionsAsked, 0);
    EXPECT_FALSE(m_run->isRunning());
}

TEST_F(ConversionRunTest, CancelledOptionsStartNothing)
{
    loadShow(OutputTypeNumber::NtscVcd);
    m_options.reset();
    clickConvert();
    EXPECT_EQ(m_optionsAsked, 1);
    EXPECT_FALSE(m_run->isRunning());
    EXPECT_FALSE(m_run->processForm()->isVisible());
    EXPECT_EQ(commandStates(), QStringLiteral("111110"));
}

// A changed project is saved under the chosen name first; the conversion then runs to its end
// with both bars full, the frames shown in the progress window and "&Cancel" off during each
// picture's held frame.
TEST_F(ConversionRunTest, FullConversionSavesTheProjectAndEndsCompleted)
{
    loadShow(OutputTypeNumber::NtscVcd); // the smallest frames
    m_project.setModified(true);
    QTemporaryDir projectFolder;
    ASSERT_TRUE(projectFolder.isValid());
    const QString projectFile = projectFolder.filePath(QStringLiteral("saved.psp"));
    m_dialogs.fileToSave = projectFile;
    // A relative output name lands beside the project, wherever the program was started.
    m_options->outputFileName = QStringLiteral("beside-the-project.mpg");
    const QString output = projectFolder.filePath(m_options->outputFileName);

    const EnabledStates cancelStates(m_run->processForm()->cancelButton());
    clickConvert();
    ASSERT_TRUE(m_run->isRunning());
    EXPECT_TRUE(QFileInfo::exists(projectFile));
    EXPECT_FALSE(m_project.projectModified());
    EXPECT_EQ(m_project.projectFileName(), projectFile);

    ProcessForm* form = m_run->processForm();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Processing.."));
    EXPECT_EQ(form->timeLabel()->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(m_window->conversionProgressBar()->isVisibleTo(m_window.get()));
    EXPECT_EQ(statusText(), QStringLiteral("Combine the images and audio files."));
    EXPECT_EQ(commandStates(), QStringLiteral("000001"));

    EXPECT_EQ(waitForEnd(), ConversionOutcome::Completed);
    EXPECT_EQ(m_dialogs.messages, QStringList{completedMessage(output)});
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(m_options->outputFileName)));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(m_window->conversionProgressBar()->isVisibleTo(m_window.get()));
    EXPECT_EQ(statusText(), QString());
    EXPECT_EQ(commandStates(), QStringLiteral("111110"));
    EXPECT_EQ(m_window->conversionProgressBar()->value(), 100);
    EXPECT_EQ(form->progressBar()->value(), 100);
    // 352 x 240 pixels, each narrower than high on a 4:3 television: shown 321 x 240.
    EXPECT_EQ(form->transitionView()->screenImage().size(), QSize(321, 240));
    // Three pictures: off and on again between them, off for the last hold.
    EXPECT_EQ(cancelStates.states, QStringLiteral("01010"));

    const testing::Probe probe = testing::probe(output);
    EXPECT_EQ(testing::text(probe.video, "codec_name"), QStringLiteral("mpeg1video"));
    EXPECT_EQ(testing::text(probe.video, "width"), QStringLiteral("352"));
    EXPECT_EQ(testing::text(probe.audio, "codec_name"), QStringLiteral("mp2"));
    EXPECT_GT(probe.videoPackets, 0);

    // The next conversion counts its time from nought again.
    m_options->outputFileName = m_dir.filePath(QStringLiteral("again.mpg"));
    clickConvert();
    EXPECT_EQ(form->timeLabel()->text(), QStringLiteral("00:00:00"));
    waitForEnd();
}

// An NTSC DVD run: the window is sized from the frame, and "&Cancel" ends it early as a
// normal end with every command back.
TEST_F(ConversionRunTest, CancelOfAnNtscDvdRunEndsPromptly)
{
    loadShow(OutputTypeNumber::NtscDvd, ShowLength::Long);
    clickConvert();
    ASSERT_TRUE(m_run->isRunning());
    ProcessForm* form = m_run->processForm();
    // 720 x 480 pixels that are narrower than high: shown 640 x 480, as on a 4:3 television.
    EXPECT_EQ(form->size(), QSize(648, 543));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->isModal());

    // Wait for the first progress report, so the cancel lands in the middle of the run.
    {
        QEventLoop loop;
        QObject::connect(m_window->conversionProgressBar(), &QProgressBar::valueChanged, &loop,
                         &QEventLoop::quit);
        QObject::connect(m_run.get(), &ConversionRun::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_TRUE(m_run->isRunning());
    ASSERT_TRUE(form->cancelButton()->isEnabled()); // in the first transition
    form->cancelButton()->click();
    EXPECT_EQ(statusText(), QStringLiteral("Stop the conversion"));

    EXPECT_EQ(waitForEnd(), ConversionOutcome::Cancelled);
    // A stop is never reported as a completed conversion.
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.front().startsWith(QStringLiteral("Conversion stopped")))
        << m_dialogs.messages.front().toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(commandStates(), QStringLiteral("111110"));
    EXPECT_LT(m_run->lastResult().framesDelivered, m_run->lastResult().totalFrames);
}

TEST_F(ConversionRunTest, AnUnwritableOutputEndsWithTheFailureAndItsReason)
{
    loadShow(OutputTypeNumber::NtscVcd);
    // A folder that cannot exist: its parent is a file.
    const QString blocker = testing::writeWav(m_dir, QStringLiteral("blocker.wav"), 1);
    m_options->outputFileName = blocker + QStringLiteral("/show.mpg");

    clickConvert();
    EXPECT_EQ(waitForEnd(), ConversionOutcome::Failed);
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    const QString message = m_dialogs.messages.first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The conversion failed: ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(m_options->outputFileName)) << message.toStdString();
    EXPECT_NE(message, QStringLiteral("Conversion completed.")) << message.toStdString();
    EXPECT_EQ(commandStates(), QStringLiteral("111110"));
    EXPECT_FALSE(m_run->processForm()->isVisible());
    // Nothing to make a disc of.
    EXPECT_TRUE(m_dialogs.actionButtons.isEmpty());
    EXPECT_FALSE(m_window->makeDiscImageItem()->isEnabled());
}

// A picture gone since it was added is black in the video, and the end message names it.
TEST_F(ConversionRunTest, PicturesThatCouldNotBeReadAreNamedAtTheEnd)
{
    loadShow(OutputTypeNumber::NtscVcd);
    const QString gone = m_project.picture(1).path;
    ASSERT_TRUE(QFile::remove(gone));

    clickConvert();
    EXPECT_EQ(waitForEnd(), ConversionOutcome::Completed);
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    const QString message = m_dialogs.messages.first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Conversion completed.\n")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(gone)) << message.toStdString();
    EXPECT_FALSE(message.contains(m_project.picture(0).path)) << message.toStdString();
}

// The main window's Stop command, and closing the progress window by hand (which must not hide
// a run that goes on), end a run the same way as "&Cancel".
TEST_F(ConversionRunTest, StopAndClosingTheProgressWindowEndTheRun)
{
    const std::pair<const char*, std::function<void()>> stoppers[] = {
        {"Stop",
         [this] {
             m_window->stopGroup().menuItem->trigger();
         }},
        {"close",
         [this] {
             m_run->processForm()->close();
         }},
    };
    for (const auto& [name, stopRun] : stoppers) {
        SCOPED_TRACE(name);
        loadShow(OutputTypeNumber::NtscVcd, ShowLength::Long);
        m_dialogs.messages.clear();
        clickConvert();
        ASSERT_TRUE(m_run->isRunning());
        stopRun();
        EXPECT_TRUE(m_run->processForm()->isVisible());
        EXPECT_EQ(statusText(), QStringLiteral("Stop the conversion"));
        EXPECT_EQ(waitForEnd(), ConversionOutcome::Cancelled);
        ASSERT_EQ(m_dialogs.messages.size(), 1);
        EXPECT_TRUE(m_dialogs.messages.front().startsWith(QStringLiteral("Conversion stopped")))
            << m_dialogs.messages.front().toStdString();
        EXPECT_FALSE(m_run->processForm()->isVisible());
        EXPECT_EQ(commandStates(), QStringLiteral("111110"));
    }
}

// A stopped conversion replaces nothing: an earlier video of the same name is still whole, and
// the end message says so; without one, it says how much of the show the new file holds.
TEST_F(ConversionRunTest, AStopKeepsTheEarlierVideoAndSaysWhatTheFileHolds)
{
    loadShow(OutputTypeNumber::NtscVcd, ShowLength::Long);
    ASSERT_TRUE(testing::writeWav(m_options->outputFileName, 1.0, 8000));
    QFile earlier(m_options->outputFileName);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    clickConvert();
    ASSERT_TRUE(m_run->isRunning());
    m_window->stopGroup().menuItem->trigger();
    EXPECT_EQ(waitForEnd(), ConversionOutcome::Cancelled);
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.front().startsWith(
                    QStringLiteral("Conversion stopped after the first ")) &&
                m_dialogs.messages.front().contains(
                    QStringLiteral("the earlier file %1 was kept as it was.")
                        .arg(m_options->outputFileName)))
        << m_dialogs.messages.front().toStdString();
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), before);
    earlier.close();

    // Over a free name, once frames were written.
    ASSERT_TRUE(QFile::remove(m_options->outputFileName));
    m_dialogs.messages.clear();
    clickConvert();
    {
        QEventLoop loop;
        QObject::connect(m_window->conversionProgressBar(), &QProgressBar::valueChanged, &loop,
                         [&loop](int percent) {
                             if (percent >= 1)
                                 loop.quit();
                         });
        QObject::connect(m_run.get(), &ConversionRun::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    m_window->stopGroup().menuItem->trigger();
    EXPECT_EQ(waitForEnd(), ConversionOutcome::Cancelled);
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(
                        "^Conversion stopped: the file holds the first 0:\\d\\d of 0:03:0\\d\\.\n\n"
                        "Written: .*show\\.mpg$"))
                    .match(m_dialogs.messages.front())
                    .hasMatch())
        << m_dialogs.messages.front().toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_options->outputFileName));
}

TEST(ProcessFormTest, DraggingThePictureMovesTheWindow)
{
    testing::testApplication();
    ProcessForm form;
    form.showForFrameSize(QSize(352, 240));
    const QPoint before = form.pos();
    TransitionView* view = form.transitionView();
    const QPoint start = view->mapToGlobal(QPoint(10, 10));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), QPointF(start + QPoint(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 30),
                        QPointF(start + QPoint(30, 20)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
    EXPECT_EQ(form.pos(), before + QPoint(30, 20));
    form.finish();
}

// On a 1024 x 600 screen every output type's window fits, its frames in their true shape: a
// disc frame as wide as the television shows it, an HD frame reduced.
TEST(ProcessFormTest, EveryOutputTypeFitsASmallScreenInItsTrueShape)
{
    const QSize smallScreen(1024, 600);
    for (const OutputType& type : outputTypes()) {
        for (const int aspectCode : {1, 2, 3}) {
            SCOPED_TRACE(type.dialogChoice.toStdString() + " aspect " + std::to_string(aspectCode));
            const QSize frame(type.width, type.height);
            const double aspect = pixelAspect(type, static_cast<AspectRatio>(aspectCode));
            const QSize shown = ProcessForm::displaySizeFor(frame, aspect, smallScreen);
            // The window adds 8 x 63 and the window system its caption bar and borders.
            EXPECT_LE(shown.width() + 8 + 16, smallScreen.width());
            EXPECT_LE(shown.height() + ProcessForm::kBottomPanelHeight + 30 + 40,
                      smallScreen.height());
            const double wanted = frame.width() * aspect / frame.height();
            EXPECT_NEAR(double(shown.width()) / shown.height(), wanted, 0.01);
        }
    }
    // Where there is room, a disc frame keeps its height.
    EXPECT_EQ(ProcessForm::displaySizeFor(QSize(720, 480), 8.0 / 9.0, QSize(1920, 1080)),
              QSize(640, 480));
    EXPECT_EQ(ProcessForm::displaySizeFor(QSize(1920, 1080), 1.0, QSize(1920, 1080)),
              QSize(960, 540));
}

// Escape cancels as "&Cancel" does, and not while "&Cancel" is off (a hold being written).
TEST(ProcessFormTest, EscapeCancelsLikeTheCancelButton)
{
    testing::testApplication();
    ProcessForm form;
    int cancels = 0;
    QObject::connect(&form, &ProcessForm::cancelRequested, [&] { ++cancels; });
    form.showForFrameSize(QSize(352, 240));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &escape);
    EXPECT_EQ(cancels, 1);
    form.cancelButton()->setEnabled(false);
    QCoreApplication::sendEvent(&form, &escape);
    EXPECT_EQ(cancels, 1);
    form.finish();
}

// After a completed conversion the end message offers the disc image; choosing it makes the
// CD image of the file just written and names it.
TEST_F(ConversionRunTest, TheEndMessageButtonMakesTheDiscImageOfTheConvertedFile)
{
    loadShow(OutputTypeNumber::NtscVcd);
    QAction* command = m_window->makeDiscImageItem();
    EXPECT_FALSE(command->isEnabled());
    EXPECT_EQ(command->text(), QStringLiteral("Make &Disc Image..."));
    m_dialogs.chooseAction = true;

    clickConvert();
    EXPECT_FALSE(command->isEnabled());
    ASSERT_EQ(waitForEnd(), ConversionOutcome::Completed);
    EXPECT_EQ(m_dialogs.actionButtons, QStringList{QStringLiteral("Make Disc Image")});
    ASSERT_TRUE(m_run->isMakingDiscImage());
    EXPECT_FALSE(command->isEnabled());
    // The file being imaged is not overwritten meanwhile.
    clickConvert();
    EXPECT_FALSE(m_run->isRunning());

    ASSERT_TRUE(waitForDiscImage());
    const QString cue = m_dir.filePath(QStringLiteral("show.cue"));
    const QString bin = m_dir.filePath(QStringLiteral("show.bin"));
    EXPECT_TRUE(QFileInfo::exists(cue));
    EXPECT_GT(QFileInfo(bin).size(), 0);
    ASSERT_EQ(m_dialogs.messages.size(), 2);
    EXPECT_EQ(m_dialogs.messages.first(), completedMessage(m_options->outputFileName));
    const QString message = m_dialogs.messages.last();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The disc image %1 was made.").arg(cue)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(bin)) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Warnings"))) << message.toStdString();
    EXPECT_TRUE(command->isEnabled());
}

// The Action menu's command does the same later, and a file gone since then is a failure in
// words, not a message of success.
TEST_F(ConversionRunTest, TheMenuCommandMakesTheImageAndReportsAFailure)
{
    loadShow(OutputTypeNumber::NtscVcd);
    clickConvert();
    ASSERT_EQ(waitForEnd(), ConversionOutcome::Completed);
    EXPECT_FALSE(m_run->isMakingDiscImage()); // the message was answered with OK
    QAction* command = m_window->makeDiscImageItem();
    ASSERT_TRUE(command->isEnabled());

    command->trigger();
    ASSERT_TRUE(waitForDiscImage());
    const QString cue = m_dir.filePath(QStringLiteral("show.cue"));
    EXPECT_TRUE(QFileInfo::exists(cue));
    EXPECT_TRUE(m_dialogs.messages.last().startsWith(
        QStringLiteral("The disc image %1 was made.").arg(cue)))
        << m_dialogs.messages.last().toStdString();

    ASSERT_TRUE(QFile::remove(m_options->outputFileName));
    command->trigger();
    EXPECT_FALSE(waitForDiscImage());
    const QString failure = m_dialogs.messages.last();
    EXPECT_TRUE(
        failure.startsWith(QStringLiteral("The disc image %1 could not be made: ").arg(cue)))
        << failure.toStdString();
    EXPECT_TRUE(command->isEnabled());
}

} // namespace
} // namespace lumetta
