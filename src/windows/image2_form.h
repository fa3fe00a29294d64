#pragma once

#include <QWidget>

#include "project/picture_times.h"

class QCheckBox;
class QPushButton;
class QTimer;

namespace lumetta {

class CaptionEditor;
class ListviewForm;
class Project;
class QuickPreviewView;
class SecondsEdit;
class TransitionForm;
class TransitionView;

// The "Picture" window: shows the selected picture with a quick preview of its transition and
// edits its transition and interval seconds. "Apply to all" makes the user's edits apply to
// every picture; "Synchronize" spreads the music's length over the pictures.
//
// Looking never edits: a value the window puts into an edit itself (the times of the picture it
// shows, the other time raised from 0 to 1, the times after "Synchronize") is only shown. Only
// what the user types or steps is written, to the picture shown when the edit was made (while
// it is still selected), or to every picture with "Apply to all". Typing into one edit is one
// step of the undo history until the edit loses the focus.
class Image2Form : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kQuickPreviewMs = 500;

    Image2Form(Project& project, ListviewForm& pictures, TransitionForm& chooser,
               int presetTransitionSeconds = 3, int presetIntervalSeconds = 3,
               QWidget* parent = nullptr);

    QSize sizeHint() const override { return {240, 300}; }

    QuickPreviewView* view() const { return m_view; }
    // The transition engine control lying beneath the view.
    TransitionView* transitionView() const { return m_transitionView; }
    SecondsEdit* transitionEdit() const { return m_transitionEdit; }
    SecondsEdit* intervalEdit() const { return m_intervalEdit; }
    QCheckBox* applyToAllBox() const { return m_applyToAll; }
    QPushButton* playButton() const { return m_playButton; }
    QPushButton* synchronizeButton() const { return m_synchronizeButton; }
    // The caption of the shown picture, under the controls.
    CaptionEditor* captionEditor() const { return m_captionEditor; }

    // Shows picture `index` of the list (the user selected its thumbnail): selects its style in
    // the chooser without assigning it, shows its times and plays its quick preview.
    void showSelectedPicture(int index);

    // Plays the quick effect of `style` from the picture before `index` (black for the first)
    // to picture `index` over `durationMs`. A picture that does not exist or cannot be read
    // leaves the view black.
    void quickPreview(int index, int style, int durationMs);
    // The same with the picture's own style.
    void quickPreview(int index, int durationMs);

    // "Play": the selected picture becomes the current one and plays its quick preview.
    void play();
    // "Synchronize": the pictures together last as long as the music.
    void synchronize();

    // The last picture is gone: the view and the engine control beneath it go black.
    void clearPictures();

signals:
    // Pictures' times changed: the totals are to be refreshed.
    void timesChanged();

private:
    enum class ValueSource
    {
        User,    // typed or stepped by the user: "Apply to all" decides which pictures
        Program, // put there by this window: the selected picture only
    };

    void editChanged(PictureTime which, int seconds);
    void setEditValue(PictureTime which, int seconds);
    SecondsEdit* editFor(PictureTime which) const;
    void repaintThumbnails();
    // The shown picture's times changed (undo, redo, "Synchronize", another window): the edits
    // show them.
    void followPictureChange(int index);
    void followRemoval(int index);
    void followInsertion(int index);
    void followMove(int from, int to);
    void setShownPicture(int index);

    Project& m_project;
    ListviewForm& m_pictures;
    TransitionForm& m_chooser;
    TransitionView* m_transitionView = nullptr;
    QuickPreviewView* m_view = nullptr;
    SecondsEdit* m_transitionEdit = nullptr;
    SecondsEdit* m_intervalEdit = nullptr;
    QCheckBox* m_applyToAll = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_synchronizeButton = nullptr;
    QTimer* m_labelTimer = nullptr;
    CaptionEditor* m_captionEditor = nullptr;
    // How many values this window is putting into the edits right now.
    int m_programValues = 0;
    // A user's edit is being written: the edit shows what the user typed, as it is.
    bool m_writingEdit = false;
    // The picture whose times the edits show, followed through moves and removals; -1 for none.
    int m_shownPicture = -1;
};

} // namespace lumetta
