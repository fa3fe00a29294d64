#pragma once

#include <mutex>
#include <vector>

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>

namespace lumetta {

// Makes picture thumbnails in the background and keeps them. A thumbnail is asked for when it
// is about to be painted; the most recently asked ones are made first, so the thumbnails in view
// appear before those scrolled past. Files are decoded at a reduced scale where the format allows
// and only the thumbnail is kept, never the full picture. Entries are keyed by path and
// modification time, so a picture edited by another program gets a new thumbnail.
class ThumbnailCache : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxThreads = 10;

    explicit ThumbnailCache(QSize thumbnailSize, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    QSize thumbnailSize() const { return m_thumbnailSize; }

    enum class State
    {
        Ready,
        Pending,
        Failed,
    };

    // The thumbnail of `path` when it is made; otherwise a null image, and the thumbnail is
    // queued (state Pending) unless the file could not be decoded (state Failed).
    QImage thumbnail(const QString& path, State* state = nullptr);

    // Looks at every file's modification time again at the next request (after pictures were
    // edited outside the program).
    void recheckFiles();

    // Drops the queued requests that have not started (the picture list was replaced).
    void cancelPending();

    // Blocks until every queued thumbnail is made; for tests and shut-down.
    void waitForDone();

signals:
    void thumbnailReady(const QString& path);
    // The file is damaged: its thumbnail shows only what could be decoded. `message` names the
    // file. Sent once each time the thumbnail is made.
    void pictureDamaged(const QString& path, const QString& message);
    // Emitted on a decoding thread when thumbnails wait in m_made; queued to this object.
    void thumbnailsMade();

private:
    class Job;

    struct Made
    {
        QString key;
        QString path;
        QImage image;  // null when the file could not be decoded
        QString damage; // a message naming the file when only part of it could be decoded
    };

    QString keyFor(const QString& path);
    void storeMade();
    void store(const QString& key, const QString& path, const QImage& image);

    QSize m_thumbnailSize;
    QThreadPool m_pool;
    QCache<QString, QImage> m_images; // cost in kilobytes
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QHash<QString, QDateTime> m_modifiedTimes;
    int m_nextPriority = 0;
    // Thumbnails made on the decoding threads, taken over on this object's thread.
    std::mutex m_madeMutex;
    std::vector<Made> m_made;
};

} // namespace lumetta
