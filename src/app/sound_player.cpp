#include "app/sound_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace lumetta {

QtSoundPlayer::QtSoundPlayer()
    : m_output(std::make_unique<QAudioOutput>()), m_player(std::make_unique<QMediaPlayer>())
{
    m_output->setVolume(1.0F);
    m_player->setAudioOutput(m_output.get());
}

QtSoundPlayer::~QtSoundPlayer()
{
    m_player->stop();
}

void QtSoundPlayer::play(const QString& path)
{
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void QtSoundPlayer::stop()
{
    m_player->stop();
}

} // namespace lumetta
