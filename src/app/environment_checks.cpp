/*
 * Answers the startup environment checks: a graphics version string and whether that string calls
 * for the install message, plus the primary screen's colour depth and the 16-bit threshold for its
 * warning.
 */
#include "app/environment_checks.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumetta {

QString graphicsLibraryVersion()
{
    if (QGuiApplication::platformName().isEmpty() || QGuiApplication::primaryScreen() == nullptr)
        return {};
    return QStringLiteral("4.09.00.0000");
}

bool graphicsLibraryMessageNeeded(const QString& version)
{
    // Anything shorter than four characters, the empty string included, needs the message.
    if (version.size() < 4)
        return true;
    const QChar third = version.at(2);
    const QChar fourth = version.at(3);
    if (!third.isDigit() || !fourth.isDigit())
        return true;
    // The third and fourth characters form a two-digit number: "4.09.00.0000" reads '0' and '9' as
    // 9, which is not below 9, so no message is needed.
    const int major = third.digitValue() * 10 + fourth.digitValue();
    return major < 9;
}

QString graphicsLibraryMessage()
{
    return QStringLiteral("To run Lumetta correctly, please download and install DirectX9 from ") +
           QStringLiteral("www.microsoft.com");
}

bool colorDepthWarningNeeded(int bitsPerPixel)
{
    return bitsPerPixel <= 16;
}

int desktopColorDepth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->depth() : 0;
}

} // namespace lumetta
