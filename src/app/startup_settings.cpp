#include "app/startup_settings.h"

#include <optional>

#include <QSettings>

namespace lumetta {

namespace {

// The whole number stored under `key`, writing `defaultText` when the value is missing.
std::optional<int> readNumber(QSettings& store, const QString& key, const QString& defaultText)
{
    if (!store.contains(key)) {
        store.setValue(key, defaultText);
        return std::nullopt;
    }
    bool ok = false;
    const int value = store.value(key).toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

StartupSettings readStartupSettings(QSettings& store)
{
    StartupSettings settings;
    settings.peach = readNumber(store, QStringLiteral("peach"), QStringLiteral("2")).value_or(2);
    settings.tstep = readNumber(store, QStringLiteral("tstep"), QStringLiteral("6")).value_or(6);
    settings.crate = readNumber(store, QStringLiteral("crate"), QStringLiteral("1")).value_or(1);
    const int outputType =
        readNumber(store, QStringLiteral("otype"), QStringLiteral("1")).value_or(1);
    if (outputType >= 1 && outputType <= 6)
        settings.outputType = static_cast<OutputTypeNumber>(outputType);

    // Only whether the value exists matters: it marks that the program has run before.
    const QString firstRunKey = QStringLiteral("is_process_bigpictures");
    settings.checkLargePictures = !store.contains(firstRunKey);
    if (settings.checkLargePictures)
        store.setValue(firstRunKey, QStringLiteral("1"));

    // A store that cannot be written (read-only file, full disk) is not an error worth a
    // message: the defaults are in use either way.
    store.sync();
    return settings;
}

} // namespace lumetta
