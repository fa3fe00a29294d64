// The main window's construction: menus, tool bars, pages, totals, status bar and the docked
// tool windows. The commands themselves are in main_window.cpp.

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "project/project.h"
#include "windows/first_frame_dialog.h"
#include "windows/image2_form.h"
#include "windows/listview_form.h"
#include "windows/tool_dock.h"
#include "windows/transition_form.h"
#include "windows/transition_icons.h"

// The program's picture and icon live in a resource of this static library; the linker keeps
// them only when something refers to them.
static void initResources()
{
    Q_INIT_RESOURCE(lumetta);
}

namespace lumetta {

namespace {

QIcon themeIcon(const QString& name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

QStyle::StandardPixmap fallbackFor(const QString& iconName)
{
    if (iconName == u"document-new")
        return QStyle::SP_FileIcon;
    if (iconName == u"document-open")
        return QStyle::SP_DialogOpenButton;
    if (iconName == u"document-save")
        return QStyle::SP_DialogSaveButton;
    if (iconName == u"media-playback-start")
        return QStyle::SP_MediaPlay;
    if (iconName == u"media-playback-stop")
        return QStyle::SP_MediaStop;
    if (iconName == u"media-optical")
        return QStyle::SP_DriveDVDIcon;
    if (iconName == u"list-add")
        return QStyle::SP_FileDialogNewFolder;
    if (iconName == u"list-remove" || iconName == u"edit-clear")
        return QStyle::SP_TrashIcon;
    if (iconName == u"view-refresh")
        return QStyle::SP_BrowserReload;
    if (iconName == u"audio-volume-muted")
        return QStyle::SP_MediaVolumeMuted;
    if (iconName == u"media-record")
        return QStyle::SP_MediaSeekForward;
    return QStyle::SP_FileIcon;
}

QAction* addItem(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

QAction* addHiddenItem(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* action = addItem(menu, name, caption);
    action->setVisible(false);
    return action;
}

} // namespace

void CommandGroup::setEnabled(bool enabled) const
{
    menuItem->setEnabled(enabled);
    button->setEnabled(enabled);
}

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
    // The program's classic 8-point dialog font, as the desktop's normal sans-serif face.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    setFont(font);
    setAttribute(Qt::WA_WindowPropagation);
    setAcceptDrops(true);

    m_showSettings.outputTypeChoice = m_environment.settings.outputTypeChoice;

    createMenus();
    createTopToolBar();
    createContextMenu();

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->setDocumentMode(true);
    m_pages->addTab(createImagePage(),
                    themeIcon(QStringLiteral("image-x-generic"), QStyle::SP_FileIcon),
                    QStringLiteral("      Image      "));
    m_pages->addTab(createAudioPage(),
                    themeIcon(QStringLiteral("audio-x-generic"), QStyle::SP_MediaVolume),
                    QStringLiteral("      Audio      "));
    m_pages->setCurrentIndex(0);
    centralLayout->addWidget(m_pages, 1);
    centralLayout->addWidget(createTotalsPanel());
    setCentralWidget(central);
    createStatusBar();

    connect(&m_project, &Project::soundtrackChanged, this, &MainWindow::fillSoundtrackList);
    connect(&m_project, &Project::firstFrameFileChanged, this, &MainWindow::refreshTotals);
    connect(this, &MainWindow::firstFrameRequested, this,
            [this] { FirstFrameDialog::ask(this, m_project, *m_environment.dialogs); });
    connect(m_listviewForm, &ListviewForm::filesDropped, this, &MainWindow::addPictureFiles);

    m_newGroup.setEnabled(true);
    m_openGroup.setEnabled(true);
    m_saveGroup.setEnabled(true);
    setProjectCommandsEnabled(false);
    m_stopGroup.setEnabled(false);
    refreshTotals();

    // The smallest size at which every control still fits; the program starts at it.
    setMinimumSize(640, 463);
    resize(640, 463);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

MainWindow::~MainWindow() = default;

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
    action->addSeparator()->setVisible(false);
    QAction* playItem = addHiddenItem(action, QStringLiteral("Play1"), QStringLiteral("&Play"));
    action->addSeparator();
    addItem(action, QStringLiteral("DVDAuthoring1"), QStringLiteral("DVD &Authoring"));
    m_convertGroup.menuItem = convertItem;
    m_stopGroup.menuItem = stopItem;
    m_previewGroup.menuItem = previewItem;
    m_playGroup.menuItem = playItem;

    QMenu* tool = bar->addMenu(QStringLiteral("Tool"));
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

QToolButton* MainWindow::addToolButton(QToolBar* toolBar, const QString& name,
                                       const QString& caption, const QString& hint,
                                       const QString& iconName)
{
    auto* button = new QToolButton(toolBar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAutoRaise(true);
    button->setToolButtonStyle(toolBar->toolButtonStyle());
    button->setIconSize(toolBar->iconSize());
    if (!iconName.isEmpty()) {
        // Themes often lack some sizes; taking the large picture and scaling it down keeps all
        // the icons of a tool bar the same size.
        const QSize size = toolBar->iconSize();
        const QPixmap large = themeIcon(iconName, fallbackFor(iconName)).pixmap(size * 3 / 2);
        button->setIcon(QIcon(large.width() > size.width() ? large.scaled(size, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)
                                                           : large));
    }
    toolBar->addWidget(button);
    return button;
}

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

    const auto add = [&](const QString& name, const QString& caption, const QString& hint,
                         const QString& icon) {
        QToolButton* button = addToolButton(toolBar, name, caption, hint, icon);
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
                                QStringLiteral("Preview"), QStringLiteral("media-playback-start"));
    QToolButton* authoring = add(QStringLiteral("ToolButton18"), QStringLiteral("Authoring"),
                                 QStringLiteral("DVD Authoring"), QStringLiteral("media-optical"));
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
    connect(m_stopGroup.button, &QToolButton::clicked, this, &MainWindow::stopConversionRequested);
}

QWidget* MainWindow::createImagePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(page);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(addToolButton(toolBar, QStringLiteral("ImageAdd"), QStringLiteral("Add"),
                          QStringLiteral("add an image"), QStringLiteral("list-add")),
            &QToolButton::clicked, this, &MainWindow::addPictures);
    connect(addToolButton(toolBar, QStringLiteral("ImageRemove"), QStringLiteral("Remove"),
                          QStringLiteral("remove selected images"), QStringLiteral("list-remove")),
            &QToolButton::clicked, this, &MainWindow::removePictures);
    connect(addToolButton(toolBar, QStringLiteral("ImageClear"), QStringLiteral("Clear"),
                          QStringLiteral("clear all images"), QStringLiteral("edit-clear")),
            &QToolButton::clicked, this, &MainWindow::clearPictures);
    connect(addToolButton(toolBar, QStringLiteral("ImageRefresh"), QStringLiteral("   Refresh  "),
                          QStringLiteral("refresh images after editing"),
                          QStringLiteral("view-refresh")),
            &QToolButton::clicked, this, &MainWindow::refreshPictures);
    toolBar->addSeparator();
    m_firstFrameButton =
        addToolButton(toolBar, QStringLiteral("SpeedButton1"), QStringLiteral("first frame"),
                      QStringLiteral("Set the first frame of the output mpeg file"), QString());
    m_firstFrameButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_firstFrameButton, &QToolButton::clicked, this, &MainWindow::firstFrameRequested);
    toolBar->addSeparator();
    auto* dragHint = new QLabel(QStringLiteral("  Double click and drag to move the pictures"));
    dragHint->setObjectName(QStringLiteral("DragHint"));
    toolBar->addWidget(dragHint);
    layout->addWidget(toolBar);

