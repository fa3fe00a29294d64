// The main window's commands: project files, pictures, captions, soundtrack, totals, start-up
// checks and outside programs.

#include "app/main_window.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "app/about_dialog.h"
#include "app/color_depth_dialog.h"
#include "app/environment_checks.h"
#include "app/image_page.h"
#include "app/large_picture_check.h"
#include "app/soundtrack_page.h"
#include "app/totals_panel.h"
#include "gui_support/sound_player.h"
#include "gui_support/user_dialogs.h"
#include "project/project.h"
#include "project/project_file.h"
#include "windows/listview_form.h"
#include "windows/thumbnail_view.h"
#include "windows/tool_dock.h"
#include "windows/transition_form.h"

namespace lumetta {

namespace {

const QString kProjectFilter = QStringLiteral("Photo Slide Show Project (*.psp)");
// The extensions in both letter cases: cameras write ".JPG".
const QString kPictureFilter = QStringLiteral(
    "Image Files(*.jpg,*.gif,*.bmp,*.pcx, *.png,*.tiff) (*.jpg *.jpeg *.gif *.bmp *.pcx *.png "
    "*.tif *.tiff *.JPG *.JPEG *.GIF *.BMP *.PCX *.PNG *.TIF *.TIFF)");
const QString kSoundFilter = QStringLiteral(
    "*.mp3;*.wav (*.mp3 *.wav *.MP3 *.WAV);;*.mp3 (*.mp3 *.MP3);;*.wav (*.wav *.WAV)");

QString silentFileName()
{
    return QStringLiteral("nosound.mp3");
}

bool isMusicFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"mp3" || suffix == u"wav";
}

} // namespace

// --- Pages and command groups ------------------------------------------------------------------

MainWindow::Page MainWindow::currentPage() const
{
    // Any tab index other than 0 counts as the Audio page, so the Image page must stay the first
    // tab; showPage below uses the same mapping the other way.
    return m_pages->currentIndex() == 0 ? Page::Image : Page::Audio;
}

void MainWindow::showPage(Page page)
{
    m_pages->setCurrentIndex(page == Page::Image ? 0 : 1);
}

// Stop is not among these groups; followPictures reads its menu item to tell whether a conversion
// is running.
void MainWindow::setProjectCommandsEnabled(bool enabled)
{
    m_convertGroup.setEnabled(enabled);
    m_previewGroup.setEnabled(enabled);
    m_playGroup.setEnabled(enabled);
}

// Refreshes the totals first, then the project commands, then tells the picture window, so every
// edit of the pictures updates all three from the same picture count.
void MainWindow::followPictures()
{
    refreshTotals();
    // Convert, Preview and Play need a picture; while a conversion runs (Stop is on) they stay
    // off whatever the edits do.
    if (!m_stopGroup.menuItem->isEnabled())
        setProjectCommandsEnabled(m_project.pictureCount() > 0);
    // Emitted on every call while the project has no pictures, not only when the count has just
    // dropped to zero.
    if (m_project.pictureCount() == 0)
        emit pictureTransitionViewCleared();
}

// State and text are both read afresh from the project, so one call after any change puts both
// items in step; with nothing to take back or make again they read plain "&Undo" and "&Redo".
void MainWindow::updateUndoItems()
{
    m_undoItem->setEnabled(m_project.canUndo());
    m_undoItem->setText(m_project.canUndo() ? QStringLiteral("&Undo %1").arg(m_project.undoName())
                                            : QStringLiteral("&Undo"));
    m_redoItem->setEnabled(m_project.canRedo());
    m_redoItem->setText(m_project.canRedo() ? QStringLiteral("&Redo %1").arg(m_project.redoName())
                                            : QStringLiteral("&Redo"));
}

void MainWindow::setStatusText(const QString& text)
{
    m_statusText->setText(text);
}

// --- Totals ------------------------------------------------------------------------------------

void MainWindow::refreshTotals()
{
    // The third argument tells the panel whether play times are still being counted in the
    // background, so the audio total may still grow.
    m_totalsPanel->showTotals(m_project.totalVideoSeconds(), m_project.totalAudioSeconds(),
                              m_project.countingPlayTimes());

    // The glyph shows whether a first frame is set; a missing glyph file leaves the button bare.
    const QString glyph =
        programFolder() + (m_project.firstFrameFile().isEmpty() ? QStringLiteral("first0.bmp")
                                                                : QStringLiteral("first1.bmp"));
    // A path that cannot be read gives a null pixmap; the button then keeps whatever icon it had,
    // which need not be the bare button.
    const QPixmap pixmap(glyph);
    if (!pixmap.isNull())
        m_imagePage->firstFrameButton()->setIcon(QIcon(pixmap));
}

