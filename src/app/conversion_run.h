#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "convert/conversion.h"
#include "convert/conversion_options.h"
#include "project/project_data.h"

class QProgressDialog;

namespace lumetta {

namespace disc {
class DiscImageJob;
}

class MainWindow;
class ProcessForm;
class UserDialogs;

// The Convert command from click to message: it offers to save a changed project, refuses a
// show without sound, asks for the output, then converts a snapshot of the project on a worker
// thread while the progress window shows the frames, the two progress bars move and the
// commands that must not run meanwhile are disabled. "&Cancel" in the progress window and the
// main window's Stop command end the conversion early. The end is "Conversion completed." after
// a normal end, "Conversion stopped: the file holds the first M:SS of H:MM:SS." after a stop (see
// stopMessage), and a message saying why when the conversion failed.
//
// After a completed conversion into one MPEG file, the end message offers "Make Disc Image", and
// the main window's "Make Disc Image..." command is enabled: both make the disc image of that
// file (`NAME.iso` or `NAME.cue` beside `NAME.mpg`) on a worker thread with a progress window
// that can cancel it, and end with a message naming the image, or saying why it failed, with
// the tools' warnings.
//
// It follows the main window's convertRequested and stopConversionRequested by itself, and must
// not outlive the main window, which owns the progress window.
class ConversionRun : public QObject
{
    Q_OBJECT

public:
    // Asks for the output of the next conversion; nothing when the user cancelled. It starts
    // from, and stores the confirmed choices in, the main window's show settings. The run asks
    // with the conversion dialog unless another way is set (tests give the options directly).
    using OptionsDialog = std::function<std::optional<ConversionOptions>(MainWindow& window)>;

    ConversionRun(MainWindow& window, UserDialogs& dialogs, QObject* parent = nullptr);
    ~ConversionRun() override; // a running conversion is cancelled and waited for

    void setOptionsDialog(OptionsDialog dialog) { m_optionsDialog = std::move(dialog); }

    ProcessForm* processForm() const { return m_processForm; }
    bool isRunning() const { return m_conversion != nullptr; }
    bool isMakingDiscImage() const { return m_discJob != nullptr; }
    // The result of the last conversion that ran to its end.
    const ConversionResult& lastResult() const { return m_lastResult; }

public slots:
    // The Convert command.
    void convert();
    // The Stop command of the main window.
    void stop();
    // "&Cancel" of the progress window.
    void cancel();
    // Makes the disc image of the file the last completed conversion wrote.
    void makeDiscImage();

signals:
    void started();
    // After the end message was shown and the commands are back.
    void finished(lumetta::ConversionOutcome outcome);
    // After the disc image's end message; `made` when the image was made.
    void discImageFinished(bool made);

private:
    void saveChangedProject();
    void setRunningCommands(bool running);
    void conversionFinished();
    QString endMessage(const ConversionResult& result) const;
    void discImageJobFinished();
    void updateDiscImageCommand();

    MainWindow& m_window;
    UserDialogs& m_dialogs;
    OptionsDialog m_optionsDialog;
    ProcessForm* m_processForm = nullptr; // owned by the main window
    std::unique_ptr<Conversion> m_conversion;
    ConversionResult m_lastResult;
    // The show and options of the running conversion, then of the last completed one.
    ProjectData m_runningShow;
    ConversionOptions m_runningOptions;
    ProjectData m_lastShow;
    ConversionOptions m_lastOptions;
    bool m_haveCompletedConversion = false;
    std::unique_ptr<disc::DiscImageJob> m_discJob;
    QString m_discImageFile;
    QProgressDialog* m_discProgress = nullptr; // owned by the main window
};

} // namespace lumetta