    // The docking site of the three tool windows.
    auto* dockSite = new QMainWindow(page);
    dockSite->setObjectName(QStringLiteral("Panel3"));
    dockSite->setWindowFlags(Qt::Widget);
    dockSite->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                             QMainWindow::AllowTabbedDocks);
    createToolWindows(dockSite);
    layout->addWidget(dockSite, 1);
    return page;
}

void MainWindow::createToolWindows(QMainWindow* dockSite)
{
    const auto refuse = [this](QWidget* parent, const QString& text) {
        refuseToolWindowClose(parent, text);
    };
    // Created in this order: the chooser, the picture list, the picture window.
    m_transitionForm = new TransitionForm;
    m_transitionDock =
        new ToolDock(QStringLiteral("Transition Effects"), m_transitionForm, refuse, dockSite);
    m_transitionDock->setObjectName(QStringLiteral("TransitionEffectsDock"));
    dockSite->addDockWidget(Qt::LeftDockWidgetArea, m_transitionDock);

    m_listviewForm = new ListviewForm(m_project, *m_transitionIcons);
    m_listviewForm->setContextMenu(m_popupMenu);
    m_listDock = new ToolDock(QStringLiteral("List of Pictures"), m_listviewForm, refuse, dockSite);
    m_listDock->setObjectName(QStringLiteral("ListOfPicturesDock"));
    dockSite->splitDockWidget(m_transitionDock, m_listDock, Qt::Horizontal);

    m_image2Form = new Image2Form;
    m_pictureDock = new ToolDock(QStringLiteral("Picture"), m_image2Form, refuse, dockSite);
    m_pictureDock->setObjectName(QStringLiteral("PictureDock"));
    dockSite->splitDockWidget(m_listDock, m_pictureDock, Qt::Horizontal);
    dockSite->resizeDocks({m_transitionDock, m_listDock, m_pictureDock}, {170, 420, 220},
                          Qt::Horizontal);
}

