#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>

class QToolBar;
class QToolButton;

namespace lumetta {

// An icon of the desktop's theme, or Qt's own standard picture when the theme lacks it.
QIcon themeIcon(const QString& name, QStyle::StandardPixmap fallback);

// The pictures of the Preview and Authoring buttons, drawn here in full colour: the themes'
// own are grey and look like disabled buttons.
QIcon previewIcon();
QIcon authoringIcon();

// Adds a flat tool button in the tool bar's style and icon size. `iconName` names a theme icon;
// with an empty name the button has no icon, and a given `icon` is used instead when not null.
QToolButton* addToolButton(QToolBar* toolBar, const QString& name, const QString& caption,
                           const QString& hint, const QString& iconName,
                           const QIcon& icon = QIcon());

} // namespace lumetta
