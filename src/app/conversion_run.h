#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "convert/conversion.h"
#include "convert/conversion_options.h"

namespace lumetta {

class MainWindow;
class ProcessForm;
class UserDialogs;

// The Convert command from click to message: it offers to save a changed project, refuses a
// show without sound, asks for the output, then converts a snapshot of the project on a worker
// thread while the progress window shows the frames, the two progress bars move and the
// commands that must not run meanwhile are disabled. "&Cancel" in the progress window and the
// main window's Stop command end the conversion early. The end is "Conversion completed." after
// a normal end or a stop, and a message saying why when the conversion failed.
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
    // The result of the last conversion that ran to its end.
    const ConversionResult& lastResult() const { return m_lastResult; }

public slots:
    // The Convert command.
    void convert();
    // The Stop command of the main window.
    void stop();
    // "&Cancel" of the progress window.
    void cancel();

signals:
    void started();
    // After the end message was shown and the commands are back.
    void finished(lumetta::ConversionOutcome outcome);

private:
    void saveChangedProject();
    void setRunningCommands(bool running);
    void conversionFinished();
    QString endMessage(const ConversionResult& result) const;

    MainWindow& m_window;
    UserDialogs& m_dialogs;
    OptionsDialog m_optionsDialog;
    ProcessForm* m_processForm = nullptr; // owned by the main window
    std::unique_ptr<Conversion> m_conversion;
    ConversionResult m_lastResult;
};

} // namespace lumetta
