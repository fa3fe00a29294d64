#pragma once

#include <QString>
#include <QStringList>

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
    // One picture file, chosen in a dialog that previews the picture under the cursor; "" when
    // cancelled. Without a preview of its own this is chooseFilesToOpen for a single file.
    virtual QString choosePictureToOpen(QWidget* parent, const QString& title,
                                        const QString& filter);
};

class QtUserDialogs final : public UserDialogs
{
public:
    QStringList chooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter,
                                  FileSelection selection) override;
    QString chooseFileToSave(QWidget* parent, const QString& title, const QString& filter,
                             const QString& defaultSuffix, const QString& presetName) override;
    void showMessage(QWidget* parent, MessageKind kind, const QString& text) override;
    QString choosePictureToOpen(QWidget* parent, const QString& title,
                                const QString& filter) override;

private:
    QString startFolder() const;

    QString m_lastFolder; // the folder of the last chosen file, where the next dialog opens
};

} // namespace lumetta
