/*
 * Edits the caption record of one picture, the one ListviewForm last reported as selected, and
 * previews it in QuickPreviewView at the frame size of the chosen output type. showFields() fills
 * the widgets from the record while m_programValues is raised, so their change signals do not
 * write back; user edits go through writeField(), which rewrites one field of the record inside a
 * Project::EditStep. The merge keys and the endMerging() calls mark where a run of edits to one
 * field ends. Project signals keep m_picture on the same picture across insertions, removals and
 * moves, and m_writing stops the editor's own writes from refilling the fields.
 */
#include "windows/caption_editor.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "convert/caption_overlay.h"
#include "convert/output_types.h"
#include "project/project.h"
#include "windows/listview_form.h"
#include "windows/quick_preview_view.h"

namespace lumetta {

namespace {

// Upper end of the size spin box, whose range starts at 1.
constexpr int kLargestPoints = 500;
// Shadow offsets run from -50 to 50 pixels on each axis.
constexpr int kLargestShadowOffset = 50;

// The fields "Apply to Selected" copies; the text only when asked.
constexpr CaptionField kLookFields[] = {CaptionField::FontName,      CaptionField::FontSize,
                                        CaptionField::TextColor,     CaptionField::ShadowColor,
                                        CaptionField::ShadowOffsetX, CaptionField::ShadowOffsetY};

// The outline is inset by one pixel on the right and bottom because a one-pixel pen's drawRect
// covers one pixel more than the rectangle: 22x14 becomes an outline over x 0 to 21 and y 0 to 13.
QIcon swatch(QRgb colour)
{
    QPixmap pixmap(22, 14);
    pixmap.fill(QColor(colour));
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

QSpinBox* makeSpinBox(const char* name, int lowest, int highest, const QString& tip)
{
    auto* edit = new QSpinBox;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setRange(lowest, highest);
    edit->setToolTip(tip);
    // Keyboard tracking makes valueChanged fire for each typed digit, so every keystroke writes
    // the record; the merge key and editingFinished group these writes.
    edit->setKeyboardTracking(true);
    return edit;
}

} // namespace

CaptionEditor::CaptionEditor(Project& project, ListviewForm& pictures, QuickPreviewView& view,
                             QWidget* parent)
    : QWidget(parent), m_project(project), m_pictures(pictures), m_view(view),
      m_text(new QLineEdit), m_note(new QLabel), m_font(new QFontComboBox),
      m_size(makeSpinBox("CaptionSize", 1, kLargestPoints, QStringLiteral("Size in points"))),
      m_textColor(new QToolButton), m_shadowColor(new QToolButton),
      m_shadowX(makeSpinBox("ShadowOffsetX", -kLargestShadowOffset, kLargestShadowOffset,
                            QStringLiteral("Shadow offset to the right, in pixels"))),
      m_shadowY(makeSpinBox("ShadowOffsetY", -kLargestShadowOffset, kLargestShadowOffset,
                            QStringLiteral("Shadow offset downward, in pixels"))),
      m_withText(new QCheckBox(QStringLiteral("with text"))),
      m_apply(new QPushButton(QStringLiteral("Apply to Selected"))),
      m_remove(new QPushButton(QStringLiteral("Remove Caption"))), m_outputType(new QComboBox)
{
    setObjectName(QStringLiteral("CaptionEditor"));
    // A cancelled QColorDialog returns an invalid colour, which becomes nullopt so chooseColor()
    // writes nothing.
    m_chooseColor = [](QWidget* owner, QColor current, const QString& title) {
        const QColor chosen = QColorDialog::getColor(current, owner, title);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };

    m_text->setObjectName(QStringLiteral("CaptionText"));
    m_text->setPlaceholderText(QStringLiteral("Caption text"));
    m_text->setClearButtonEnabled(true);
    m_note->setObjectName(QStringLiteral("CaptionNote"));
    m_note->setWordWrap(true);
    m_note->hide();
    m_font->setObjectName(QStringLiteral("CaptionFont"));
    m_font->setToolTip(QStringLiteral("Font"));
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setMinimumContentsLength(8);
    m_textColor->setObjectName(QStringLiteral("CaptionColor"));
    m_textColor->setToolTip(QStringLiteral("Text colour"));
    m_shadowColor->setObjectName(QStringLiteral("ShadowColor"));
    m_shadowColor->setToolTip(QStringLiteral("Shadow colour"));
    m_withText->setObjectName(QStringLiteral("ApplyWithText"));
    m_withText->setToolTip(QStringLiteral("\"Apply to Selected\" copies the text as well"));
    m_apply->setObjectName(QStringLiteral("ApplyCaption"));
    m_apply->setToolTip(QStringLiteral(
        "Give every selected picture this caption's font, size, colours and shadow"));
    m_remove->setObjectName(QStringLiteral("RemoveCaption"));
    m_remove->setToolTip(QStringLiteral("Remove the caption text of the selected pictures"));
    m_outputType->setObjectName(QStringLiteral("CaptionOutputType"));
    m_outputType->setToolTip(QStringLiteral("The video whose frame the picture shows"));
    m_outputType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_outputType->setMinimumContentsLength(6);
    // Each item carries its output type number as data; setOutputType() and outputType() find
    // types by it, not by the item's position.
    for (const OutputType& type : outputTypes())
        m_outputType->addItem(type.dialogChoice, static_cast<int>(type.number));

    // One row after the other, each as narrow as its fields allow: docked beside the picture
    // list the window may be narrow.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 4);
    rows->setSpacing(2);
    // The widget at stretchAt takes the spare width; with -1 a trailing stretch keeps all widgets
    // packed to the left.
    const auto row = [rows](std::initializer_list<QWidget*> widgets, int stretchAt) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        int position = 0;
        for (QWidget* widget : widgets)
            line->addWidget(widget, position++ == stretchAt ? 1 : 0);
        if (stretchAt < 0)
            line->addStretch(1);
        rows->addLayout(line);
    };
    row({new QLabel(QStringLiteral("Caption")), m_text}, 1);
    // The note line stays hidden until updateNote() has something to say.
    rows->addWidget(m_note);
    row({m_font, m_size}, 0);
    row({m_textColor, new QLabel(QStringLiteral("Shadow")), m_shadowColor, m_shadowX, m_shadowY},
        -1);
    row({m_apply, m_withText}, -1);
    row({m_remove, m_outputType}, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(m_text, &QLineEdit::textEdited, this, &CaptionEditor::textEdited);
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        // Only user choices write; a font set by showFields() arrives while m_programValues is
        // raised.
        if (m_programValues == 0)
            writeField(CaptionField::FontName, font.family(), QStringLiteral("Caption Font"));
    });
    const auto numberField = [this](QSpinBox* edit, CaptionField field, const QString& name,
                                    const QString& mergeKey) {
        // Both shadow offsets share one step name but keep separate merge keys, so alternating X
        // and Y edits stay separate.
        connect(edit, &QSpinBox::valueChanged, this, [this, field, name, mergeKey](int value) {
            if (m_programValues == 0)
                writeField(field, QString::number(value), name, mergeKey);
        });
        connect(edit, &QAbstractSpinBox::editingFinished, &m_project, &Project::endMerging);
    };
    numberField(m_size, CaptionField::FontSize, QStringLiteral("Caption Size"),
                QStringLiteral("caption size"));
    numberField(m_shadowX, CaptionField::ShadowOffsetX, QStringLiteral("Shadow Offset"),
                QStringLiteral("shadow x"));
    numberField(m_shadowY, CaptionField::ShadowOffsetY, QStringLiteral("Shadow Offset"),
                QStringLiteral("shadow y"));
    connect(m_text, &QLineEdit::editingFinished, &m_project, &Project::endMerging);
    connect(m_textColor, &QToolButton::clicked, this, &CaptionEditor::chooseTextColor);
    connect(m_shadowColor, &QToolButton::clicked, this, &CaptionEditor::chooseShadowColor);
    connect(m_apply, &QPushButton::clicked, this, &CaptionEditor::applyToSelected);
    connect(m_remove, &QPushButton::clicked, this, &CaptionEditor::removeCaption);
    connect(m_outputType, &QComboBox::currentIndexChanged, this, &CaptionEditor::updatePreview);

