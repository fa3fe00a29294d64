#pragma once

#include <functional>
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

    // Told when a file cannot be played (no sound device, a file the media back end cannot
    // decode ...), with a message that names the file and the reason.
    using ErrorNotice = std::function<void(const QString& message)>;
    void setErrorNotice(ErrorNotice notice) { m_errorNotice = std::move(notice); }

protected:
    void reportError(const QString& message) const
    {
        if (m_errorNotice)
            m_errorNotice(message);
    }

private:
    ErrorNotice m_errorNotice;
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
    QString m_path; // the file playing or last asked for
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace lumetta
