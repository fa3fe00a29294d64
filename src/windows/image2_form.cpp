/*
 * Builds the picture window: a preview stacked over the transition engine control, a panel with
 * two seconds edits, the apply-to-all switch and two buttons, and below them caption and motion
 * editors in a scrolling tab widget. A thumbnail selection arrives through showSelectedPicture. It
 * records the shown picture, puts that picture's times into the edits and plays its quick preview.
 * Values the window puts into the edits go through setEditValue, whose counter makes editChanged
 * ignore them, so only user changes reach setPictureTime inside one undo step. The project's
 * insert, remove, move and reset signals keep m_shownPicture on the same picture.
 */
#include "windows/image2_form.h"

#include <algorithm>
#include <array>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "project/project.h"
#include "windows/caption_editor.h"
#include "windows/listview_form.h"
#include "windows/motion_editor.h"
#include "windows/quick_preview_view.h"
#include "windows/seconds_edit.h"
#include "windows/thumbnail_view.h"
#include "windows/transition_form.h"
#include "windows/transition_view.h"

namespace lumetta {

namespace {

// The panel is never shorter than this, even when its grid needs less height; arrange applies it
// as a floor.
constexpr int kControlPanelHeight = 52;
constexpr int kMaximumSeconds = 200;

// The controls under the view. Where the window is wide enough they stand on two rows (the
// two times, then the switch and the buttons); docked narrow beside the picture list they
// stand on four, so that nothing is cut off.
class ControlPanel : public QWidget
{
public:
    using Row = std::array<QWidget*, 3>; // label, edit, unit

    // Measures both arrangements once. The grid's two-row minimum width plus the outer margins
    // becomes the threshold resizeEvent compares against, and the four-row width becomes the
    // panel's minimum width. It ends on four rows, so the first resize to a wide enough width
    // switches to two.
    ControlPanel(const Row& transition, const Row& interval, QWidget* applyToAll,
                 const std::array<QWidget*, 2>& buttons, QWidget* parent)
        : QWidget(parent), m_transition(transition), m_interval(interval), m_applyToAll(applyToAll),
          m_buttons(buttons), m_grid(new QGridLayout)
    {
        auto* outer = new QHBoxLayout(this);
        // The layout sets no minimum size on the panel; the minimum width is set by hand below
        // from the four-row measurement.
        outer->setSizeConstraint(QLayout::SetNoConstraint);
        outer->setContentsMargins(4, 2, 4, 2);
        outer->addLayout(m_grid);
        outer->addStretch(1);
        m_grid->setVerticalSpacing(2);
        // Fixed vertically because arrange sets the exact height for each arrangement.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

        const QMargins margins = outer->contentsMargins();
        const int marginWidth = margins.left() + margins.right();
        arrange(Arrangement::TwoRows);
        m_twoRowsWidth = m_grid->minimumSize().width() + marginWidth;
        arrange(Arrangement::FourRows);
        setMinimumWidth(m_grid->minimumSize().width() + marginWidth);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Example: with a two-row width of 420, a panel 419 wide gets four rows and one 420 wide
        // gets two.
        arrange(width() >= m_twoRowsWidth ? Arrangement::TwoRows : Arrangement::FourRows);
    }

private:
    enum class Arrangement
    {
        // Starting value only, so the first call to arrange never returns early.
        None,
        TwoRows,
        FourRows,
    };

