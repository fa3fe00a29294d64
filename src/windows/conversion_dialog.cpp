/*
 * Builds the "Ready For Conversion" dialog and turns what the user chooses into a checked
 * ConversionOptions. The constructor lays out the widgets and then loads part of the caller's
 * options into them and into m_options. Each output-type button's toggle reruns
 * applyOutputTypeRule and followExtension, so the enabled widgets and the file extension track the
 * chosen type. accept copies the widgets into a ConversionOptions, validates it, turns the output
 * name into a full path beside the project, asks before replacing existing outputs and only then
 * closes. The ask overloads run the dialog modally and return options().
 */
#include "windows/conversion_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/file_names.h"
#include "convert/output_types.h"
#include "convert/run_encoder_job.h"
#include "gui_support/user_dialogs.h"

namespace lumetta {

namespace {

// Minimum client size; the constructor's setFixedSize takes the larger of this and the layout's
// size hint in each direction.
constexpr int clientWidth = 426;
constexpr int clientHeight = 381;

// The range and step come from the BitrateRange; setValue comes after setRange, so a value outside
// the range is clamped into it rather than rejected.
QSpinBox* makeBitrateBox(const QString& name, BitrateRange range, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(range.lowestKbps, range.highestKbps);
    box->setSingleStep(range.stepKbps);
    box->setValue(value);
    return box;
}

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

ConversionDialog::ConversionDialog(const ConversionOptions& start, UserDialogs& dialogs,
                                   QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("option_form"));
    setWindowTitle(QStringLiteral("Ready For Conversion"));

    m_fadePrevious = new QCheckBox(QStringLiteral("Previous image disappears gradully "), this);
    m_fadePrevious->setObjectName(QStringLiteral("CheckBox2"));
    m_stopMusicAtEnd = new QCheckBox(QStringLiteral("Stop  when the pictures no more"), this);
    m_stopMusicAtEnd->setObjectName(QStringLiteral("CheckBox1"));

    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("ComboBox1"));
    m_filter->setEditable(true);
    m_filter->setInsertPolicy(QComboBox::NoInsert);
    m_filter->addItems(resampleFilterChoices());
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(
        makeLabel(QStringLiteral("Label15"), QStringLiteral("Improve video quality with "), this));
    filterRow->addWidget(m_filter, 1);

