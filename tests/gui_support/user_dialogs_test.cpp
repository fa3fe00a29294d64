#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "gui_support/user_dialogs.h"

namespace lumetta {
namespace {

// The file dialogs name and picture files by their names only: a FIFO without a writer would
// block a reader for good, and a text file named .png is a PNG to them.
TEST(FileIconsByName, NeverOpenTheFiles)
{
    testing::testApplication();
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, not a picture\n");
    file.close();

    const FileIconsByName icons;
    EXPECT_EQ(icons.type(QFileInfo(fifo)), QStringLiteral("Special file"));
    (void)icons.icon(QFileInfo(fifo));
    EXPECT_EQ(icons.type(QFileInfo(text)), QStringLiteral("PNG image"));
    EXPECT_EQ(icons.type(QFileInfo(dir.path())), QStringLiteral("Folder"));
    // Reading the kernel's message file waits for the next message.
    const QFileInfo kernelMessages(QStringLiteral("/proc/kmsg"));
    if (kernelMessages.exists()) {
        EXPECT_EQ(icons.type(kernelMessages), QStringLiteral("File"));
        (void)icons.icon(kernelMessages);
    }
}

TEST(FileDialogStartFolder, OnlyOrdinaryFoldersThatExist)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.psp"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(fileDialogStartFolder(dir.path()), QFileInfo(dir.path()).absoluteFilePath());
    for (const QString& refused :
         {QString(), QStringLiteral("/proc"), QStringLiteral("/proc/self"), QStringLiteral("/sys"),
          QStringLiteral("/dev"), file, dir.filePath(QStringLiteral("gone"))})
        EXPECT_EQ(fileDialogStartFolder(refused), QDir::homePath()) << refused.toStdString();
}

} // namespace
} // namespace lumetta
