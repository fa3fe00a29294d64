#include "windows/thumbnail_cache.h"

#include <atomic>
#include <climits>
#include <utility>

#include <QFileInfo>
#include <QRunnable>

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

// One thumbnail to make on a decoding thread.
class ThumbnailCache::Job : public QRunnable
{
public:
    Job(ThumbnailCache& cache, QString key, QString path, QSize size)
        : m_cache(cache), m_key(std::move(key)), m_path(std::move(path)), m_size(size)
    {}

    // Called once the job is made, before it goes to the pool.
    void handOver() { m_handedOver.store(true, std::memory_order_release); }

    void run() override
    {
        // Pairs with handOver(): the pool passes the job on under its own locks, which
        // ThreadSanitizer does not see.
        static_cast<void>(m_handedOver.load(std::memory_order_acquire));
        Thumbnail made = makeThumbnail(m_path, m_size);
        {
            const std::lock_guard lock(m_cache.m_madeMutex);
            m_cache.m_made.push_back(
                {m_key, m_path, std::move(made.image), std::move(made.damage)});
        }
        emit m_cache.thumbnailsMade();
    }

private:
    ThumbnailCache& m_cache;
    const QString m_key;
    const QString m_path;
    const QSize m_size;
    std::atomic<bool> m_handedOver{false};
};

ThumbnailCache::ThumbnailCache(QSize thumbnailSize, QObject* parent)
    : QObject(parent), m_thumbnailSize(thumbnailSize), m_images(kCacheKilobytes)
{
    m_pool.setMaxThreadCount(kMaxThreads);
    // Decoding must not take the processor from painting and scrolling.
    m_pool.setThreadPriority(QThread::LowPriority);
    connect(this, &ThumbnailCache::thumbnailsMade, this, &ThumbnailCache::storeMade,
            Qt::QueuedConnection);
}

ThumbnailCache::~ThumbnailCache()
{
    m_pool.clear();
    m_pool.waitForDone();
    // After the last job's hand-over, in a way ThreadSanitizer sees too.
    const std::lock_guard lock(m_madeMutex);
    m_made.clear();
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
    // The destructor waits for the pool, so the cache outlives every job. The thumbnail comes
    // back under m_madeMutex and the signal carries nothing; one that arrives after the cache
    // is gone is dropped by Qt with its receiver.
    auto* job = new Job(*this, key, path, m_thumbnailSize);
    job->handOver();
    m_pool.start(job, priority);
    return {};
}

void ThumbnailCache::storeMade()
{
    std::vector<Made> made;
    {
        const std::lock_guard lock(m_madeMutex);
        made.swap(m_made);
    }
    for (const Made& thumbnail : made) {
        store(thumbnail.key, thumbnail.path, thumbnail.image);
        if (!thumbnail.damage.isEmpty())
            emit pictureDamaged(thumbnail.path, thumbnail.damage);
    }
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
