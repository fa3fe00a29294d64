/*
 * Lets the user pick, preview or clear the picture used as the output's first frame. The pending
 * path starts as the project's firstFrameFile; Load and Clear change only that path and the
 * preview. OK writes the path into the project and marks the project modified only when the path
 * has changed; Cancel leaves the project untouched. showPicture decodes the picture at a size that
 * fits the fixed preview and shows the decoder's error text instead when decoding fails.
 */
#include "windows/first_frame_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui_support/user_dialogs.h"
#include "media/picture_decoder.h"
#include "project/project.h"

namespace lumetta {

namespace {

constexpr int clientWidth = 450;
constexpr int clientHeight = 372;
constexpr int viewWidth = 321;
constexpr int viewHeight = 273;

// Both lower- and upper-case patterns are listed, so the filter matches either case where matching
// is case-sensitive.
const QString pictureFilter = QStringLiteral(
    "Image Files(*.jpg,*.gif,*.bmp,*.pcx, *.png,*.tiff) (*.jpg *.jpeg *.gif *.bmp *.pcx *.png "
    "*.tif *.tiff *.JPG *.JPEG *.GIF *.BMP *.PCX *.PNG *.TIF *.TIFF)");

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Keeps Enter from pressing a focused button, so it reaches OK, the dialog's default button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

FirstFrameDialog::FirstFrameDialog(Project& project, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_project(project), m_dialogs(dialogs),
      m_pendingChoice(project.firstFrameFile())
{
    setObjectName(QStringLiteral("firstframeform"));
    setWindowTitle(QStringLiteral("Set the first frame of the mpeg file"));

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    m_view = new QLabel(panel);
    m_view->setObjectName(QStringLiteral("PictureView1"));
    m_view->setFixedSize(viewWidth, viewHeight);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setWordWrap(true);
    auto* load = makeButton(QStringLiteral("Button1"), QStringLiteral("&Load"), panel);
    auto* clear = makeButton(QStringLiteral("Button2"), QStringLiteral("&Clear"), panel);
    connect(load, &QPushButton::clicked, this, &FirstFrameDialog::loadPicture);
    connect(clear, &QPushButton::clicked, this, &FirstFrameDialog::clearPicture);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addStretch(1);
    panelButtons->addWidget(load);
    panelButtons->addWidget(clear);
    panelButtons->addStretch(1);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(m_view, 0, Qt::AlignHCenter);
    panelLayout->addLayout(panelButtons);

    auto* ok = makeButton(QStringLiteral("Button3"), QStringLiteral("&Ok"), this);
    ok->setDefault(true);
    auto* cancel = makeButton(QStringLiteral("Button4"), QStringLiteral("&Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &FirstFrameDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &FirstFrameDialog::reject);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(ok);
    rightColumn->addWidget(cancel);
    rightColumn->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel, 0, Qt::AlignTop);
    layout->addLayout(rightColumn);

    showPicture(m_pendingChoice);
    setFixedSize(sizeHint().expandedTo(QSize(clientWidth, clientHeight)));
}

void FirstFrameDialog::showPicture(const QString& path)
{
    // Cleared first, so an empty path or a failed decode never leaves the previous picture
    // showing.
    m_view->clear();
    if (path.isEmpty())
        return;
    const QSize viewSize(viewWidth, viewHeight);
    const Result<DecodedPicture> picture = decodePicture(
        path, [viewSize](QSize upright) { return upright.scaled(viewSize, Qt::KeepAspectRatio); });
    if (!picture) {
        // The choice stands; the view says why it shows nothing.
        m_view->setText(picture.errorMessage());
        return;
    }
    // Scaled again smoothly, so an image that does not come back at the requested size still fits
    // the view.
    m_view->setPixmap(QPixmap::fromImage(
        picture->image.scaled(viewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void FirstFrameDialog::loadPicture()
{
    const QString chosen =
        m_dialogs.choosePictureToOpen(this, QStringLiteral("Open Picture"), pictureFilter);
    if (chosen.isEmpty())
        return;
    // Taken before the picture is read, so a picture that fails to show is still the choice.
    m_pendingChoice = chosen;
    showPicture(m_pendingChoice);
}

void FirstFrameDialog::clearPicture()
{
    // OK then writes an empty name to the project, which marks it modified if it had a first
    // frame.
    m_pendingChoice.clear();
    m_view->clear();
}

void FirstFrameDialog::accept()
{
    // The first frame is saved with the project, so a new choice is a change to save; the main
    // window updates the button's glyph from the project.
    if (m_pendingChoice != m_project.firstFrameFile()) {
        m_project.setFirstFrameFile(m_pendingChoice);
        m_project.setModified(true);
    }
    QDialog::accept();
}

void FirstFrameDialog::ask(QWidget* parent, Project& project, UserDialogs& dialogs)
{
    FirstFrameDialog dialog(project, dialogs, parent);
    // The result of exec is ignored; any change reaches the caller only through the project.
    dialog.exec();
}

} // namespace lumetta
