/*
 * Builds a fixed About dialog. A 64-pixel icon sits on the left, the bold name and version are
 * stacked to its right, and a centred default "&Ok" button accepts the dialog.
 */
#include "app/about_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumetta {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("About"));

    auto* picture = new QLabel(this);
    // The SVG resource is rendered at 64 by 64 pixels, so the picture has that size whatever the
    // resource's own size is.
    picture->setPixmap(QIcon(QStringLiteral(":/lumetta/lumetta.svg")).pixmap(64, 64));

    QFont bold = font();
    bold.setBold(true);
    // The title font copies the bold font before it is enlarged, so the version label keeps the
    // dialog's normal point size.
    QFont title = bold;
    title.setPointSize(10);
    auto* name = new QLabel(QStringLiteral("Lumetta"), this);
    name->setFont(title);
    auto* version = new QLabel(QStringLiteral("Version 5.0"), this);
    version->setFont(bold);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(version);
    // The stretch pushes the name and version to the top of the column beside the picture.
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

} // namespace lumetta