    void arrange(Arrangement arrangement)
    {
        // Resizes that keep the same arrangement leave the grid untouched.
        if (arrangement == m_arrangement)
            return;
        m_arrangement = arrangement;
        // Every managed widget leaves the grid before being placed again, so no widget sits in two
        // cells.
        for (QWidget* widget :
             {m_transition[0], m_transition[1], m_transition[2], m_interval[0], m_interval[1],
              m_interval[2], m_applyToAll, m_buttons[0], m_buttons[1]})
            m_grid->removeWidget(widget);
        const bool twoRows = arrangement == Arrangement::TwoRows;
        // Transition fills columns 0 to 2 of row 0. On two rows interval goes beside it in columns
        // 3 to 5; on four rows it goes under it in row 1.
        for (int column = 0; column < 3; ++column) {
            m_grid->addWidget(m_transition[column], 0, column);
            if (twoRows)
                m_grid->addWidget(m_interval[column], 0, 3 + column);
            else
                m_grid->addWidget(m_interval[column], 1, column);
        }
        const int switchRow = twoRows ? 1 : 2;
        // On two rows the switch sits under the transition row and the buttons under the interval
        // row (column 3, and columns 4 to 5). On four rows the switch takes row 2 and the buttons
        // share row 3.
        m_grid->addWidget(m_applyToAll, switchRow, 0, 1, 3);
        m_grid->addWidget(m_buttons[0], twoRows ? 1 : 3, twoRows ? 3 : 0);
        m_grid->addWidget(m_buttons[1], twoRows ? 1 : 3, twoRows ? 4 : 1, 1, 2);
        const QMargins margins = layout()->contentsMargins();
        // Height is the grid's size hint plus the top and bottom margins, raised to
        // kControlPanelHeight when smaller.
        setFixedHeight(std::max(kControlPanelHeight,
                                m_grid->sizeHint().height() + margins.top() + margins.bottom()));
    }