    connect(&m_pictures, &ListviewForm::pictureSelected, this, &CaptionEditor::showPicture);
    connect(&m_project, &Project::pictureChanged, this, &CaptionEditor::followPictureChange);
    connect(&m_project, &Project::pictureRemoved, this, &CaptionEditor::followRemoval);
    connect(&m_project, &Project::pictureInserted, this, &CaptionEditor::followInsertion);
    connect(&m_project, &Project::pictureMoved, this, &CaptionEditor::followMove);
    // After a reset the old index may name a different picture, so nothing is shown.
    connect(&m_project, &Project::picturesReset, this, [this] { showPicture(-1); });

    showPicture(-1);
}

void CaptionEditor::setOutputType(OutputTypeNumber type)
{
    const int index = m_outputType->findData(static_cast<int>(type));
    if (index >= 0)
        m_outputType->setCurrentIndex(index);
}

OutputTypeNumber CaptionEditor::outputType() const
{
    return static_cast<OutputTypeNumber>(m_outputType->currentData().toInt());
}

void CaptionEditor::showPicture(int index)
{
    // An index outside the project falls back to -1, meaning no picture.
    if (index < -1 || index >= m_project.pictureCount())
        index = -1;
    // Merging ends only when the shown picture changes; showing the same picture again lets a run
    // of edits continue.
    if (index != m_picture)
        m_project.endMerging();
    m_picture = index;
    // The bar note belongs to the edit in which the bar was typed, so it is cleared for every
    // picture shown.
    m_barReplaced = false;
    showFields();
}

