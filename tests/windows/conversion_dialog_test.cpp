/*
 * Tests the conversion dialog that collects the output type, resample filter, aspect ratio, DVD
 * bit rates and output file name. Each test builds a ConversionDialog from a ConversionOptions
 * value and the fixture's FakeDialogs, finds its widgets by object name and drives them with
 * clicks and typed text. The dialog's verdict is read from result(), options() and the messages
 * and questions the fake records. The static ask() runs the dialog modally, so those tests queue a
 * zero-delay timer that finds the active modal widget and answers it from inside the modal loop.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "convert/output_types.h"
#include "windows/conversion_dialog.h"

namespace lumetta {
namespace {

// The exact message expected when a trimmed name is too short; it is compared for equality with
// the recorded message.
const QString nameTooShort = QStringLiteral("Output file name error.");
// The exact message expected when a disc-type name ends in neither .mpg nor .mpeg.
const QString noMpegExtension = QStringLiteral(
    "You have to type the .mpeg extension after the file name that you want to save after the "
    "conversion. Such as abc.mpg or abc.mpeg");

// Each test builds its own dialog against m_dialogs, so messages, questions and file choices are
// recorded or answered by the fake instead of being shown.
class ConversionDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test application must exist before any widget is built, and a temporary folder that
        // failed to be created would leave every output path meaningless.
        testing::testApplication();
        ASSERT_TRUE(m_dir.isValid());
    }
    // A missing widget is reported with its object name as a nonfatal failure and null is
    // returned; the radio-button loop below uses findChild with an ASSERT where it must stop at
    // once.
    template <typename Widget> Widget* child(const ConversionDialog& dialog, const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Edit1 is the output name box and Button1 is OK; on return the outcome is visible through
    // result(), options() and m_dialogs.
    void pressOk(ConversionDialog& dialog, const QString& name)
    {
        child<QLineEdit>(dialog, "Edit1")->setText(name);
        child<QPushButton>(dialog, "Button1")->click();
    }
    // The fake records every message text in messages and the buttons of each action question in
    // actionButtons. It answers those questions with chooseAction and the browse dialog with
    // fileToSave, where an empty path means cancelled.
    testing::FakeDialogs m_dialogs;
    // Output paths are built inside this folder, so no test file exists unless a test writes one,
    // and QTemporaryDir removes the folder with the fixture.
    QTemporaryDir m_dir;
};

// Fade, stop-at-end, filter and output type come from the options passed in; name, bit rates,
// separate streams and aspect ratio open at the dialog's own defaults.
TEST_F(ConversionDialogTest, OpensWithItsDefaultsAndTheLoadedChoices)
{
    ConversionOptions start;
    start.fadePrevious = false;
    start.stopMusicAtEnd = true;
    start.resampleFilter = ResampleFilter::Lanczos3;
    start.outputType = OutputTypeNumber::PalSvcd;
    // Values the dialog must not take over: every opening starts from its own defaults.
    start.outputFileName = QStringLiteral("old.mpg");
    start.dvdBitrate = 3000;
    start.separateStreams = true;
    start.aspectRatio = AspectRatio::Wide16x9;
    ConversionDialog dialog(start, m_dialogs);

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ready For Conversion"));
    EXPECT_EQ(child<QCheckBox>(dialog, "CheckBox2")->text(),
              QStringLiteral("Previous image disappears gradully "));
    EXPECT_FALSE(child<QCheckBox>(dialog, "CheckBox2")->isChecked());
    EXPECT_EQ(child<QCheckBox>(dialog, "CheckBox1")->text(),
              QStringLiteral("Stop  when the pictures no more"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "CheckBox1")->isChecked());

    auto* filter = child<QComboBox>(dialog, "ComboBox1");
    EXPECT_TRUE(filter->isEditable());
    // Eleven items, where the last has empty text; the next test shows that an absent filter
    // selects this blank entry, and later tests show it is read back as no filter.
    ASSERT_EQ(filter->count(), 11);
    EXPECT_EQ(filter->itemText(0), QStringLiteral("rfNone"));
    EXPECT_EQ(filter->itemText(9), QStringLiteral("rfFastLinear"));
    EXPECT_EQ(filter->itemText(10), QString());
    EXPECT_EQ(filter->currentText(), QStringLiteral("rfLanczos3"));

    const char* types[] = {"NTSC DVD(720*480)", "NTSC SVCD(480*480)", "NTSC VCD(352*240)",
                           "PAL DVD(720*576)",  "PAL SVCD(480*576)",  "PAL VCD(352*288)"};
    // RadioButton1 to RadioButton6 carry the six disc types in this order, so PalSvcd is expected
    // on RadioButton5, which is index 4.
    for (int i = 0; i < 6; ++i) {
        auto* button = dialog.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i + 1));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromLatin1(types[i]));
        EXPECT_EQ(button->isChecked(), i == 4);
    }

    auto* bitrate = child<QSpinBox>(dialog, "SpinEdit4");
    auto* minimum = child<QSpinBox>(dialog, "SpinEdit5");
    auto* maximum = child<QSpinBox>(dialog, "SpinEdit6");
    EXPECT_EQ(bitrate->value(), 6000);
    EXPECT_EQ(minimum->value(), 2500);
    EXPECT_EQ(maximum->value(), 8000);
    // Values stay inside the ranges and move in their steps.
    bitrate->setValue(9000);
    minimum->setValue(-500);
    maximum->stepDown();
    // The 9000 ending at 6000 and the -500 ending at 0 give those spin boxes' limits; stepping
    // 8000 down to 7000 and 0 up to 500 gives steps of 1000 and 500.
    EXPECT_EQ(bitrate->value(), 6000);
    EXPECT_EQ(minimum->value(), 0);
    EXPECT_EQ(maximum->value(), 7000);
    minimum->stepUp();
    EXPECT_EQ(minimum->value(), 500);
    // The bit rates belong to the DVD types only.
    EXPECT_FALSE(child<QPushButton>(dialog, "Button5")->isEnabled());
    // Selecting PAL DVD enables Button5, whose click puts back the default rates 6000, 2500 and
    // 8000 after the changes above.
    child<QRadioButton>(dialog, "RadioButton4")->click();
    child<QPushButton>(dialog, "Button5")->click();
    EXPECT_EQ(bitrate->value(), 6000);
    EXPECT_EQ(minimum->value(), 2500);
    EXPECT_EQ(maximum->value(), 8000);

    // Four aspect choices with 4:3 selected at opening; the later tests show index 2 is 16:9,
    // while indexes 0 and 3 are refused for a DVD.
    auto* aspect = child<QComboBox>(dialog, "ComboBox2");
    EXPECT_EQ(aspect->count(), 4);
    EXPECT_EQ(aspect->currentText(), QStringLiteral("4:3 standard television"));
    EXPECT_EQ(child<QLabel>(dialog, "Label16")->text(), QStringLiteral("Aspect Ration:"));
    EXPECT_TRUE(child<QLineEdit>(dialog, "Edit1")->text().isEmpty());
    EXPECT_FALSE(child<QCheckBox>(dialog, "CheckBox3")->isChecked());
    EXPECT_EQ(child<QPushButton>(dialog, "Button2")->text(), QStringLiteral("Cancel"));
    // Only lower bounds are checked for the size, since the final size depends on the platform's
    // style and fonts.
    EXPECT_GE(dialog.width(), 426);
    EXPECT_GE(dialog.height(), 381);
}

// An output type number with no radio button falls back to NTSC VCD, and an absent filter shows
// the blank item and comes back as no filter after OK.
TEST_F(ConversionDialogTest, TypeOutsideTheListSelectsNtscVcdAndTheFilterBoxIsEmpty)
{
    ConversionOptions start;
    start.outputType = static_cast<OutputTypeNumber>(9);
    start.resampleFilter = std::nullopt;
    ConversionDialog dialog(start, m_dialogs);
    EXPECT_TRUE(child<QRadioButton>(dialog, "RadioButton3")->isChecked());
    EXPECT_EQ(child<QComboBox>(dialog, "ComboBox1")->currentText(), QString());
    // A fresh name in the temporary folder passes every name check, so the dialog accepts.
    pressOk(dialog, m_dir.filePath(QStringLiteral("cut.mpg")));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.options().resampleFilter, std::nullopt);
}

// The name is trimmed and put back; short names and other extensions are refused with the
// dialog staying open, while the bit rates and the separate-stream choice are kept anyway.
TEST_F(ConversionDialogTest, OkChecksTheOutputName)
{
    ConversionOptions start;
    start.outputType = OutputTypeNumber::NtscDvd;
    ConversionDialog dialog(start, m_dialogs);
    // The dialog is shown so that isVisible tells a refused OK, which keeps it open, from an
    // accepted one, which hides it.
    dialog.show();
    child<QSpinBox>(dialog, "SpinEdit4")->setValue(4000);
    child<QSpinBox>(dialog, "SpinEdit5")->setValue(1000);
    child<QSpinBox>(dialog, "SpinEdit6")->setValue(7000);
    child<QCheckBox>(dialog, "CheckBox3")->setChecked(true);

    // A typed name paired with the single message its refusal must produce.
    struct Refused
    {
        const char* name;
        QString message;
    };
    // Blanks trim to nothing and give the missing-name message; "abc" trims to three characters
    // and is too short; "show.mpg2" fails the extension check although it begins with ".mpg".
    for (const Refused& refused :
         {Refused{"   ", outputNameMissingMessage()}, Refused{"  abc ", nameTooShort},
          Refused{"show.mpg2", noMpegExtension}}) {
        m_dialogs.messages.clear();
        pressOk(dialog, QString::fromLatin1(refused.name));
        EXPECT_EQ(m_dialogs.messages, QStringList{refused.message}) << refused.name;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // After each press the name box holds the trimmed text, so the trim is written back even
        // when OK is refused.
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(),
                  QString::fromLatin1(refused.name).trimmed());
        // Bit rates and the separate-stream choice are stored in options() before the name is
        // checked, while outputFileName stays empty until a name passes.
        EXPECT_EQ(dialog.options().dvdBitrate, 4000);
        EXPECT_EQ(dialog.options().dvdMinBitrate, 1000);
        EXPECT_EQ(dialog.options().dvdMaxBitrate, 7000);
        EXPECT_TRUE(dialog.options().separateStreams);
        EXPECT_TRUE(dialog.options().outputFileName.isEmpty());
    }

    m_dialogs.messages.clear();
    // An uppercase .MPEG extension is accepted, and the spaces around the path are trimmed both in
    // the box and in the stored name.
    const QString name = m_dir.filePath(QStringLiteral("show.MPEG"));
    pressOk(dialog, QStringLiteral("  ") + name + QStringLiteral("  "));
    EXPECT_TRUE(m_dialogs.messages.isEmpty()) << m_dialogs.messages.join(u'\n').toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(), name);
    EXPECT_EQ(dialog.options().outputFileName, name);
    EXPECT_EQ(dialog.options().outputType, OutputTypeNumber::NtscDvd);
}

// Clicking RadioButton6 stores PalVcd, and findOutputType looks up its frame size and rate in the
// output-type table.
TEST_F(ConversionDialogTest, PalVcdStoresItsSizeAndRate)
{
    ConversionDialog dialog(ConversionOptions{}, m_dialogs);
    child<QRadioButton>(dialog, "RadioButton6")->click();
    pressOk(dialog, m_dir.filePath(QStringLiteral("pal.mpg")));
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << m_dialogs.messages.join(u'\n').toStdString();
    EXPECT_EQ(dialog.options().outputType, OutputTypeNumber::PalVcd);
    const OutputType* type = findOutputType(dialog.options().outputType);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->width, 352);
    EXPECT_EQ(type->height, 288);
    EXPECT_EQ(type->framesPerSecond, 25);
    // The stored number 6 is the same as the radio button's number.
    EXPECT_EQ(static_cast<int>(dialog.options().outputType), 6);
}

// The separate-stream box, its note and the bit-rate group are enabled only while a DVD type is
// selected, but a checked box keeps its value when disabled.
TEST_F(ConversionDialogTest, SeparateStreamsAreOfferedForDvdAndKeptWhenDisabled)
{
    ConversionDialog dialog(ConversionOptions{}, m_dialogs);
    auto* separate = child<QCheckBox>(dialog, "CheckBox3");
    auto* note = child<QLabel>(dialog, "Label18");
    auto* bitrates = child<QGroupBox>(dialog, "GroupBox2");
    // The NTSC VCD default offers neither.
    EXPECT_FALSE(separate->isEnabled());
    EXPECT_FALSE(bitrates->isEnabled());
    // Both the NTSC DVD and the PAL DVD button enable all three widgets.
    for (const char* dvd : {"RadioButton1", "RadioButton4"}) {
        child<QRadioButton>(dialog, dvd)->click();
        EXPECT_TRUE(separate->isEnabled()) << dvd;
        EXPECT_TRUE(note->isEnabled()) << dvd;
        EXPECT_TRUE(bitrates->isEnabled()) << dvd;
    }
    // The box is checked while enabled, then SVCD disables it; it stays checked, and after OK
    // options() still reports separate streams.
    separate->click();
    child<QRadioButton>(dialog, "RadioButton2")->click();
    EXPECT_FALSE(separate->isEnabled());
    EXPECT_FALSE(note->isEnabled());
    EXPECT_FALSE(bitrates->isEnabled());
    EXPECT_TRUE(separate->isChecked());
    pressOk(dialog, m_dir.filePath(QStringLiteral("svcd.mpg")));
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << m_dialogs.messages.join(u'\n').toStdString();
    EXPECT_TRUE(dialog.options().separateStreams);
    EXPECT_EQ(dialog.options().outputType, OutputTypeNumber::NtscSvcd);
}

TEST_F(ConversionDialogTest, TypedAspectAndFilterTextsGiveTheirNumbers)
{
    // A text typed into the aspect combo, the aspect it must give, and the filter item to select
    // with the filter expected back.
    struct Case
    {
        const char* aspect;
        AspectRatio aspectRatio; // a text naming no choice is 4:3
        int filterIndex;         // -1: type "rfhermite", which is not an item
        std::optional<ResampleFilter> filter;
    };
    const Case cases[] = {
        {"16:9 WIDE SCREEN TELEVISION", AspectRatio::Wide16x9, 10, std::nullopt},
        {"wide", AspectRatio::Standard4x3, 5, ResampleFilter::Lanczos3},
        {"1:1 square pixels (vga)", AspectRatio::SquarePixels, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so no typed text carries over from the case before.
        ConversionDialog dialog(ConversionOptions{}, m_dialogs);
        child<QComboBox>(dialog, "ComboBox2")->setEditText(QString::fromLatin1(c.aspect));
        auto* filter = child<QComboBox>(dialog, "ComboBox1");
        if (c.filterIndex >= 0)
            filter->setCurrentIndex(c.filterIndex);
        else
            filter->setEditText(QStringLiteral("rfhermite"));
        pressOk(dialog, m_dir.filePath(QStringLiteral("typed.mpg")));
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.aspect;
        EXPECT_EQ(dialog.options().aspectRatio, c.aspectRatio) << c.aspect;
        EXPECT_EQ(dialog.options().resampleFilter, c.filter) << c.aspect;
    }
}

TEST_F(ConversionDialogTest, DvdRefusesAspectsItCannotCarry)
{
    ConversionOptions start;
    start.outputType = OutputTypeNumber::PalDvd;
    ConversionDialog dialog(start, m_dialogs);
    // Index 0 is refused for a PAL DVD with one message, and the dialog stays rejected.
    child<QComboBox>(dialog, "ComboBox2")->setCurrentIndex(0);
    pressOk(dialog, m_dir.filePath(QStringLiteral("dvd.mpg")));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.front().startsWith(
        QStringLiteral("A DVD can carry only the aspect ratios 4:3 and 16:9")));

    // Index 2 is accepted and stored as 16:9 on the same dialog, using the same name.
    child<QComboBox>(dialog, "ComboBox2")->setCurrentIndex(2);
    pressOk(dialog, m_dir.filePath(QStringLiteral("dvd.mpg")));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.options().aspectRatio, AspectRatio::Wide16x9);
}

// OK deletes nothing: an existing output (or either of the two separate streams) is replaced only
// when the user answers Replace, and then only by a complete conversion; Cancel keeps the dialog
// open to choose another name.
TEST_F(ConversionDialogTest, OkAsksBeforeReplacingAnExistingOutputAndDeletesNothing)
{
    // Both files are written so that the main output and the separate audio stream each have a
    // name that is already taken.
    const QString existing = m_dir.filePath(QStringLiteral("old.mpg"));
    // An NTSC DVD's separate sound stream is AC-3.
    const QString existingAudio = m_dir.filePath(QStringLiteral("old.ac3"));
    for (const QString& path : {existing, existingAudio}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ConversionOptions start;
    start.outputType = OutputTypeNumber::NtscDvd;
    ConversionDialog dialog(start, m_dialogs);
    // The aspect refusal comes before the existence check, which is why no Replace question is
    // recorded for this taken name.
    child<QComboBox>(dialog, "ComboBox2")->setCurrentIndex(3); // refused for a DVD
    pressOk(dialog, existing);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(m_dialogs.actionButtons.isEmpty());

    child<QComboBox>(dialog, "ComboBox2")->setCurrentIndex(1);
    m_dialogs.messages.clear();
    m_dialogs.chooseAction = false; // Cancel
    pressOk(dialog, existing);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // One question with the single button Replace; the answer Cancel leaves the dialog rejected
    // with one message naming the existing file.
    EXPECT_EQ(m_dialogs.actionButtons, QStringList{QStringLiteral("Replace")});
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(
        m_dialogs.messages.front().startsWith(existing + QStringLiteral(" already exists.")))
        << m_dialogs.messages.front().toStdString();

    // A new name asks nothing.
    m_dialogs.actionButtons.clear();
    pressOk(dialog, m_dir.filePath(QStringLiteral("new.mpg")));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_dialogs.actionButtons.isEmpty());

    // Separate streams: the audio stream's name is taken.
    dialog.setResult(QDialog::Rejected);
    m_dialogs.messages.clear();
    m_dialogs.chooseAction = true; // Replace
    child<QCheckBox>(dialog, "CheckBox3")->setChecked(true);
    // old.mpeg itself does not exist, but with separate streams the audio name becomes old.ac3,
    // which does, so the question names that file and Replace accepts.
    pressOk(dialog, m_dir.filePath(QStringLiteral("old.mpeg")));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.front().startsWith(existingAudio))
        << m_dialogs.messages.front().toStdString();
    // Both files are still there after Replace was answered, so accepting removes nothing.
    for (const QString& path : {existing, existingAudio})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

// Button3 opens the save-file chooser; a cancelled choice leaves the typed name, and a chosen path
// replaces it.
TEST_F(ConversionDialogTest, BrowsePutsTheChosenFileIntoTheNameBox)
{
    ConversionDialog dialog(ConversionOptions{}, m_dialogs);
    auto* name = child<QLineEdit>(dialog, "Edit1");
    name->setText(QStringLiteral("typed.mpg"));
    m_dialogs.fileToSave.clear(); // cancelled
    child<QPushButton>(dialog, "Button3")->click();
    EXPECT_EQ(name->text(), QStringLiteral("typed.mpg"));
    m_dialogs.fileToSave = m_dir.filePath(QStringLiteral("chosen.mpg"));
    child<QPushButton>(dialog, "Button3")->click();
    EXPECT_EQ(name->text(), m_dialogs.fileToSave);
}

// The HD files follow the six disc types; they offer the frame rate, and the output name's
// extension follows the type chosen.
TEST_F(ConversionDialogTest, HdTypesOfferTheirRateAndTheExtensionFollows)
{
    ConversionOptions start;
    start.outputType = OutputTypeNumber::Hd1080;
    ConversionDialog dialog(start, m_dialogs);
    auto* hd1080 = child<QRadioButton>(dialog, "RadioButton7");
    auto* hd720 = child<QRadioButton>(dialog, "RadioButton8");
    ASSERT_NE(hd720, nullptr);
    EXPECT_EQ(hd1080->text(), QStringLiteral("HD 1080p"));
    EXPECT_EQ(hd720->text(), QStringLiteral("HD 720p"));
    EXPECT_TRUE(hd1080->isChecked());
    auto* rate = child<QComboBox>(dialog, "ComboBox3");
    // Hd1080 opens with 30 in the frame rate combo, which is enabled for the HD types only; the
    // separate-stream box and the bit-rate group stay disabled.
    EXPECT_EQ(rate->currentText(), QStringLiteral("30"));
    EXPECT_TRUE(rate->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(dialog, "CheckBox3")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(dialog, "GroupBox2")->isEnabled());

    auto* name = child<QLineEdit>(dialog, "Edit1");
    struct Case
    {
        const char* typed;
        const char* button;
        const char* shown;
    };
    // Going from a disc type to HD turns .mpg or .mpeg, in any case, into .mp4, and going back
    // turns .mp4 into .mpg. .mpeg stays when moving between disc types, other extensions stay, and
    // a dot in a folder name is not taken for an extension.
    const Case cases[] = {
        {"trip.mpg", "RadioButton7", "trip.mp4"},
        {"trip.mp4", "RadioButton4", "trip.mpg"},
        {"/shows 2005.1/trip.MPEG", "RadioButton8", "/shows 2005.1/trip.mp4"},
        {"trip.mpeg", "RadioButton2", "trip.mpeg"},
        {"notes.txt", "RadioButton8", "notes.txt"},
        {"/shows.2005/trip", "RadioButton7", "/shows.2005/trip"},
    };
    for (const Case& c : cases) {
        // Start from the other kind of type, so that the click below changes the kind.
        const bool toHd = QByteArray(c.button) >= QByteArray("RadioButton7");
        child<QRadioButton>(dialog, toHd ? "RadioButton1" : "RadioButton7")->click();
        name->setText(QString::fromUtf8(c.typed));
        child<QRadioButton>(dialog, c.button)->click();
        EXPECT_EQ(name->text(), QString::fromUtf8(c.shown)) << c.typed << " " << c.button;
    }
    child<QRadioButton>(dialog, "RadioButton4")->click();
    EXPECT_FALSE(rate->isEnabled()); // a disc type's rate is fixed

    hd720->click();
    // The typed rate 25 is read back when OK is accepted. Before that, a .mpg name is refused for
    // an HD type with a message suggesting abc.mp4.
    rate->setCurrentText(QStringLiteral("25"));
    pressOk(dialog, m_dir.filePath(QStringLiteral("share.mpg")));
    // Only not-accepted is required here, since a refusal can leave any other result.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_FALSE(m_dialogs.messages.isEmpty());
    EXPECT_TRUE(m_dialogs.messages.back().contains(QStringLiteral("Such as abc.mp4")));
    pressOk(dialog, m_dir.filePath(QStringLiteral("share.mp4")));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.options().outputType, OutputTypeNumber::Hd720);
    EXPECT_EQ(dialog.options().framesPerSecond, 25);
}

// ask() starts from the main window's choices and writes the confirmed ones back; a cancel
// changes none of them.
TEST_F(ConversionDialogTest, AskTakesAndGivesBackTheMainWindowChoices)
{
    ConversionOptions choices;
    QHash<QString, QString> outputFiles;
    choices.outputType = OutputTypeNumber::NtscSvcd;
    choices.fadePrevious = false;
    choices.stopMusicAtEnd = true;
    choices.resampleFilter = ResampleFilter::Nearest;
    const QString name = m_dir.filePath(QStringLiteral("asked.mpg"));

    bool answered = false;
    // The zero-delay timer fires once ask() has entered its modal loop, so the active modal widget
    // is the dialog it opened.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ConversionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answered = true;
        EXPECT_TRUE(child<QRadioButton>(*dialog, "RadioButton2")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*dialog, "CheckBox2")->isChecked());
        EXPECT_EQ(child<QComboBox>(*dialog, "ComboBox1")->currentText(),
                  QStringLiteral("rfNearest"));
        child<QRadioButton>(*dialog, "RadioButton4")->click();
        child<QCheckBox>(*dialog, "CheckBox2")->click();
        child<QCheckBox>(*dialog, "CheckBox1")->click();
        // Item 10 is the blank filter entry, so the confirmed choice is no filter.
        child<QComboBox>(*dialog, "ComboBox1")->setCurrentIndex(10);
        pressOk(*dialog, name);
    });
    // On OK, ask() returns the confirmed options and also writes type, fade, stop-at-end and
    // filter back into choices.
    const std::optional<ConversionOptions> confirmed =
        ConversionDialog::ask(nullptr, m_dialogs, choices, outputFiles);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(confirmed->outputFileName, name);
    EXPECT_EQ(choices.outputType, OutputTypeNumber::PalDvd);
    EXPECT_TRUE(choices.fadePrevious);
    EXPECT_FALSE(choices.stopMusicAtEnd);
    EXPECT_EQ(choices.resampleFilter, std::nullopt);

    // The changes made here are followed by Cancel (Button2), so ask() returns nothing and choices
    // keeps the values confirmed above.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ConversionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        child<QRadioButton>(*dialog, "RadioButton6")->click();
        child<QCheckBox>(*dialog, "CheckBox2")->click();
        child<QLineEdit>(*dialog, "Edit1")->setText(name);
        child<QPushButton>(*dialog, "Button2")->click();
    });
    EXPECT_FALSE(ConversionDialog::ask(nullptr, m_dialogs, choices, outputFiles).has_value());
    EXPECT_EQ(choices.outputType, OutputTypeNumber::PalDvd);
    EXPECT_TRUE(choices.fadePrevious);
}

// A relative output name is taken relative to the project's folder and stored as a full path;
// the next opening for the same project offers it again, another project starts empty.
TEST_F(ConversionDialogTest, AskRemembersEachProjectsOutputAndPutsRelativeNamesBesideIt)
{
    ConversionOptions choices;
    QHash<QString, QString> outputFiles;
    const QString project = m_dir.filePath(QStringLiteral("trip/trip.psp"));
    const QString besideProject = m_dir.filePath(QStringLiteral("trip/out/trip.mpg"));
    QString offered;
    // name is captured by value because the timer callback runs after answer() has returned. An
    // empty name means Cancel, and offered records the name box's text when the dialog opens.
    const auto answer = [&](const QString& name) {
        QTimer::singleShot(0, [&, name] {
            auto* dialog = qobject_cast<ConversionDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            offered = child<QLineEdit>(*dialog, "Edit1")->text();
            if (name.isEmpty())
                child<QPushButton>(*dialog, "Button2")->click();
            else
                pressOk(*dialog, name);
        });
    };

    // The relative name is resolved against the project's folder trip, and the ".." step is
    // removed, giving trip/out/trip.mpg.
    answer(QStringLiteral("out/../out/trip.mpg"));
    std::optional<ConversionOptions> confirmed =
        ConversionDialog::ask(nullptr, m_dialogs, choices, outputFiles, project);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(confirmed->outputFileName, besideProject);

    // A second opening for the same project offers the stored full path, even though this call is
    // cancelled.
    answer(QString());
    EXPECT_FALSE(
        ConversionDialog::ask(nullptr, m_dialogs, choices, outputFiles, project).has_value());
    EXPECT_EQ(offered, besideProject);

    // A different project path has no entry in outputFiles, so its name box opens empty.
    answer(QString());
    ConversionDialog::ask(nullptr, m_dialogs, choices, outputFiles,
                          m_dir.filePath(QStringLiteral("b.psp")));
    EXPECT_TRUE(offered.isEmpty());

    // An untitled show's relative name goes to the home folder, never the working folder.
    EXPECT_EQ(outputPathBesideProject(QStringLiteral("a.mpg"), QStringLiteral("untitled.psp")),
              QDir::home().filePath(QStringLiteral("a.mpg")));
    // An absolute name is returned as given, whatever the project.
    EXPECT_EQ(outputPathBesideProject(QStringLiteral("/v/a.mpg"), project),
              QStringLiteral("/v/a.mpg"));
}

} // namespace
} // namespace lumetta
