#pragma once

#include "convert/conversion_options.h"

class QSettings;

namespace lumetta {

// The values the program reads from its settings store at start (see settings_store.h), which is
// shared with the maker's DVD authoring program.
struct StartupSettings
{
    int peach = 2; // kept for the authoring program; nothing here uses them
    int tstep = 6;
    int crate = 1;
    // "otype": the output type the conversion dialog preselects, a disc type.
    OutputTypeNumber outputType = OutputTypeNumber::NtscDvd;
    bool checkLargePictures = false; // true on the first run only
};

// Reads "peach", "tstep", "crate", "otype" and "is_process_bigpictures". A missing value gets
// its default written into the store; a value that is there is never rewritten. A value that is
// not a whole number (or an "otype" outside 1..6) counts as missing for this run but is left in
// the store as it is, since the authoring program shares it. A store that cannot be written is
// used the same way: the defaults stand, and the next run finds the values missing again.
StartupSettings readStartupSettings(QSettings& store);

} // namespace lumetta
