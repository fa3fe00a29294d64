#pragma once

#include <functional>

#include <QApplication>
#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "gui_support/sound_player.h"
#include "gui_support/user_dialogs.h"
#include "windows/transition_icons.h"
#include "test_support.h"

namespace lumetta::testing {

// The one QApplication of the test program (offscreen platform). A global test environment
// (qt_test_environment.cpp) makes it before the first test and deletes it after the last one:
// left to static destruction at exit, Qt's clean-up would run after parts of Qt are gone.
inline QApplication& testApplication()
{
    return *qApp;
}

// A fixture whose tests share one set of transition icons, which take a while to draw.
class WithTransitionIcons : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        testApplication();
        s_icons = new TransitionIcons;
    }
    static void TearDownTestSuite()
    {
        delete s_icons;
        s_icons = nullptr;
    }

    static inline TransitionIcons* s_icons = nullptr;
};

// Dialog answers given in advance, and a record of the messages shown.
class FakeDialogs final : public UserDialogs
{
public:
    QStringList filesToOpen;
    QString fileToSave;
    QStringList openFilters;
    QStringList messages;
    std::function<void()> whenMessageShown; // called as each message is shown
    QStringList actionButtons;              // the extra button of each message that had one
    bool chooseAction = false;              // the answer to such a message
    UnsavedChangesChoice unsavedChangesAnswer = UnsavedChangesChoice::Cancel;
    int unsavedChangesQuestions = 0;

    QStringList chooseFilesToOpen(QWidget*, const QString&, const QString& filter,
                                  FileSelection) override
    {
        openFilters.append(filter);
        return filesToOpen;
    }
    QString chooseFileToSave(QWidget*, const QString&, const QString&, const QString&,
                             const QString&) override
    {
        return fileToSave;
    }
    void showMessage(QWidget*, MessageKind, const QString& text) override
    {
        messages.append(text);
        if (whenMessageShown)
            whenMessageShown();
    }
    bool showMessageWithAction(QWidget* parent, MessageKind kind, const QString& text,
                               const QString& actionText) override
    {
        actionButtons.append(actionText);
        showMessage(parent, kind, text);
        return chooseAction;
    }
    UnsavedChangesChoice askToSaveChanges(QWidget*) override
    {
        ++unsavedChangesQuestions;
        return unsavedChangesAnswer;
    }
};

class FakeSoundPlayer final : public SoundPlayer
{
public:
    QStringList played;
    int stops = 0;
    QString failure; // when set, every play fails with it

    void play(const QString& path) override
    {
        played.append(path);
        if (!failure.isEmpty())
            reportError(failure);
    }
    void stop() override { ++stops; }
};

// A small picture file of `width` x `height` in one colour.
inline QString writePicture(const QTemporaryDir& dir, const QString& name, int width = 64,
                            int height = 48, QColor color = QColor(200, 80, 40))
{
    const QString path = testing::writePicture(dir.filePath(name), QSize(width, height), color);
    EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    return path;
}

// A silent mono 8 kHz 8-bit WAV file of `seconds`.
inline QString writeWav(const QTemporaryDir& dir, const QString& name, int seconds)
{
    const QString path =
        testing::writeWav(dir.filePath(name), seconds, {.sampleRateHz = 8000, .bitsPerSample = 8});
    EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    return path;
}

// What a main window under test runs with: the fakes, and a program folder of its own.
inline MainWindowEnvironment windowEnvironment(FakeDialogs& dialogs, FakeSoundPlayer& player,
                                               const QTemporaryDir& folder)
{
    MainWindowEnvironment environment;
    environment.dialogs = &dialogs;
    environment.soundPlayer = &player;
    environment.programFolder = folder.path() + QLatin1Char('/');
    return environment;
}

} // namespace lumetta::testing
