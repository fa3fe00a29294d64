// The caption editor of the picture window as the user meets it: typing, choosing a face, a
// size, colours and a shadow, applying a caption to several pictures, removing it, undo, and the
// caption the window shows beside the frame the conversion writes.

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "convert/caption_overlay.h"
#include "convert/conversion.h"
#include "convert/conversion_show.h"
#include "convert/output_types.h"
#include "project/project.h"
#include "windows/caption_editor.h"
#include "windows/image2_form.h"
#include "windows/listview_form.h"
#include "windows/picture_list_model.h"
#include "windows/quick_preview_view.h"
#include "windows/thumbnail_view.h"
#include "windows/transition_form.h"
#include "windows/transition_icons.h"

namespace lumetta {
namespace {

class CaptionEditorTest : public testing::WithTransitionIcons
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_list = std::make_unique<ListviewForm>(m_project, *s_icons);
        m_chooser = std::make_unique<TransitionForm>(m_project, *s_icons, *m_list);
        m_window = std::make_unique<Image2Form>(m_project, *m_list, *m_chooser);
        m_editor = m_window->captionEditor();
        ASSERT_NE(m_editor, nullptr);
        m_editor->setColorChooser(
            [this](QWidget*, QColor, const QString&) { return m_nextColour; });
    }

    // Pictures with the given caption records; the project starts saved, the first selected.
    void addPictures(const QStringList& records)
    {
        ProjectData data;
        for (int i = 0; i < records.size(); ++i) {
            PictureEntry picture;
            picture.path = testing::writePicture(m_dir, QStringLiteral("p%1.png").arg(i));
            picture.captionRecord = records.at(i);
            data.pictures.append(picture);
        }
        m_project.replaceData(data);
        ASSERT_TRUE(m_project.save(m_dir.filePath(QStringLiteral("show.psp"))).ok());
        m_list->selectPicture(0);
        ASSERT_EQ(m_editor->shownPicture(), 0);
    }

    // Keys pressed in the text field, one character each, as the user types them.
    void type(const QString& text) const
    {
        m_editor->textEdit()->setFocus();
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(m_editor->textEdit(), &press);
        }
    }

    QString record(int index) const { return m_project.picture(index).captionRecord; }

    QString label(int index) const
    {
        return m_list->view()
            ->model()
            ->index(index, 0)
            .data(PictureListModel::LowerLabelRole)
            .toString();
    }

    void selectAll() const
    {
        QItemSelectionModel* selection = m_list->view()->selectionModel();
        for (int i = 0; i < m_project.pictureCount(); ++i)
            selection->select(m_list->view()->model()->index(i, 0), QItemSelectionModel::Select);
    }

    QTemporaryDir m_dir;
    Project m_project;
    std::unique_ptr<ListviewForm> m_list;
    std::unique_ptr<TransitionForm> m_chooser;
    std::unique_ptr<Image2Form> m_window;
    CaptionEditor* m_editor = nullptr;
    std::optional<QColor> m_nextColour;
};

// A record with every field set apart from the defaults, reserved fields included.
const QString oddRecord = QStringLiteral("161|7|24|255|5|6|-2|3|0|9|Hi|12|13|DejaVu Sans|x|y");

