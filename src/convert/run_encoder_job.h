#pragma once

#include <mutex>
#include <optional>

#include <QString>
#include <QStringList>

#include "convert/conversion_options.h"
#include "convert/encoder/encoder_job.h"
#include "base/result.h"

namespace lumetta {

// Lets another thread (or a callback) abort the job that runEncoderJob is running. An abort
// that arrives before the job exists is kept and applied as soon as it does, so use one control
// per conversion.
class EncoderJobControl
{
public:
    void abort(encoder::AbortMode mode = encoder::AbortMode::AfterHandedOverFrames);

private:
    friend class EncoderJobAttachment;
    std::mutex m_mutex;
    encoder::EncoderJob* m_job = nullptr;
    std::optional<encoder::AbortMode> m_pendingAbort;
};

// The callbacks that the conversion supplies: frames, their rates, and progress.
using EncoderJobCallbacks = encoder::EncoderCallbacks;

struct EncoderJobOutcome
{
    encoder::EndReason endReason = encoder::EndReason::Completed;
    encoder::EncoderStatistics statistics;
    encoder::OutputPlacement placement = encoder::OutputPlacement::Written;
    QString videoFile;
    QString audioFile; // the same as videoFile for one multiplexed file
};

// "D:/shows 2005.1/trip.mpg" -> "D:/shows 2005.1/trip" + suffix: the extension is taken from
// the last dot of the file name, never of a folder.
QString replaceExtension(const QString& fileName, const QString& newSuffix);

// The settings of one conversion: the chosen output type's data, the user's options and the
// soundtrack's files in play order.
Result<encoder::EncoderSettings> makeEncoderSettings(const ConversionOptions& options,
                                                     const QStringList& soundtrackPaths);

// Runs an encoder job with the settings made from options and soundtrackPaths. Blocks until the
// conversion has completed, was aborted through control, or failed (the error says why).
Result<EncoderJobOutcome> runEncoderJob(const ConversionOptions& options,
                                        const QStringList& soundtrackPaths,
                                        const EncoderJobCallbacks& callbacks,
                                        EncoderJobControl& control);

} // namespace lumetta
