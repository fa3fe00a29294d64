#pragma once

#include <memory>

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include "app/startup_settings.h"
#include "convert/conversion_options.h"
#include "project/transition_assignment.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSettings;
class QTabWidget;
class QToolButton;

namespace lumetta {

class DockSite;
class Image2Form;
class ImagePage;
class ListviewForm;
class Project;
class SoundPlayer;
class SoundtrackPage;
class ToolDock;
class TotalsPanel;
class TransitionForm;
class TransitionIcons;
class UserDialogs;

// What the main window works with besides the project: the dialogs (replaced in tests), the
// music player, the folder of the companion files and the settings read at start.
struct MainWindowEnvironment
{
    UserDialogs* dialogs = nullptr;
    SoundPlayer* soundPlayer = nullptr;
    QString programFolder; // ends in "/"
    StartupSettings settings;
    // Where the window keeps its place and size between runs; none in tests.
    QSettings* settingsStore = nullptr;
};

// A menu item and a tool button that are always enabled or disabled together.
struct CommandGroup
{
    QAction* menuItem = nullptr;
    QToolButton* button = nullptr;

    void setEnabled(bool enabled) const;
    bool isEnabled() const;
};

// The "Lumetta" main window: menus and tool bars, the Image page with the docked tool windows,
// the Audio page with the soundtrack, the totals and the status bar. The pages and panels are
// classes of their own; this window wires them together and runs the commands, which edit the
// project through the Project object, while the windows follow the project's signals.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(Project& project, MainWindowEnvironment environment, QWidget* parent = nullptr);
    ~MainWindow() override;

    Project& project() const { return m_project; }
    const QString& programFolder() const { return m_environment.programFolder; }
    // The choices the conversion dialog starts from and the preview follows (stopMusicAtEnd);
    // the last confirmed ones, for the run only.
    ConversionOptions& conversionChoices() { return m_conversionChoices; }
    // The output file last confirmed for each project file (by the project's file name).
    QHash<QString, QString>& outputFiles() { return m_outputFiles; }

    TransitionForm* transitionForm() const { return m_transitionForm; }
    ListviewForm* listviewForm() const { return m_listviewForm; }
    Image2Form* image2Form() const { return m_image2Form; }

    enum class Page
    {
        Image = 0,
        Audio = 1,
    };
    Page currentPage() const;
    void showPage(Page page);

    // Command groups.
    CommandGroup newGroup() const { return m_newGroup; }
    CommandGroup openGroup() const { return m_openGroup; }
    CommandGroup saveGroup() const { return m_saveGroup; }
    CommandGroup previewGroup() const { return m_previewGroup; }
    CommandGroup convertGroup() const { return m_convertGroup; }
    CommandGroup stopGroup() const { return m_stopGroup; }
    // "Make Disc Image..." in the Action menu; disabled until a conversion has completed.
    QAction* makeDiscImageItem() const { return m_makeDiscImageItem; }
    // Convert, Preview and Play.
    void setProjectCommandsEnabled(bool enabled);
    // Edit > Undo and Redo, named after the step they take back or make again.
    QAction* undoItem() const { return m_undoItem; }
    QAction* redoItem() const { return m_redoItem; }

    // Shows the video and audio totals and their bars, and the first-frame button's glyph.
    void refreshTotals();
    void setStatusText(const QString& text);
    QProgressBar* conversionProgressBar() const { return m_conversionProgress; }

    // Start-up checks: the graphics library message (before the window is shown) and the colour
    // depth check one second after it is shown.
    void checkGraphicsLibrary();
    void startColorDepthCheck();

    // "*show.psp - Lumetta" while the show has changes its file lacks, "show.psp - Lumetta"
    // once saved, and plain "Lumetta" for an untouched untitled show.
    QString titleForProject() const;

public slots:
    // New, Open and closing the window first offer to save changes that were not saved.
    void newProject();
    void openProject();
    void openProjectFile(const QString& fileName);
    // Asks for the file name (the project's own name preset) and saves; false when cancelled or
    // when writing failed (the message says why).
    bool saveProject();

