#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

namespace lumetta {

// The totals at the bottom of the main window: the video and the audio time as text, and two
// bars that compare them.
class TotalsPanel : public QFrame
{
    Q_OBJECT

public:
    explicit TotalsPanel(QWidget* parent = nullptr);

    // While the music's play times are still being counted the audio total reads
    // "counting..." and the bars wait at 0.
    void showTotals(int videoSeconds, int audioSeconds, bool audioCounting = false);

private:
    QLabel* m_videoTotal = nullptr;
    QLabel* m_audioTotal = nullptr;
    QProgressBar* m_videoBar = nullptr;
    QProgressBar* m_audioBar = nullptr;
};

} // namespace lumetta
