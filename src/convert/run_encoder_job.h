#pragma once

#include <QString>
#include <QStringList>

#include "base/result.h"
#include "convert/conversion_options.h"
#include "convert/encoder/encoder_job.h"

namespace lumetta {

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
// conversion has completed, was stopped through control, or failed (the error says why).
Result<EncoderJobOutcome> runEncoderJob(const ConversionOptions& options,
                                        const QStringList& soundtrackPaths,
                                        const EncoderJobCallbacks& callbacks,
                                        encoder::JobControl& control);

} // namespace lumetta
