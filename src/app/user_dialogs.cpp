/*
 * Shows the program's file dialogs and message boxes. The base class's picture chooser falls back
 * to chooseFilesToOpen for one file, while QtUserDialogs shows modal QFileDialogs and
 * QMessageBoxes. Each accepted file dialog stores the chosen file's folder in m_lastFolder, and
 * startFolder hands it to the next dialog, so the open, save and picture dialogs share one
 * remembered folder. The picture dialog uses Qt's own dialog so that a preview label can be set
 * into its layout and refreshed as the current file changes.
 */
#include "app/user_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

#include "media/picture_decoder.h"

namespace lumetta {

QString UserDialogs::choosePictureToOpen(QWidget* parent, const QString& title,
                                         const QString& filter)
{
    // A single selection holds at most one file; an empty list (cancelled) becomes an empty
    // string.
    const QStringList files = chooseFilesToOpen(parent, title, filter, FileSelection::Single);
    return files.isEmpty() ? QString() : files.first();
}

QString QtUserDialogs::startFolder() const
{
    // Before anything was chosen: the home folder, not wherever the program was started from.
    return m_lastFolder.isEmpty() ? QDir::homePath() : m_lastFolder;
}

QStringList QtUserDialogs::chooseFilesToOpen(QWidget* parent, const QString& title,
                                             const QString& filter, FileSelection selection)
{
    // The dialog lives on the stack, and exec blocks until it closes.
    QFileDialog dialog(parent, title, startFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(selection == FileSelection::Several ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    // The folder is taken from the first file; a cancelled dialog leaves the remembered folder as
    // it was.
    if (!files.isEmpty())
        m_lastFolder = QFileInfo(files.first()).absolutePath();
    return files;
}

QString QtUserDialogs::chooseFileToSave(QWidget* parent, const QString& title,
                                        const QString& filter, const QString& defaultSuffix,
                                        const QString& presetName)
{
    // An absolute preset name is used as given; a relative one such as "disc.lum" becomes "<start
    // folder>/disc.lum".
    QString start = presetName;
    if (QFileInfo(presetName).isRelative())
        start = startFolder() + QLatin1Char('/') + presetName;
    QFileDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // The project is written safely (to a temporary file renamed over the old one), and the
    // program has always overwritten without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancelling, or accepting with nothing selected, returns an empty string and keeps the
    // remembered folder.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    m_lastFolder = QFileInfo(file).absolutePath();
    return file;
}

void QtUserDialogs::showMessage(QWidget* parent, MessageKind kind, const QString& text)
{
    // Every box has the same title; the kind only chooses between the information, warning and
    // critical boxes.
    const QString title = QStringLiteral("Lumetta");
    switch (kind) {
    case MessageKind::Information:
        QMessageBox::information(parent, title, text);
        break;
    case MessageKind::Warning:
        QMessageBox::warning(parent, title, text);
        break;
    case MessageKind::Error:
        QMessageBox::critical(parent, title, text);
        break;
    }
}

QString QtUserDialogs::choosePictureToOpen(QWidget* parent, const QString& title,
                                           const QString& filter)
{
    QFileDialog dialog(parent, title, startFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The preview goes into the dialog's own layout, which only Qt's dialog has.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QSize previewSize(200, 200);
    // The label is a child of the dialog and is destroyed with it.
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("PicturePreview"));
    preview->setFixedSize(previewSize);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The preview is added as a new column on the right, spanning all rows, and only when the
    // dialog's layout is a grid.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    // With the label as the connection's context, the connection ends when the label goes.
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview, previewSize](const QString& path) {
                         preview->clear();
                         // Folders and paths that are no longer files leave the preview empty.
                         if (!QFileInfo(path).isFile())
                             return;
                         // The picture is decoded at the preview size and then fitted with its
                         // aspect kept, so a 400 x 300 result shows at 200 x 150; a failed decode
                         // leaves the preview empty.
                         const Result<QImage> picture = decodePicture(path, previewSize);
                         if (picture) {
                             preview->setPixmap(QPixmap::fromImage(picture->scaled(
                                 previewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                         }
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    m_lastFolder = QFileInfo(file).absolutePath();
    return file;
}

} // namespace lumetta
