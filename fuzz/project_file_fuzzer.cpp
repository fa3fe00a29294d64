// Reads arbitrary bytes as a project file. The folder holds two readable pictures and a short
// WAV file, so paths such as "a.png" or "music.wav" lead into the paths that keep a picture or
// a soundtrack row. What was read is saved and read again, and must come back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "fuzz_input.h"
#include "project/project_file.h"

namespace {

void writeFolderFiles()
{
    const QString folder = lumetta::fuzz::scratchFolder();
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(0xff336699);
    if (!picture.save(folder + QStringLiteral("/a.png")) ||
        !picture.save(folder + QStringLiteral("/b.jpg")))
        std::abort();

    // 0.1 s of 8-bit mono silence at 8000 Hz.
    QByteArray wav("RIFF\x44\x03\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                   "\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00"
                   "data\x20\x03\x00\x00",
                   44);
    wav.append(800, '\x80');
    (void)lumetta::fuzz::writeInput(reinterpret_cast<const std::uint8_t*>(wav.constData()),
                                    static_cast<std::size_t>(wav.size()),
                                    QStringLiteral("music.wav"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    writeFolderFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = lumetta::fuzz::writeInput(data, size, QStringLiteral("show.psp"));
    const auto loaded = lumetta::readProject(path);
    if (!loaded)
        return 0;

    const QString savedPath = lumetta::fuzz::scratchFolder() + QStringLiteral("/saved.psp");
    if (!lumetta::writeProject(savedPath, loaded->data))
        std::abort();
    const auto reread = lumetta::readProject(savedPath);
    if (!reread || reread->data != loaded->data)
        std::abort();
    return 0;
}
