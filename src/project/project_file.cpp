// The .psp project file, one item per line:
//
//   N|firstFrameFile             picture count; nothing after "|" when there is no first frame
//   path                         } for each of the N pictures in show order:
//   style|transition*interval!   } its file and its attribute line ("0|3*3!")
//   M                            soundtrack row count
//   path                         M music files in play order
//   caption record               N caption records in show order
//   motion|n|x,y,w,h|x,y,w,h     for each picture that moves: its number n (from 1, as in the
//                                file) and its start and end rectangles as shares of its width
//                                and height
//
// Older files have attribute lines holding only the style number and may end after the pictures.
// Reading past the end of the file gives empty lines, never an error. Readers that stop after the
// captions see a file of pictures that move as one whose pictures stay still; a file without
// motion has no motion lines at all. Lines after the captions that are not motion lines are
// skipped.

#include "project/project_file.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "base/input_file.h"
#include "media/audio_info.h"
#include "media/picture_info.h"
#include "project/caption_record.h"
#include "project/text_file.h"

namespace lumetta {

namespace {

constexpr int highestStyle = 154;

// Lines of a text file, numbered from 1; reading past the end gives empty lines.
class LineReader
{
public:
    explicit LineReader(QStringList lines) : m_lines(std::move(lines)) {}

    QString read()
    {
        ++m_lineNumber;
        return m_lineNumber <= m_lines.size() ? m_lines[m_lineNumber - 1] : QString();
    }
    // Number of the line read last, from 1.
    int lineNumber() const { return m_lineNumber; }
    // Whether the line read last lay beyond the end of the file.
    bool pastEnd() const { return m_lineNumber > m_lines.size(); }

private:
    QStringList m_lines;
    int m_lineNumber = 0;
};

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The text between two separators found at `from` and `to`; empty when they are out of order.
QString between(const QString& line, qsizetype from, qsizetype to)
{
    return to > from ? line.mid(from + 1, to - from - 1) : QString();
}

// A value from the file as a message quotes it, cut short when it is long (a binary file read as
// a project has "lines" of any length).
QString quoted(const QString& text)
{
    constexpr qsizetype longest = 60;
    return u'"' + (text.size() > longest ? text.left(longest) + u'\u2026' : text) + u'"';
}

class Reader
{
public:
    Reader(const QString& fileName, QStringList lines, MusicPlayTimes playTimes)
        : m_folder(QFileInfo(fileName).absoluteDir()), m_lines(std::move(lines)),
          m_playTimes(playTimes)
    {}

    Result<LoadedProject> read();

private:
    Result<int> readHeader();
    QList<bool> readPictures(int pictureCount);
    void readSoundtrack();
    void readCaptions(const QList<bool>& kept);
    void readMotions(const QList<bool>& kept);
    void readMotion(const QString& line, const QList<bool>& kept);
    void readAttributes(const QString& line, int lineNumber, PictureEntry& entry);
    int secondsValue(const QString& text, int lineNumber, int defaultSeconds, const QString& what);

    void problem(int lineNumber, const QString& message)
    {
        m_loaded.problems.append(ProjectProblem{lineNumber, message});
    }
    QString resolve(const QString& path) const { return resolveProjectPath(path, m_folder); }