    // Edit commands, acting on the page shown.
    void addToCurrentPage();
    void removeFromCurrentPage();
    void clearCurrentPage();
    void selectAllOnCurrentPage();
    void unselectAllOnCurrentPage();

    void addPictures();
    void addPictureFiles(const QStringList& paths);
    void removePictures();
    void clearPictures();
    void refreshPictures();
    void selectAllPictures();
    void unselectAllPictures();
    void setCaptionsFromFileNames();
    void setCaptionsFromFileNamesWithoutExtension();
    void clearCaptions();

    void addSoundtrack();
    void addSoundtrackFiles(const QStringList& paths);
    void removeSoundtrackRow();
    void clearSoundtrack();
    void useSilentSoundtrack();
    void selectAllSoundtrackRows();
    void unselectAllSoundtrackRows();
    void playSoundtrackRow();
    void stopSoundtrack();

    // Starts the maker's DVD authoring program, or says that it is not installed and how
    // Lumetta makes a disc image itself.
    void startAuthoring();
    void showHelpContents();
    void showAbout();
    void openWebPage(const QString& address);
    // "None", "Random" and "Serial" on the selected pictures.
    void assignTransitionsToSelection(lumetta::TransitionAssignment assignment);

signals:
    // Commands handled by the conversion, preview and first-frame windows.
    void convertRequested();
    void makeDiscImageRequested();
    void stopConversionRequested();
    void previewRequested();
    void firstFrameRequested();
    // The last picture is gone: the picture window clears its transition view.
    void pictureTransitionViewCleared();

protected:
    // Closing the main window ends the program, after the offer to save unsaved changes.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Layout, in main_window_layout.cpp.
    void createMenus();
    void createTopToolBar();
    void createPages();
    void createStatusBar();
    void createContextMenu();
    void createToolWindows(DockSite* dockSite);

    // When the show has unsaved changes: asks to save them. False when the user cancelled (or
    // the save failed), so that the command goes no further.
    bool offerToSaveChanges();
    void loadProjectFile(const QString& fileName);
    void updateWindowTitle();
    // The totals, the project commands and the picture window follow the pictures.
    void followPictures();
    void updateUndoItems();

    // Music that was refused, and music whose play time could not be read, in one message.
    void addMusic(const QStringList& paths, const QStringList& refused);
    void showMusicWithoutPlayTime(const QStringList& withoutTime, const QStringList& refused);
    void playTimeCounted(const QString& path, bool known);

    // Opens where and as large as the window was left, or at a size that uses the screen.
    void placeWindow();
    // Keeps the window's place and size for the next run.
    void keepWindowPlace();

    QString authoringProgram() const;
    bool authoringInstalled() const;

    void runLargePictureCheck();
    void showColorDepthWarning();
    void refuseToolWindowClose(QWidget* parent, const QString& text);

    Project& m_project;
    MainWindowEnvironment m_environment;
    ConversionOptions m_conversionChoices;
    QHash<QString, QString> m_outputFiles;
    std::unique_ptr<TransitionIcons> m_transitionIcons;

    CommandGroup m_newGroup;
    CommandGroup m_openGroup;
    CommandGroup m_saveGroup;
    CommandGroup m_previewGroup;
    CommandGroup m_convertGroup;
    CommandGroup m_stopGroup;
    CommandGroup m_playGroup;
    QAction* m_makeDiscImageItem = nullptr;
    QAction* m_undoItem = nullptr;
    QAction* m_redoItem = nullptr;

    QTabWidget* m_pages = nullptr;
    ImagePage* m_imagePage = nullptr;
    SoundtrackPage* m_soundtrackPage = nullptr;
    TotalsPanel* m_totalsPanel = nullptr;
    QMenu* m_popupMenu = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_conversionProgress = nullptr;

    TransitionForm* m_transitionForm = nullptr;
    ListviewForm* m_listviewForm = nullptr;
    Image2Form* m_image2Form = nullptr;
    ToolDock* m_transitionDock = nullptr;
    ToolDock* m_listDock = nullptr;
    ToolDock* m_pictureDock = nullptr;
    // Music counted in the background without a readable play time, told once all are counted.
    QStringList m_musicWithoutPlayTime;
};

} // namespace lumetta
