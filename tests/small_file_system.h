#pragma once

// A small file system of its own (tmpfs) that tests fill up to see how writing onto a full disk
// ends. Mounting needs root; where it is refused the test skips.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace lumetta::test {

class SmallFileSystem
{
public:
    explicit SmallFileSystem(int kilobytes)
    {
        if (!m_mountPoint.isValid())
            return;
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs", 0,
                    options.c_str()) == 0)
            m_mounted = true;
        else
            m_whyNot = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString filePath(const QString& name) const { return QDir(m_mountPoint.path()).filePath(name); }

    // Writes a file that takes all the space left but `leftBytes` (roughly: tmpfs counts whole
    // pages).
    void fill(qint64 leftBytes = 0)
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        if (leftBytes > 0)
            filler.resize(std::max<qint64>(0, filler.size() - leftBytes));
    }

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace lumetta::test
