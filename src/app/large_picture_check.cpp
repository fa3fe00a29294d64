/*
 * Shows a titled progress window centred on the primary screen and steps its bar once per picture,
 * processing events between steps, then closes the window; run does all of this in one call.
 */
#include "app/large_picture_check.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace lumetta {

LargePictureCheck::LargePictureCheck(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("resizeForm"));
    setWindowTitle(QStringLiteral("Checking the large size pictures.."));
    auto* text = new QLabel(QStringLiteral("Please be patient .."), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_progress);
    setMinimumWidth(320);
}

void LargePictureCheck::run(int pictureCount)
{
    // The top of the range is pictureCount - 1, so the last index fills the bar; zero or one
    // picture gives a range of 0 to 0.
    m_progress->setRange(0, std::max(0, pictureCount - 1));
    m_progress->setValue(0);
    adjustSize();
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    for (int index = 0; index < pictureCount; ++index) {
        m_progress->setValue(index);
        // Processing events lets the window repaint each new value during the loop.
        QApplication::processEvents();
    }
    close();
}

} // namespace lumetta
