#include "project/text_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "base/input_file.h"

namespace lumetta {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unused bytes keep their
// Latin-1 meaning (C1 controls), as Windows itself maps them.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        text.append(code >= 0x80 && code <= 0x9F ? QChar(windows1252High[code - 0x80])
                                                 : QChar(code));
    }
    return text;
}

} // namespace

QString decodeText(const QByteArray& bytes)
{
    // Some editors save "Unicode" text as UTF-16 with a byte order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        QString text = utf16.decode(bytes.mid(2));
        if (!utf16.hasError())
            return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return decodeWindows1252(bytes);
    return text;
}

Result<QStringList> readTextFileLines(const QString& fileName)
{
    const auto failure = [&](const QString& reason) {
        return Error{QStringLiteral("cannot read %1: %2").arg(fileName, reason),
                     ErrorCode::InputUnreadable};
    };
    // Only a regular file of a bounded size: a named pipe would wait for a writer forever and a
    // device such as /dev/zero would never end.
    if (const Result<void> checked = checkInputFile(fileName, InputFileKind::Project); !checked)
        return checked.error();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failure(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(file.errorString());

    QString text = decodeText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // The line end after the last line starts no further line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

Result<void> writeTextFileLines(const QString& fileName, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    // Unbuffered, so that a write that fails (a full disk, a size limit) fails right here with
    // the system's reason; a buffered one would fail only when the file is closed, which forgets
    // the reason.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Error{file.errorString()};
    // A write the disk takes only in part is tried again for the rest, which then fails with
    // the system's reason.
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return Error{reason};
        }
        written += count;
    }
    if (!file.commit())
        return Error{file.error() == QFileDevice::RenameError
                         ? file.errorString()
                         : QStringLiteral("the file could not be written completely (%1)")
                               .arg(file.errorString())};
    return {};
}

} // namespace lumetta
