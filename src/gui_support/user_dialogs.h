#pragma once

#include <QAbstractFileIconProvider>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace lumetta {

enum class FileSelection
{
    Single,
    Several,
};

enum class MessageKind
{
    Information,
    Warning,
    Error,
};

// The answer to "Save changes to the project?".
enum class UnsavedChangesChoice
{
    Save,
    Discard,
    Cancel,
};

// The file dialogs and message boxes the windows show. The program uses QtUserDialogs; the
// window tests put in their own answers so that nothing blocks on a modal dialog.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    // The chosen files in the order the dialog gives them; empty when cancelled.
    virtual QStringList chooseFilesToOpen(QWidget* parent, const QString& title,
                                          const QString& filter, FileSelection selection) = 0;
    // The chosen file name with `defaultSuffix` added when the user typed none; "" when
    // cancelled.
    virtual QString chooseFileToSave(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& defaultSuffix, const QString& presetName) = 0;
    virtual void showMessage(QWidget* parent, MessageKind kind, const QString& text) = 0;
    // A message with one more button, `actionText`, beside OK; true when the user chose that
    // button. Without a dialog of its own this is showMessage, and the answer OK.
    virtual bool showMessageWithAction(QWidget* parent, MessageKind kind, const QString& text,
                                       const QString& actionText);
    // Asks whether to replace an existing file, with Replace and Cancel (the default); true for
    // Replace. Without a dialog of its own this is showMessageWithAction with "Replace".
    virtual bool askToReplace(QWidget* parent, const QString& text);
    // One picture file, chosen in a dialog that previews the picture under the cursor; "" when
    // cancelled. Without a preview of its own this is chooseFilesToOpen for a single file.
    virtual QString choosePictureToOpen(QWidget* parent, const QString& title,
                                        const QString& filter);
    // Asks "Save changes to the project?" with Save, Discard and Cancel.
    virtual UnsavedChangesChoice askToSaveChanges(QWidget* parent) = 0;
};

// Icons and type names for the file dialogs, chosen from what a file is (folder, file) and from
// its name alone. The dialog never opens a file to look at its contents: in /proc or /dev such a
// read may block for good (/proc/kmsg, a FIFO without writer).
class FileIconsByName final : public QAbstractFileIconProvider
{
public:
    using QAbstractFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// Where a file dialog opens: `folder` when it is an ordinary folder that exists, otherwise the
// home folder. Kernel and device folders (/proc, /sys, /dev and the like) are never a start.
QString fileDialogStartFolder(const QString& folder);

// Qt's own file dialogs, always Qt's widgets (not the desktop's) so that the rules above hold,
// starting in the folder of the last chosen file; Qt's own remembered folder is never used.
class QtUserDialogs final : public UserDialogs
{
public:
    QStringList chooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter,
                                  FileSelection selection) override;
    QString chooseFileToSave(QWidget* parent, const QString& title, const QString& filter,
                             const QString& defaultSuffix, const QString& presetName) override;
    void showMessage(QWidget* parent, MessageKind kind, const QString& text) override;
    bool showMessageWithAction(QWidget* parent, MessageKind kind, const QString& text,
                               const QString& actionText) override;
    bool askToReplace(QWidget* parent, const QString& text) override;
    QString choosePictureToOpen(QWidget* parent, const QString& title,
                                const QString& filter) override;
    UnsavedChangesChoice askToSaveChanges(QWidget* parent) override;

private:
    void prepare(QFileDialog& dialog);
    void rememberFolderOf(const QString& file);

    QString m_lastFolder; // the folder of the last chosen file, where the next dialog opens
    FileIconsByName m_icons;
};

} // namespace lumetta
