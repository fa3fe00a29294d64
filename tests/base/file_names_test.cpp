#include <gtest/gtest.h>

#include "base/file_names.h"

namespace lumetta {
namespace {

TEST(FileNamesTest, TheExtensionIsTheFileNamesOwn)
{
    struct Case
    {
        const char* path;
        qsizetype nameStart;
        qsizetype dot;
    };
    const Case cases[] = {
        {"trip.mpg", 0, 4},
        {"/shows/trip.tar.mpg", 7, 15},
        {"D:\\shows 2005.1\\trip", 16, -1}, // a dot of a folder is none of the name's
        {"/shows 2005.1/trip", 14, -1},
        {"/shows/.mpg", 7, 7}, // all extension
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(fileNameStart(path), c.nameStart) << c.path;
        EXPECT_EQ(extensionDot(path), c.dot) << c.path;
    }
}

} // namespace
} // namespace lumetta
