#pragma once

#include <functional>

#include <QDialog>

namespace lumetta {

// "Color depth warning": the desktop shows 16 bits per pixel or fewer. "&Show me how to change"
// opens a page about the display's colour depth and leaves the dialog open; "&Cancel" closes it.
class ColorDepthDialog : public QDialog
{
    Q_OBJECT

public:
    using OpenPage = std::function<void(const QString& address)>;

    ColorDepthDialog(int colorDepth, OpenPage openPage, QWidget* parent = nullptr);

    static QString helpPageAddress();
};

} // namespace lumetta