// --- Project files -----------------------------------------------------------------------------

QString MainWindow::titleForProject() const
{
    const QString program = QStringLiteral("Lumetta");
    const bool unsaved = m_project.hasUnsavedChanges();
    const QString name = QFileInfo(m_project.projectFileName()).fileName();
    // Only an unchanged untitled show drops the file name; an untitled show with edits still shows
    // "*" and the untitled name. For "/home/x/show.psp" with edits the title is "*show.psp -
    // Lumetta".
    if (!unsaved && m_project.projectFileName() == QString::fromUtf16(Project::untitledFileName))
        return program;
    return (unsaved ? QStringLiteral("*") : QString()) + name + QStringLiteral(" - ") + program;
}

void MainWindow::updateWindowTitle()
{
    setWindowTitle(titleForProject());
}

bool MainWindow::offerToSaveChanges()
{
    if (!m_project.hasUnsavedChanges())
        return true;
    // A Save choice passes on saveProject's result, so a cancelled save dialog or a failed write
    // also stops the command that asked.
    switch (m_environment.dialogs->askToSaveChanges(this)) {
    case UnsavedChangesChoice::Save:
        return saveProject();
    case UnsavedChangesChoice::Discard:
        return true;
    case UnsavedChangesChoice::Cancel:
        break;
    }
    // Cancel ends here and gives false, so New, Open and closing go no further.
    return false;
}

void MainWindow::newProject()
{
    if (!offerToSaveChanges())
        return;
    m_project.newProject();
}

void MainWindow::openProject()
{
    if (!offerToSaveChanges())
        return;
    // Single selection; an empty list means the dialog was cancelled and the current project
    // stays.
    const QStringList files = m_environment.dialogs->chooseFilesToOpen(
        this, QStringLiteral("Open"), kProjectFilter, FileSelection::Single);
    if (!files.isEmpty())
        loadProjectFile(files.first());
}

void MainWindow::openProjectFile(const QString& fileName)
{
    // The entry used for a project named on the command line and for a dropped project file; the
    // offer to save comes first, as for Open.
    if (offerToSaveChanges())
        loadProjectFile(fileName);
}

void MainWindow::loadProjectFile(const QString& fileName)
{
    const Result<QList<ProjectProblem>> loaded = m_project.load(fileName);
    // On failure only the error is shown: no check, no selection and no problem list follow.
    if (!loaded.ok()) {
        m_environment.dialogs->showMessage(this, MessageKind::Error,
                                           QStringLiteral("Could not open the project %1:\n%2")
                                               .arg(fileName, loaded.errorMessage()));
        return;
    }
    if (m_environment.settings.checkLargePictures && m_project.pictureCount() > 0)
        runLargePictureCheck();
    // Selects the last picture: with 12 pictures, index 11.
    if (m_project.pictureCount() > 0)
        m_listviewForm->selectPicture(m_project.pictureCount() - 1);
    // The problems are told over the opened show, with its list and totals already in view.
    if (!loaded->isEmpty()) {
        // Problems are listed one per line, below the project's file name, in a single warning.
        QStringList lines;
        for (const ProjectProblem& problem : *loaded)
            lines.append(problem.toString());
        m_environment.dialogs->showMessage(
            this, MessageKind::Warning,
            QStringLiteral("Some parts of the project %1 could not be read:\n%2")
                .arg(fileName, lines.join(QLatin1Char('\n'))));
    }
}

bool MainWindow::saveProject()
{
    // The project's current file name is preset; an empty result means the user cancelled, which
    // counts as not saved.
    const QString fileName =
        m_environment.dialogs->chooseFileToSave(this, QStringLiteral("Save"), kProjectFilter,
                                                QStringLiteral("psp"), m_project.projectFileName());
    if (fileName.isEmpty())
        return false;
    // Read before writing, so that after a failed save the message can tell whether a file of that
    // name existed beforehand.
    const bool earlierFile = QFileInfo(fileName).isFile();
    const Result<void> saved = m_project.save(fileName);
    if (saved.ok())
        return true;
    QString text =
        QStringLiteral("Could not save the project %1:\n%2").arg(fileName, saved.errorMessage());
    if (earlierFile)
        text += QStringLiteral("\nAn earlier file of that name was left as it was.");
    m_environment.dialogs->showMessage(this, MessageKind::Error, text);
    return false;
}

// --- Edit commands by page ---------------------------------------------------------------------

void MainWindow::addToCurrentPage()
{
    // Each of the five edit dispatchers picks by currentPage, so a command from the shared menu or
    // tool bar acts on whichever page is shown.
    if (currentPage() == Page::Image)
        addPictures();
    else
        addSoundtrack();
}