QString CaptionEditor::editableRecord(int index) const
{
    const QString& record = m_project.picture(index).captionRecord;
    // A stored record that does not parse is replaced by the default text, so edits start from a
    // valid record, and the first write replaces the unparsable one.
    return parseCaptionRecord(record).ok() ? record : defaultCaptionRecordText();
}

void CaptionEditor::showFields()
{
    const bool shown = m_picture >= 0;
    // The output type box is left out, so the preview's frame format can still be chosen with no
    // picture shown.
    for (QWidget* field :
         std::initializer_list<QWidget*>{m_text, m_font, m_size, m_textColor, m_shadowColor,
                                         m_shadowX, m_shadowY, m_withText, m_apply, m_remove})
        field->setEnabled(shown);
    const Result<CaptionRecord> parsed =
        parseCaptionRecord(shown ? editableRecord(m_picture) : defaultCaptionRecordText());
    const CaptionRecord caption = parsed.ok() ? *parsed : CaptionRecord{};

    // A counter rather than a flag, so nested guarded updates stay guarded until the outermost one
    // ends.
    ++m_programValues;
    // Setting only a differing text keeps the cursor still while the user types; otherwise the
    // cursor is clamped: at 10 with a new four-character text, it lands at 4.
    if (m_text->text() != caption.text) {
        const int cursor = m_text->cursorPosition();
        m_text->setText(caption.text);
        m_text->setCursorPosition(std::min<int>(cursor, static_cast<int>(caption.text.size())));
    }
    // The record's face name is shown as it is written, also when this system has no face of
    // that name ("Arial" is drawn with its stand-in); it changes only when the user chooses.
    if (m_font->currentText() != caption.fontName) {
        m_font->setCurrentFont(QFont(caption.fontName));
        m_font->setEditText(caption.fontName);
    }
    m_size->setValue(caption.fontSize);
    m_shadowX->setValue(caption.shadowOffsetX);
    m_shadowY->setValue(caption.shadowOffsetY);
    m_textColor->setIcon(swatch(colorOfWindowsValue(caption.textColor)));
    m_shadowColor->setIcon(swatch(colorOfWindowsValue(caption.shadowColor)));
    // Note and preview are updated after the guard drops, because neither writes to the widgets
    // being guarded.
    --m_programValues;
    updateNote();
    updatePreview();
}