    Row m_transition;
    Row m_interval;
    QWidget* m_applyToAll = nullptr;
    std::array<QWidget*, 2> m_buttons;
    QGridLayout* m_grid = nullptr;
    // Arrangement currently in the grid; arrange compares each request against it.
    Arrangement m_arrangement = Arrangement::None;
    // Panel width at which two rows fit, measured once in the constructor.
    int m_twoRowsWidth = 0;
};

} // namespace

Image2Form::Image2Form(Project& project, ListviewForm& pictures, TransitionForm& chooser,
                       int presetTransitionSeconds, int presetIntervalSeconds, QWidget* parent)
    : QWidget(parent), m_project(project), m_pictures(pictures), m_chooser(chooser),
      m_transitionView(new TransitionView), m_view(new QuickPreviewView),
      m_transitionEdit(new SecondsEdit(1, kMaximumSeconds)),
      m_intervalEdit(new SecondsEdit(0, kMaximumSeconds)),
      m_applyToAll(new QCheckBox(QStringLiteral("Apply to all"))),
      m_playButton(new QPushButton(QStringLiteral("Play"))),
      m_synchronizeButton(new QPushButton(QStringLiteral("Synchronize"))),
      m_labelTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("Image2Form"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_transitionView->setObjectName(QStringLiteral("TransitionView1"));
    m_view->setObjectName(QStringLiteral("PictureView3"));
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The view covers the engine control completely.
    auto* viewArea = new QWidget(this);
    auto* stack = new QStackedLayout(viewArea);
    // StackAll keeps both children shown at once rather than hiding the ones that are not current;
    // setCurrentWidget then raises m_view above the transition control.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_transitionView);
    stack->addWidget(m_view);
    stack->setCurrentWidget(m_view);
    m_transitionEdit->setObjectName(QStringLiteral("SpinEdit1"));
    m_intervalEdit->setObjectName(QStringLiteral("SpinEdit2"));
    m_applyToAll->setObjectName(QStringLiteral("CheckBox1"));
    // Checked at start, so an edit made before the switch is unchecked goes to every picture.
    m_applyToAll->setChecked(true);
    m_playButton->setObjectName(QStringLiteral("BitBtn1"));
    m_synchronizeButton->setObjectName(QStringLiteral("BitBtn2"));
    m_synchronizeButton->setToolTip(QStringLiteral("Spread the music's length over the pictures"));
    // Set before the signal connections below, so the preset values reach no picture.
    m_transitionEdit->setValue(presetTransitionSeconds);
    m_intervalEdit->setValue(presetIntervalSeconds);

    // Each time is passed as label, edit and unit. ControlPanel's grid reparents all of them to
    // the panel when it places them.
    auto* panel = new ControlPanel(
        {new QLabel(QStringLiteral("Transition")), m_transitionEdit,
         new QLabel(QStringLiteral("S"))},
        {new QLabel(QStringLiteral("Interval")), m_intervalEdit, new QLabel(QStringLiteral("S"))},
        m_applyToAll, {m_playButton, m_synchronizeButton}, this);
    panel->setObjectName(QStringLiteral("Panel1"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(viewArea, 1);
    layout->addWidget(panel);
    // The editors of the picture's words and of its motion share the room under the view.
    auto* editors = new QTabWidget(this);
    editors->setObjectName(QStringLiteral("PictureEditors"));
    editors->setDocumentMode(true);
    // The caption editor also gets the view and is kept for captionEditor(); the motion editor is
    // reached only through the tabs.
    m_captionEditor = new CaptionEditor(m_project, m_pictures, *m_view, editors);
    editors->addTab(m_captionEditor, QStringLiteral("Caption"));
    editors->addTab(new MotionEditor(m_project, m_pictures, editors), QStringLiteral("Motion"));
    // In a short dock the picture keeps its room and the editors scroll.
    viewArea->setMinimumHeight(160);
    auto* editorArea = new QScrollArea(this);
    editorArea->setWidget(editors);
    editorArea->setWidgetResizable(true);
    editorArea->setFrameShape(QFrame::NoFrame);
    // With widgetResizable, the editors take the area's width, so horizontal scrolling is switched
    // off.
    editorArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(editorArea);

    // New lower labels show once the thumbnails are painted again after the change.
    m_labelTimer->setObjectName(QStringLiteral("Timer1"));
    // Single-shot with a 1 ms interval: the thumbnails are repainted once more on a later turn of
    // the event loop, after the change that started the timer has been processed.
    m_labelTimer->setSingleShot(true);
    m_labelTimer->setInterval(1);
    connect(m_labelTimer, &QTimer::timeout, this, &Image2Form::repaintThumbnails);

    // The lambdas tag each edit with its PictureTime, so one editChanged serves both edits.
    connect(m_transitionEdit, &SecondsEdit::shownValueChanged, this,
            [this](int seconds) { editChanged(PictureTime::Transition, seconds); });
    connect(m_intervalEdit, &SecondsEdit::shownValueChanged, this,
            [this](int seconds) { editChanged(PictureTime::Interval, seconds); });
    connect(m_playButton, &QPushButton::clicked, this, &Image2Form::play);
    connect(m_synchronizeButton, &QPushButton::clicked, this, &Image2Form::synchronize);
    connect(&m_pictures, &ListviewForm::pictureSelected, this, &Image2Form::showSelectedPicture);
    // Typing into one edit is one step until the user leaves it.
    for (SecondsEdit* edit : {m_transitionEdit, m_intervalEdit})
        connect(edit, &QAbstractSpinBox::editingFinished, &m_project, &Project::endMerging);
    // Flipping the switch changes which pictures an edit reaches, so the next edit starts a new
    // undo step.
    connect(m_applyToAll, &QCheckBox::toggled, &m_project, &Project::endMerging);
    connect(&m_project, &Project::pictureChanged, this, &Image2Form::followPictureChange);
    connect(&m_project, &Project::pictureRemoved, this, &Image2Form::followRemoval);
    connect(&m_project, &Project::pictureInserted, this, &Image2Form::followInsertion);
    connect(&m_project, &Project::pictureMoved, this, &Image2Form::followMove);
    // After a reset no picture is shown; setShownPicture also ends merging when one was shown.
    connect(&m_project, &Project::picturesReset, this, [this] { setShownPicture(-1); });
    // Synchronize waits until the music's play times are known.
    connect(&m_project, &Project::soundtrackChanged, this,
            [this] { m_synchronizeButton->setEnabled(!m_project.countingPlayTimes()); });
    // Previews asked for by the chooser use the style it names rather than the picture's own.
    connect(&m_chooser, &TransitionForm::quickPreviewRequested, this,
            [this](int index, int style) { quickPreview(index, style, kQuickPreviewMs); });
}

void Image2Form::showSelectedPicture(int index)
{
    // Out-of-range indexes are ignored, keeping the previous picture and edit values.
    if (index < 0 || index >= m_project.pictureCount())
        return;
    const PictureEntry& picture = m_project.picture(index);
    const int transitionSeconds = picture.transitionSeconds;
    const int intervalSeconds = picture.intervalSeconds;

    // Recorded first, so followPictureChange, which compares with m_shownPicture, refreshes the
    // edits for this picture. A different index also ends the undo merge of the previous picture.
    setShownPicture(index);
    // Following stays off while the picture's style is shown and is turned back on only after the
    // current picture is set.
    m_chooser.setFollowingChooser(false);
    m_chooser.showStyle(picture.style);
    // Goes through setEditValue, so these values are shown but not written back by editChanged.
    setEditValue(PictureTime::Transition, transitionSeconds);
    setEditValue(PictureTime::Interval, intervalSeconds);
    m_project.setCurrentPicture(index);
    m_chooser.setFollowingChooser(true);
    quickPreview(index, kQuickPreviewMs);
}

void Image2Form::quickPreview(int index, int style, int durationMs)
{
    // A missing picture blanks the view instead of previewing.
    if (index < 0 || index >= m_project.pictureCount()) {
        m_view->clear();
        return;
    }
    // From the picture before it, as in the show (black before the first): from the picture
    // into itself most effects would show nothing.
    const QString previous = index > 0 ? m_project.picture(index - 1).path : QString();
    m_view->setMotion(m_project.picture(index).motion, 2000);
    m_view->showTransition(previous, m_project.picture(index).path, style, durationMs);
}

void Image2Form::quickPreview(int index, int durationMs)
{
    // An out-of-range index gets style 0 only to make the call; the other overload then clears the
    // view.
    const int style =
        index >= 0 && index < m_project.pictureCount() ? m_project.picture(index).style : 0;
    quickPreview(index, style, durationMs);
}

void Image2Form::play()
{
    // Uses the current index when it is selected, otherwise the lowest selected row; -1 means
    // nothing is selected and the view goes black.
    const int selected = m_pictures.selectedPicture();
    if (selected < 0) {
        m_view->clear();
        return;
    }
    m_project.setCurrentPicture(selected);
    // Unlike showSelectedPicture, no style is shown to the chooser here; following is only turned
    // on.
    m_chooser.setFollowingChooser(true);
    quickPreview(selected, kQuickPreviewMs);
}

void Image2Form::synchronize()
{
    // The music's length is not known yet.
    if (m_project.countingPlayTimes())
        return;
    const Synchronization result = synchronizeTimes(m_project);
    if (result == Synchronization::NoPictures)
        return;
    // NoPictures has already returned with everything left as it was. Any other result unchecks
    // Apply to all, so later edits reach only the shown picture instead of overwriting the spread
    // times. Only Assigned goes on to refresh totals, thumbnails and edits.
    m_applyToAll->setChecked(false);
    if (result != Synchronization::Assigned)
        return;
    emit timesChanged();
    repaintThumbnails();
    // With no picture shown, the edits keep their values.
    if (m_shownPicture < 0)
        return;
    const PictureEntry& picture = m_project.picture(m_shownPicture);
    const int transitionSeconds = picture.transitionSeconds;
    const int intervalSeconds = picture.intervalSeconds;
    // The spread times are shown as the window's own values and are not written again.
    setEditValue(PictureTime::Transition, transitionSeconds);
    setEditValue(PictureTime::Interval, intervalSeconds);
}

void Image2Form::clearPictures()
{
    m_transitionView->stop();
    m_transitionView->clear();
    m_view->clear();
}

void Image2Form::editChanged(PictureTime which, int seconds)
{
    // What the window shows by itself is no edit.
    if (m_programValues > 0)
        return;
    // Example: with Apply to all unchecked, picture 4 shown and the selection changed to pictures
    // 1 and 2, targets stays empty and the edit's value reaches no picture.
    QList<int> targets;
    if (m_applyToAll->isChecked()) {
        for (int index = 0; index < m_project.pictureCount(); ++index)
            targets.append(index);
    } else if (m_shownPicture >= 0 && m_pictures.selectedPictures().contains(m_shownPicture)) {
        targets.append(m_shownPicture);
    }
    if (targets.isEmpty())
        return;

    QList<int> raised;
    {
        const bool transition = which == PictureTime::Transition;
        // The EditStep lives only inside this block, and m_writingEdit is set for its whole life.
        // A pictureChanged emitted while writing therefore does not push the stored value back
        // into the edit the user is typing in.
        const Project::EditStep step(
            m_project,
            transition ? QStringLiteral("Transition Time") : QStringLiteral("Interval Time"),
            transition ? QStringLiteral("transition edit") : QStringLiteral("interval edit"));
        m_writingEdit = true;
        m_project.setModified(true);
        // When the shown picture is in the returned list, the other edit is shown as 1 below;
        // other listed pictures are not shown.
        raised = setPictureTime(m_project, which, seconds, targets);
    }
    // Cleared only after the step block has closed, so anything emitted as the step ends is still
    // ignored by followPictureChange.
    m_writingEdit = false;
    // The other edit shows the shown picture's time, so it follows only when that picture's
    // time was raised; other pictures' times stay where they are.
    if (raised.contains(m_shownPicture))
        setEditValue(
            which == PictureTime::Transition ? PictureTime::Interval : PictureTime::Transition, 1);

    // Totals refresh and the thumbnails repaint now; the timer then repaints them once more.
    emit timesChanged();
    repaintThumbnails();
    m_labelTimer->start();
}

void Image2Form::setEditValue(PictureTime which, int seconds)
{
    // A counter rather than a flag, so nested values still count as the window's own until the
    // outermost call returns.
    ++m_programValues;
    editFor(which)->setShownValue(seconds);
    --m_programValues;
}

SecondsEdit* Image2Form::editFor(PictureTime which) const
{
    return which == PictureTime::Transition ? m_transitionEdit : m_intervalEdit;
}

void Image2Form::repaintThumbnails()
{
    // Only the thumbnail view's viewport is redrawn; nothing in the list model is changed.
    m_pictures.view()->viewport()->update();
}

void Image2Form::setShownPicture(int index)
{
    // Moving to another picture ends undo merging, so typing for the new picture is never merged
    // into the step of the old one.
    if (index != m_shownPicture)
        m_project.endMerging();
    m_shownPicture = index;
}

void Image2Form::followPictureChange(int index)
{
    // Changes to other pictures, and the user's own edit while it is being written, leave the
    // edits alone.
    if (index != m_shownPicture || m_writingEdit)
        return;
    const PictureEntry& picture = m_project.picture(index);
    const int transitionSeconds = picture.transitionSeconds;
    const int intervalSeconds = picture.intervalSeconds;
    setEditValue(PictureTime::Transition, transitionSeconds);
    setEditValue(PictureTime::Interval, intervalSeconds);
}

void Image2Form::followRemoval(int index)
{
    // Removing the shown picture leaves none shown. Removing an earlier one shifts the index down
    // by one, e.g. shown 5, removed 2, gives 4.
    if (index == m_shownPicture)
        setShownPicture(-1);
    else if (index < m_shownPicture)
        --m_shownPicture;
}

void Image2Form::followInsertion(int index)
{
    // Insertion at or before the shown index pushes it one place on, e.g. shown 3, inserted at 3,
    // gives 4. With none shown, nothing changes.
    if (m_shownPicture >= 0 && index <= m_shownPicture)
        ++m_shownPicture;
}

void Image2Form::followMove(int from, int to)
{
    if (m_shownPicture < 0)
        return;
    // Example: shown 2 and moved 0 to 4 gives 1; moved 5 to 1 gives 3. A move that stays wholly
    // before or after the shown picture leaves it.
    if (m_shownPicture == from)
        m_shownPicture = to;
    else if (from < m_shownPicture && to >= m_shownPicture)
        --m_shownPicture;
    else if (from > m_shownPicture && to <= m_shownPicture)
        ++m_shownPicture;
}

} // namespace lumetta
