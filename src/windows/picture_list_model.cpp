/*
 * Keeps a Qt list model in step with the project's picture list by turning each of the project's
 * five picture signals into the matching row notification. m_rowCount holds the count the views
 * last saw, because the project has already changed when a signal arrives. Row data is read
 * straight from the project, and thumbnails are asked of the cache on each role request. A
 * path-to-rows index is built lazily the first time a thumbnail finishes, so a finished thumbnail
 * repaints only its own rows. Insertions, removals, moves and resets drop that index, except a
 * plain append, which extends it.
 */
#include "windows/picture_list_model.h"

#include <algorithm>

#include "project/project.h"
#include "windows/thumbnail_cache.h"
#include "windows/thumbnail_label.h"

namespace lumetta {

// m_rowCount starts at the project's count, so a model made after pictures were loaded shows them
// without a reset.
PictureListModel::PictureListModel(Project& project, ThumbnailCache& thumbnails, QObject* parent)
    : QAbstractListModel(parent), m_project(project), m_thumbnails(thumbnails),
      m_rowCount(project.pictureCount())
{
    connect(&project, &Project::pictureInserted, this, &PictureListModel::insertPicture);
    connect(&project, &Project::pictureRemoved, this, &PictureListModel::removePicture);
    connect(&project, &Project::pictureMoved, this, &PictureListModel::movePicture);
    connect(&project, &Project::picturesReset, this, &PictureListModel::resetPictures);
    connect(&project, &Project::pictureChanged, this, &PictureListModel::updatePicture);
    connect(&thumbnails, &ThumbnailCache::thumbnailReady, this, &PictureListModel::updateThumbnail);
}

int PictureListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : m_rowCount;
}

Qt::ItemFlags PictureListModel::flags(const QModelIndex& index) const
{
    // The root, meaning the empty space of the view, accepts drops, so pictures can be dropped
    // past the last row. Rows can be dragged, but nothing is dropped onto a row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QVariant PictureListModel::data(const QModelIndex& index, int role) const
{
    // Views may ask for a row between the project's change and this model's notification; a row
    // past the project's count gives an empty value.
    if (!index.isValid() || index.row() >= m_project.pictureCount())
        return {};
    const PictureEntry& picture = m_project.picture(index.row());
    switch (role) {
    case PathRole:
    case Qt::ToolTipRole:
        return picture.path;
    case Qt::DisplayRole:
    case LowerLabelRole:
        return thumbnailLowerLabel(picture.transitionSeconds, picture.intervalSeconds,
                                   captionTextOf(picture.captionRecord));
    case InfoLabelRole:
        return picture.infoLabel;
    case StyleRole:
        return picture.style;
    case ThumbnailRole:
        return m_thumbnails.thumbnail(picture.path);
    case MovingRole:
        return picture.motion.has_value();
    case ThumbnailFailedRole: {
        // Only the state that the call writes back is used here; the image it returns is ignored.
        ThumbnailCache::State state = ThumbnailCache::State::Pending;
        m_thumbnails.thumbnail(picture.path, &state);
        return state == ThumbnailCache::State::Failed;
    }
    default:
        return {};
    }
}

void PictureListModel::insertPicture(int index)
{
    beginInsertRows({}, index, index);
    // Counted between begin and end, so the views' queries in endInsertRows see the new row.
    ++m_rowCount;
    // Pictures are appended one by one: the rows known so far stay where they are.
    if (index == m_rowCount - 1 && !m_rowsByPath.isEmpty() && index < m_project.pictureCount())
        m_rowsByPath[m_project.picture(index).path].append(index);
    else
        forgetRows();
    endInsertRows();
}

void PictureListModel::removePicture(int index)
{
    beginRemoveRows({}, index, index);
    --m_rowCount;
    // Every row after the removed one shifts, so the index is dropped and rebuilt at the next
    // finished thumbnail.
    forgetRows();
    endRemoveRows();
}

void PictureListModel::movePicture(int from, int to)
{
    // A move onto its own place lands inside the source range, which beginMoveRows rejects;
    // returning here keeps begin and end paired.
    if (from == to)
        return;
    // Qt counts the destination before the move: one past `to` when moving down.
    const int destination = to > from ? to + 1 : to;
    beginMoveRows({}, from, from, {}, destination);
    forgetRows();
    endMoveRows();
}

void PictureListModel::resetPictures()
{
    // Thumbnails still requested for the old list are cancelled before its rows vanish.
    m_thumbnails.cancelPending();
    beginResetModel();
    m_rowCount = m_project.pictureCount();
    forgetRows();
    endResetModel();
}

void PictureListModel::updatePicture(int index)
{
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed);
}

void PictureListModel::updateThumbnail(const QString& path)
{
    // Bounded by both counts, so the index never lists a row that either the views or the project
    // lack.
    const int rows = std::min(m_rowCount, m_project.pictureCount());
    if (m_rowsByPath.isEmpty()) {
        m_rowsByPath.reserve(rows);
        for (int row = 0; row < rows; ++row)
            m_rowsByPath[m_project.picture(row).path].append(row);
    }
    // A path that is in no row, such as a removed picture's, repaints nothing.
    const auto found = m_rowsByPath.constFind(path);
    if (found == m_rowsByPath.constEnd())
        return;
    // A file used in several rows repaints each of them, and only for the two thumbnail roles.
    for (const int row : *found) {
        if (row < rows) {
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {ThumbnailRole, ThumbnailFailedRole});
        }
    }
}

} // namespace lumetta
