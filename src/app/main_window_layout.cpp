// The main window's construction: menus, tool bars, pages, totals, status bar and the docked
// tool windows. The commands themselves are in main_window.cpp.

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/dock_site.h"
#include "app/image_page.h"
#include "app/main_window.h"
#include "app/soundtrack_page.h"
#include "app/tool_buttons.h"
#include "app/totals_panel.h"
#include "gui_support/sound_player.h"
#include "gui_support/user_dialogs.h"
#include "project/project.h"
#include "windows/caption_editor.h"
#include "windows/first_frame_dialog.h"
#include "windows/image2_form.h"
#include "windows/listview_form.h"
#include "windows/slide_show_preview.h"
#include "windows/tool_dock.h"
#include "windows/transition_form.h"
#include "windows/transition_icons.h"

// The program's picture and icon live in a resource of this static library; the linker keeps
// them only when something refers to them.
static void initResources()
{
    // The constructor calls this. The macro has to be used outside any namespace, which is why
    // this helper sits above namespace lumetta.
    Q_INIT_RESOURCE(lumetta);
}

namespace lumetta {

namespace {

// The main window's place and size, kept apart from the values the authoring program shares.
const QString kGeometryKey = QStringLiteral("Lumetta/MainWindowGeometry");

// Every menu entry gets an object name besides its visible caption. The action is owned by the
// menu and returned so the caller can connect it or give it a shortcut.
QAction* addItem(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

// A hidden entry still exists, keeps its name and can still be connected; setVisible(false) only
// keeps it out of the menu.
QAction* addHiddenItem(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* action = addItem(menu, name, caption);
    action->setVisible(false);
    return action;
}

} // namespace

// Keeps a menu entry and its tool bar button in step. Both pointers must already be set:
// createMenus sets menuItem and createTopToolBar sets button, and the constructor runs both before
// it first enables a group.
void CommandGroup::setEnabled(bool enabled) const
{
    menuItem->setEnabled(enabled);
    button->setEnabled(enabled);
}

// True only when both halves are enabled, so a group with just one side switched on reads as
// disabled.
bool CommandGroup::isEnabled() const
{
    return menuItem->isEnabled() && button->isEnabled();
}

MainWindow::MainWindow(Project& project, MainWindowEnvironment environment, QWidget* parent)
    : QMainWindow(parent), m_project(project), m_environment(std::move(environment)),
      m_transitionIcons(std::make_unique<TransitionIcons>())
{
    initResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Lumetta"));
    setAcceptDrops(true);

    // Copied before createPages runs, because createToolWindows hands this output type to the
    // caption editor.
    m_conversionChoices.outputType = m_environment.settings.outputType;

    createMenus();
    createTopToolBar();
    // Made before the pages: createToolWindows gives m_popupMenu to the list form, and the
    // soundtrack page's right-click handler pops it up.
    createContextMenu();

    createPages();
    createStatusBar();

    // The window follows the project, whichever command, window or undo changed it.
    connect(&m_project, &Project::picturesChanged, this, &MainWindow::followPictures);
    connect(&m_project, &Project::soundtrackChanged, this, &MainWindow::refreshTotals);
    connect(&m_project, &Project::firstFrameFileChanged, this, &MainWindow::refreshTotals);
    connect(&m_project, &Project::historyChanged, this, &MainWindow::updateUndoItems);
    connect(&m_project, &Project::playTimeCounted, this, &MainWindow::playTimeCounted);
    // createPages connects the image page's request to this signal, and the first-frame dialog
    // answers it here.
    connect(this, &MainWindow::firstFrameRequested, this,
            [this] { FirstFrameDialog::ask(this, m_project, *m_environment.dialogs); });
    // These connections need m_listviewForm, which exists only once createPages has run.
    connect(m_listviewForm, &ListviewForm::filesDropped, this, &MainWindow::addPictureFiles);
    // The Action menu and the tool bar both emit this signal. The preview gets pointers into this
    // window's state, including the stop-music choice, plus a callback that switches to the Audio
    // page.
    connect(this, &MainWindow::previewRequested, this, [this] {
        runSlideShowPreview({.parent = this,
                             .project = &m_project,
                             .player = m_environment.soundPlayer,
                             .dialogs = m_environment.dialogs,
                             .stopMusicAtEnd = &m_conversionChoices.stopMusicAtEnd,
                             .showAudioPage = [this] {
                                 showPage(Page::Audio);
                             }});
    });
    // All the damaged pictures the list form reports appear in a single warning, one per line.
    connect(m_listviewForm, &ListviewForm::picturesDamaged, this, [this](const QStringList& found) {
        m_environment.dialogs->showMessage(
            this, MessageKind::Warning,
            QStringLiteral("These pictures are damaged and show only as far as they could be "
                           "decoded:\n%1")
                .arg(found.join(QLatin1Char('\n'))));
    });
    connect(&m_project, &Project::unsavedChangesChanged, this, &MainWindow::updateWindowTitle);
    connect(&m_project, &Project::projectFileNameChanged, this, &MainWindow::updateWindowTitle);
    // Playback errors show as a temporary status bar message. That message covers the two left
    // panels but not the permanent one on the right. The lambda captures this, so the destructor
    // removes it again.
    m_environment.soundPlayer->setErrorNotice(
        [this](const QString& message) { statusBar()->showMessage(message); });

    // New, Open and Save start enabled and Stop starts disabled; setProjectCommandsEnabled
    // switches the project commands off as a set.
    m_newGroup.setEnabled(true);
    m_openGroup.setEnabled(true);
    m_saveGroup.setEnabled(true);
    setProjectCommandsEnabled(false);
    m_stopGroup.setEnabled(false);
    // The project's signals report only later changes, so these three calls bring the window in
    // line with the project as it already is.
    followPictures();
    updateUndoItems();
    updateWindowTitle();

    // The smallest size at which every control still fits.
    setMinimumSize(640, 463);
    // Must run after setMinimumSize, because placeWindow grows any computed size to at least
    // minimumSize().
    placeWindow();
}

void MainWindow::placeWindow()
{
    // A saved place wins over the computed one when a store exists and Qt accepts the bytes. An
    // empty or unreadable value makes restoreGeometry return false, and the code falls through to
    // compute a place.
    if (m_environment.settingsStore != nullptr &&
        restoreGeometry(m_environment.settingsStore->value(kGeometryKey).toByteArray()))
        return;
    const QScreen* screen = QApplication::primaryScreen();
    if (screen == nullptr) {
        // With no primary screen there is nothing to centre on, so the window takes its minimum
        // size and stays where it is.
        resize(minimumSize());
        return;
    }
    // Most of a large screen, room left around it; all of a small one (where the chooser's
    // labels and the thumbnails need every pixel); never below the smallest size.
    const QRect available = screen->availableGeometry();
    const QSize decorations(8, 40); // the window system's borders and caption bar
    // Width decides the case. A 1920x1080 area gives 85%, which is 1632x918. A 1366x728 area gives
    // 1358x688 (8 and 40 less). Anything that would fall below 640x463 becomes exactly that.
    const QSize size =
        (available.width() >= 1600 ? available.size() * 0.85 : available.size() - decorations)
            .expandedTo(minimumSize());
    resize(size);
    // Before the window is shown, frameGeometry may not include the decorations yet, so the
    // rectangle is at least the client size. It is centred on the available area, and its top-left
    // is clamped so a window larger than the area starts at the area's corner rather than off
    // screen.
    QRect placed(QPoint(0, 0), frameGeometry().size().expandedTo(size));
    placed.moveCenter(available.center());
    move(std::max(placed.left(), available.left()), std::max(placed.top(), available.top()));
}

// Stores the current geometry under the same key placeWindow reads, so the next start restores
// this place. Without a settings store it does nothing.
void MainWindow::keepWindowPlace()
{
    if (m_environment.settingsStore != nullptr)
        m_environment.settingsStore->setValue(kGeometryKey, saveGeometry());
}

MainWindow::~MainWindow()
{
    // The player outlives the window.
    m_environment.soundPlayer->setErrorNotice({});
}

// Builds the menu bar. Entries that have a tool bar twin (New, Open, Save, Convert, Stop, Preview,
// Play) are stored in their CommandGroups, so the two are always enabled together.
void MainWindow::createMenus()
{
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QAction* newItem = addItem(file, QStringLiteral("Load1"), QStringLiteral("&New"));
    newItem->setShortcut(QKeySequence::New);
    connect(newItem, &QAction::triggered, this, &MainWindow::newProject);
    QAction* openItem = addItem(file, QStringLiteral("Load2"), QStringLiteral("&Open"));
    openItem->setShortcut(QKeySequence::Open);
    connect(openItem, &QAction::triggered, this, &MainWindow::openProject);
    QAction* saveItem = addItem(file, QStringLiteral("Save1"), QStringLiteral("&Save"));
    saveItem->setShortcut(QKeySequence::Save);
    connect(saveItem, &QAction::triggered, this, &MainWindow::saveProject);
    addHiddenItem(file, QStringLiteral("SaveAs1"), QStringLiteral("Save &As"));
    file->addSeparator();
    QAction* exitItem = addItem(file, QStringLiteral("Exit1"), QStringLiteral("E&xit"));
    connect(exitItem, &QAction::triggered, this, &QWidget::close);
    m_newGroup.menuItem = newItem;
    m_openGroup.menuItem = openItem;
    m_saveGroup.menuItem = saveItem;

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    m_undoItem = addItem(edit, QStringLiteral("Undo1"), QStringLiteral("&Undo"));
    // setShortcuts with a standard key takes every binding the platform defines for Undo, not just
    // the first; Redo below works the same way.
    m_undoItem->setShortcuts(QKeySequence::Undo);
    // Undo and Redo call the project directly rather than a slot of this window.
    connect(m_undoItem, &QAction::triggered, &m_project, &Project::undo);
    m_redoItem = addItem(edit, QStringLiteral("Redo1"), QStringLiteral("&Redo"));
    m_redoItem->setShortcuts(QKeySequence::Redo);
    connect(m_redoItem, &QAction::triggered, &m_project, &Project::redo);
    edit->addSeparator();
    connect(addItem(edit, QStringLiteral("Add1"), QStringLiteral("&Add")), &QAction::triggered,
            this, &MainWindow::addToCurrentPage);
    QAction* removeItem = addItem(edit, QStringLiteral("Remove1"), QStringLiteral("&Remove"));
    removeItem->setShortcut(QKeySequence::Delete);
    connect(removeItem, &QAction::triggered, this, &MainWindow::removeFromCurrentPage);
    connect(addItem(edit, QStringLiteral("Clear1"), QStringLiteral("&Clear")), &QAction::triggered,
            this, &MainWindow::clearCurrentPage);
    edit->addSeparator();
    QAction* selectAllItem =
        addItem(edit, QStringLiteral("Convert1"), QStringLiteral("&Select all"));
    selectAllItem->setShortcut(QKeySequence::SelectAll);
    connect(selectAllItem, &QAction::triggered, this, &MainWindow::selectAllOnCurrentPage);
    connect(addItem(edit, QStringLiteral("Unseletall1"), QStringLiteral("&Unselet all")),
            &QAction::triggered, this, &MainWindow::unselectAllOnCurrentPage);

    // The three Effects entries share one handler and pass it the assignment kind; the context
    // menu repeats the same three.
    QMenu* effects = bar->addMenu(QStringLiteral("Transition E&ff&ects"));
    connect(addItem(effects, QStringLiteral("None1"), QStringLiteral("&None")), &QAction::triggered,
            this, [this] { assignTransitionsToSelection(TransitionAssignment::None); });
    connect(addItem(effects, QStringLiteral("Random1"), QStringLiteral("&Random")),
            &QAction::triggered, this,
            [this] { assignTransitionsToSelection(TransitionAssignment::Random); });
    connect(addItem(effects, QStringLiteral("Serial1"), QStringLiteral("&Serial")),
            &QAction::triggered, this,
            [this] { assignTransitionsToSelection(TransitionAssignment::Serial); });

    QMenu* action = bar->addMenu(QStringLiteral("&Action"));
    QAction* convertItem = addItem(action, QStringLiteral("Convert2"), QStringLiteral("&Convert"));
    connect(convertItem, &QAction::triggered, this, &MainWindow::convertRequested);
    QAction* stopItem = addItem(action, QStringLiteral("N3"), QStringLiteral("&Stop"));
    connect(stopItem, &QAction::triggered, this, &MainWindow::stopConversionRequested);
    action->addSeparator();
    QAction* previewItem = addItem(action, QStringLiteral("Preview1"), QStringLiteral("Pre&view"));
    connect(previewItem, &QAction::triggered, this, &MainWindow::previewRequested);
    // This separator goes with the hidden Play entry just below it and is hidden along with it.
    action->addSeparator()->setVisible(false);
    QAction* playItem = addHiddenItem(action, QStringLiteral("Play1"), QStringLiteral("&Play"));
    action->addSeparator();
    m_makeDiscImageItem =
        addItem(action, QStringLiteral("MakeDiscImage1"), QStringLiteral("Make &Disc Image..."));
    // Make Disc Image starts disabled; nothing here enables it.
    m_makeDiscImageItem->setEnabled(false);
    connect(m_makeDiscImageItem, &QAction::triggered, this, &MainWindow::makeDiscImageRequested);
    QAction* authoringItem =
        addItem(action, QStringLiteral("DVDAuthoring1"), QStringLiteral("DVD &Authoring"));
    connect(authoringItem, &QAction::triggered, this, &MainWindow::startAuthoring);
    // Authoring stays enabled even when the program is missing; only the status tip tells the
    // user, and startAuthoring is still reached.
    if (!authoringInstalled())
        authoringItem->setStatusTip(QStringLiteral("The DVD authoring program is not installed"));
    m_convertGroup.menuItem = convertItem;
    m_stopGroup.menuItem = stopItem;
    m_previewGroup.menuItem = previewItem;
    m_playGroup.menuItem = playItem;

    QMenu* tool = bar->addMenu(QStringLiteral("Tool"));
    // Hiding the menu's own action removes the whole Tool menu from the bar while its entries
    // still exist; the Language menu below is hidden the same way.
    tool->menuAction()->setVisible(false);
    addItem(tool, QStringLiteral("Option1"), QStringLiteral("&Option"));
    addItem(tool, QStringLiteral("Preprocess1"),
            QStringLiteral("&Pre-process the large size pictures"))
        ->setEnabled(false);

    QMenu* language = bar->addMenu(QStringLiteral("&Language"));
    language->menuAction()->setVisible(false);
    addItem(language, QStringLiteral("English1"), QStringLiteral("&English"));
    addItem(language, QStringLiteral("French1"), QStringLiteral("&Fench"));
    addItem(language, QStringLiteral("German1"), QStringLiteral("&Gemany"));
    addItem(language, QStringLiteral("Spanish1"), QStringLiteral("&Spanish"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    QAction* contents = addItem(help, QStringLiteral("Content1"), QStringLiteral("&Content"));
    contents->setShortcut(QKeySequence::HelpContents);
    connect(contents, &QAction::triggered, this, &MainWindow::showHelpContents);
    help->addSeparator()->setVisible(false);
    connect(addHiddenItem(help, QStringLiteral("ShowHowTo1"),
                          QStringLiteral("&Show you how to make your VCD/SVCD/DVD")),
            &QAction::triggered, this, &MainWindow::showHelpContents);
    help->addSeparator();
    connect(addItem(help, QStringLiteral("About1"), QStringLiteral("&About")), &QAction::triggered,
            this, &MainWindow::showAbout);
}

// The tool bar cannot be moved or floated and shows text under 32-pixel icons. Its
// PreventContextMenu policy stops a right-click on it from reaching the main window's own context
// menu.
void MainWindow::createTopToolBar()
{
    auto* toolBar = new QToolBar(QStringLiteral("Main"), this);
    toolBar->setObjectName(QStringLiteral("ToolBar2"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(32, 32));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolBar);

    // Every button goes through this lambda, which gives it a minimum size of 57x52. Preview and
    // Authoring pass an empty theme name and their own icon instead.
    const auto add = [&](const QString& name, const QString& caption, const QString& hint,
                         const QString& icon, const QIcon& ownIcon = QIcon()) {
        QToolButton* button = addToolButton(toolBar, name, caption, hint, icon, ownIcon);
        button->setMinimumSize(57, 52);
        return button;
    };
    m_newGroup.button =
        add(QStringLiteral("ToolButton4"), QStringLiteral("New"),
            QStringLiteral("Open a new project file"), QStringLiteral("document-new"));
    m_openGroup.button =
        add(QStringLiteral("ToolButton10"), QStringLiteral("Open"),
            QStringLiteral("Open a project file"), QStringLiteral("document-open"));
    m_saveGroup.button =
        add(QStringLiteral("ToolButton12"), QStringLiteral("Save"),
            QStringLiteral("Save a project file"), QStringLiteral("document-save"));
    toolBar->addSeparator();
    m_convertGroup.button = add(QStringLiteral("ToolButton15"), QStringLiteral("Convert"),
                                QStringLiteral("Convert"), QStringLiteral("media-record"));
    toolBar->addSeparator();
    m_previewGroup.button = add(QStringLiteral("ToolButton13"), QStringLiteral("  Preview  "),
                                QStringLiteral("Preview"), QString(), previewIcon());
    QToolButton* authoring = add(QStringLiteral("ToolButton18"), QStringLiteral("Authoring"),
                                 QStringLiteral("DVD Authoring"), QString(), authoringIcon());
    toolBar->addSeparator();
    m_stopGroup.button =
        add(QStringLiteral("ToolButton19"), QStringLiteral("Stop"),
            QStringLiteral("Stop converting"), QStringLiteral("media-playback-stop"));
    m_playGroup.button = add(QStringLiteral("ToolButton20"), QStringLiteral("Play"),
                             QStringLiteral("Play"), QStringLiteral("media-playback-start"));
    // Stop and Play stay hidden: their commands live in the conversion's progress window.
    for (QToolButton* hidden : {m_stopGroup.button, m_playGroup.button}) {
        for (QAction* action : toolBar->actions()) {
            if (toolBar->widgetForAction(action) == hidden)
                action->setVisible(false);
        }
    }

    connect(m_newGroup.button, &QToolButton::clicked, this, &MainWindow::newProject);
    connect(m_openGroup.button, &QToolButton::clicked, this, &MainWindow::openProject);
    connect(m_saveGroup.button, &QToolButton::clicked, this, &MainWindow::saveProject);
    connect(m_convertGroup.button, &QToolButton::clicked, this, &MainWindow::convertRequested);
    connect(m_previewGroup.button, &QToolButton::clicked, this, &MainWindow::previewRequested);
    connect(authoring, &QToolButton::clicked, this, &MainWindow::startAuthoring);
    if (!authoringInstalled())
        authoring->setToolTip(QStringLiteral("DVD Authoring (the authoring program is not "
                                             "installed)"));
    // Stop is connected although its button is hidden; its group is still switched together with
    // the Action menu entry.
    connect(m_stopGroup.button, &QToolButton::clicked, this, &MainWindow::stopConversionRequested);
}

// Fills the central area with the two tab pages above the totals panel, with no margins or
// spacing. The image page's requests go to this window's slots, and its dock site gets the tool
// windows before the soundtrack page is made.
void MainWindow::createPages()
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    m_imagePage = new ImagePage;
    connect(m_imagePage, &ImagePage::addRequested, this, &MainWindow::addPictures);
    connect(m_imagePage, &ImagePage::removeRequested, this, &MainWindow::removePictures);
    connect(m_imagePage, &ImagePage::clearRequested, this, &MainWindow::clearPictures);
    connect(m_imagePage, &ImagePage::refreshRequested, this, &MainWindow::refreshPictures);
    connect(m_imagePage, &ImagePage::firstFrameRequested, this, &MainWindow::firstFrameRequested);
    createToolWindows(m_imagePage->dockSite());

    m_soundtrackPage = new SoundtrackPage(m_project);
    connect(m_soundtrackPage, &SoundtrackPage::addRequested, this, &MainWindow::addSoundtrack);
    connect(m_soundtrackPage, &SoundtrackPage::removeRequested, this,
            &MainWindow::removeSoundtrackRow);
    connect(m_soundtrackPage, &SoundtrackPage::clearRequested, this, &MainWindow::clearSoundtrack);
    connect(m_soundtrackPage, &SoundtrackPage::silenceRequested, this,
            &MainWindow::useSilentSoundtrack);
    connect(m_soundtrackPage, &SoundtrackPage::playRequested, this, &MainWindow::playSoundtrackRow);
    connect(m_soundtrackPage, &SoundtrackPage::stopRequested, this, &MainWindow::stopSoundtrack);
    connect(m_soundtrackPage, &SoundtrackPage::contextMenuRequested, this,
            [this](const QPoint& position) { m_popupMenu->popup(position); });

    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->setDocumentMode(true);
    m_pages->addTab(m_imagePage, themeIcon(QStringLiteral("image-x-generic"), QStyle::SP_FileIcon),
                    QStringLiteral("      Image      "));
    m_pages->addTab(m_soundtrackPage,
                    themeIcon(QStringLiteral("audio-x-generic"), QStyle::SP_MediaVolume),
                    QStringLiteral("      Audio      "));
    m_pages->setCurrentIndex(0);
    // Stretch 1 gives the tabs all spare height, so the totals panel keeps its own height below
    // them.
    centralLayout->addWidget(m_pages, 1);
    m_totalsPanel = new TotalsPanel(central);
    centralLayout->addWidget(m_totalsPanel);
    setCentralWidget(central);
}

void MainWindow::createToolWindows(DockSite* dockSite)
{
    // The same close-refusing callback is given to all three docks; it forwards the parent and
    // text to refuseToolWindowClose.
    const auto refuse = [this](QWidget* parent, const QString& text) {
        refuseToolWindowClose(parent, text);
    };
    // Docked in this order: the chooser, the picture list, the picture window. The chooser
    // assigns to the pictures selected in the list, so the list is made first.
    m_listviewForm = new ListviewForm(m_project, *m_transitionIcons);
    m_listviewForm->setContextMenu(m_popupMenu);
    m_transitionForm = new TransitionForm(m_project, *m_transitionIcons, *m_listviewForm);
    m_transitionDock =
        new ToolDock(QStringLiteral("Transition Effects"), m_transitionForm, refuse, dockSite);
    m_transitionDock->setObjectName(QStringLiteral("TransitionEffectsDock"));

    m_listDock = new ToolDock(QStringLiteral("List of Pictures"), m_listviewForm, refuse, dockSite);
    m_listDock->setObjectName(QStringLiteral("ListOfPicturesDock"));

    // Image2Form takes both the list and the chooser, so it has to be made last.
    m_image2Form = new Image2Form(m_project, *m_listviewForm, *m_transitionForm);
    // A cleared picture-and-transition view reaches the picture form only through this signal.
    connect(this, &MainWindow::pictureTransitionViewCleared, m_image2Form,
            &Image2Form::clearPictures);
    m_image2Form->captionEditor()->setOutputType(m_conversionChoices.outputType);
    m_pictureDock = new ToolDock(QStringLiteral("Picture"), m_image2Form, refuse, dockSite);
    m_pictureDock->setObjectName(QStringLiteral("PictureDock"));
    // The chooser as wide as its labels need, where the window has room for it.
    dockSite->arrange(m_transitionDock, m_listDock, m_pictureDock,
                      m_transitionDock->sizeHint().width(), 220);
}

// Builds three fixed-width panels: status text, a holder for the progress bar, and a right-aligned
// label. The label is added as permanent, so showMessage covers the first two panels but never the
// third.
void MainWindow::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);

