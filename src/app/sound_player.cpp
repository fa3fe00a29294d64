#include "app/sound_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace lumetta {

QtSoundPlayer::QtSoundPlayer()
    : m_output(std::make_unique<QAudioOutput>()), m_player(std::make_unique<QMediaPlayer>())
{
    m_output->setVolume(1.0F);
    m_player->setAudioOutput(m_output.get());
    // MP3 and WAV alike report the end of the track, and so does a file that cannot be played,
    // so that a soundtrack moves on past it.
    QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_player.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia ||
                             status == QMediaPlayer::InvalidMedia)
                             endTrack();
                     });
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
                     [this](QMediaPlayer::Error error, const QString& errorString) {
                         if (error == QMediaPlayer::NoError)
                             return;
                         reportError(
                             QStringLiteral("Cannot play %1: %2")
                                 .arg(m_path, errorString.isEmpty()
                                                  ? QStringLiteral("the file cannot be played")
                                                  : errorString));
                         endTrack();
                     });
}

QtSoundPlayer::~QtSoundPlayer()
{
    m_player->stop();
}

void QtSoundPlayer::play(const QString& path)
{
    m_path = path;
    m_trackOpen = false;
    m_player->stop();
    m_trackOpen = true;
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        reportError(QStringLiteral("Cannot play %1: there is no sound device").arg(path));
        endTrack();
        return;
    }
    m_output->setDevice(QMediaDevices::defaultAudioOutput());
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void QtSoundPlayer::stop()
{
    m_trackOpen = false;
    m_player->stop();
}

void QtSoundPlayer::endTrack()
{
    // An unreadable file can give both an error and InvalidMedia: the track ends once.
    if (!m_trackOpen)
        return;
    m_trackOpen = false;
    reportTrackEnded();
}

} // namespace lumetta
