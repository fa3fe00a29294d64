/*
 * Builds the strip of totals: a grid of "Video" and "Audio" captions beside sunken time fields,
 * and to its right two thin bars stacked one above the other. showTotals writes the times through
 * formatDuration and sets the bars from totalsBars, both from project/totals.h. The labels and
 * bars are children of the panel and live as long as it does.
 */
#include "app/totals_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "project/project.h"
#include "project/totals.h"

namespace lumetta {

TotalsPanel::TotalsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TotalsPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(6);

    // Each time field starts at "00:00:00" until showTotals gives it a time.
    const auto makeTotal = [this](const QString& name) {
        auto* label = new QLabel(QStringLiteral("00:00:00"), this);
        label->setObjectName(name);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        // Room for "100:00:00" in the desktop's font.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00")) +
                               12);
        return label;
    };
    const auto makeBar = [this](const QString& name, const QString& hint) {
        auto* bar = new QProgressBar(this);
        bar->setObjectName(name);
        // The 0..100 range matches the percentages that totalsBars gives.
        bar->setRange(0, 100);
        bar->setValue(0);
        // Without text an 11-pixel bar is tall enough, and the two stacked bars fit beside the one
        // row of time fields.
        bar->setTextVisible(false);
        bar->setFixedHeight(11);
        bar->setToolTip(hint);
        return bar;
    };

    auto* totals = new QGridLayout;
    totals->setContentsMargins(0, 0, 0, 0);
    totals->setHorizontalSpacing(4);
    totals->setVerticalSpacing(0);
    m_videoTotal = makeTotal(QStringLiteral("Panel11"));
    m_audioTotal = makeTotal(QStringLiteral("Panel12"));
    totals->addWidget(new QLabel(QStringLiteral("Video"), this), 0, 0);
    totals->addWidget(m_videoTotal, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Audio"), this), 0, 2);
    totals->addWidget(m_audioTotal, 0, 3);
    layout->addLayout(totals);

    auto* bars = new QVBoxLayout;
    bars->setContentsMargins(0, 2, 0, 2);
    bars->setSpacing(2);
    m_videoBar = makeBar(QStringLiteral("ProgressBar2"), QStringLiteral("Video"));
    m_audioBar = makeBar(QStringLiteral("ProgressBar3"), QStringLiteral("Audio"));
    bars->addWidget(m_videoBar);
    bars->addWidget(m_audioBar);
    // Stretch 1 gives the bars all the width the time grid leaves over.
    layout->addLayout(bars, 1);
    // The fixed vertical policy keeps the panel at the height of its contents when the window
    // grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TotalsPanel::showTotals(int videoSeconds, int audioSeconds, bool audioCounting)
{
    // The video time is set before the branch, so it is current even while the audio is still
    // counting.
    m_videoTotal->setText(formatDuration(videoSeconds));
    if (audioCounting) {
        m_audioTotal->setText(QStringLiteral("counting..."));
        // Both bars go to 0 so that no comparison with an unfinished audio time is shown; the
        // early return skips totalsBars.
        m_videoBar->setValue(0);
        m_audioBar->setValue(0);
        return;
    }
    m_audioTotal->setText(formatDuration(audioSeconds));
    // Example of the flow: 90 s of video and 60 s of audio are written as formatted times, and
    // totalsBars turns the pair into the two bar values.
    const TotalsBars bars = totalsBars(videoSeconds, audioSeconds);
    m_videoBar->setValue(bars.videoPercent);
    m_audioBar->setValue(bars.audioPercent);
}

} // namespace lumetta
