#pragma once

// What the fuzz targets share: a private folder for the files the code under test reads, and
// writing one input into it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace lumetta::fuzz {

// A folder of this process's own, removed when the process ends normally.
inline QString scratchFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lumetta-fuzz-XXXXXX"));
    if (!folder.isValid())
        std::abort();
    return folder.path();
}

// Writes `size` bytes to `name` in the scratch folder and returns the file's path. Aborts when
// the file cannot be written, since every later result would be meaningless.
inline QString writeInput(const std::uint8_t* data, std::size_t size, const QString& name)
{
    const QString path = scratchFolder() + u'/' + name;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr)
        std::abort();
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        std::abort();
    return path;
}

} // namespace lumetta::fuzz
