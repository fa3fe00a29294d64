#pragma once

#include <QString>

#include "convert/conversion.h"

namespace lumetta {

// Where the end of a conversion is told: in the window's end message or on the command line.
enum class ReportForm
{
    Window,
    CommandLine,
};

// The end of a conversion as the user reads it, in two parts: what went wrong with single
// pictures or music files (empty when nothing did), and the outcome.
//
// In the window the message is `outcome` followed by `problems`: "Conversion completed.", the
// stop message (see stopMessage) or "The conversion failed: why", then after a blank line the
// files written ("Written: /full/path.mpg", one line a file; none after a stop that kept the
// earlier files) and the lists of pictures and music, each after a blank line. A failure names
// only its reason.
//
// On the command line `problems` is printed first (to standard error), each list under its title
// with its lines indented; `outcome` is "Conversion completed." with a "Wrote" line (for
// standard output), the stop message, or "Conversion failed: why". Every line ends in "\n".
struct ConversionReport
{
    QString problems;
    QString outcome;
};

ConversionReport conversionReport(const ConversionResult& result, ReportForm form);

} // namespace lumetta