void MainWindow::removeFromCurrentPage()
{
    if (currentPage() == Page::Image)
        removePictures();
    else
        removeSoundtrackRow();
}

void MainWindow::clearCurrentPage()
{
    if (currentPage() == Page::Image)
        clearPictures();
    else
        clearSoundtrack();
}

void MainWindow::selectAllOnCurrentPage()
{
    if (currentPage() == Page::Image)
        selectAllPictures();
    else
        selectAllSoundtrackRows();
}

void MainWindow::unselectAllOnCurrentPage()
{
    if (currentPage() == Page::Image)
        unselectAllPictures();
    else
        unselectAllSoundtrackRows();
}

// --- Pictures ----------------------------------------------------------------------------------

void MainWindow::addPictures()
{
    // Several files may be chosen; a cancelled dialog adds nothing.
    const QStringList files = m_environment.dialogs->chooseFilesToOpen(
        this, QStringLiteral("Add pictures"), kPictureFilter, FileSelection::Several);
    if (!files.isEmpty())
        addPictureFiles(files);
}

void MainWindow::addPictureFiles(const QStringList& paths)
{
    // Collects the error messages of the files that failed, not their paths; the files that
    // succeed stay added.
    QStringList skipped;
    {
        // The step lives only inside these braces, so it has ended before events are processed,
        // the check runs and the warning shows.
        const Project::EditStep step(m_project, QStringLiteral("Add Pictures"));
        for (const QString& path : paths) {
            const Result<void> appended = m_project.appendPicture(path);
            if (!appended.ok())
                skipped.append(appended.errorMessage());
        }
    }
    // Pending events are handled before the check dialog opens, so the windows can catch up with
    // the added pictures first.
    QApplication::processEvents();
    // The check steps through every picture in the project, not only the ones just added.
    if (m_environment.settings.checkLargePictures && m_project.pictureCount() > 0)
        runLargePictureCheck();
    if (!skipped.isEmpty()) {
        m_environment.dialogs->showMessage(
            this, MessageKind::Warning,
            QStringLiteral("These files were not added:\n%1").arg(skipped.join(QLatin1Char('\n'))));
    }
}

void MainWindow::removePictures()
{
    const QList<int> removed = m_listviewForm->selectedPictures();
    if (m_project.pictureCount() > 0 && !removed.isEmpty()) {
        // The pictures go first, so that the count read below is the count after removal.
        m_project.removePictures(removed);
        // The picture that followed the (first) removed one takes its place in the selection;
        // after the last picture, the new last one.
        const int next = std::min(*std::min_element(removed.begin(), removed.end()),
                                  m_project.pictureCount() - 1);
        // With 10 pictures, removing {3, 5} leaves 8 and selects min(3, 7) = 3; removing {8, 9}
        // leaves 8 and selects min(8, 7) = 7. Removing all of them gives -1, which this test keeps
        // from being selected.
        if (m_project.pictureCount() > 0)
            m_listviewForm->selectPicture(next);
    }
}

void MainWindow::clearPictures()
{
    m_project.clearPictures();
}

void MainWindow::refreshPictures()
{
    // The project returns one error per picture it dropped; the thumbnails are reloaded whether or
    // not any were lost.
    const QList<Error> lost = m_project.refreshPictures();
    // Reloaded after the refresh, so the list shows the pictures as they now read from disk.
    m_listviewForm->reloadThumbnails();
    if (!lost.isEmpty()) {
        QStringList lines;
        for (const Error& error : lost)
            lines.append(error.message);
        m_environment.dialogs->showMessage(
            this, MessageKind::Warning,
            QStringLiteral("These pictures can no longer be read and were taken out of the "
                           "project:\n%1")
                .arg(lines.join(QLatin1Char('\n'))));
    }
}

void MainWindow::selectAllPictures()
{
    m_listviewForm->selectAllPictures();
}

void MainWindow::unselectAllPictures()
{
    m_listviewForm->unselectAllPictures();
}

void MainWindow::setCaptionsFromFileNames()
{
    m_project.setCaptionsFromNames(CaptionName::FileName);
    // Only the view's viewport is repainted, which redraws the captions shown in the list.
    m_listviewForm->view()->viewport()->update();
}

void MainWindow::setCaptionsFromFileNamesWithoutExtension()
{
    m_project.setCaptionsFromNames(CaptionName::FileNameWithoutExtension);
    m_listviewForm->view()->viewport()->update();
}

void MainWindow::clearCaptions()
{
    m_project.clearCaptions();
    m_listviewForm->view()->viewport()->update();
}

