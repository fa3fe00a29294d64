#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace lumetta {

class Project;
class ThumbnailCache;

// The project's pictures as rows of a list model, in show order. It follows the project's
// signals and asks the thumbnail cache for the pictures being painted.
class PictureListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        PathRole = Qt::UserRole + 1,
        LowerLabelRole,      // "[3-3]  caption" as drawn under the thumbnail
        InfoLabelRole,       // "1024x768x24b"
        StyleRole,           // transition style number
        ThumbnailRole,       // QImage, null while it is being made
        ThumbnailFailedRole, // true when the file could not be decoded
        MovingRole,          // true when the picture has a motion
    };

    PictureListModel(Project& project, ThumbnailCache& thumbnails, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void insertPicture(int index);
    void removePicture(int index);
    void movePicture(int from, int to);
    void resetPictures();
    void updatePicture(int index);
    void updateThumbnail(const QString& path);
    void forgetRows() { m_rowsByPath.clear(); }

    Project& m_project;
    ThumbnailCache& m_thumbnails;
    // The row count the views know; the project has already changed when its signals arrive.
    int m_rowCount = 0;
    // The rows of each picture file, for finding the rows of a finished thumbnail without a walk
    // through the whole list; made when first needed, dropped when rows come, go or move.
    QHash<QString, QList<int>> m_rowsByPath;
};

} // namespace lumetta
