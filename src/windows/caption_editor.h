#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QWidget>

#include "convert/conversion_options.h"
#include "project/caption_record.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace lumetta {

class ListviewForm;
class Project;
class QuickPreviewView;

// The caption of the picture the picture window shows: its text, face, size, colour and shadow,
// written into the picture's caption record as the user types or chooses. Each edit is one step
// of the undo history (typing into one field until the user leaves it); fields the editor does
// not show (character set, reserved fields) keep what the record holds. A "|" typed in the text
// becomes "¦", since the record cannot hold it, and a note under the text says so; so does a note
// naming letters that no face of this system can draw.
//
// "Apply to Selected" gives every selected picture the shown caption's face, size, colours and
// shadow (its text too with "with text"); "Remove Caption" empties the text of the selected
// pictures. Both are one step.
//
// The picture view shows the video frame of the chosen output type with the caption drawn as
// the conversion draws it, so the caption takes the place and share of the frame it takes in the
// video.
class CaptionEditor : public QWidget
{
    Q_OBJECT

public:
    // Asks the user for a colour; nothing when the user cancels.
    using ColorChooser =
        std::function<std::optional<QColor>(QWidget* parent, QColor current, const QString& title)>;

    CaptionEditor(Project& project, ListviewForm& pictures, QuickPreviewView& view,
                  QWidget* parent = nullptr);

    // The colour dialog by default; tests give their answers instead.
    void setColorChooser(ColorChooser chooser) { m_chooseColor = std::move(chooser); }

    // The output type whose frame the view shows.
    void setOutputType(OutputTypeNumber type);
    OutputTypeNumber outputType() const;

    // The picture whose caption the fields show and edit; -1 for none (the fields are off).
    void showPicture(int index);
    int shownPicture() const { return m_picture; }

    void chooseTextColor();
    void chooseShadowColor();
    void applyToSelected();
    void removeCaption();

    QLineEdit* textEdit() const { return m_text; }
    QFontComboBox* fontBox() const { return m_font; }
    QSpinBox* sizeEdit() const { return m_size; }
    QSpinBox* shadowXEdit() const { return m_shadowX; }
    QSpinBox* shadowYEdit() const { return m_shadowY; }
    QToolButton* textColorButton() const { return m_textColor; }
    QToolButton* shadowColorButton() const { return m_shadowColor; }
    QCheckBox* withTextBox() const { return m_withText; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* noteLabel() const { return m_note; }

private:
    // The shown picture's record, or the default record when it cannot be read.
    QString editableRecord(int index) const;
    void textEdited(const QString& text);
    void writeField(CaptionField field, const QString& value, const QString& stepName,
                    const QString& mergeKey = QString());
    void showFields();
    void updateNote();
    void updatePreview();
    void chooseColor(CaptionField field, const QString& title);
    void followPictureChange(int index);
    void followRemoval(int index);
    void followInsertion(int index);
    void followMove(int from, int to);

    Project& m_project;
    ListviewForm& m_pictures;
    QuickPreviewView& m_view;
    ColorChooser m_chooseColor;
    QLineEdit* m_text = nullptr;
    QLabel* m_note = nullptr;
    QFontComboBox* m_font = nullptr;
    QSpinBox* m_size = nullptr;
    QToolButton* m_textColor = nullptr;
    QToolButton* m_shadowColor = nullptr;
    QSpinBox* m_shadowX = nullptr;
    QSpinBox* m_shadowY = nullptr;
    QCheckBox* m_withText = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_remove = nullptr;
    QComboBox* m_outputType = nullptr;
    int m_picture = -1;
    int m_programValues = 0; // values being put into the fields by the editor itself
    bool m_writing = false;  // an edit of the user's is being written
    bool m_barReplaced = false;
};

} // namespace lumetta
