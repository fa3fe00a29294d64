/*
 * Shows the program's file dialogs and message boxes. The base UserDialogs builds its optional
 * methods from the required ones, and QtUserDialogs makes each dialog from Qt widgets. Every file
 * dialog gets its start folder from fileDialogStartFolder and its shared options from prepare.
 * After a choice, rememberFolderOf updates m_lastFolder, the state each later dialog starts from.
 * FileIconsByName takes icons and type names from file names alone, and isKernelOrDeviceFolder
 * keeps /proc, /sys, /dev and pseudo file systems out of start and remembered folders.
 */
#include "gui_support/user_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStorageInfo>

#include "media/picture_decoder.h"

namespace lumetta {

// A plain message has no place for the extra button, so actionText goes unused and the answer is
// always false, as if OK were pressed.
bool UserDialogs::showMessageWithAction(QWidget* parent, MessageKind kind, const QString& text,
                                        const QString& /*actionText*/)
{
    showMessage(parent, kind, text);
    return false;
}

// With the base showMessageWithAction this shows the warning alone and answers false, so nothing
// is replaced; a subclass that overrides only showMessageWithAction gets its Replace button from
// it.
bool UserDialogs::askToReplace(QWidget* parent, const QString& text)
{
    return showMessageWithAction(parent, MessageKind::Warning, text, QStringLiteral("Replace"));
}

QString UserDialogs::choosePictureToOpen(QWidget* parent, const QString& title,
                                         const QString& filter)
{
    // Single mode yields at most one file, so the first is the whole answer; the empty list of a
    // cancelled dialog becomes an empty string.
    const QStringList files = chooseFilesToOpen(parent, title, filter, FileSelection::Single);
    return files.isEmpty() ? QString() : files.first();
}

namespace {

// Only the name's extension is matched, so the file is never opened: a file named photo.jpg maps
// to image/jpeg whatever it holds.
QMimeType mimeTypeByName(const QFileInfo& info)
{
    return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

bool isKernelOrDeviceFolder(const QString& canonicalPath)
{
    // The slash in the prefix test keeps a sibling such as /devices from matching /dev, while /dev
    // itself and /dev/shm both match.
    for (const char* root : {"/proc", "/sys", "/dev"}) {
        const QString prefix = QString::fromLatin1(root);
        if (canonicalPath == prefix || canonicalPath.startsWith(prefix + QLatin1Char('/')))
            return true;
    }
    // Pseudo file systems mounted outside the three roots are caught by their mount's type;
    // QStorageInfo reports the mount that holds the path, so any folder inside such a mount
    // counts.
    static const QList<QByteArray> pseudoFileSystems = {
        "proc",    "sysfs",    "devtmpfs", "devpts", "debugfs", "tracefs", "securityfs", "cgroup",
        "cgroup2", "configfs", "bpf",      "pstore", "mqueue",  "fusectl", "efivarfs"};
    return pseudoFileSystems.contains(QStorageInfo(canonicalPath).fileSystemType());
}

} // namespace

QIcon FileIconsByName::icon(const QFileInfo& info) const
{
    // Folders are decided before any type lookup, so a folder named like a file, say backup.zip,
    // still shows as a folder.
    if (info.isDir())
        return icon(QAbstractFileIconProvider::Folder);
    const QIcon file = icon(QAbstractFileIconProvider::File);
    // Devices, FIFOs and sockets get the plain file icon.
    if (!info.isFile())
        return file;
    // The fallback runs from the type's own theme icon to its generic one to the plain file icon:
    // for image/jpeg, the specific icon, then the generic image icon, then the file icon when the
    // theme has neither.
    const QMimeType type = mimeTypeByName(info);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), file));
}

QString FileIconsByName::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("Folder");
    if (!info.isFile())
        return QStringLiteral("Special file");
    const QMimeType type = mimeTypeByName(info);
    // isDefault means the name matched no known type; that shows as the word File, not as the
    // default type's comment.
    return type.isDefault() ? QStringLiteral("File") : type.comment();
}

QString fileDialogStartFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // The canonical path resolves links, so a link to /proc or to a folder inside it is refused
    // like the folder itself; isDir is tested first, so a missing folder never reaches that test.
    if (folder.isEmpty() || !info.isDir() || isKernelOrDeviceFolder(info.canonicalFilePath()))
        return QDir::homePath();
    return info.absoluteFilePath();
}

void QtUserDialogs::prepare(QFileDialog& dialog)
{
    // The icon provider and the grid layout that choosePictureToOpen extends belong to Qt's widget
    // dialog, not to a native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // m_icons is a member, so the provider outlives every dialog this object opens.
    dialog.setIconProvider(&m_icons);
    // The filters' names already say which files they show; the pattern lists stay out of the
    // label.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The folders Qt remembers from earlier dialogs are not offered.
    dialog.setHistory({});
}

