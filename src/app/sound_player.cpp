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
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
                     [this](QMediaPlayer::Error error, const QString& errorString) {
                         if (error == QMediaPlayer::NoError)
                             return;
                         reportError(
                             QStringLiteral("Cannot play %1: %2")
                                 .arg(m_path, errorString.isEmpty()
                                                  ? QStringLiteral("the file cannot be played")
                                                  : errorString));
                     });
}

QtSoundPlayer::~QtSoundPlayer()
{
    m_player->stop();
}

void QtSoundPlayer::play(const QString& path)
{
    m_path = path;
    m_player->stop();
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        reportError(QStringLiteral("Cannot play %1: there is no sound device").arg(path));
        return;
    }
    m_output->setDevice(QMediaDevices::defaultAudioOutput());
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void QtSoundPlayer::stop()
{
    m_player->stop();
}

} // namespace lumetta