    auto* typeFrame = new QGroupBox(QStringLiteral(" Output Type "), this);
    typeFrame->setObjectName(QStringLiteral("GroupBox1"));
    auto* typeGrid = new QGridLayout(typeFrame);
    typeGrid->setContentsMargins(6, 2, 6, 4);
    typeGrid->setVerticalSpacing(2);
    // Counts the non-disc types placed so far, which decides the row and column of the next one.
    int fileTypes = 0;
    for (const OutputType& type : outputTypes()) {
        auto* button = new QRadioButton(type.dialogChoice, typeFrame);
        const int number = static_cast<int>(type.number);
        button->setObjectName(QStringLiteral("RadioButton%1").arg(number));
        // NTSC in the left column, PAL in the right, the HD files in the rows below.
        const int i = number - 1;
        if (type.onDisc()) {
            // For example, number 5 gives i = 4, so row 1, column 1; numbers 1 to 3 fill column 0
            // and 4 to 6 fill column 1.
            typeGrid->addWidget(button, i % 3, i / 3);
        } else {
            // File types fill two to a row from row 3: the third one (fileTypes = 2) goes to row
            // 4, column 0.
            typeGrid->addWidget(button, 3 + fileTypes / 2, fileTypes % 2);
            ++fileTypes;
        }
        // Checking one radio button unchecks another, and both emit toggled; reacting only to the
        // checked one runs the rule once per change.
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) {
                applyOutputTypeRule();
                followExtension();
            }
        });
        // selectOutputType and selectedOutputType index this list as number minus 1, which holds
        // only while outputTypes() lists the types in number order starting at 1.
        m_typeButtons.append(button);
    }

    m_dvdBitrates = new QGroupBox(QStringLiteral("Bitrate for DVD"), this);
    m_dvdBitrates->setObjectName(QStringLiteral("GroupBox2"));
    // m_options has not been loaded from start yet, so the bit rate boxes start at the
    // ConversionOptions defaults, not at the caller's values.
    m_bitrate = makeBitrateBox(QStringLiteral("SpinEdit4"), dvdBitrateRange, m_options.dvdBitrate,
                               m_dvdBitrates);
    m_minBitrate = makeBitrateBox(QStringLiteral("SpinEdit5"), dvdMinBitrateRange,
                                  m_options.dvdMinBitrate, m_dvdBitrates);
    m_maxBitrate = makeBitrateBox(QStringLiteral("SpinEdit6"), dvdMaxBitrateRange,
                                  m_options.dvdMaxBitrate, m_dvdBitrates);
    auto* defaults = new QPushButton(QStringLiteral("Set the default bitrate"), m_dvdBitrates);
    defaults->setObjectName(QStringLiteral("Button5"));
    // Keeps Enter in a field from pressing this button, so Enter stays with OK, the dialog's
    // default button.
    defaults->setAutoDefault(false);
    connect(defaults, &QPushButton::clicked, this, &ConversionDialog::setDefaultBitrates);
    auto* bitrateGrid = new QGridLayout(m_dvdBitrates);
    bitrateGrid->setContentsMargins(6, 2, 6, 4);
    bitrateGrid->setVerticalSpacing(2);
    bitrateGrid->addWidget(m_bitrate, 0, 0);
    bitrateGrid->addWidget(
        makeLabel(QStringLiteral("Label12"), QStringLiteral("kilobytes/second"), m_dvdBitrates), 0,
        1);
    bitrateGrid->addWidget(defaults, 0, 2, 1, 2);
    bitrateGrid->addWidget(
        makeLabel(QStringLiteral("Label13"), QStringLiteral("Min"), m_dvdBitrates), 1, 0,
        Qt::AlignRight);
    bitrateGrid->addWidget(m_minBitrate, 1, 1);
    bitrateGrid->addWidget(
        makeLabel(QStringLiteral("Label14"), QStringLiteral("Max"), m_dvdBitrates), 1, 2,
        Qt::AlignRight);
    bitrateGrid->addWidget(m_maxBitrate, 1, 3);

    m_aspect = new QComboBox(this);
    m_aspect->setObjectName(QStringLiteral("ComboBox2"));
    m_aspect->setEditable(true);
    m_aspect->setInsertPolicy(QComboBox::NoInsert);
    m_aspect->addItems(aspectRatioChoices());
    // The aspect ratio always starts at 4:3; the caller's aspect ratio is not loaded.
    m_aspect->setCurrentIndex(m_aspect->findText(aspectRatioChoice(AspectRatio::Standard4x3)));
    auto* aspectRow = new QHBoxLayout;
    aspectRow->addWidget(
        makeLabel(QStringLiteral("Label16"), QStringLiteral("Aspect Ration:"), this));
    aspectRow->addWidget(m_aspect, 1);

    m_framesPerSecond = new QComboBox(this);
    m_framesPerSecond->setObjectName(QStringLiteral("ComboBox3"));
    // Only these two rates can be chosen; the constructor falls back to the default rate when
    // start's rate is not one of them.
    m_framesPerSecond->addItems({QStringLiteral("25"), QStringLiteral("30")});
    m_framesPerSecondLabel =
        makeLabel(QStringLiteral("Label19"), QStringLiteral("Frames per second (HD):"), this);
    aspectRow->addWidget(m_framesPerSecondLabel);
    aspectRow->addWidget(m_framesPerSecond);

    m_outputFile = new QLineEdit(this);
    m_outputFile->setObjectName(QStringLiteral("Edit1"));
    auto* browse = new QPushButton(QStringLiteral(".."), this);
    browse->setObjectName(QStringLiteral("Button3"));
    browse->setAutoDefault(false);
    // The button is as wide as the text "...." plus 16 pixels of padding.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(browse, &QPushButton::clicked, this, &ConversionDialog::browseOutputFile);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(makeLabel(QStringLiteral("Label1"), QStringLiteral("Output File:"), this));
    fileRow->addWidget(m_outputFile, 1);
    fileRow->addWidget(browse);

    // "&&" shows a single "&" instead of marking a shortcut letter.
    m_separateStreams =
        new QCheckBox(QStringLiteral("Create .mpv && .mp2 file rather than mpeg file"), this);
    m_separateStreams->setObjectName(QStringLiteral("CheckBox3"));
    m_separateStreamsNote = makeLabel(QStringLiteral("Label18"),
                                      QStringLiteral("(seperate the video and audio file only for "
                                                     "creating vob, ifo file of DVD later)"),
                                      this);
    m_separateStreamsNote->setWordWrap(true);

    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ConversionDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ConversionDialog::reject);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(ok);
    buttonRow->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(3);
    layout->addWidget(m_fadePrevious);
    layout->addWidget(m_stopMusicAtEnd);
    layout->addLayout(filterRow);
    layout->addWidget(typeFrame);
    layout->addWidget(m_dvdBitrates);
    layout->addLayout(aspectRow);
    layout->addLayout(fileRow);
    layout->addWidget(m_separateStreams);
    layout->addWidget(m_separateStreamsNote);
    layout->addStretch(1);
    layout->addLayout(buttonRow);

    // What the caller loads; everything else keeps the defaults above.
    m_fadePrevious->setChecked(start.fadePrevious);
    m_stopMusicAtEnd->setChecked(start.stopMusicAtEnd);
    // The filters are listed in number order; no filter is the empty choice after them.
    m_filter->setCurrentIndex(start.resampleFilter ? static_cast<int>(*start.resampleFilter)
                                                   : resampleFilterCount);
    // Copied into m_options as well, so options() carries the loaded values even before any press
    // of OK.
    m_options.fadePrevious = start.fadePrevious;
    m_options.stopMusicAtEnd = start.stopMusicAtEnd;
    m_options.resampleFilter = start.resampleFilter;
    // For example, a start rate of 24 is not listed, so findText gives -1 and the default's rate
    // is selected instead.
    const int rateIndex = m_framesPerSecond->findText(QString::number(start.framesPerSecond));
    m_framesPerSecond->setCurrentIndex(
        rateIndex >= 0 ? rateIndex
                       : m_framesPerSecond->findText(QString::number(m_options.framesPerSecond)));
    // No button is checked yet, so checking this one emits toggled, which also runs
    // followExtension while the file field is still empty.
    selectOutputType(start.outputType);
    applyOutputTypeRule();

    // The dialog cannot be resized; its size is set once, after all widgets are in the layout.
    setFixedSize(sizeHint().expandedTo(QSize(clientWidth, clientHeight)));
}

