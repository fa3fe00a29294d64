#include "windows/thumbnail_cache.h"

#include <climits>

#include <QFileInfo>
#include <QMetaObject>

#include "media/picture_decoder.h"

namespace lumetta {

namespace {

constexpr int kCacheKilobytes = 256 * 1024;

struct Thumbnail
{
    QImage image;
    QString damage; // a message naming the file when only part of it could be decoded
};

Thumbnail makeThumbnail(const QString& path, QSize size)
{
    const Result<DecodedPicture> decoded = decodePicture(
        path, [size](QSize upright) { return upright.scaled(size, Qt::KeepAspectRatio); });
    if (!decoded.ok() || decoded->image.isNull())
        return {};
    return {decoded->image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation),
            decoded->damage};
}

} // namespace

ThumbnailCache::ThumbnailCache(QSize thumbnailSize, QObject* parent)
    : QObject(parent), m_thumbnailSize(thumbnailSize), m_images(kCacheKilobytes)
{
    m_pool.setMaxThreadCount(kMaxThreads);
    // Decoding must not take the processor from painting and scrolling.
    m_pool.setThreadPriority(QThread::LowPriority);
}

ThumbnailCache::~ThumbnailCache()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QString ThumbnailCache::keyFor(const QString& path)
{
    auto found = m_modifiedTimes.find(path);
    if (found == m_modifiedTimes.end())
        found = m_modifiedTimes.insert(path, QFileInfo(path).lastModified());
    return path + QLatin1Char('\n') + QString::number(found->toMSecsSinceEpoch());
}

QImage ThumbnailCache::thumbnail(const QString& path, State* state)
{
    const QString key = keyFor(path);
    if (const QImage* image = m_images.object(key)) {
        if (state != nullptr)
            *state = State::Ready;
        return *image;
    }
    if (m_failed.contains(key)) {
        if (state != nullptr)
            *state = State::Failed;
        return {};
    }
    if (state != nullptr)
        *state = State::Pending;
    if (m_pending.contains(key))
        return {};

    m_pending.insert(key);
    const int priority = m_nextPriority < INT_MAX ? ++m_nextPriority : INT_MAX;
    const QSize size = m_thumbnailSize;
    // The destructor waits for the pool, so `this` outlives every job; a result that arrives
    // after the cache is gone is dropped by Qt with its context object.
    m_pool.start(
        [this, key, path, size] {
            const Thumbnail made = makeThumbnail(path, size);
            QMetaObject::invokeMethod(
                this,
                [this, key, path, made] {
                    store(key, path, made.image);
                    if (!made.damage.isEmpty())
                        emit pictureDamaged(path, made.damage);
                },
                Qt::QueuedConnection);
        },
        priority);
    return {};
}

void ThumbnailCache::store(const QString& key, const QString& path, const QImage& image)
{
    m_pending.remove(key);
    if (image.isNull()) {
        m_failed.insert(key);
    } else {
        const auto kilobytes = static_cast<int>(image.sizeInBytes() / 1024 + 1);
        m_images.insert(key, new QImage(image), kilobytes);
    }
    emit thumbnailReady(path);
}

void ThumbnailCache::recheckFiles()
{
    m_modifiedTimes.clear();
    m_failed.clear();
}

void ThumbnailCache::cancelPending()
{
    m_pool.clear();
    // Jobs already running still deliver; the others are asked for again when painted.
    m_pending.clear();
}

void ThumbnailCache::waitForDone()
{
    m_pool.waitForDone();
}

} // namespace lumetta
