#include "app/user_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace lumetta {

QString QtUserDialogs::startFolder() const
{
    // Before anything was chosen: the home folder, not wherever the program was started from.
    return m_lastFolder.isEmpty() ? QDir::homePath() : m_lastFolder;
}

QStringList QtUserDialogs::chooseFilesToOpen(QWidget* parent, const QString& title,
                                             const QString& filter, FileSelection selection)
{
    QFileDialog dialog(parent, title, startFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(selection == FileSelection::Several ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        m_lastFolder = QFileInfo(files.first()).absolutePath();
    return files;
}

QString QtUserDialogs::chooseFileToSave(QWidget* parent, const QString& title,
                                        const QString& filter, const QString& defaultSuffix,
                                        const QString& presetName)
{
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    m_lastFolder = QFileInfo(file).absolutePath();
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

UnsavedChangesChoice QtUserDialogs::askToSaveChanges(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumetta"),
                    QStringLiteral("Save changes to the project?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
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