void CaptionEditor::textEdited(const QString& text)
{
    if (m_programValues > 0)
        return;
    // The bar is replaced one character for one character, so the saved cursor position is still
    // valid in the new text.
    if (text.contains(u'|')) {
        // The record has no room for a bar: what the field shows is what is stored.
        const int cursor = m_text->cursorPosition();
        ++m_programValues;
        m_text->setText(QString(text).replace(u'|', captionBarStandIn));
        m_text->setCursorPosition(cursor);
        --m_programValues;
        m_barReplaced = true;
    }
    writeField(CaptionField::Text, m_text->text(), QStringLiteral("Caption Text"),
               QStringLiteral("caption text"));
}

void CaptionEditor::writeField(CaptionField field, const QString& value, const QString& stepName,
                               const QString& mergeKey)
{
    // Without a picture there is no record to change.
    if (m_picture < 0)
        return;
    {
        // The step ends at the closing brace while m_writing is still set, so pictureChanged
        // signals from setCaptionRecord or from the step's end are ignored by
        // followPictureChange().
        const Project::EditStep step(m_project, stepName, mergeKey);
        m_writing = true;
        m_project.setCaptionRecord(m_picture,
                                   withCaptionField(editableRecord(m_picture), field, value));
    }
    m_writing = false;
    // Text and font are skipped so the line edit's cursor and the font box's edit text are not
    // reset while the user types; other fields are shown again to refresh the colour swatches.
    if (field != CaptionField::Text && field != CaptionField::FontName)
        showFields(); // the colour swatches
    updateNote();
    updatePreview();
}

void CaptionEditor::chooseTextColor()
{
    chooseColor(CaptionField::TextColor, QStringLiteral("Caption Colour"));
}

void CaptionEditor::chooseShadowColor()
{
    chooseColor(CaptionField::ShadowColor, QStringLiteral("Shadow Colour"));
}

void CaptionEditor::chooseColor(CaptionField field, const QString& title)
{
    if (m_picture < 0 || !m_chooseColor)
        return;
    // The colour the dialog opens with comes from the editable record, so an unparsable stored
    // record offers the default colours.
    const Result<CaptionRecord> caption = parseCaptionRecord(editableRecord(m_picture));
    const std::uint32_t current =
        field == CaptionField::TextColor ? caption->textColor : caption->shadowColor;
    const std::optional<QColor> chosen =
        m_chooseColor(this, QColor(colorOfWindowsValue(current)), title);
    if (!chosen || !chosen->isValid())
        return;
    // Merging ends before the write, and no merge key is passed, so a colour choice stands as its
    // own step.
    m_project.endMerging();
    writeField(field, QString::number(windowsColorValue(chosen->rgb())), title);
}

void CaptionEditor::applyToSelected()
{
    if (m_picture < 0)
        return;
    const QString source = editableRecord(m_picture);
    const bool withText = m_withText->isChecked();
    m_project.endMerging();
    {
        const Project::EditStep step(m_project, QStringLiteral("Apply Caption to Selected"));
        for (const int index : m_pictures.selectedPictures()) {
            // The shown picture is the source and is skipped, as are indexes that are out of
            // range.
            if (index == m_picture || index < 0 || index >= m_project.pictureCount())
                continue;
            QString record = editableRecord(index);
            // Each look field is copied as the source's field text, one field at a time, onto the
            // target's own record, so each target keeps its text unless "with text" is checked.
            for (const CaptionField field : kLookFields)
                record = withCaptionField(record, field, captionField(source, field));
            if (withText)
                record = withCaptionField(record, CaptionField::Text,
                                          captionField(source, CaptionField::Text));
            m_project.setCaptionRecord(index, record);
        }
    }
    // Merging ends on both sides so this step is merged with neither a previous run of typing nor
    // a later edit.
    m_project.endMerging();
}

