#pragma once

#include <functional>
#include <memory>
#include <utility>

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

    // Called when the track ends by itself or cannot be played; never after stop() or after a
    // play() that replaces it. It may be called from inside play() when the file is refused at
    // once.
    void setOnTrackEnded(std::function<void()> handler) { m_onTrackEnded = std::move(handler); }

    // Told when a file cannot be played (no sound device, a file the media back end cannot
    // decode ...), with a message that names the file and the reason.
    using ErrorNotice = std::function<void(const QString& message)>;
    void setErrorNotice(ErrorNotice notice) { m_errorNotice = std::move(notice); }

protected:
    void reportTrackEnded() const
    {
        if (m_onTrackEnded)
            m_onTrackEnded();
    }

    void reportError(const QString& message) const
    {
        if (m_errorNotice)
            m_errorNotice(message);
    }

private:
    std::function<void()> m_onTrackEnded;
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
    void endTrack();

    std::unique_ptr<QAudioOutput> m_output;
    QString m_path; // the file playing or last asked for
    std::unique_ptr<QMediaPlayer> m_player;
    bool m_trackOpen = false; // a track was started and has not ended or been stopped
};

} // namespace lumetta