void ConversionDialog::selectOutputType(OutputTypeNumber type)
{
    int number = static_cast<int>(type);
    if (findOutputType(number) == nullptr)
        number = static_cast<int>(OutputTypeNumber::NtscVcd);
    m_typeButtons.at(number - 1)->setChecked(true);
}

OutputTypeNumber ConversionDialog::selectedOutputType() const
{
    for (qsizetype i = 0; i < m_typeButtons.size(); ++i) {
        if (m_typeButtons.at(i)->isChecked())
            return static_cast<OutputTypeNumber>(i + 1);
    }
    // Reached only when no button is checked.
    return OutputTypeNumber::NtscVcd;
}

void ConversionDialog::applyOutputTypeRule()
{
    const bool dvd = isDvd(selectedOutputType());
    // Disabling the separate-stream box does not uncheck it, and accept reads its checked state
    // whether or not it is enabled.
    m_separateStreams->setEnabled(dvd);
    m_separateStreamsNote->setEnabled(dvd);
    m_dvdBitrates->setEnabled(dvd);
    const OutputType* type = findOutputType(selectedOutputType());
    // The frame-rate choice is enabled only when the type lists frame-rate choices; a type that
    // cannot be found disables it.
    const bool rateChoice = type != nullptr && !type->framesPerSecondChoices.isEmpty();
    m_framesPerSecond->setEnabled(rateChoice);
    m_framesPerSecondLabel->setEnabled(rateChoice);
}

// A name ending in the other kind's extension gets the chosen type's: show.mpg becomes show.mp4
// for an HD type and back. Other names are left for OK to judge.
void ConversionDialog::followExtension()
{
    const OutputType* type = findOutputType(selectedOutputType());
    if (type == nullptr)
        return;
    const QString name = m_outputFile->text();
    // A name that is all extension (".mpg") is left alone.
    const qsizetype dot = extensionDot(name);
    // Returns unless the dot falls after the first character of the file-name part.
    if (dot <= fileNameStart(name))
        return;
    const QString extension = name.mid(dot + 1).toLower();
    const bool known = extension == QLatin1String("mpg") || extension == QLatin1String("mpeg") ||
                       extension == QLatin1String("mp4");
    // The mpg types accept every known extension except mp4, so "show.mpeg" stays as it is for a
    // disc type; the other types need their own extension exactly, so "show.mpeg" becomes
    // "show.mp4".
    const bool fits = type->fileExtension == QLatin1String("mpg")
                          ? extension != QLatin1String("mp4")
                          : extension == type->fileExtension;
    if (known && !fits)
        m_outputFile->setText(name.left(dot + 1) + type->fileExtension);
}

void ConversionDialog::setOutputFile(const QString& name)
{
    m_outputFile->setText(name);
    // Runs the extension rule at once: a stored "show.mpg" becomes "show.mp4" when an HD type is
    // already selected.
    followExtension();
}

void ConversionDialog::browseOutputFile()
{
    const OutputType* type = findOutputType(selectedOutputType());
    const bool mp4 = type != nullptr && type->fileExtension == QLatin1String("mp4");
    // The filter and default suffix follow the selected type; the dialog starts from the current
    // name resolved beside the project.
    const QString chosen = m_dialogs.chooseFileToSave(
        this, QStringLiteral("Output File"),
        mp4 ? QStringLiteral("MP4 video (*.mp4)") : QStringLiteral("Mpeg file (*.mpg)"),
        mp4 ? QStringLiteral("mp4") : QStringLiteral("mpg"),
        outputPathBesideProject(m_outputFile->text(), m_projectFileName));
    // An empty answer (cancelled) leaves the typed name alone.
    if (!chosen.isEmpty())
        m_outputFile->setText(chosen);
}