QWidget* MainWindow::createAudioPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(page);
    toolBar->setObjectName(QStringLiteral("ToolBar3"));
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(addToolButton(toolBar, QStringLiteral("AudioAdd"), QStringLiteral("Add"), QString(),
                          QStringLiteral("list-add")),
            &QToolButton::clicked, this, &MainWindow::addSoundtrack);
    connect(addToolButton(toolBar, QStringLiteral("AudioRemove"), QStringLiteral("Remove"),
                          QString(), QStringLiteral("list-remove")),
            &QToolButton::clicked, this, &MainWindow::removeSoundtrackRow);
    connect(addToolButton(toolBar, QStringLiteral("AudioClear"), QStringLiteral("Clear"), QString(),
                          QStringLiteral("edit-clear")),
            &QToolButton::clicked, this, &MainWindow::clearSoundtrack);
    toolBar->addSeparator();
    connect(addToolButton(toolBar, QStringLiteral("NoSound"), QStringLiteral("No Sound"), QString(),
                          QStringLiteral("audio-volume-muted")),
            &QToolButton::clicked, this, &MainWindow::useSilentSoundtrack);
    toolBar->addSeparator();
    connect(addToolButton(toolBar, QStringLiteral("AudioPlay"), QStringLiteral("Play"), QString(),
                          QStringLiteral("media-playback-start")),
            &QToolButton::clicked, this, &MainWindow::playSoundtrackRow);
    connect(addToolButton(toolBar, QStringLiteral("AudioStop"), QStringLiteral("Stop"), QString(),
                          QStringLiteral("media-playback-stop")),
            &QToolButton::clicked, this, &MainWindow::stopSoundtrack);
    layout->addWidget(toolBar);

    auto* notice = new QFrame(page);
    notice->setObjectName(QStringLiteral("AudioNotice"));
    notice->setFrameShape(QFrame::StyledPanel);
    auto* noticeLayout = new QHBoxLayout(notice);
    auto* noticeIcon = new QLabel(notice);
    noticeIcon->setPixmap(
        themeIcon(QStringLiteral("dialog-information"), QStyle::SP_MessageBoxInformation)
            .pixmap(32, 32));
    noticeLayout->addWidget(noticeIcon);
    auto* noticeText = new QLabel(
        QStringLiteral("To generate the mpeg/mpeg2 file without audio, please click on button "
                       "\"No Sound\".\nLumetta will add a silence audio mp3 file \"nosound.mp3\"  "
                       "to make the output mpeg file has no sound."),
        notice);
    noticeText->setObjectName(QStringLiteral("AudioNoticeText"));
    noticeText->setTextFormat(Qt::PlainText);
    noticeLayout->addWidget(noticeText, 1);
    layout->addWidget(notice);

    m_soundtrackList = new QTableWidget(0, 2, page);
    m_soundtrackList->setObjectName(QStringLiteral("ListView2"));
    m_soundtrackList->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Time")});
    m_soundtrackList->setColumnWidth(0, 250);
    m_soundtrackList->setColumnWidth(1, 100);
    m_soundtrackList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_soundtrackList->verticalHeader()->hide();
    m_soundtrackList->setShowGrid(true);
    m_soundtrackList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_soundtrackList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_soundtrackList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_soundtrackList->setWordWrap(false);
    m_soundtrackList->verticalHeader()->setDefaultSectionSize(
        m_soundtrackList->fontMetrics().height() + 6);
    QPalette palette = m_soundtrackList->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    m_soundtrackList->setPalette(palette);
    m_soundtrackList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_soundtrackList, &QWidget::customContextMenuRequested, this, [this](QPoint point) {
        m_popupMenu->popup(m_soundtrackList->viewport()->mapToGlobal(point));
    });
    layout->addWidget(m_soundtrackList, 1);
    return page;
}

QWidget* MainWindow::createTotalsPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("TotalsPanel"));
    panel->setFixedHeight(31);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(6, 1, 6, 1);
    layout->setSpacing(6);

    const auto makeTotal = [panel](const QString& name) {
        auto* label = new QLabel(QStringLiteral("00:00:00"), panel);
        label->setObjectName(name);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(70);
        return label;
    };
    const auto makeBar = [panel](const QString& name) {
        auto* bar = new QProgressBar(panel);
        bar->setObjectName(name);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFixedHeight(11);
        return bar;
    };

    auto* totals = new QGridLayout;
    totals->setContentsMargins(0, 0, 0, 0);
    totals->setHorizontalSpacing(4);
    totals->setVerticalSpacing(0);
    m_videoTotal = makeTotal(QStringLiteral("Panel11"));
    m_audioTotal = makeTotal(QStringLiteral("Panel12"));
    totals->addWidget(new QLabel(QStringLiteral("Video"), panel), 0, 0);
    totals->addWidget(m_videoTotal, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Audio"), panel), 0, 2);
    totals->addWidget(m_audioTotal, 0, 3);
    layout->addLayout(totals);

    auto* bars = new QVBoxLayout;
    bars->setContentsMargins(0, 2, 0, 2);
    bars->setSpacing(2);
    m_videoBar = makeBar(QStringLiteral("ProgressBar2"));
    m_audioBar = makeBar(QStringLiteral("ProgressBar3"));
    m_videoBar->setToolTip(QStringLiteral("Video"));
    m_audioBar->setToolTip(QStringLiteral("Audio"));
    bars->addWidget(m_videoBar);
    bars->addWidget(m_audioBar);
    layout->addLayout(bars, 1);
    return panel;
}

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
