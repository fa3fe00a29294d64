/*
 * Shows the project's soundtrack as a read-only two-column table of file and play time, under a
 * text-only tool bar and a notice about the No Sound button. The page changes nothing itself: each
 * button, and a right-click on the table, only emits a signal for the window to act on. The table
 * is rebuilt from the project on construction and on each soundtrackChanged, and the selected row
 * is carried over by its index.
 */
#include "app/soundtrack_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/tool_buttons.h"
#include "project/project.h"

namespace lumetta {

SoundtrackPage::SoundtrackPage(const Project& project, QWidget* parent)
    : QWidget(parent), m_project(project)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar3"));
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The buttons get no hint, and with the text-only style their captions show rather than the
    // theme icons.
    const auto add = [toolBar](const char* name, const QString& caption, const char* icon) {
        return addToolButton(toolBar, QString::fromLatin1(name), caption, QString(),
                             QString::fromLatin1(icon));
    };
    connect(add("AudioAdd", QStringLiteral("Add"), "list-add"), &QToolButton::clicked, this,
            &SoundtrackPage::addRequested);
    connect(add("AudioRemove", QStringLiteral("Remove"), "list-remove"), &QToolButton::clicked,
            this, &SoundtrackPage::removeRequested);
    connect(add("AudioClear", QStringLiteral("Clear"), "edit-clear"), &QToolButton::clicked, this,
            &SoundtrackPage::clearRequested);
    toolBar->addSeparator();
    connect(add("NoSound", QStringLiteral("No Sound"), "audio-volume-muted"), &QToolButton::clicked,
            this, &SoundtrackPage::silenceRequested);
    toolBar->addSeparator();
    connect(add("AudioPlay", QStringLiteral("Play"), "media-playback-start"), &QToolButton::clicked,
            this, &SoundtrackPage::playRequested);
    connect(add("AudioStop", QStringLiteral("Stop"), "media-playback-stop"), &QToolButton::clicked,
            this, &SoundtrackPage::stopRequested);
    layout->addWidget(toolBar);

    auto* notice = new QFrame(this);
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
    noticeText->setWordWrap(true);
    noticeLayout->addWidget(noticeText, 1);
    layout->addWidget(notice);

    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(QStringLiteral("ListView2"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Time")});
    // The file name takes the room there is; a long one loses its middle, keeping the folder's
    // start and the file's own name in view.
    QHeaderView* header = m_list->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    m_list->setColumnWidth(1, 100);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    // Row height is the font's line height plus 6 pixels, so rows follow the font rather than a
    // fixed size.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    // The table takes the tool tip background and text colours in place of the usual base and text
    // colours.
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    m_list->setPalette(palette);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal carries a global position, which is what QMenu::popup expects, so the
    // viewport-relative point is mapped first.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](QPoint point) {
        emit contextMenuRequested(m_list->viewport()->mapToGlobal(point));
    });
    layout->addWidget(m_list, 1);

    // Connected before the first fill, so the table shows the soundtrack as it is now and every
    // later change.
    connect(&m_project, &Project::soundtrackChanged, this, &SoundtrackPage::fillList);
    fillList();
}

void SoundtrackPage::fillList()
{
    const int selected = selectedRow();
    // setRowCount grows or trims the table to match the project; every row's items are then
    // replaced, whether they changed or not.
    m_list->setRowCount(m_project.soundtrackCount());
    for (int row = 0; row < m_project.soundtrackCount(); ++row) {
        const SoundtrackRow& track = m_project.soundtrackRow(row);
        auto* file = new QTableWidgetItem(track.path);
        file->setToolTip(track.path);
        // A pending count shows "counting..." even when seconds are already known; 185 seconds
        // shows "185"; with neither, the cell is blank.
        auto* time = new QTableWidgetItem(track.playTimePending ? QStringLiteral("counting...")
                                          : track.playSeconds.has_value()
                                              ? QString::number(*track.playSeconds)
                                              : QString());
        m_list->setItem(row, 0, file);
        m_list->setItem(row, 1, time);
    }
    // Restored by index only. If row 3 was selected and the list shrinks to 3 rows (0 to 2),
    // nothing is selected.
    if (selected >= 0 && selected < m_project.soundtrackCount())
        m_list->selectRow(selected);
}

// Rows are selected whole and one at a time, so the first selected item gives the row; -1 means no
// selection.
int SoundtrackPage::selectedRow() const
{
    const QList<QTableWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

void SoundtrackPage::selectAllRows()
{
    for (int row = 0; row < m_list->rowCount(); ++row)
        m_list->selectRow(row);
}

void SoundtrackPage::unselectAllRows()
{
    m_list->clearSelection();
}

} // namespace lumetta
