// Reads arbitrary bytes as a project file. The folder holds two readable pictures and a short
// WAV file, so paths such as "a.png" or "music.wav" lead into the paths that keep a picture or
// a soundtrack row. What was read is saved and read again, and must come back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

    (void)lumetta::fuzz::writeSilentWav(QStringLiteral("music.wav"), 1);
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
