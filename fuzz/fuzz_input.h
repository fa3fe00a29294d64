#pragma once

// What the fuzz targets share: a private folder for the files the code under test reads, and
// writing one input into it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// Writes `seconds` of 8-bit mono silence at 8000 Hz as a WAV file named `name` in the scratch
// folder and returns its path.
inline QString writeSilentWav(const QString& name, int seconds)
{
    const auto dataBytes = static_cast<std::uint32_t>(8000 * seconds);
    const auto put32 = [](std::uint8_t* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm',
                               't', ' ', 16,  0,   0, 0, 1, 0, 1,   0,   0,   0,   0,   0,
                               0,   0,   0,   0,   1, 0, 8, 0, 'd', 'a', 't', 'a'};
    put32(header + 4, 36 + dataBytes);
    put32(header + 24, 8000);
    put32(header + 28, 8000);
    put32(header + 40, dataBytes);
    std::vector<std::uint8_t> file(header, header + sizeof header);
    file.resize(file.size() + dataBytes, 0x80);
    return writeInput(file.data(), file.size(), name);
}

} // namespace lumetta::fuzz