void QtUserDialogs::rememberFolderOf(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    // The folder is kept only when fileDialogStartFolder would start there itself: after /dev/null
    // is chosen, /dev maps to the home folder, the two differ, and m_lastFolder keeps its old
    // value.
    if (fileDialogStartFolder(folder) == QFileInfo(folder).absoluteFilePath())
        m_lastFolder = folder;
}

QStringList QtUserDialogs::chooseFilesToOpen(QWidget* parent, const QString& title,
                                             const QString& filter, FileSelection selection)
{
    // An empty or unfit m_lastFolder, as on the first call, opens the home folder.
    QFileDialog dialog(parent, title, fileDialogStartFolder(m_lastFolder), filter);
    prepare(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(selection == FileSelection::Several ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    // When several files are chosen, the first one's folder is the one remembered.
    if (!files.isEmpty())
        rememberFolderOf(files.first());
    return files;
}

QString QtUserDialogs::chooseFileToSave(QWidget* parent, const QString& title,
                                        const QString& filter, const QString& defaultSuffix,
                                        const QString& presetName)
{
    // A preset with a folder opens there, when that folder is fit to start in.
    const QFileInfo preset(presetName);
    // A bare name such as show.lmt is relative and opens in m_lastFolder; /music/show.lmt opens in
    // /music, unless that folder fails fileDialogStartFolder, in which case the home folder is
    // used.
    const QString folder =
        fileDialogStartFolder(preset.isRelative() ? m_lastFolder : preset.absolutePath());
    QFileDialog dialog(parent, title, folder, filter);
    prepare(dialog);
    // Only the name part goes into the name field; the folder was already set as the start folder.
    dialog.selectFile(preset.fileName());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // The project is written safely (to a temporary file renamed over the old one), and the
    // program has always overwritten without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The selection is checked for emptiness before first() is taken below.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    rememberFolderOf(file);
    return file;
}

void QtUserDialogs::showMessage(QWidget* parent, MessageKind kind, const QString& text)
{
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

bool QtUserDialogs::showMessageWithAction(QWidget* parent, MessageKind kind, const QString& text,
                                          const QString& actionText)
{
    // Information is the starting value and covers MessageKind::Information; the other two kinds
    // replace it.
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == MessageKind::Warning)
        icon = QMessageBox::Warning;
    else if (kind == MessageKind::Error)
        icon = QMessageBox::Critical;
    QMessageBox box(icon, QStringLiteral("Lumetta"), text, QMessageBox::Ok, parent);
    // A click on any button ends exec(); the answer comes from which button was clicked, not from
    // exec()'s return value.
    QPushButton* action = box.addButton(actionText, QMessageBox::ActionRole);
    // With OK as the default, pressing Enter never triggers the action.
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == action;
}

bool QtUserDialogs::askToReplace(QWidget* parent, const QString& text)
{
    // NoButton starts the box empty, so Replace and Cancel are its only buttons.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumetta"), text, QMessageBox::NoButton,
                    parent);
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Cancel is both the default and the escape button, so Enter and Esc both answer false; only a
    // click on Replace returns true.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == replace;
}

QString QtUserDialogs::choosePictureToOpen(QWidget* parent, const QString& title,
                                           const QString& filter)
{
    QFileDialog dialog(parent, title, fileDialogStartFolder(m_lastFolder), filter);
    prepare(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The preview goes into the dialog's own layout, which only Qt's dialog has.
    const QSize previewSize(200, 200);
    // The label is a child of the dialog, so it is deleted with the dialog when this method
    // returns.
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("PicturePreview"));
    preview->setFixedSize(previewSize);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // When the dialog's layout is not a grid, the preview is added to no layout.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    // With preview as the context object, the connection ends when the label is destroyed.
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview, previewSize](const QString& path) {
                         preview->clear();
                         // Folders and special files are never decoded, so moving over /dev
                         // entries or a FIFO reads nothing and the label stays empty.
                         if (!QFileInfo(path).isFile())
                             return;
                         // The size callback asks the decoder for the picture already fitted
                         // within 200 by 200 in its upright orientation: a 4000 by 3000 picture
                         // asks for 200 by 150.
                         const Result<DecodedPicture> picture =
                             decodePicture(path, [previewSize](QSize upright) {
                                 return upright.scaled(previewSize, Qt::KeepAspectRatio);
                             });
                         if (picture) {
                             // The image is scaled again in case the decoder's output size differs
                             // from the one asked for; a failed decode leaves the label cleared.
                             preview->setPixmap(QPixmap::fromImage(picture->image.scaled(
                                 previewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                         }
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    rememberFolderOf(file);
    return file;
}

UnsavedChangesChoice QtUserDialogs::askToSaveChanges(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumetta"),
                    QStringLiteral("Save changes to the project?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // exec() returns the clicked standard button; Cancel, Esc and any other value all fall to
    // Cancel.
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedChangesChoice::Save;
    case QMessageBox::Discard:
        return UnsavedChangesChoice::Discard;
    default:
        return UnsavedChangesChoice::Cancel;
    }
}

} // namespace lumetta
