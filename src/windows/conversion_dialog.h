#pragma once

#include <optional>

#include <QDialog>
#include <QHash>
#include <QList>

#include "convert/conversion_options.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace lumetta {

class UserDialogs;

// "Ready For Conversion": the output type, the DVD bit rates, the aspect ratio, the resampling
// filter, the two show options, the frame rate of the HD types and the output file of one
// conversion. The HD types follow the six disc types; the output name's extension follows the
// chosen type (.mpg for a disc, .mp4 for HD). Made anew for each
// conversion: the two show options, the filter and the preselected type come from the caller,
// everything else starts from the dialog's defaults.
//
// OK stores the bit rates and the separate-stream choice in options() at every press, then
// checks the options (validateConversionOptions) and shows the refusal, the dialog staying
// open; when they are accepted it stores the rest, the output name as a full path, deletes an
// existing file of that name and closes as accepted.
class ConversionDialog : public QDialog
{
    Q_OBJECT

public:
    // Loads start.fadePrevious, start.stopMusicAtEnd, start.resampleFilter and
    // start.framesPerSecond, and selects the type start.outputType (NTSC VCD when there is no
    // such type). Messages go through `dialogs`.
    ConversionDialog(const ConversionOptions& start, UserDialogs& dialogs,
                     QWidget* parent = nullptr);

    // The options as the last press of OK left them.
    const ConversionOptions& options() const { return m_options; }

    // Shows the dialog modally; the confirmed options, or none when it was cancelled.
    static std::optional<ConversionOptions> ask(QWidget* parent, UserDialogs& dialogs,
                                                const ConversionOptions& start);
    // The same, starting from the main window's choices and writing the confirmed options back
    // into `choices` (of which the next opening loads what the constructor loads), and the
    // output file into `outputFiles` under `projectFileName`, which the next opening for that
    // project offers again. A relative output name is taken relative to the project's folder.
    static std::optional<ConversionOptions> ask(QWidget* parent, UserDialogs& dialogs,
                                                ConversionOptions& choices,
                                                QHash<QString, QString>& outputFiles,
                                                const QString& projectFileName = QString());

    // The project whose folder a relative output name is taken relative to (the home folder
    // while none is set). OK stores the full path in options().
    void setProjectFileName(const QString& fileName) { m_projectFileName = fileName; }
    void setOutputFile(const QString& name);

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
    // separate-stream box keeping its state. The HD types offer the frame rate. The output
    // name's extension follows the type.
    void applyOutputTypeRule();
    void followExtension();

    UserDialogs& m_dialogs;
    ConversionOptions m_options;
    QString m_projectFileName;

    QCheckBox* m_fadePrevious = nullptr;
    QCheckBox* m_stopMusicAtEnd = nullptr;
    QComboBox* m_filter = nullptr;
    QList<QRadioButton*> m_typeButtons;
    QGroupBox* m_dvdBitrates = nullptr;
    QSpinBox* m_bitrate = nullptr;
    QSpinBox* m_minBitrate = nullptr;
    QSpinBox* m_maxBitrate = nullptr;
    QComboBox* m_aspect = nullptr;
    QLabel* m_framesPerSecondLabel = nullptr;
    QComboBox* m_framesPerSecond = nullptr;
    QLineEdit* m_outputFile = nullptr;
    QCheckBox* m_separateStreams = nullptr;
    QLabel* m_separateStreamsNote = nullptr;
};

} // namespace lumetta
