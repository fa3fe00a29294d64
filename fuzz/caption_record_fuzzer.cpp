// Parses arbitrary text as a caption record, and checks that a record made from arbitrary
// caption text always parses back to that text's safe form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "project/caption_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    (void)lumetta::parseCaptionRecord(text);

    const auto made = lumetta::parseCaptionRecord(lumetta::captionRecordWithText(text));
    if (!made.ok())
        std::abort();
    if (made.value().text.contains(u'|') || made.value().text.contains(u'\n') ||
        made.value().text.contains(u'\r'))
        std::abort();

    (void)lumetta::pictureFileNameWithoutExtension(text);
    return 0;
}
