/*
 * Formats a conversion's stage times as aligned text, one line per stage, with the total last.
 */
#include "convert/stage_profile.h"

namespace lumetta {

QString StageProfile::toText() const
{
    const auto line = [](const char* name, double seconds) {
        // Width -12 left-aligns the name; seconds get 8 columns, 3 decimals.
        return QStringLiteral("%1 %2 s\n").arg(QLatin1String(name), -12).arg(seconds, 8, 'f', 3);
    };
    return line("decode", decodeSeconds) + line("fit", fitSeconds) +
           line("transition", transitionSeconds) + line("caption", captionSeconds) +
           line("encode", encodeSeconds) + line("audio", audioSeconds) + line("mux", muxSeconds) +
           line("total", wallSeconds);
}

} // namespace lumetta