void MainWindow::assignTransitionsToSelection(TransitionAssignment assignment)
{
    m_transitionForm->assignToSelection(assignment);
}

void MainWindow::runLargePictureCheck()
{
    LargePictureCheck check(this);
    check.run(m_project.pictureCount());
}

// --- Soundtrack --------------------------------------------------------------------------------

void MainWindow::addSoundtrack()
{
    // Only one file can be chosen here, and the sound filter limits it to MP3 and WAV, so nothing
    // is passed on as refused.
    const QStringList files = m_environment.dialogs->chooseFilesToOpen(
        this, QStringLiteral("Add music"), kSoundFilter, FileSelection::Single);
    if (!files.isEmpty())
        addSoundtrackFiles(files);
}

void MainWindow::addSoundtrackFiles(const QStringList& paths)
{
    addMusic(paths, {});
}

void MainWindow::addMusic(const QStringList& paths, const QStringList& refused)
{
    // Times counted in the background are told when the last of them is known.
    const QStringList unreadable =
        paths.isEmpty() ? QStringList()
                        : m_project.addMusicFiles(paths, programFolder() + silentFileName());
    // Files whose time could not be read at once are reported now; files counted in the background
    // come later through playTimeCounted.
    showMusicWithoutPlayTime(unreadable, refused);
}

void MainWindow::playTimeCounted(const QString& path, bool known)
{
    // Called once per file counted; each call updates the totals. With three files counted
    // together and the second unknown, no message follows the first two calls, and the third shows
    // one listing the second file.
    if (!known)
        m_musicWithoutPlayTime.append(path);
    refreshTotals();
    // One message for all the files counted together (added at once, or a project's music).
    if (m_project.countingPlayTimes() || m_musicWithoutPlayTime.isEmpty())
        return;
    // std::exchange empties the list before the message is shown, so a later batch starts with no
    // leftover names.
    showMusicWithoutPlayTime(std::exchange(m_musicWithoutPlayTime, {}), {});
}

void MainWindow::showMusicWithoutPlayTime(const QStringList& withoutTime,
                                          const QStringList& refused)
{
    QStringList parts;
    if (!refused.isEmpty())
        parts.append(QStringLiteral("Only MP3 and WAV files can be added to the soundtrack; these "
                                    "were not added:\n%1")
                         .arg(refused.join(QLatin1Char('\n'))));
    // When both lists have entries they form one warning, the two parts separated by a blank line;
    // with both empty nothing is shown.
    if (!withoutTime.isEmpty())
        parts.append(QStringLiteral("The play time of these files could not be read; they count "
                                    "as 0 seconds:\n%1")
                         .arg(withoutTime.join(QLatin1Char('\n'))));
    if (!parts.isEmpty())
        m_environment.dialogs->showMessage(this, MessageKind::Warning,
                                           parts.join(QStringLiteral("\n\n")));
}

void MainWindow::removeSoundtrackRow()
{
    m_project.removeSoundtrackRow(m_soundtrackPage->selectedRow());
}

void MainWindow::clearSoundtrack()
{
    m_project.clearSoundtrack();
}

void MainWindow::useSilentSoundtrack()
{
    m_project.setSilentSoundtrack(programFolder() + silentFileName());
}

void MainWindow::selectAllSoundtrackRows()
{
    m_soundtrackPage->selectAllRows();
}

void MainWindow::unselectAllSoundtrackRows()
{
    m_soundtrackPage->unselectAllRows();
}

void MainWindow::playSoundtrackRow()
{
    const int row = m_soundtrackPage->selectedRow();
    // A negative row means no row is selected, and nothing is played.
    if (row < 0) {
        m_environment.dialogs->showMessage(
            this, MessageKind::Information,
            QStringLiteral("You have to choose the music/sound file to play!"));
        return;
    }
    // The status bar's temporary message is cleared before the player starts.
    statusBar()->clearMessage();
    m_environment.soundPlayer->play(m_project.soundtrackRow(row).path);
}

void MainWindow::stopSoundtrack()
{
    m_environment.soundPlayer->stop();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!offerToSaveChanges()) {
        // Ignoring the event keeps the window open and the program running.
        event->ignore();
        return;
    }
    // A floating tool window would otherwise refuse and keep the program alive.
    for (ToolDock* dock : {m_transitionDock, m_listDock, m_pictureDock})
        dock->allowClosing();
    // The window's place is kept before the music stops and the base class closes the window.
    keepWindowPlace();
    m_environment.soundPlayer->stop();
    QMainWindow::closeEvent(event);
}

