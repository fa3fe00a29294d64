#pragma once

#include <array>
#include <optional>

#include <QDialog>

#include "convert/conversion_options.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace lumetta {

struct ShowSettings;
class UserDialogs;

// "Ready For Conversion": the output type, the DVD bit rates, the aspect ratio, the resampling
// filter, the two show options and the output file of one conversion. Made anew for each
// conversion: the two show options, the filter and the preselected type come from the caller,
// everything else starts from the dialog's defaults.
//
// OK stores the bit rates and the separate-stream choice in options() at every press, then
// checks the options (validateConversionOptions) and shows the refusal, the dialog staying
// open; when they are accepted it stores the rest, deletes an existing file of the output name
// and closes as accepted.
class ConversionDialog : public QDialog
{
    Q_OBJECT

public:
    // Loads start.fadePrevious, start.stopMusicAtEnd and start.resampleFilter, and selects the
    // type start.outputType (NTSC VCD when it is not 1..6). Messages go through `dialogs`.
    ConversionDialog(const ConversionOptions& start, UserDialogs& dialogs,
                     QWidget* parent = nullptr);

    // The options as the last press of OK left them.
    const ConversionOptions& options() const { return m_options; }

    // Shows the dialog modally; the confirmed options, or none when it was cancelled.
    static std::optional<ConversionOptions> ask(QWidget* parent, UserDialogs& dialogs,
                                                const ConversionOptions& start);
    // The same, starting from the main window's choices and writing the confirmed ones back
    // (fadePrevious, stopMusicAtEnd, resampleFilter, outputTypeChoice).
    static std::optional<ConversionOptions> ask(QWidget* parent, UserDialogs& dialogs,
                                                ShowSettings& settings);

public slots:
    // "&Ok".
    void accept() override;
    // "..": the output file through a file dialog.
    void browseOutputFile();
    // "Set the default bitrate".
    void setDefaultBitrates();

private:
    void selectOutputType(OutputTypeNumber type);
    OutputTypeNumber selectedOutputType() const;
    // DVD types offer the bit rates and the separate streams; the others disable them, the
    // separate-stream box keeping its state.
    void applyOutputTypeRule();

    UserDialogs& m_dialogs;
    ConversionOptions m_options;

    QCheckBox* m_fadePrevious = nullptr;
    QCheckBox* m_stopMusicAtEnd = nullptr;
    QComboBox* m_filter = nullptr;
    std::array<QRadioButton*, 6> m_typeButtons{};
    QGroupBox* m_dvdBitrates = nullptr;
    QSpinBox* m_bitrate = nullptr;
    QSpinBox* m_minBitrate = nullptr;
    QSpinBox* m_maxBitrate = nullptr;
    QComboBox* m_aspect = nullptr;
    QLineEdit* m_outputFile = nullptr;
    QCheckBox* m_separateStreams = nullptr;
    QLabel* m_separateStreamsNote = nullptr;
};

} // namespace lumetta
