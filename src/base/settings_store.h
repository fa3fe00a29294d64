#pragma once

#include <QString>

namespace lumetta {

// The settings store the desktop program and lumetta-cli read (QSettings in its native format,
// the user's scope) is shared with the maker's DVD authoring program, under its names.
inline QString settingsStoreOrganisation()
{
    return QStringLiteral("VANTREL");
}

inline QString settingsStoreApplication()
{
    return QStringLiteral("Discarra Pro");
}

} // namespace lumetta