    QDir m_folder;
    LineReader m_lines;
    MusicPlayTimes m_playTimes = MusicPlayTimes::Count;
    LoadedProject m_loaded;
};

Result<LoadedProject> Reader::read()
{
    const Result<int> pictureCount = readHeader();
    if (!pictureCount)
        return pictureCount.error();
    const QList<bool> kept = readPictures(*pictureCount);
    readSoundtrack();
    readCaptions(kept);
    readMotions(kept);
    return std::move(m_loaded);
}

// The picture count, then the first frame after the first "|".
Result<int> Reader::readHeader()
{
    const QString header = m_lines.read();
    const qsizetype bar = header.indexOf(u'|');
    const QString countText = bar < 0 ? header : header.left(bar);
    const std::optional<int> pictureCount = wholeNumber(countText);
    if (!pictureCount || *pictureCount < 0) {
        return Error{QStringLiteral("line 1: the picture count %1 is not a whole number from 0 up")
                         .arg(quoted(countText))};
    }
    // Trimmed and resolved until that changes nothing: "pics /" resolves to a name that ends in
    // a blank, which the header cannot hold, and trimming it may leave a separator or a ".." to
    // resolve again ("a / /", "x/.. /"). The name kept is then the one the saved file reads back.
    if (bar >= 0) {
        QString firstFrame = header.mid(bar + 1);
        for (QString previous; firstFrame != previous;) {
            previous = firstFrame;
            firstFrame = resolve(firstFrame.trimmed());
        }
        m_loaded.data.firstFrameFile = firstFrame;
    }
    if (!m_loaded.data.firstFrameFile.isEmpty()) {
        const Result<PictureInfo> firstFrame = readPictureInfo(m_loaded.data.firstFrameFile);
        if (!firstFrame)
            problem(1, QStringLiteral("first frame: %1").arg(firstFrame.errorMessage()));
    }
    return *pictureCount;
}

// Each picture's path and attribute line. Returns for each picture read whether it was kept;
// the list stops where the file ends, however big the count.
QList<bool> Reader::readPictures(int pictureCount)
{
    QList<bool> kept;
    for (int i = 0; i < pictureCount; ++i) {
        const QString path = m_lines.read();
        const int pathLine = m_lines.lineNumber();
        const QString attributes = m_lines.read();
        if (m_lines.pastEnd() && path.isEmpty()) {
            problem(0, QStringLiteral("the file ends before picture %1 of %2; the missing "
                                      "pictures are left out")
                           .arg(i + 1)
                           .arg(pictureCount));
            break;
        }
        if (path.isEmpty()) {
            problem(pathLine, QStringLiteral("picture %1 left out: no file name").arg(i + 1));
            kept.append(false);
            continue;
        }
        const QString resolved = resolve(path);
        const Result<PictureInfo> info = readPictureInfo(resolved);
        if (!info) {
            problem(pathLine,
                    QStringLiteral("picture %1 left out: %2").arg(i + 1).arg(info.errorMessage()));
            kept.append(false);
            continue;
        }
        PictureEntry entry;
        entry.path = resolved;
        entry.infoLabel = info->label();
        readAttributes(attributes, pathLine + 1, entry);
        m_loaded.data.pictures.append(std::move(entry));
        kept.append(true);
    }
    return kept;
}

// A count line that is no number (older files have no soundtrack section) ends the section; the
// captions then start at the next line.
void Reader::readSoundtrack()
{
    const QString countText = m_lines.read();
    const std::optional<int> rowCount = wholeNumber(countText);
    if (!rowCount || *rowCount < 0) {
        if (!m_lines.pastEnd()) {
            problem(m_lines.lineNumber(),
                    QStringLiteral("the music file count %1 is not a whole number; no music read")
                        .arg(quoted(countText)));
        }
        return;
    }
    for (int row = 0; row < *rowCount; ++row) {
        const QString path = m_lines.read();
        if (m_lines.pastEnd()) {
            problem(0, QStringLiteral("the file ends before music file %1 of %2")
                           .arg(row + 1)
                           .arg(*rowCount));
            return;
        }
        if (path.isEmpty()) {
            problem(m_lines.lineNumber(),
                    QStringLiteral("music file %1 left out: no file name").arg(row + 1));
            continue;
        }
        const QString resolved = resolve(path);
        if (m_playTimes == MusicPlayTimes::Later) {
            m_loaded.data.soundtrack.append(
                SoundtrackRow{.path = resolved, .playSeconds = {}, .playTimePending = true});
            continue;
        }
        SoundtrackRow soundtrackRow{resolved, audioPlayWholeSeconds(resolved)};
        if (!soundtrackRow.playSeconds) {
            const QString unreadable = inputFileProblem(resolved, InputFileKind::Music);
            problem(m_lines.lineNumber(),
                    unreadable.isEmpty()
                        ? QStringLiteral("music file %1 has no readable audio; it counts 0 seconds")
                              .arg(resolved)
                        : QStringLiteral("music file %1 cannot be read (%2); it counts 0 seconds")
                              .arg(resolved, unreadable));
        }
        m_loaded.data.soundtrack.append(std::move(soundtrackRow));
    }
}

// One line per picture of the header, taken only for the pictures kept. An empty line leaves the
// default record the entry was made with.
void Reader::readCaptions(const QList<bool>& kept)
{
    int pictureIndex = 0;
    for (int i = 0; i < kept.size(); ++i) {
        const QString record = m_lines.read();
        if (!kept[i])
            continue;
        PictureEntry& entry = m_loaded.data.pictures[pictureIndex++];
        if (record.trimmed().isEmpty())
            continue;
        const Result<CaptionRecord> parsed = parseCaptionRecord(record);
        if (!parsed) {
            problem(m_lines.lineNumber(),
                    QStringLiteral("the caption of picture %1 cannot be read (%2); the default "
                                   "caption is used")
                        .arg(i + 1)
                        .arg(parsed.errorMessage()));
            continue;
        }
        entry.captionRecord = record;
    }
}

void Reader::readMotions(const QList<bool>& kept)
{
    for (QString line = m_lines.read(); !m_lines.pastEnd(); line = m_lines.read()) {
        if (line.startsWith(QStringLiteral("motion|")))
            readMotion(line, kept);
    }
}

// "motion|n|x,y,w,h|x,y,w,h". A rectangle reaching outside the picture is cut to it; a line that
// cannot be read leaves its picture still.
void Reader::readMotion(const QString& line, const QList<bool>& kept)
{
    const int lineNumber = m_lines.lineNumber();
    const QStringList fields = line.split(u'|');
    const std::optional<int> number = fields.size() > 1 ? wholeNumber(fields[1]) : std::nullopt;
    if (fields.size() != 4 || !number || *number < 1 || *number > kept.size()) {
        problem(lineNumber,
                QStringLiteral("the motion line %1 names no picture of the file as "
                               "\"motion|n|x,y,w,h|x,y,w,h\"; it is ignored")
                    .arg(quoted(line)));
        return;
    }
    if (!kept[*number - 1])
        return;
    MotionRect rects[2];
    for (int i = 0; i < 2; ++i) {
        const QString text = fields[2 + i];
        const std::optional<MotionRect> rect = parseMotionRect(text);
        if (!rect) {
            problem(lineNumber, QStringLiteral("the motion of picture %1: %2 is not four numbers "
                                               "x,y,w,h; the picture stays still")
                                    .arg(*number)
                                    .arg(quoted(text)));
            return;
        }
        rects[i] = clippedRect(*rect);
        if (rects[i].width <= 0.0 || rects[i].height <= 0.0) {
            problem(lineNumber, QStringLiteral("the motion of picture %1: %2 lies outside the "
                                               "picture; the picture stays still")
                                    .arg(*number)
                                    .arg(quoted(text)));
            return;
        }
        if (rects[i] != *rect) {
            problem(lineNumber,
                    QStringLiteral("the motion of picture %1: %2 reaches outside the picture; it "
                                   "is cut to %3")
                        .arg(*number)
                        .arg(quoted(text), motionRectText(rects[i])));
        }
    }
    const int index = static_cast<int>(std::count(kept.begin(), kept.begin() + *number - 1, true));
    m_loaded.data.pictures[index].motion = PictureMotion{rects[0], rects[1]};
}

// "style|transition*interval!", or an older line holding only the style.
void Reader::readAttributes(const QString& line, int lineNumber, PictureEntry& entry)
{
    const qsizetype bar = line.indexOf(u'|');
    const qsizetype star = line.indexOf(u'*');
    const qsizetype bang = line.indexOf(u'!');
    const bool fullLayout = bar >= 0 && star >= 0 && bang >= 0;
    const QString styleText = fullLayout ? line.left(bar) : line;

    const std::optional<int> style = wholeNumber(styleText);
    if (!style) {
        problem(lineNumber, QStringLiteral("style %1 is not a whole number; style 0 is used")
                                .arg(quoted(styleText)));
    } else if (*style < 0 || *style > highestStyle) {
        problem(lineNumber, QStringLiteral("style %1 is not a style number 0..%2; style 0 is used")
                                .arg(*style)
                                .arg(highestStyle));
    } else {
        entry.style = *style;
    }
    if (fullLayout) {
        entry.transitionSeconds =
            secondsValue(between(line, bar, star), lineNumber, defaultTransitionSeconds,
                         QStringLiteral("transition time"));
        entry.intervalSeconds = secondsValue(between(line, star, bang), lineNumber,
                                             defaultIntervalSeconds, QStringLiteral("interval"));
    }
}

int Reader::secondsValue(const QString& text, int lineNumber, int defaultSeconds,
                         const QString& what)
{
    const std::optional<int> seconds = wholeNumber(text);
    if (seconds && *seconds >= 0 && *seconds <= highestPictureSeconds)
        return *seconds;
    if (seconds && *seconds > highestPictureSeconds) {
        problem(lineNumber,
                QStringLiteral("%1 %2 is longer than the %3 seconds (a day) allowed; %4 is used")
                    .arg(what, quoted(text))
                    .arg(highestPictureSeconds)
                    .arg(defaultSeconds));
        return defaultSeconds;
    }
    problem(lineNumber, QStringLiteral("%1 %2 is not a whole number of seconds; %3 is used")
                            .arg(what, quoted(text))
                            .arg(defaultSeconds));
    return defaultSeconds;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

QString ProjectProblem::toString() const
{
    return lineNumber > 0 ? QStringLiteral("line %1: %2").arg(lineNumber).arg(message) : message;
}

QString resolveProjectPath(const QString& path, const QDir& projectFolder)
{
    if (path.isEmpty())
        return path;
    // A Windows drive path ("C:\pics\a.jpg") names nothing here; it stays exactly as the file
    // holds it, so the problem report shows it and saving writes it back unchanged.
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    if (drivePath.match(path).hasMatch())
        return path;
    QString normalised = path;
    normalised.replace(u'\\', u'/');
    if (QDir::isRelativePath(normalised))
        return QDir::cleanPath(projectFolder.absoluteFilePath(normalised));
    return QDir::cleanPath(normalised);
}

Result<LoadedProject> readProject(const QString& fileName, MusicPlayTimes playTimes)
{
    const Result<QStringList> lines = readTextFileLines(fileName);
    if (!lines)
        return lines.error();
    Result<LoadedProject> loaded = Reader(fileName, *lines, playTimes).read();
    if (!loaded)
        return Error{QStringLiteral("cannot read %1: %2").arg(fileName, loaded.errorMessage()),
                     ErrorCode::InputUnreadable};
    return loaded;
}

Result<void> writeProject(const QString& fileName, const ProjectData& data)
{
    const auto failure = [&](const QString& reason) {
        return Error{QStringLiteral("cannot save %1: %2").arg(fileName, reason),
                     ErrorCode::OutputUnwritable};
    };

    QStringList lines;
    lines.append(QString::number(data.pictures.size()) + u'|' + data.firstFrameFile);
    for (const PictureEntry& entry : data.pictures) {
        lines.append(entry.path);
        lines.append(QStringLiteral("%1|%2*%3!")
                         .arg(entry.style)
                         .arg(entry.transitionSeconds)
                         .arg(entry.intervalSeconds));
    }
    lines.append(QString::number(data.soundtrack.size()));
    for (const SoundtrackRow& row : data.soundtrack)
        lines.append(row.path);
    for (const PictureEntry& entry : data.pictures)
        lines.append(entry.captionRecord);
    for (qsizetype i = 0; i < data.pictures.size(); ++i) {
        if (const std::optional<PictureMotion>& motion = data.pictures[i].motion) {
            lines.append(QStringLiteral("motion|%1|%2|%3")
                             .arg(i + 1)
                             .arg(motionRectText(motion->start), motionRectText(motion->end)));
        }
    }

    // One item per line: a line break inside an item would shift everything after it.
    for (const QString& line : std::as_const(lines)) {
        if (hasLineBreak(line))
            return failure(QStringLiteral("\"%1\" contains a line break").arg(line.simplified()));
    }
    const Result<void> written = writeTextFileLines(fileName, lines);
    if (!written)
        return failure(written.errorMessage());
    return {};
}

} // namespace lumetta
