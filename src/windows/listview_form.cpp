/*
 * Shows the project's pictures as thumbnails through a model, a delegate and a view, and turns the
 * view's selection into project calls. A change of current index sets the project's current
 * picture and emits pictureSelected. selectionChanged keeps m_selectionOrder in the order rows
 * were selected, and any row insertion, removal, move or reset restarts it in show order. Damage
 * messages from the thumbnail cache are deduplicated and sent together by a single-shot timer.
 */
#include "windows/listview_form.h"

#include <algorithm>
#include <utility>

#include <QItemSelectionModel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include "project/project.h"
#include "windows/picture_list_model.h"
#include "windows/thumbnail_cache.h"
#include "windows/thumbnail_delegate.h"
#include "windows/thumbnail_view.h"

namespace lumetta {

namespace {

const QSize kThumbnailSize(120, 90);
// Messages arriving within this many milliseconds of each other go out in one picturesDamaged.
constexpr int kDamageReportDelayMs = 300;

} // namespace

ListviewForm::ListviewForm(Project& project, const TransitionIcons& icons, QWidget* parent)
    : QWidget(parent), m_project(project), m_thumbnails(new ThumbnailCache(kThumbnailSize, this)),
      m_model(new PictureListModel(project, *m_thumbnails, this)),
      m_delegate(new ThumbnailDelegate(icons, kThumbnailSize, this)),
      m_view(new ThumbnailView(this))
{
    setObjectName(QStringLiteral("listviewForm"));
    // The thumbnails take the room the window gains; the chooser and the picture window keep
    // theirs.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // The grid size comes from the delegate's cell size for the view's font, so every thumbnail
    // takes the same cell.
    m_view->setGridSize(m_delegate->cellSize(m_view->fontMetrics()));
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(&project, &Project::pictureAppended, this, &ListviewForm::selectAppendedPicture);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ListviewForm::followCurrentIndex);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListviewForm::trackSelectionOrder);
    // Rows that shift make the remembered order meaningless; it restarts in show order.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ListviewForm::resetSelectionOrder);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ListviewForm::resetSelectionOrder);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &ListviewForm::resetSelectionOrder);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ListviewForm::resetSelectionOrder);
    connect(m_view, &ThumbnailView::moveRequested, this, &ListviewForm::movePicture);
    connect(m_view, &ThumbnailView::filesDropped, this, &ListviewForm::filesDropped);
    m_damageReport = new QTimer(this);
    m_damageReport->setSingleShot(true);
    m_damageReport->setInterval(kDamageReportDelayMs);
    connect(m_damageReport, &QTimer::timeout, this,
            [this] { emit picturesDamaged(std::exchange(m_damageToReport, {})); });
    connect(m_thumbnails, &ThumbnailCache::pictureDamaged, this,
            [this](const QString&, const QString& message) { noteDamagedPicture(message); });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](QPoint point) {
        // With no menu set, right clicks do nothing; the point is mapped from viewport coordinates
        // to the screen.
        if (m_contextMenu != nullptr)
            m_contextMenu->popup(m_view->viewport()->mapToGlobal(point));
    });
}

ListviewForm::~ListviewForm() = default;

QList<int> ListviewForm::selectedPictures() const
{
    QList<int> rows;
    const QModelIndexList indexes = m_view->selectionModel()->selectedIndexes();
    rows.reserve(indexes.size());
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    // Sorted, since selection indexes need not come in row order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ListviewForm::selectedPicture() const
{
    const QModelIndex current = m_view->currentIndex();
    // The current index counts only while it is selected; otherwise the lowest selected row is
    // used, e.g. current 3 unselected with 5 and 1 selected gives 1.
    if (current.isValid() && m_view->selectionModel()->isSelected(current))
        return current.row();
    const QList<int> rows = selectedPictures();
    return rows.isEmpty() ? -1 : rows.first();
}

void ListviewForm::selectPicture(int index)
{
    if (index < 0 || index >= m_model->rowCount())
        return;
    // When this changes the current index, currentChanged fires, so the project's current picture
    // is set and pictureSelected is emitted, as on a click.
    m_view->selectionModel()->setCurrentIndex(m_model->index(index),
                                              QItemSelectionModel::ClearAndSelect);
}

void ListviewForm::selectAllPictures()
{
    m_view->selectAll();
    m_selectionOrder = selectedPictures(); // show order, whatever was selected before
}

void ListviewForm::unselectAllPictures()
{
    QItemSelectionModel* selection = m_view->selectionModel();
    // Rows are deselected one at a time; each change emits selectionChanged, so
    // trackSelectionOrder empties m_selectionOrder as it goes. The current index is left as it is.
    for (int row = m_model->rowCount() - 1; row >= 0; --row)
        selection->select(m_model->index(row), QItemSelectionModel::Deselect);
}

void ListviewForm::movePicture(int from, int to)
{
    const int count = m_project.pictureCount();
    // Out-of-range rows, such as a drop past the last thumbnail, change nothing.
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    m_project.movePicture(from, to);
    selectPicture(to);
    m_view->viewport()->update();
}

void ListviewForm::setContextMenu(QMenu* menu)
{
    m_contextMenu = menu;
}

void ListviewForm::noteDamagedPicture(const QString& message)
{
    // Each message is reported once until reloadThumbnails clears the record. Each new message
    // restarts the timer, so the batch goes out one delay after the last message.
    if (m_damageReported.contains(message))
        return;
    m_damageReported.insert(message);
    m_damageToReport.append(message);
    m_damageReport->start();
}

void ListviewForm::reloadThumbnails()
{
    // Clearing the record lets pictures that are still damaged after the recheck be reported
    // again.
    m_damageReported.clear();
    m_thumbnails->recheckFiles();
    m_view->viewport()->update();
}

void ListviewForm::selectAppendedPicture(int index)
{
    selectPicture(index);
}

void ListviewForm::trackSelectionOrder(const QItemSelection& selected,
                                       const QItemSelection& deselected)
{
    for (const QModelIndex& index : deselected.indexes())
        m_selectionOrder.removeAll(index.row());
    for (const QModelIndex& index : selected.indexes()) {
        if (!m_selectionOrder.contains(index.row()))
            m_selectionOrder.append(index.row());
    }
}

void ListviewForm::resetSelectionOrder()
{
    m_selectionOrder = selectedPictures();
}

void ListviewForm::followCurrentIndex()
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return;
    m_project.setCurrentPicture(current.row());
    emit pictureSelected(current.row());
}

} // namespace lumetta
