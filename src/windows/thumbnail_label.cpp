/*
 * Composes the text under a thumbnail and takes the caption text out of a caption record.
 */
#include "windows/thumbnail_label.h"

#include "project/caption_record.h"

namespace lumetta {

QString thumbnailLowerLabel(int transitionSeconds, int intervalSeconds, const QString& captionText)
{
    const QString times = QStringLiteral("[%1-%2]").arg(transitionSeconds).arg(intervalSeconds);
    // "[0-0]" already has 5 characters, so the padding always fills the cut: "[2-5]" becomes 25
    // characters, and "[2-5]  x" becomes 18.
    const QString padding(20, QLatin1Char(' '));
    if (!captionText.isEmpty())
        return (times + QStringLiteral("  ") + captionText + padding).left(18);
    return (times + padding).left(25);
}

QString captionTextOf(const QString& captionRecord)
{
    const Result<CaptionRecord> record = parseCaptionRecord(captionRecord);
    return record.ok() ? record->text : QString();
}

} // namespace lumetta
