#include "gui_support/sound_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include "base/input_file.h"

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
    // The media back end would wait forever on a named pipe and read a device without end, so
    // only a regular file of a sensible size is handed to it; anything else ends the track at
    // once, as an unplayable file does.
    const QString problem = inputFileProblem(path, InputFileKind::Music);
    if (!problem.isEmpty()) {
        reportError(QStringLiteral("Cannot play %1: %2").arg(path, problem));
        endTrack();
        return;
    }
    // Without a sound device the user is told, and the track still runs its course silently, so
    // a preview keeps the soundtrack's timing.
    if (QMediaDevices::defaultAudioOutput().isNull())
        reportError(QStringLiteral("Cannot play %1: there is no sound device").arg(path));
    else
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