// --- Dropped files -----------------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags that carry the thumbnail view's own picture format are not accepted, so a drag that
    // starts in the picture list is not taken as files dropped on the window.
    if (event->mimeData()->hasUrls() &&
        !event->mimeData()->hasFormat(ThumbnailView::pictureMimeType()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Only local files are kept; web addresses among the URLs are passed over without a message.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // Accepted even when no local file remains, in which case nothing happens.
    event->acceptProposedAction();
    if (paths.isEmpty())
        return;
    // A project file dropped on either page opens it.
    if (paths.size() == 1 &&
        QFileInfo(paths.first()).suffix().compare(u"psp", Qt::CaseInsensitive) == 0) {
        openProjectFile(paths.first());
        return;
    }
    if (currentPage() == Page::Image) {
        // On the Image page every dropped file is offered as a picture; files the project cannot
        // take are named in addPictureFiles' warning.
        addPictureFiles(paths);
        return;
    }
    QStringList music;
    QStringList others;
    for (const QString& path : paths)
        (isMusicFile(path) ? music : others).append(path);
    // One message for everything that went wrong with the files dropped together.
    addMusic(music, others);
}

// --- Start-up checks ---------------------------------------------------------------------------

void MainWindow::checkGraphicsLibrary()
{
    if (graphicsLibraryMessageNeeded(graphicsLibraryVersion()))
        m_environment.dialogs->showMessage(this, MessageKind::Information,
                                           graphicsLibraryMessage());
}

void MainWindow::startColorDepthCheck()
{
    // Parented to the window, so the timer is deleted with it; main starts this only after the
    // window is shown and pending events are handled.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer3"));
    timer->setSingleShot(true);
    // Fires once, 1000 ms after start.
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &MainWindow::showColorDepthWarning);
    timer->start();
}

void MainWindow::showColorDepthWarning()
{
    const int colorDepth = desktopColorDepth();
    // When the desktop's colour depth needs no warning, no dialog opens.
    if (!colorDepthWarningNeeded(colorDepth))
        return;
    ColorDepthDialog dialog(
        colorDepth, [this](const QString& address) { openWebPage(address); }, this);
    dialog.exec();
}

void MainWindow::refuseToolWindowClose(QWidget* parent, const QString& text)
{
    // The message is parented to the window passed in, not necessarily the main window.
    m_environment.dialogs->showMessage(parent, MessageKind::Information, text);
}

// --- Outside programs, help and web pages ------------------------------------------------------

QString MainWindow::authoringProgram() const
{
    // The program folder ends in "/", so this is the folder followed directly by the file name.
    return programFolder() + QStringLiteral("discarra");
}

bool MainWindow::authoringInstalled() const
{
    // False both when the file is missing and when it exists but cannot be run; both are reported
    // as not installed.
    return QFileInfo(authoringProgram()).isExecutable();
}

void MainWindow::startAuthoring()
{
    // The maker's authoring program lies beside this one.
    const QString program = authoringProgram();
    // Stays empty only when the program started, in which case no message is shown.
    QString problem;
    if (!authoringInstalled())
        problem = QStringLiteral("The DVD authoring program is not installed (%1 was not found).")
                      .arg(QDir::toNativeSeparators(program));
    else if (!QProcess::startDetached(program, {}))
        problem = QStringLiteral("The DVD authoring program %1 could not be started.")
                      .arg(QDir::toNativeSeparators(program));
    if (problem.isEmpty())
        return;
    m_environment.dialogs->showMessage(
        this, MessageKind::Information,
        problem + QStringLiteral("\n\nLumetta makes the disc image itself: convert the show to "
                                 "a DVD, SVCD or VCD type, then choose \"Make Disc Image\" in "
                                 "the message at the end, or Action > Make Disc Image..."));
}

void MainWindow::showHelpContents()
{
    const QString contents = programFolder() + QStringLiteral("help/index.html");
    // Checked first, so a missing help file gets its own warning instead of a browser failure.
    if (!QFileInfo::exists(contents)) {
        m_environment.dialogs->showMessage(
            this, MessageKind::Warning,
            QStringLiteral("The help file %1 is missing.").arg(contents));
        return;
    }
    // openUrl gives false when the desktop could not open the page.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(contents)))
        m_environment.dialogs->showMessage(this, MessageKind::Warning,
                                           QStringLiteral("Couldn't launch default browser"));
}

void MainWindow::showAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::openWebPage(const QString& address)
{
    // Handed to the desktop as a URL; never part of a command line.
    if (!QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)))
        m_environment.dialogs->showMessage(this, MessageKind::Warning,
                                           QStringLiteral("Couldn't launch default browser"));
}

} // namespace lumetta