    m_statusText = new QLabel(bar);
    m_statusText->setObjectName(QStringLiteral("StatusPanel0"));
    m_statusText->setFixedWidth(250);
    bar->addWidget(m_statusText);

    auto* middle = new QWidget(bar);
    middle->setObjectName(QStringLiteral("StatusPanel1"));
    middle->setFixedWidth(300);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(3, 2, 1, 2);
    // The conversion's progress bar lives in the second panel and shows only while converting.
    m_conversionProgress = new QProgressBar(middle);
    m_conversionProgress->setObjectName(QStringLiteral("ProgressBar1"));
    // Runs from 0 to 100 without text. The bar starts hidden and at zero, so showing it begins
    // from an empty bar.
    m_conversionProgress->setRange(0, 100);
    m_conversionProgress->setValue(0);
    m_conversionProgress->setTextVisible(false);
    m_conversionProgress->hide();
    middleLayout->addWidget(m_conversionProgress);
    bar->addWidget(middle);

    auto* last = new QLabel(bar);
    last->setObjectName(QStringLiteral("StatusPanel2"));
    last->setFixedWidth(50);
    last->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addPermanentWidget(last);
}

// The right-click menu shared by the picture list and the soundtrack table. Its entries reach the
// same slots as the Edit and Effects menus, and the last three set or clear captions from the
// selected pictures' file names.
void MainWindow::createContextMenu()
{
    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu2"));
    QMenu* menu = m_popupMenu;
    connect(addItem(menu, QStringLiteral("PopupAdd"), QStringLiteral("&Add")), &QAction::triggered,
            this, &MainWindow::addToCurrentPage);
    connect(addItem(menu, QStringLiteral("PopupRemove"), QStringLiteral("&Remove")),
            &QAction::triggered, this, &MainWindow::removeFromCurrentPage);
    connect(addItem(menu, QStringLiteral("PopupClear"), QStringLiteral("&Clear")),
            &QAction::triggered, this, &MainWindow::clearCurrentPage);
    menu->addSeparator();
    connect(addItem(menu, QStringLiteral("PopupSelectAll"), QStringLiteral("&Select All")),
            &QAction::triggered, this, &MainWindow::selectAllOnCurrentPage);
    connect(addItem(menu, QStringLiteral("PopupUnselectAll"), QStringLiteral("&Unselect All")),
            &QAction::triggered, this, &MainWindow::unselectAllOnCurrentPage);
    menu->addSeparator();
    connect(addItem(menu, QStringLiteral("PopupNoEffect"), QStringLiteral("&No Effect")),
            &QAction::triggered, this,
            [this] { assignTransitionsToSelection(TransitionAssignment::None); });
    connect(addItem(menu, QStringLiteral("PopupRandom"), QStringLiteral("Rand&om")),
            &QAction::triggered, this,
            [this] { assignTransitionsToSelection(TransitionAssignment::Random); });
    connect(addItem(menu, QStringLiteral("PopupSerial"), QStringLiteral("S&erial")),
            &QAction::triggered, this,
            [this] { assignTransitionsToSelection(TransitionAssignment::Serial); });
    menu->addSeparator();
    connect(addItem(menu, QStringLiteral("PopupNameAsText"),
                    QStringLiteral("Add the p&icture name as the text")),
            &QAction::triggered, this, &MainWindow::setCaptionsFromFileNames);
    connect(addItem(menu, QStringLiteral("PopupNameNoExtensionAsText"),
                    QStringLiteral("Add the picture name (no e&xtension) as the text")),
            &QAction::triggered, this, &MainWindow::setCaptionsFromFileNamesWithoutExtension);
    connect(addItem(menu, QStringLiteral("PopupClearText"), QStringLiteral("Clear a&ll the text")),
            &QAction::triggered, this, &MainWindow::clearCaptions);
}

} // namespace lumetta