void CaptionEditor::removeCaption()
{
    QList<int> targets = m_pictures.selectedPictures();
    // With nothing selected, the shown picture is the target. With a selection, every selected
    // picture is cleared even when none is shown.
    if (targets.isEmpty() && m_picture >= 0)
        targets.append(m_picture);
    m_project.endMerging();
    {
        const Project::EditStep step(m_project, QStringLiteral("Remove Caption"));
        for (const int index : std::as_const(targets)) {
            if (index < 0 || index >= m_project.pictureCount())
                continue;
            // Only the text is emptied; font, colours and shadow stay in the record.
            m_project.setCaptionRecord(
                index, withCaptionField(editableRecord(index), CaptionField::Text, QString()));
        }
    }
    m_project.endMerging();
}

void CaptionEditor::updateNote()
{
    QStringList notes;
    if (m_barReplaced)
        notes.append(QStringLiteral("A caption cannot hold \"|\": it is written as \"%1\".")
                         .arg(QChar(captionBarStandIn)));
    if (m_picture >= 0) {
        const Result<CaptionRecord> caption = parseCaptionRecord(editableRecord(m_picture));
        // Characters without glyphs are only looked for in a record that parses.
        const QString missing = caption.ok() ? captionCharactersWithoutGlyphs(*caption) : QString();
        if (!missing.isEmpty())
            notes.append(QStringLiteral("No font on this computer can draw \"%1\".").arg(missing));
    }
    m_note->setText(notes.join(u' '));
    m_note->setVisible(!notes.isEmpty());
}

void CaptionEditor::updatePreview()
{
    const OutputType* type = findOutputType(outputType());
    if (type == nullptr) {
        m_view.setFrameFormat(QSize(), 1.0);
        m_view.setCaption({});
        return;
    }
    const QSize frame(type->width, type->height);
    // Disc types as the conversion makes them by default, at 4:3.
    m_view.setFrameFormat(frame, pixelAspect(*type, AspectRatio::Standard4x3));
    RenderedCaption rendered;
    if (m_picture >= 0) {
        // The stored record is parsed directly rather than through editableRecord(), so an
        // unparsable record previews with no caption while the fields show defaults.
        const Result<CaptionRecord> caption =
            parseCaptionRecord(m_project.picture(m_picture).captionRecord);
        if (caption.ok())
            rendered = renderCaption(*caption, type->captionScale, frame);
    }
    m_view.setCaption(rendered);
}

void CaptionEditor::followPictureChange(int index)
{
    if (index != m_picture)
        return;
    // The editor's own write is already reflected in its fields; showing them again would move the
    // text cursor.
    if (m_writing)
        return;
    showFields();
}

void CaptionEditor::followRemoval(int index)
{
    // Removing the shown picture shows none, which also ends merging. Removing an earlier one
    // shifts the index: showing 5, removing 2 leaves it at 4.
    if (index == m_picture)
        showPicture(-1);
    else if (index < m_picture)
        --m_picture;
}

void CaptionEditor::followInsertion(int index)
{
    // An insertion at or before the shown index pushes it down: showing 3, inserting at 3 makes it
    // 4.
    if (m_picture >= 0 && index <= m_picture)
        ++m_picture;
}

void CaptionEditor::followMove(int from, int to)
{
    if (m_picture < 0)
        return;
    // The shown picture follows its own move; otherwise it shifts when the move crosses it.
    // Showing 4, a move from 2 to 5 makes it 3; showing 3, a move from 6 to 1 makes it 4.
    if (m_picture == from)
        m_picture = to;
    else if (from < m_picture && to >= m_picture)
        --m_picture;
    else if (from > m_picture && to <= m_picture)
        ++m_picture;
}

} // namespace lumetta