// Each edit writes its own field and nothing else, is one step of the undo history and marks
// the show unsaved; undoing them all gives back the record as it was, and the saved state.
TEST_F(CaptionEditorTest, EachFieldWritesItsPlaceAndKeepsTheRest)
{
    addPictures({oddRecord});
    EXPECT_EQ(m_editor->textEdit()->text(), QStringLiteral("Hi"));
    EXPECT_EQ(m_editor->fontBox()->currentText(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(m_editor->sizeEdit()->value(), 24);

    struct Edit
    {
        const char* what;
        std::function<void()> make;
        const char* expected;
    };
    const Edit edits[] = {
        {"text",
         [this] {
             m_editor->textEdit()->selectAll();
             type(QStringLiteral("Καλημέρα 你好"));
         },
         "161|7|24|255|5|6|-2|3|0|9|Καλημέρα 你好|12|13|DejaVu Sans|x|y"},
        {"font",
         [this] { m_editor->fontBox()->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"))); },
         "161|7|24|255|5|6|-2|3|0|9|Καλημέρα 你好|12|13|DejaVu Serif|x|y"},
        {"size", [this] { m_editor->sizeEdit()->stepUp(); },
         "161|7|25|255|5|6|-2|3|0|9|Καλημέρα 你好|12|13|DejaVu Serif|x|y"},
        {"colour",
         [this] {
             m_nextColour = QColor(0x12, 0x34, 0x56);
             m_editor->textColorButton()->click();
         },
         "161|7|25|5649426|5|6|-2|3|0|9|Καλημέρα 你好|12|13|DejaVu Serif|x|y"},
        {"cancelled colour",
         [this] {
             m_nextColour.reset();
             m_editor->shadowColorButton()->click();
         },
         nullptr},
        {"shadow colour",
         [this] {
             m_nextColour = QColor(Qt::white);
             m_editor->shadowColorButton()->click();
         },
         "161|7|25|5649426|5|6|-2|3|16777215|9|Καλημέρα 你好|12|13|DejaVu Serif|x|y"},
        {"shadow x", [this] { m_editor->shadowXEdit()->setValue(4); },
         "161|7|25|5649426|5|6|4|3|16777215|9|Καλημέρα 你好|12|13|DejaVu Serif|x|y"},
        {"shadow y", [this] { m_editor->shadowYEdit()->setValue(-1); },
         "161|7|25|5649426|5|6|4|-1|16777215|9|Καλημέρα 你好|12|13|DejaVu Serif|x|y"},
    };
    int steps = 0;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const QString before = record(0);
        m_project.endMerging(); // the user moves on to another field
        edit.make();
        if (edit.expected == nullptr) {
            EXPECT_EQ(record(0), before);
            continue;
        }
        ++steps;
        EXPECT_EQ(record(0), QString::fromUtf8(edit.expected));
        EXPECT_TRUE(m_project.hasUnsavedChanges());
    }
    for (int i = 0; i < steps; ++i) {
        ASSERT_TRUE(m_project.canUndo());
        m_project.undo();
    }
    EXPECT_FALSE(m_project.canUndo());
    EXPECT_EQ(record(0), oddRecord);
    EXPECT_FALSE(m_project.hasUnsavedChanges());
    // The fields follow the undo.
    EXPECT_EQ(m_editor->textEdit()->text(), QStringLiteral("Hi"));
    EXPECT_EQ(m_editor->fontBox()->currentText(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(m_editor->shadowXEdit()->value(), -2);
}

// Typing a caption is one step; the thumbnail's label follows every key, and the face name
// "Arial" (which this system draws with a stand-in) is kept as written.
TEST_F(CaptionEditorTest, TypingIsOneStepAndTheLabelFollowsEachKey)
{
    addPictures({defaultCaptionRecordText()});
    EXPECT_EQ(m_editor->fontBox()->currentText(), QStringLiteral("Arial"));
    type(QStringLiteral("Sum"));
    EXPECT_EQ(label(0), QStringLiteral("[3-3]  Sum        "));
    type(QStringLiteral("mer holidays"));
    EXPECT_EQ(label(0), QStringLiteral("[3-3]  Summer holi"));
    EXPECT_EQ(record(0), captionRecordWithText(QStringLiteral("Summer holidays")));
    EXPECT_EQ(m_project.undoName(), QStringLiteral("Caption Text"));
    m_project.undo();
    EXPECT_EQ(record(0), defaultCaptionRecordText());
    EXPECT_FALSE(m_project.canUndo());
    EXPECT_EQ(m_editor->textEdit()->text(), QString());
}

// The record cannot hold "|": the field shows and stores the stand-in, and says so.
TEST_F(CaptionEditorTest, BarIsReplacedAndTheEditorSaysSo)
{
    addPictures({oddRecord});
    EXPECT_TRUE(m_editor->noteLabel()->isHidden());
    m_editor->textEdit()->selectAll();
    type(QStringLiteral("rock|roll"));
    EXPECT_EQ(m_editor->textEdit()->text(), QStringLiteral("rock\u00a6roll"));
    EXPECT_EQ(record(0),
              QStringLiteral("161|7|24|255|5|6|-2|3|0|9|rock\u00a6roll|12|13|DejaVu Sans|x|y"));
    EXPECT_FALSE(m_editor->noteLabel()->isHidden());
    EXPECT_TRUE(m_editor->noteLabel()->text().contains(u'|'));
    // The stand-in is drawn by the caption's face itself, not by a fallback.
    EXPECT_TRUE(QFontMetrics(QFont(QStringLiteral("Arial"))).inFontUcs4(captionBarStandIn));
    // Shown again, the picture needs no note.
    m_editor->showPicture(0);
    EXPECT_TRUE(m_editor->noteLabel()->isHidden());
}

// "Apply to Selected" gives the selected pictures the shown caption's look (its text only when
// asked), keeping their own text and character set; "Remove Caption" empties their texts. Each
// is one step.
TEST_F(CaptionEditorTest, ApplyToSelectedAndRemove)
{
    const QString second = QStringLiteral("0|0|18|12632256|0|0|1|1|4194368|1|Two|0|0|Arial||");
    const QString third = QStringLiteral("204|0|12|0|0|0|0|0|0|1|Три|0|0|Liberation Serif||");
    addPictures({oddRecord, second, third});
    selectAll();
    m_editor->applyButton()->click();
    EXPECT_EQ(record(0), oddRecord);
    EXPECT_EQ(record(1), QStringLiteral("0|0|24|255|0|0|-2|3|0|1|Two|0|0|DejaVu Sans||"));
    EXPECT_EQ(record(2), QStringLiteral("204|0|24|255|0|0|-2|3|0|1|Три|0|0|DejaVu Sans||"));
    EXPECT_EQ(m_project.undoName(), QStringLiteral("Apply Caption to Selected"));

    m_editor->withTextBox()->setChecked(true);
    m_editor->applyButton()->click();
    EXPECT_EQ(record(2), QStringLiteral("204|0|24|255|0|0|-2|3|0|1|Hi|0|0|DejaVu Sans||"));

    m_editor->removeButton()->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(captionField(record(i), CaptionField::Text), QString()) << i;
    EXPECT_EQ(record(0), QStringLiteral("161|7|24|255|5|6|-2|3|0|9||12|13|DejaVu Sans|x|y"));
    EXPECT_EQ(m_editor->textEdit()->text(), QString());
    m_project.undo();
    EXPECT_EQ(record(1), QStringLiteral("0|0|24|255|0|0|-2|3|0|1|Hi|0|0|DejaVu Sans||"));
    m_project.undo();
    m_project.undo();
    EXPECT_EQ(record(1), second);
    EXPECT_EQ(record(2), third);
    EXPECT_FALSE(m_project.hasUnsavedChanges());
}

// Mean brightness difference of two grey pictures of one size, over `area`.
double meanDifference(const QImage& a, const QImage& b, QRect area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / std::max<qsizetype>(1, qsizetype{area.width()} * area.height());
}

QRect brightArea(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

class CaptionPreviewTest : public CaptionEditorTest,
                           public ::testing::WithParamInterface<OutputTypeNumber>
{
};

// The caption over the window's picture is the caption of the converted video: the frame the
// window shows, taken at its size on the screen, and a frame of the written file scaled to that
// size hold the same caption in the same place (up to the coding's losses).
TEST_P(CaptionPreviewTest, WindowShowsTheCaptionOfTheVideoFrame)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const OutputType& type = *findOutputType(GetParam());
    const QString record = QStringLiteral(
        "0|0|20|16777215|0|0|2|2|0|1|Summer by the sea, the whole family together|0|0|Arial||");
    ProjectData show;
    PictureEntry picture;
    picture.path =
        testing::writePicture(m_dir, QStringLiteral("dark.png"), 160, 120, QColor(20, 20, 20));
    picture.transitionSeconds = 0;
    picture.intervalSeconds = 1;
    picture.captionRecord = record;
    show.pictures = {picture};
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing::writeWav(wav, 1.0, 22050));
    show.soundtrack = {SoundtrackRow{wav, 1}};
    m_project.replaceData(show);

    m_editor->setOutputType(type.number);
    m_window->resize(480, 640);
    m_window->show();
    m_list->selectPicture(0);
    QuickPreviewView* view = m_window->view();
    for (int i = 0; i < 50 && view->isAnimating(); ++i)
        QApplication::processEvents();
    const QRect frameArea = view->frameRect();
    ASSERT_GT(frameArea.width(), 200);
    const QImage shown = view->grab(frameArea).toImage();

    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = m_dir.filePath(QStringLiteral("show.") + type.fileExtension);
    ASSERT_EQ(testing::convertNow(show, options).outcome, ConversionOutcome::Completed);
    QByteArray rgb;
    ASSERT_TRUE(testing::runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
         QStringLiteral("0.5"), QStringLiteral("-i"), options.outputFileName,
         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
         QStringLiteral("scale=%1:%2").arg(frameArea.width()).arg(frameArea.height()),
         QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
         QStringLiteral("rgb32"), QStringLiteral("-")},
        &rgb));
    ASSERT_EQ(rgb.size(), qsizetype{frameArea.width()} * frameArea.height() * 4);
    const QImage written(reinterpret_cast<const uchar*>(rgb.constData()), frameArea.width(),
                         frameArea.height(), QImage::Format_RGB32);

    const QRect captionShown = brightArea(shown);
    const QRect captionWritten = brightArea(written);
    ASSERT_FALSE(captionWritten.isEmpty());
    ASSERT_FALSE(captionShown.isEmpty());
    for (const auto& [a, b] : {std::pair{captionShown.left(), captionWritten.left()},
                               std::pair{captionShown.top(), captionWritten.top()},
                               std::pair{captionShown.right(), captionWritten.right()},
                               std::pair{captionShown.bottom(), captionWritten.bottom()}})
        EXPECT_NEAR(a, b, 2) << "shown " << captionShown.x() << "," << captionShown.y() << " "
                             << captionShown.width() << "x" << captionShown.height() << ", written "
                             << captionWritten.x() << "," << captionWritten.y() << " "
                             << captionWritten.width() << "x" << captionWritten.height();
    const QRect area = captionWritten.adjusted(-4, -4, 4, 4) & QRect(QPoint(), written.size());
    EXPECT_LT(meanDifference(shown, written, area), 16.0);
}

INSTANTIATE_TEST_SUITE_P(OutputTypes, CaptionPreviewTest,
                         ::testing::Values(OutputTypeNumber::NtscVcd, OutputTypeNumber::Hd720),
                         [](const ::testing::TestParamInfo<OutputTypeNumber>& param) {
                             QString name = findOutputType(param.param)->shortName;
                             return name.replace(u'-', u'_').toStdString();
                         });

} // namespace
} // namespace lumetta
