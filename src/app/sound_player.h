#pragma once

#include <memory>

#include <QString>

class QAudioOutput;
class QMediaPlayer;

namespace lumetta {

// Plays one music file of the soundtrack at a time. The program uses QtSoundPlayer; tests put in
// a recorder.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Stops what is playing and starts `path` at full volume. Returns at once.
    virtual void play(const QString& path) = 0;
    virtual void stop() = 0;
};

// MP3 and WAV (and whatever else the system's media back end decodes) through Qt Multimedia.
class QtSoundPlayer final : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    void play(const QString& path) override;
    void stop() override;

private:
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace lumetta
