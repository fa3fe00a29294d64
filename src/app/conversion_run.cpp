/*
 * Runs a conversion, and afterwards an optional disc image, in response to the main window's
 * signals. convert saves a changed project, checks for sound, asks for options, then starts a
 * Conversion on a project snapshot whose signals drive the progress form and bar.
 * conversionFinished collects the result, restores the commands and shows the end message.
 * makeDiscImage builds a request from the stored show and options of the last completed conversion
 * and runs a DiscImageJob with its own progress dialog until discImageJobFinished. A non-null
 * m_conversion or m_discJob marks that job as running, and these checks gate all the other
 * commands.
 */
#include "app/conversion_run.h"

#include <QAction>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include "app/main_window.h"
#include "convert/conversion_report.h"
#include "convert/output_types.h"
#include "disc/disc_image_job.h"
#include "gui_support/user_dialogs.h"
#include "project/project.h"
#include "windows/conversion_dialog.h"
#include "windows/process_form.h"
#include "windows/transition_view.h"

namespace lumetta {

namespace {

// One text for both Stop and Cancel, shown in the status bar while the conversion winds down.
QString stopText()
{
    return QStringLiteral("Stop the conversion");
}

} // namespace

ConversionRun::ConversionRun(MainWindow& window, UserDialogs& dialogs, QObject* parent)
    : QObject(parent), m_window(window), m_dialogs(dialogs), m_processForm(new ProcessForm(&window))
{
    // The default options function captures the dialogs by reference, so the UserDialogs must
    // outlive the run; setOptionsDialog can replace this function.
    m_optionsDialog = [&dialogs](MainWindow& owner) {
        return ConversionDialog::ask(&owner, dialogs, owner.conversionChoices(),
                                     owner.outputFiles(), owner.project().projectFileName());
    };
    connect(&window, &MainWindow::convertRequested, this, &ConversionRun::convert);
    connect(&window, &MainWindow::stopConversionRequested, this, &ConversionRun::stop);
    connect(m_processForm, &ProcessForm::cancelRequested, this, &ConversionRun::cancel);
    connect(&window, &MainWindow::makeDiscImageRequested, this, &ConversionRun::makeDiscImage);
}

// Disconnecting first keeps queued progress and finished signals from reaching slots of an object
// being destroyed; cancel then wait blocks until each job has stopped.
ConversionRun::~ConversionRun()
{
    if (m_conversion != nullptr) {
        // The worker must not post to a run that is gone.
        m_conversion->disconnect(this);
        m_conversion->cancel();
        m_conversion->wait();
    }
    if (m_discJob != nullptr) {
        m_discJob->disconnect(this);
        m_discJob->cancel();
        m_discJob->wait();
    }
}

void ConversionRun::convert()
{
    // The disc image is being made from the file the conversion would write.
    if (isRunning() || isMakingDiscImage())
        return;
    Project& project = m_window.project();
    // Saving comes before the soundtrack check, so a changed project is offered for saving even
    // when the conversion is then refused.
    saveChangedProject();

    if (project.soundtrackCount() == 0) {
        m_dialogs.showMessage(&m_window, MessageKind::Warning,
                              QStringLiteral("You must add at least 1 music or sound track."));
        // The warning switches to the Audio page so the user lands where tracks are added.
        m_window.showPage(MainWindow::Page::Audio);
        return;
    }

    // With no options function set, Convert does nothing.
    if (!m_optionsDialog)
        return;
    std::optional<ConversionOptions> options = m_optionsDialog(m_window);
    if (!options)
        return;
    // The end message names the file by its full path: a relative name lands beside the
    // project, wherever the program was started from.
    options->outputFileName =
        outputPathBesideProject(options->outputFileName, project.projectFileName());
    const OutputType* type = findOutputType(options->outputType);
    // A null type means the chosen number has no entry in the table. For example, type 9 with 7
    // entries gives "The output type 9 is not one of 1 to 7.".
    if (type == nullptr) {
        m_dialogs.showMessage(&m_window, MessageKind::Error,
                              QStringLiteral("The output type %1 is not one of 1 to %2.")
                                  .arg(static_cast<int>(options->outputType))
                                  .arg(outputTypes().size()));
        return;
    }

    // From here on the conversion works on a copy of the show: editing it meanwhile changes
    // nothing in the file being written.
    m_runningShow = project.snapshot();
    // The options are kept beside the snapshot so that a completed run can later rebuild the disc
    // image request from exactly what was converted.
    m_runningOptions = *options;
    // From here isRunning is true, until conversionFinished resets the pointer.
    m_conversion = std::make_unique<Conversion>(m_runningShow, *options);
    Conversion* conversion = m_conversion.get();
    ProcessForm* form = m_processForm;

    // The form is sized to the output type's frame, with the pixel aspect for the chosen aspect
    // ratio.
    form->showForFrameSize(QSize(type->width, type->height),
                           pixelAspect(*type, options->aspectRatio), &m_window);
    QProgressBar* mainBar = m_window.conversionProgressBar();
    mainBar->setValue(0);
    mainBar->show();
    m_window.setStatusText(QStringLiteral("Converting.."));
    // This is called after m_conversion is set, so updateDiscImageCommand sees isRunning and
    // disables Make Disc Image.
    setRunningCommands(true);
    m_window.setStatusText(QStringLiteral("Combine the images and audio files."));
    form->startClock();

    connect(conversion, &Conversion::progressChanged, this, [this](int percent) {
        m_window.conversionProgressBar()->setValue(percent);
        m_processForm->setProgress(percent);
    });
    connect(conversion, &Conversion::frameShown, this, [this, conversion](const QImage& frame) {
        m_processForm->showFrame(frame);
        conversion->frameTaken();
    });
    // A held frame takes the whole interval to encode; "&Cancel" waits for the next segment.
    connect(conversion, &Conversion::holdingChanged, this,
            [this](bool holding) { m_processForm->cancelButton()->setEnabled(!holding); });
    // Queued, so conversionFinished runs later from the event loop; it can then wait for and
    // destroy the Conversion without doing so inside the Conversion's own emit.
    connect(conversion, &Conversion::finished, this, &ConversionRun::conversionFinished,
            Qt::QueuedConnection);
    conversion->start();
    // started is emitted only here, so none of the early returns above emits it.
    emit started();
}

// Only asks the conversion to cancel. The run continues until its finished signal reaches
// conversionFinished, which shows the stopped message.
void ConversionRun::stop()
{
    if (!isRunning())
        return;
    m_window.setStatusText(stopText());
    m_conversion->cancel();
}

// Unlike stop, this also halts the progress form's transition view before cancelling.
void ConversionRun::cancel()
{
    if (!isRunning())
        return;
    m_window.setStatusText(stopText());
    m_processForm->transitionView()->stop();
    m_conversion->cancel();
}

void ConversionRun::saveChangedProject()
{
    Project& project = m_window.project();
    // An unmodified project is never offered for saving.
    if (!project.projectModified())
        return;
    const QString fileName =
        m_dialogs.chooseFileToSave(&m_window, QStringLiteral("Save your photo slide show project"),
                                   QStringLiteral("Photo Slide Show Project (*.psp)"),
                                   QStringLiteral("psp"), project.projectFileName());
    // Without a name the conversion goes ahead unsaved.
    if (fileName.isEmpty())
        return;
    const Result<void> saved = project.save(fileName);
    if (!saved.ok()) {
        m_dialogs.showMessage(
            &m_window, MessageKind::Error,
            QStringLiteral("Could not save the project %1:\n%2\nAn earlier file of that name was "
                           "left as it was.")
                .arg(fileName, saved.errorMessage()));
        return;
    }
    // The flag is cleared only after a successful save; a failed save leaves it set, and the
    // conversion still goes ahead.
    project.setModified(false);
}

void ConversionRun::setRunningCommands(bool running)
{
    // These groups are disabled while running and enabled afterwards; the Stop group follows the
    // opposite rule.
    m_window.newGroup().setEnabled(!running);
    m_window.openGroup().setEnabled(!running);
    m_window.saveGroup().setEnabled(!running);
    // Convert, Preview and Play follow the picture count again afterwards: pictures may have
    // been removed while converting.
    m_window.setProjectCommandsEnabled(!running && m_window.project().pictureCount() > 0);
    m_window.stopGroup().setEnabled(running);
    updateDiscImageCommand();
}

void ConversionRun::updateDiscImageCommand()
{
    // Enabled only when the last result can make a disc and neither job is running.
    m_window.makeDiscImageItem()->setEnabled(m_haveCompletedConversion && !isRunning() &&
                                             !isMakingDiscImage());
}

void ConversionRun::conversionFinished()
{
    // Ignores a late or repeated finished signal once the conversion has already been taken away.
    if (m_conversion == nullptr)
        return;
    // Waiting before reading the result makes sure the conversion has fully ended.
    m_conversion->wait();
    m_lastResult = m_conversion->result();
    // Resetting here makes isRunning false before setRunningCommands below enables the commands
    // again.
    m_conversion.reset();

    m_processForm->stopClock();
    m_processForm->finish();
    m_window.conversionProgressBar()->hide();
    m_window.setStatusText(QString());
    const bool failed = m_lastResult.outcome == ConversionOutcome::Failed;
    // A stopped conversion wrote only part of the show: no disc is made of that.
    const bool completed = m_lastResult.outcome == ConversionOutcome::Completed;
    // Only a completed run replaces the stored show and options; after a stop or a failure, those
    // of the earlier completed run stay.
    if (completed) {
        m_lastShow = m_runningShow;
        m_lastOptions = m_runningOptions;
    }
    // m_lastResult was overwritten above, so a stopped or failed run clears this flag even though
    // m_lastShow still holds the earlier show. A completed run whose request is refused also gets
    // the plain message.
    m_haveCompletedConversion =
        completed && disc::requestForConversion(m_lastShow, m_lastOptions, m_lastResult.videoFile,
                                                m_lastResult.audioFile)
                         .ok();
    bool makeDisc = false;
    if (m_haveCompletedConversion) {
        // The return value tells whether the user chose "Make Disc Image".
        makeDisc = m_dialogs.showMessageWithAction(&m_window, MessageKind::Information,
                                                   endMessage(m_lastResult),
                                                   QStringLiteral("Make Disc Image"));
    } else {
        m_dialogs.showMessage(&m_window, failed ? MessageKind::Error : MessageKind::Information,
                              endMessage(m_lastResult));
    }
    // The commands come back before finished is emitted and before the disc image starts, so
    // makeDiscImage below sees isRunning as false.
    setRunningCommands(false);
    emit finished(m_lastResult.outcome);
    if (makeDisc)
        makeDiscImage();
}

void ConversionRun::makeDiscImage()
{
    // Refuses while either job is running, or when no completed conversion is stored.
    if (isRunning() || isMakingDiscImage() || !m_haveCompletedConversion)
        return;
    // The request is rebuilt from the stored show, options and result files each time the command
    // is chosen.
    Result<disc::DiscImageRequest> request = disc::requestForConversion(
        m_lastShow, m_lastOptions, m_lastResult.videoFile, m_lastResult.audioFile);
    if (!request.ok()) {
        m_dialogs.showMessage(
            &m_window, MessageKind::Error,
            QStringLiteral("The disc image could not be made: %1").arg(request.errorMessage()));
        return;
    }
    // The image name is copied before the request is moved into the job, because the end messages
    // still need it.
    m_discImageFile = request.value().imageFile;
    m_discJob = std::make_unique<disc::DiscImageJob>(std::move(request.value()));
    // Called after m_discJob is set, so the command stays disabled while the image is made.
    updateDiscImageCommand();

    // The progress dialog is created once, parented to the main window, and reused by every later
    // image.
    if (m_discProgress == nullptr) {
        m_discProgress = new QProgressDialog(&m_window);
        m_discProgress->setWindowTitle(QStringLiteral("Make Disc Image"));
        m_discProgress->setRange(0, 100);
        m_discProgress->setMinimumDuration(0);
        // With autoClose and autoReset off, reaching 100 neither hides nor resets the dialog;
        // discImageJobFinished hides it.
        m_discProgress->setAutoClose(false);
        m_discProgress->setAutoReset(false);
        // Cancel only asks the job to stop, and the end still arrives through
        // discImageJobFinished.
        connect(m_discProgress, &QProgressDialog::canceled, this, [this] {
            if (m_discJob != nullptr)
                m_discJob->cancel();
        });
    }
    m_discProgress->reset(); // clears a cancel of the image before
    m_discProgress->setLabelText(QStringLiteral("Making the disc image %1").arg(m_discImageFile));
    m_discProgress->setValue(0);
    m_discProgress->show();
    m_window.setStatusText(QStringLiteral("Making the disc image."));

    connect(
        m_discJob.get(), &disc::DiscImageJob::progressChanged, this,
        [this](const QString& stage, int percent) {
            // A queued progress signal can arrive after the job was reset; this check drops it.
            if (m_discProgress == nullptr || m_discJob == nullptr)
                return;
            m_discProgress->setLabelText(stage);
            m_discProgress->setValue(percent);
        },
        Qt::QueuedConnection);
    connect(m_discJob.get(), &disc::DiscImageJob::finished, this,
            &ConversionRun::discImageJobFinished, Qt::QueuedConnection);
    m_discJob->start();
}

void ConversionRun::discImageJobFinished()
{
    if (m_discJob == nullptr)
        return;
    m_discJob->wait();
    const Result<disc::DiscImage> made = m_discJob->result();
    m_discJob.reset();
    // Hidden, not reset: the reset happens at the start of the next makeDiscImage.
    m_discProgress->hide();
    m_window.setStatusText(QString());
    updateDiscImageCommand();

    if (!made.ok()) {
        m_dialogs.showMessage(&m_window, MessageKind::Error,
                              QStringLiteral("The disc image %1 could not be made: %2")
                                  .arg(m_discImageFile, made.errorMessage()));
        emit discImageFinished(false);
        return;
    }
    QString message = QStringLiteral("The disc image %1 was made.").arg(m_discImageFile);
    const QStringList& files = made.value().files;
    // The list of written files is added only when there is more than one.
    if (files.size() > 1)
        message += QStringLiteral("\n\nFiles written:\n") + files.join(QLatin1Char('\n'));
    const QStringList& warnings = made.value().warnings;
    if (!warnings.isEmpty())
        message += QStringLiteral("\n\nWarnings:\n") + warnings.join(QLatin1Char('\n'));
    // Any warning turns the message into a warning message.
    m_dialogs.showMessage(
        &m_window, warnings.isEmpty() ? MessageKind::Information : MessageKind::Warning, message);
    emit discImageFinished(true);
}

QString ConversionRun::endMessage(const ConversionResult& result) const
{
    const ConversionReport report = conversionReport(result, ReportForm::Window);
    // The window form of the report: its outcome text followed directly by its problems text.
    return report.outcome + report.problems;
}

} // namespace lumetta
