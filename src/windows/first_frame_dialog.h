#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace lumetta {

class Project;
class UserDialogs;

// "Set the first frame of the mpeg file": chooses the picture that becomes the still first
// frame of the output. "&Load" and "&Clear" change a pending choice, which starts as the
// project's firstFrameFile; only "&Ok" writes it to the project.
class FirstFrameDialog : public QDialog
{
    Q_OBJECT

public:
    // "&Load" asks `dialogs` for a picture (choosePictureToOpen).
    FirstFrameDialog(Project& project, UserDialogs& dialogs, QWidget* parent = nullptr);

    const QString& pendingChoice() const { return m_pendingChoice; }

    // Shows the dialog modally.
    static void ask(QWidget* parent, Project& project, UserDialogs& dialogs);

public slots:
    // "&Load".
    void loadPicture();
    // "&Clear".
    void clearPicture();
    // "&Ok".
    void accept() override;

private:
    void showPicture(const QString& path);

    Project& m_project;
    UserDialogs& m_dialogs;
    QString m_pendingChoice;
    QLabel* m_view = nullptr;
};

} // namespace lumetta