void ConversionDialog::setDefaultBitrates()
{
    // A default-constructed ConversionOptions supplies the defaults; only the spin boxes change,
    // and m_options waits for the next OK.
    const ConversionOptions defaults;
    m_bitrate->setValue(defaults.dvdBitrate);
    m_minBitrate->setValue(defaults.dvdMinBitrate);
    m_maxBitrate->setValue(defaults.dvdMaxBitrate);
}

void ConversionDialog::accept()
{
    // Kept at every press, even when the checks below refuse the choices.
    m_options.dvdBitrate = m_bitrate->value();
    m_options.dvdMinBitrate = m_minBitrate->value();
    m_options.dvdMaxBitrate = m_maxBitrate->value();
    m_options.separateStreams = m_separateStreams->isChecked();

    // The trimmed name is written back so the field shows exactly the name that is checked and
    // stored.
    m_outputFile->setText(m_outputFile->text().trimmed());

    // Working on a copy means a refused press changes only the four fields stored above.
    ConversionOptions chosen = m_options;
    chosen.fadePrevious = m_fadePrevious->isChecked();
    chosen.stopMusicAtEnd = m_stopMusicAtEnd->isChecked();
    chosen.outputType = selectedOutputType();
    chosen.framesPerSecond = m_framesPerSecond->currentText().toInt();
    chosen.outputFileName = m_outputFile->text();
    chosen.resampleFilter = resampleFilterFromChoice(m_filter->currentText());
    // A typed text that names none of the choices: streams carry 4:3.
    chosen.aspectRatio =
        aspectRatioFromChoice(m_aspect->currentText()).value_or(AspectRatio::Standard4x3);
    // On refusal the dialog stays open because QDialog::accept is never reached.
    const Result<ConversionOptions> checked = validateConversionOptions(chosen);
    if (!checked) {
        m_dialogs.showMessage(this, MessageKind::Warning, checked.errorMessage());
        return;
    }
    m_options = *checked;
    // A relative name is resolved against the project's folder, so options() always holds a full
    // path after an accepted check.
    m_options.outputFileName = outputPathBesideProject(m_options.outputFileName, m_projectFileName);

    // Nothing is deleted here: the conversion writes under a temporary name and replaces an
    // existing file only when it is complete, and only when the user agrees to that now.
    QStringList existing;
    // The video and audio file names come from the encoder settings; when these cannot be made, no
    // question is asked.
    if (const Result<encoder::EncoderSettings> names = makeEncoderSettings(m_options, {}); names) {
        for (const QString& name : {names->videoFile, names->audioFile}) {
            const QFileInfo info(name);
            // isSymLink also catches a dangling link, for which exists() is false; a name shared
            // by both streams is listed once.
            if ((info.exists() || info.isSymLink()) && !existing.contains(name))
                existing.append(name);
        }
    }
    if (!existing.isEmpty()) {
        // There are at most two names, so the list is phrased for one or for two.
        const QString question =
            existing.size() == 1
                ? QStringLiteral("%1 already exists.\nDo you want to replace it? It is replaced "
                                 "only when the conversion is complete.")
                      .arg(existing.first())
                : QStringLiteral("%1 and %2 already exist.\nDo you want to replace them? They "
                                 "are replaced only when the conversion is complete.")
                      .arg(existing.at(0), existing.at(1));
        // Declining keeps the dialog open, though m_options already holds the validated options.
        if (!m_dialogs.askToReplace(this, question))
            return;
    }
    QDialog::accept();
}

std::optional<ConversionOptions> ConversionDialog::ask(QWidget* parent, UserDialogs& dialogs,
                                                       const ConversionOptions& start)
{
    ConversionDialog dialog(start, dialogs, parent);
    // The dialog lives on the stack, so options() is read before it is destroyed.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.options();
}

std::optional<ConversionOptions> ConversionDialog::ask(QWidget* parent, UserDialogs& dialogs,
                                                       ConversionOptions& choices,
                                                       QHash<QString, QString>& outputFiles,
                                                       const QString& projectFileName)
{
    ConversionDialog dialog(choices, dialogs, parent);
    dialog.setProjectFileName(projectFileName);
    // An unknown project gives an empty name; the project file is set first so that browsing and
    // OK resolve names against its folder.
    dialog.setOutputFile(outputFiles.value(projectFileName));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    choices = dialog.options();
    // The stored name is the full path made by accept, so the next opening offers it unchanged.
    outputFiles.insert(projectFileName, choices.outputFileName);
    return choices;
}

} // namespace lumetta
