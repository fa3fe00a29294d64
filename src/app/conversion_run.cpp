#include "app/conversion_run.h"

#include <QProgressBar>
#include <QPushButton>

#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "convert/output_types.h"
#include "project/project.h"
#include "windows/conversion_dialog.h"
#include "windows/process_form.h"
#include "windows/transition_view.h"

namespace lumetta {

namespace {

QString stopText()
{
    return QStringLiteral("Stop the conversion");
}

} // namespace

ConversionRun::ConversionRun(MainWindow& window, UserDialogs& dialogs, QObject* parent)
    : QObject(parent), m_window(window), m_dialogs(dialogs), m_processForm(new ProcessForm(&window))
{
    m_optionsDialog = [&dialogs](MainWindow& owner) {
        return ConversionDialog::ask(&owner, dialogs, owner.showSettings());
    };
    connect(&window, &MainWindow::convertRequested, this, &ConversionRun::convert);
    connect(&window, &MainWindow::stopConversionRequested, this, &ConversionRun::stop);
    connect(m_processForm, &ProcessForm::cancelRequested, this, &ConversionRun::cancel);
}

ConversionRun::~ConversionRun()
{
    if (m_conversion != nullptr) {
        // The worker must not post to a run that is gone.
        m_conversion->disconnect(this);
        m_conversion->cancel();
        m_conversion->wait();
    }
}

void ConversionRun::convert()
{
    if (isRunning())
        return;
    Project& project = m_window.project();
    saveChangedProject();

    if (project.soundtrackCount() == 0) {
        m_dialogs.showMessage(&m_window, MessageKind::Warning,
                              QStringLiteral("You must add at least 1 music or sound track."));
        m_window.showPage(MainWindow::Page::Audio);
        return;
    }

    if (!m_optionsDialog)
        return;
    const std::optional<ConversionOptions> options = m_optionsDialog(m_window);
    if (!options)
        return;
    const OutputType* type = findOutputType(options->outputType);
    if (type == nullptr) {
        m_dialogs.showMessage(&m_window, MessageKind::Error,
                              QStringLiteral("The output type %1 is not one of 1 to 6.")
                                  .arg(static_cast<int>(options->outputType)));
        return;
    }

    // From here on the conversion works on a copy of the show: editing it meanwhile changes
    // nothing in the file being written.
    m_conversion = std::make_unique<Conversion>(project.snapshot(), *options);
    Conversion* conversion = m_conversion.get();
    ProcessForm* form = m_processForm;

    form->showForFrameSize(QSize(type->width, type->height), &m_window);
    QProgressBar* mainBar = m_window.conversionProgressBar();
    mainBar->setValue(0);
    mainBar->show();
    m_window.setStatusText(QStringLiteral("Converting.."));
    setRunningCommands(true);
    m_window.setStatusText(QStringLiteral("Combine the images and audio files."));
    form->startClock();

    connect(conversion, &Conversion::progressChanged, this, [this](int percent) {
        m_window.conversionProgressBar()->setValue(percent);
        m_processForm->setProgress(percent);
    });
    connect(conversion, &Conversion::frameShown, this,
            [this](const QImage& frame) { m_processForm->showFrame(frame); });
    // A held frame takes the whole interval to encode; "&Cancel" waits for the next segment.
    connect(conversion, &Conversion::holdingChanged, this,
            [this](bool holding) { m_processForm->cancelButton()->setEnabled(!holding); });
    connect(conversion, &Conversion::finished, this, &ConversionRun::conversionFinished,
            Qt::QueuedConnection);
    conversion->start();
    emit started();
}

void ConversionRun::stop()
{
    if (!isRunning())
        return;
    m_window.setStatusText(stopText());
    m_conversion->cancel();
}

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
    project.setModified(false);
}

void ConversionRun::setRunningCommands(bool running)
{
    m_window.newGroup().setEnabled(!running);
    m_window.openGroup().setEnabled(!running);
    m_window.saveGroup().setEnabled(!running);
    // Convert, Preview and Play follow the picture count again afterwards: pictures may have
    // been removed while converting.
    m_window.setProjectCommandsEnabled(!running && m_window.project().pictureCount() > 0);
    m_window.stopGroup().setEnabled(running);
}

void ConversionRun::conversionFinished()
{
    if (m_conversion == nullptr)
        return;
    m_conversion->wait();
    m_lastResult = m_conversion->result();
    m_conversion.reset();

    m_processForm->stopClock();
    m_processForm->finish();
    m_window.conversionProgressBar()->hide();
    m_window.setStatusText(QString());
    const bool failed = m_lastResult.outcome == ConversionOutcome::Failed;
    m_dialogs.showMessage(&m_window, failed ? MessageKind::Error : MessageKind::Information,
                          endMessage(m_lastResult));
    setRunningCommands(false);
    emit finished(m_lastResult.outcome);
}

QString ConversionRun::endMessage(const ConversionResult& result) const
{
    if (result.outcome == ConversionOutcome::Failed) {
        QString reason = result.errorMessage.trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("the encoder gave no reason");
        return QStringLiteral("The conversion failed: %1").arg(reason);
    }
    QString message = QStringLiteral("Conversion completed.");
    if (!result.unreadablePictures.isEmpty()) {
        message += QStringLiteral("\n\nThese pictures could not be read and are black in the "
                                  "video:\n") +
                   result.unreadablePictures.join(QLatin1Char('\n'));
    }
    return message;
}

} // namespace lumetta
