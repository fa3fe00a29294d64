/*
 * Builds the colour depth warning: a sentence giving the current bits per pixel, two bold lines of
 * advice, and two buttons. "&Show me how to change" passes the help page address to a function the
 * caller supplies and leaves the dialog open, while "&Cancel" rejects the dialog.
 */
#include "app/color_depth_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumetta {

// Static because the address is the same for every dialog and needs no instance.
QString ColorDepthDialog::helpPageAddress()
{
    // The X server's configuration manual: DefaultDepth sets the colour depth.
    return QStringLiteral("https://www.x.org/releases/current/doc/man/man5/xorg.conf.5.xhtml");
}

ColorDepthDialog::ColorDepthDialog(int colorDepth, OpenPage openPage, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("colordepthForm"));
    setWindowTitle(QStringLiteral("Color depth warning"));

    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(10);
    // Each text line becomes a label parented to the dialog, given its own object name and the
    // shared bold 10-point font; the font is captured by reference and lives for the whole
    // constructor.
    const auto line = [this, &bold](const QString& name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setFont(bold);
        return label;
    };

    auto* depthLine = new QHBoxLayout;
    // With no spacing, the three labels read as one sentence with the number in the middle, e.g.
    // "Your pc system color depth is " + "16" + "bit.".
    depthLine->setSpacing(0);
    depthLine->addWidget(
        line(QStringLiteral("Label1"), QStringLiteral("Your pc system color depth is ")));
    depthLine->addWidget(line(QStringLiteral("Label2"), QString::number(colorDepth)));
    depthLine->addWidget(line(QStringLiteral("Label3"), QStringLiteral("bit.")));
    depthLine->addStretch();

    auto* show = new QPushButton(QStringLiteral("&Show me how to change"), this);
    show->setObjectName(QStringLiteral("ShowHowButton"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // The function is moved into the lambda that the connection keeps. An empty function makes the
    // click do nothing, and the dialog stays open either way.
    connect(show, &QPushButton::clicked, this, [openPage = std::move(openPage)] {
        if (openPage)
            openPage(helpPageAddress());
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(show);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(depthLine);
    layout->addWidget(line(QStringLiteral("Label4"),
                           QStringLiteral("To run Lumetta correctly, you must change")));
    layout->addWidget(line(QStringLiteral("Label5"),
                           QStringLiteral("system color depth to 24/32 bit (true color).")));
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

} // namespace lumetta
