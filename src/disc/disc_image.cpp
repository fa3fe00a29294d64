#include "disc/disc_image.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include "base/ffmpeg.h"
#include "convert/frame_source.h"

namespace lumetta::disc {

namespace {

// A DVD title holds at most 99 chapters. A (S)VCD sequence holds at most 98 entry points
// besides its own start (vcdimager refuses more, and fails on an assertion at 99): 99 places to
// start, the first picture's included.
constexpr int dvdChapterLimit = 99;
constexpr int cdEntryLimit = 99;

bool isNtsc(const OutputType& type)
{
    return type.framesPerSecond != 25;
}

struct Tool
{
    QString program;
    QString package;
    // Lines of its output that are warnings, and lines that say why it failed.
    QRegularExpression warning;
    QRegularExpression failure;
};

Tool dvdauthorTool()
{
    return {QStringLiteral("dvdauthor"), QStringLiteral("dvdauthor"),
            QRegularExpression(QStringLiteral("^WARN:")),
            QRegularExpression(QStringLiteral("^ERR:"))};
}

Tool xorrisoTool()
{
    return {QStringLiteral("xorriso"), QStringLiteral("genisoimage (or xorriso)"),
            QRegularExpression(QStringLiteral(": (WARNING|MISHAP) :")),
            QRegularExpression(QStringLiteral(": (SORRY|FAILURE|FATAL|ABORT) :"))};
}

Tool genisoimageTool()
{
    return {QStringLiteral("genisoimage"), QStringLiteral("genisoimage"),
            QRegularExpression(QStringLiteral("^Warning|^genisoimage: Warning"),
                               QRegularExpression::CaseInsensitiveOption),
            QRegularExpression(QStringLiteral("^genisoimage:|error"),
                               QRegularExpression::CaseInsensitiveOption)};
}

Tool vcdxbuildTool()
{
    return {QStringLiteral("vcdxbuild"), QStringLiteral("vcdimager"),
            QRegularExpression(QStringLiteral("^\\s*\\+\\+ WARN:")),
            QRegularExpression(QStringLiteral("^\\s*\\*\\*\\s*ERROR:|^\\s*\\+\\+ ERROR:|error"),
                               QRegularExpression::CaseInsensitiveOption)};
}

QString cleanLine(const QString& line)
{
    return line.trimmed().simplified();
}

// Runs one tool with an argument list (never through a shell). The warnings it prints are
// added to `warnings` with its name in front.
Result<void> runTool(const Tool& tool, const QStringList& arguments, const QString& folder,
                     const QProcessEnvironment& environment, QStringList& warnings,
                     const std::atomic<bool>* cancel)
{
    const QString path = QStandardPaths::findExecutable(tool.program);
    if (path.isEmpty())
        return Error{QStringLiteral("cannot make the disc image: %1 is not installed (install the "
                                    "Debian package %2)")
                         .arg(tool.program, tool.package)};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(path, arguments);
    if (!process.waitForStarted())
        return Error{
            QStringLiteral("cannot start %1: %2").arg(tool.program, process.errorString())};
    while (!process.waitForFinished(200)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancel != nullptr && cancel->load()) {
            process.kill();
            process.waitForFinished();
            return Error{QStringLiteral("%1 was stopped.").arg(tool.program)};
        }
    }
    const QStringList lines = QString::fromLocal8Bit(process.readAll())
                                  .split(QRegularExpression(QStringLiteral("[\r\n]")));
    QStringList reasons;
    for (const QString& line : lines) {
        if (line.contains(tool.warning))
            warnings.append(QStringLiteral("%1: %2").arg(tool.program, cleanLine(line)));
        else if (line.contains(tool.failure))
            reasons.append(cleanLine(line));
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return Error{QStringLiteral("%1 stopped unexpectedly. %2")
                         .arg(tool.program, reasons.join(QLatin1Char(' ')))
                         .trimmed()};
    if (process.exitCode() != 0) {
        if (reasons.isEmpty()) {
            // Nothing marked as an error: the last words it said are the best reason there is.
            for (auto it = lines.crbegin(); it != lines.crend() && reasons.size() < 3; ++it) {
                if (!it->trimmed().isEmpty())
                    reasons.prepend(cleanLine(*it));
            }
        }
        return Error{QStringLiteral("%1 failed (exit status %2): %3")
                         .arg(tool.program)
                         .arg(process.exitCode())
                         .arg(reasons.join(QLatin1Char(' ')))};
    }
    return {};
}

// "h:mm:ss.fff", the form both tools read.
QString clockTime(double seconds)
{
    const auto milliseconds = static_cast<std::int64_t>(std::llround(seconds * 1000.0));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(milliseconds / 3'600'000)
        .arg(milliseconds / 60'000 % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

QString xmlText(const QString& text)
{
    return text.toHtmlEscaped();
}

// The starts that become chapters or entry points: the first is the start of the disc's video
// itself, later ones need a point of their own. A player can only start at a point 0.4 s or more
// after the one before, so a picture shown for less than that gives its mark to the next one.
QList<double> markTimes(const QList<double>& pictureStartSeconds, int limit, const QString& what,
                        QStringList& warnings)
{
    constexpr double shortestSeconds = 0.4;
    QList<double> marks{0.0};
    QList<qsizetype> marked{0};
    QStringList merged;
    const qsizetype pictures = pictureStartSeconds.size();
    for (qsizetype i = 1; i < pictures; ++i) {
        const double start = pictureStartSeconds.at(i);
        if (start - marks.back() < shortestSeconds) {
            merged.append(QString::number(marked.back() + 1));
            if (marks.size() > 1) {
                marks.back() = start;
                marked.back() = i;
            }
            continue;
        }
        if (marks.size() == limit) {
            warnings.append(QStringLiteral("The disc holds at most %1 %2: pictures %3 to %4 "
                                           "(%5 pictures) start none of their own.")
                                .arg(limit)
                                .arg(what)
                                .arg(i + 1)
                                .arg(pictures)
                                .arg(pictures - i));
            break;
        }
        marks.append(start);
        marked.append(i);
    }
    if (!merged.isEmpty())
        warnings.append(QStringLiteral("Pictures shown for less than 0.4 s get no %1 of their "
                                       "own: %2.")
                            .arg(what, merged.join(QStringLiteral(", "))));
    return marks;
}

QString chaptersName(const OutputType& type)
{
    return type.isDvd() ? QStringLiteral("chapters") : QStringLiteral("entry points");
}

QString volumeLabel(const QString& wanted)
{
    QString label;
    for (const QChar c : wanted.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            label.append(c);
        else if (!label.isEmpty() && !label.endsWith(u'_'))
            label.append(u'_');
        if (label.size() == 32)
            break;
    }
    while (label.endsWith(u'_'))
        label.chop(1);
    return label.isEmpty() ? QStringLiteral("LUMETTA") : label;
}

Result<void> writeTextFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush())
        return Error{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    return {};
}

const QStringList& dvdFolderNames()
{
    static const QStringList names{QStringLiteral("VIDEO_TS"), QStringLiteral("AUDIO_TS")};
    return names;
}

QString dvdFolderFor(const QString& imageFile)
{
    const QFileInfo target(imageFile);
    return target.absoluteDir().filePath(target.completeBaseName() + QStringLiteral("-dvd"));
}

// Only a DVD folder made here before is reused, and only its two DVD folders are replaced: the
// folder and those two must be real folders, never links, whose targets' contents would go.
Result<void> checkDvdFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isSymLink() || !info.isDir())
        return Error{QStringLiteral("cannot write the DVD folder %1: it is %2, not a folder")
                         .arg(folder, info.isSymLink() ? QStringLiteral("a link")
                                                       : QStringLiteral("a file")),
                     ErrorCode::OutputUnwritable};
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                       QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (!dvdFolderNames().contains(entry))
            return Error{QStringLiteral("cannot write the DVD folder %1: it exists and holds "
                                        "other files (%2)")
                             .arg(folder, entry),
                         ErrorCode::OutputUnwritable};
        const QFileInfo inside(QDir(folder).filePath(entry));
        if (inside.isSymLink() || !inside.isDir())
            return Error{QStringLiteral("cannot replace %1: it is %2, not a folder")
                             .arg(inside.filePath(), inside.isSymLink() ? QStringLiteral("a link")
                                                                        : QStringLiteral("a file")),
                         ErrorCode::OutputUnwritable};
    }
    return {};
}

// No file of the image may be one the image or the show is made from: the MPEG file and the
// show's pictures and music, by device and inode, and nothing inside the DVD folder it replaces.
Result<void> refuseInputsAsOutputs(const DiscImageRequest& request, bool dvd)
{
    QList<ShowInput> inputs = request.inputs;
    inputs.append({request.mpegFile, QStringLiteral("MPEG file")});
    QStringList outputs{request.imageFile};
    if (dvd) {
        const QString folder = dvdFolderFor(request.imageFile);
        for (const ShowInput& input : inputs) {
            const QString canonical = QFileInfo(input.path).canonicalFilePath();
            for (const QString& name : dvdFolderNames()) {
                const QString replaced = QFileInfo(QDir(folder).filePath(name)).canonicalFilePath();
                if (!replaced.isEmpty() && !canonical.isEmpty() &&
                    canonical.startsWith(replaced + QLatin1Char('/')))
                    return Error{QStringLiteral("cannot replace %1: it holds the %2 %3")
                                     .arg(QDir(folder).filePath(name), input.role, input.path),
                                 ErrorCode::OutputUnwritable};
            }
        }
    } else {
        const QFileInfo target(request.imageFile);
        outputs.append(
            target.absoluteDir().filePath(target.completeBaseName() + QStringLiteral(".bin")));
    }
    for (const QString& output : outputs) {
        if (Result<void> refused = refuseInputAsOutput(output, inputs); !refused)
            return refused;
    }
    return {};
}

// A quote ends a name in a cue sheet; XML readers change line breaks into spaces and refuse
// other control characters. Either way the tool would read another name than the one meant.
Result<void> checkNameForTools(const QString& path)
{
    for (const QChar c : path) {
        QString what;
        if (c == u'"')
            what = QStringLiteral("a quote (\")");
        else if (c == u'\n' || c == u'\r')
            what = QStringLiteral("a line break");
        else if (c.category() == QChar::Other_Control)
            what = QStringLiteral("a control character");
        if (!what.isEmpty())
            return Error{QStringLiteral("cannot make the disc image: the name %1 holds %2, which "
                                        "the disc tools cannot take; rename it")
                             .arg(path, what),
                         ErrorCode::OutputUnwritable};
    }
    return {};
}

Result<DiscImage> makeDvd(const DiscImageRequest& request, const DiscProgress& progress,
                          const std::atomic<bool>* cancel)
{
    DiscImage image;
    const QString folder = dvdFolderFor(request.imageFile);
    if (Result<void> reusable = checkDvdFolder(folder); !reusable)
        return reusable.error();
    // Everything is made in here and moved into place at the end.
    Result<PendingFolder> work = PendingFolder::create(folder);
    if (!work)
        return work.error();
    const QString madeFolder = work->filePath(QStringLiteral("dvd"));
    QStringList chapters;
    for (const double seconds : markTimes(request.pictureStartSeconds, dvdChapterLimit,
                                          chaptersName(*request.type), image.warnings))
        chapters.append(clockTime(seconds));
    const QString format = isNtsc(*request.type) ? QStringLiteral("ntsc") : QStringLiteral("pal");
    // The first-play program starts the title at once: there is no menu.
    const QString xml = QStringLiteral("<dvdauthor dest=\"%1\">\n"
                                       "  <vmgm>\n"
                                       "    <fpc>jump title 1;</fpc>\n"
                                       "  </vmgm>\n"
                                       "  <titleset>\n"
                                       "    <titles>\n"
                                       "      <video format=\"%2\"/>\n"
                                       "      <pgc>\n"
                                       "        <vob file=\"%3\" chapters=\"%4\"/>\n"
                                       "      </pgc>\n"
                                       "    </titles>\n"
                                       "  </titleset>\n"
                                       "</dvdauthor>\n")
                            .arg(xmlText(madeFolder), format,
                                 xmlText(QFileInfo(request.mpegFile).absoluteFilePath()),
                                 chapters.join(QLatin1Char(',')));
    const QString xmlFile = work->filePath(QStringLiteral("dvdauthor.xml"));
    if (Result<void> written = writeTextFile(xmlFile, xml); !written)
        return written.error();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIDEO_FORMAT"), format.toUpper());
    if (progress)
        progress(QStringLiteral("dvdauthor: writing the DVD-Video folder %1").arg(folder), 0);
    // Nothing half-made is left behind: the work folder goes with everything in it.
    if (Result<void> authored = runTool(dvdauthorTool(), {QStringLiteral("-x"), xmlFile},
                                        work->path(), environment, image.warnings, cancel);
        !authored)
        return authored.error();
    if (!QFileInfo::exists(QDir(madeFolder).filePath(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"))))
        return Error{QStringLiteral("dvdauthor wrote no VIDEO_TS/VIDEO_TS.IFO for %1").arg(folder)};
    // Players look for an AUDIO_TS folder too, even an empty one.
    if (!QDir(madeFolder).mkpath(QStringLiteral("AUDIO_TS")))
        return Error{QStringLiteral("cannot make the folder %1/AUDIO_TS").arg(folder),
                     ErrorCode::OutputUnwritable};

    // DVD players find the DVD-Video files through the UDF file system, which genisoimage
    // writes beside the ISO 9660 one; xorriso writes ISO 9660 only and is the second choice.
    const bool udf = !QStandardPaths::findExecutable(QStringLiteral("genisoimage")).isEmpty();
    const Tool imageTool = udf ? genisoimageTool() : xorrisoTool();
    if (progress)
        progress(QStringLiteral("%1: writing the disc image %2")
                     .arg(imageTool.program, request.imageFile),
                 60);
    const QString partial = work->filePath(QStringLiteral("image.iso"));
    QStringList arguments;
    if (udf)
        arguments << QStringLiteral("-dvd-video") << QStringLiteral("-udf");
    else
        arguments << QStringLiteral("-as") << QStringLiteral("mkisofs");
    arguments << QStringLiteral("-quiet") << QStringLiteral("-V")
              << volumeLabel(request.volumeLabel) << QStringLiteral("-o") << partial << madeFolder;
    if (Result<void> written =
            runTool(imageTool, arguments, work->path(), QProcessEnvironment::systemEnvironment(),
                    image.warnings, cancel);
        !written)
        return written.error();
    if (!udf)
        image.warnings.append(
            QStringLiteral(
                "xorriso: the image has an ISO 9660 file system only, without the UDF file system "
                "most DVD players need; install genisoimage for an image they can play, or burn "
                "the "
                "folder %1 with a program that writes UDF")
                .arg(folder));
    // Complete: the DVD folders replace the old ones (which are left in the work folder and go
    // with it), then the image replaces the old one.
    if (cancel != nullptr && cancel->load())
        return Error{QStringLiteral("%1 was stopped.").arg(imageTool.program)};
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return Error{QStringLiteral("cannot make the folder %1").arg(folder),
                     ErrorCode::OutputUnwritable};
    for (const QString& name : dvdFolderNames()) {
        if (Result<void> moved =
                moveIntoPlace(QDir(madeFolder).filePath(name), QDir(folder).filePath(name));
            !moved)
            return moved.error();
    }
    if (Result<void> moved = moveIntoPlace(partial, request.imageFile); !moved)
        return moved.error();
    image.files = {request.imageFile, folder};
    if (progress)
        progress(QStringLiteral("Disc image written"), 100);
    return image;
}

Result<DiscImage> makeCd(const DiscImageRequest& request, const DiscProgress& progress,
                         const std::atomic<bool>* cancel)
{
    DiscImage image;
    const QFileInfo target(request.imageFile);
    const QDir outputDir = target.absoluteDir();
    const QString cueName = target.fileName();
    const QString binName = target.completeBaseName() + QStringLiteral(".bin");
    Result<PendingFolder> work = PendingFolder::create(request.imageFile);
    if (!work)
        return work.error();

    const bool svcd = request.type->mpeg2;
    QString entries;
    const QList<double> marks = markTimes(request.pictureStartSeconds, cdEntryLimit,
                                          chaptersName(*request.type), image.warnings);
    // The start of the sequence is an entry point of its own.
    for (qsizetype i = 1; i < marks.size(); ++i)
        entries += QStringLiteral("      <entry id=\"entry-%1\">%2</entry>\n")
                       .arg(i, 3, 10, QLatin1Char('0'))
                       .arg(marks.at(i), 0, 'f', 6);
    const QString label = volumeLabel(request.volumeLabel);
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
                       "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
                       "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"%1\" "
                       "version=\"%2\">\n"
                       "  <info>\n"
                       "    <album-id>%3</album-id>\n"
                       "    <volume-count>1</volume-count>\n"
                       "    <volume-number>1</volume-number>\n"
                       "    <restriction>0</restriction>\n"
                       "  </info>\n"
                       "  <pvd>\n"
                       "    <volume-id>%3</volume-id>\n"
                       "    <system-id>CD-RTOS CD-BRIDGE</system-id>\n"
                       "  </pvd>\n"
                       "  <sequence-items>\n"
                       "    <sequence-item src=\"%4\" id=\"sequence-00\">\n"
                       "%5"
                       "    </sequence-item>\n"
                       "  </sequence-items>\n"
                       "</videocd>\n")
            .arg(svcd ? QStringLiteral("svcd") : QStringLiteral("vcd"),
                 svcd ? QStringLiteral("1.0") : QStringLiteral("2.0"), label,
                 xmlText(QFileInfo(request.mpegFile).absoluteFilePath()), entries);
    const QString xmlFile = work->filePath(QStringLiteral("videocd.xml"));
    if (Result<void> written = writeTextFile(xmlFile, xml); !written)
        return written.error();

    if (progress)
        progress(QStringLiteral("vcdxbuild: writing the %1 image %2")
                     .arg(svcd ? QStringLiteral("SVCD") : QStringLiteral("VCD"), request.imageFile),
                 0);
    // Written in the work folder, with names relative to it so that the cue sheet names the
    // .bin file beside it, then moved into place.
    if (Result<void> built =
            runTool(vcdxbuildTool(),
                    {QStringLiteral("--cue-file=") + cueName,
                     QStringLiteral("--bin-file=") + binName, xmlFile},
                    work->path(), QProcessEnvironment::systemEnvironment(), image.warnings, cancel);
        !built)
        return built.error();
    const QString binFile = outputDir.filePath(binName);
    for (const auto& [from, to] : {std::pair{work->filePath(binName), binFile},
                                   std::pair{work->filePath(cueName), request.imageFile}}) {
        if (Result<void> moved = moveIntoPlace(from, to); !moved)
            return moved.error();
    }
    image.files = {request.imageFile, binFile};
    if (progress)
        progress(QStringLiteral("Disc image written"), 100);
    return image;
}

// "1:02.35", for lengths that differ by a frame or two.
QString lengthText(double seconds)
{
    const auto hundredths = static_cast<std::int64_t>(std::llround(seconds * 100.0));
    return QStringLiteral("%1:%2.%3")
        .arg(hundredths / 6000)
        .arg(hundredths / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

// How long the video of `input` lasts: from its first frame's presentation time to the end of
// its last frame. The demuxer's own duration is only an estimate from the last time stamp it
// finds, and the pictures of a hold are small enough for several to share a packet with one time
// stamp: the end of the file is read frame by frame (the parser splits such packets and times
// each frame). -1 when it cannot be read.
double videoSeconds(AVFormatContext& input, int index)
{
    const AVStream* stream = input.streams[index];
    const AVRational timeBase = stream->time_base;
    if (stream->start_time == AV_NOPTS_VALUE)
        return -1.0;
    const std::int64_t size = avio_size(input.pb);
    // A few groups of pictures' worth, however high the rate.
    constexpr std::int64_t tailBytes = 8 * 1024 * 1024;
    if (size > tailBytes &&
        avformat_seek_file(&input, -1, INT64_MIN, size - tailBytes, INT64_MAX,
                           AVSEEK_FLAG_BYTE) < 0)
        return -1.0;
    if (size <= tailBytes &&
        avformat_seek_file(&input, -1, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BYTE) < 0)
        return -1.0;
    // Frames without a presentation time of their own are shown as long after they are decoded
    // as the frames that have one.
    std::int64_t end = AV_NOPTS_VALUE;
    std::int64_t shownAfterDecoding = 0;
    const PacketPtr packet = makePacket();
    while (av_read_frame(&input, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE)
                shownAfterDecoding = packet->pts - packet->dts;
            const std::int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts
                                       : packet->dts != AV_NOPTS_VALUE
                                           ? packet->dts + shownAfterDecoding
                                           : AV_NOPTS_VALUE;
            const std::int64_t duration =
                packet->duration > 0
                    ? packet->duration
                    : av_rescale_q(1, av_inv_q(stream->avg_frame_rate), timeBase);
            if (shown != AV_NOPTS_VALUE && (end == AV_NOPTS_VALUE || shown + duration > end))
                end = shown + duration;
        }
        av_packet_unref(packet.get());
    }
    if (end == AV_NOPTS_VALUE)
        return -1.0;
    return double(end - stream->start_time) * av_q2d(timeBase);
}

// The disc tools take any MPEG and fail late with words about sectors and packs, and take
// another show's file without a word, its chapters then landing anywhere: a file of another
// output type, or whose video is not as long as the show's, is named here, with what it holds.
Result<void> checkMpegFile(const DiscImageRequest& request)
{
    const QString& path = request.mpegFile;
    const OutputType& type = *request.type;
    const InputContextPtr input = openInputContext(QFile::encodeName(path));
    if (!input)
        return Error{QStringLiteral("cannot read %1: not an MPEG file").arg(path)};
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return Error{QStringLiteral("cannot read %1: not an MPEG file").arg(path)};
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return Error{QStringLiteral("cannot read %1: it holds no video").arg(path)};
    const AVStream* stream = input->streams[index];
    const AVCodecParameters* video = stream->codecpar;
    const AVCodecID expected = type.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO;
    if (video->width != type.width || video->height != type.height || video->codec_id != expected)
        return Error{QStringLiteral("%1 holds %2x%3 %4 video, not a %5 conversion; convert the "
                                    "show as %6 first")
                         .arg(path)
                         .arg(video->width)
                         .arg(video->height)
                         .arg(QString::fromLatin1(avcodec_get_name(video->codec_id)),
                              type.dialogChoice, type.shortName)};
    if (request.showSeconds < 0.0)
        return {};
    const double seconds = videoSeconds(*input, index);
    if (seconds < 0.0)
        return Error{
            QStringLiteral("cannot read %1: the length of its video is not known").arg(path)};
    // One frame either way, and a millisecond for the rounding of the times.
    const double slack = 1.0 / type.outputFrameRate + 0.001;
    const double shortest = request.showSeconds - slack;
    const double longest = std::max(request.showSeconds, request.showSecondsAtMost) + slack;
    if (seconds < shortest)
        return Error{QStringLiteral("%1 holds %2 of video, but the show lasts %3: it is a "
                                    "stopped conversion or another show's; convert the show "
                                    "again")
                         .arg(path, lengthText(seconds), lengthText(request.showSeconds))};
    if (seconds > longest)
        return Error{QStringLiteral("%1 holds %2 of video, but the show lasts %3: it is another "
                                    "show's conversion; convert the show again")
                         .arg(path, lengthText(seconds), lengthText(longest - slack))};
    return {};
}

} // namespace

Result<void> checkNamesForTools(const QString& mpegFile, const QString& imageFile)
{
    const QFileInfo image(imageFile);
    for (const QString& name :
         {QFileInfo(mpegFile).absoluteFilePath(), image.absoluteFilePath(),
          image.absoluteDir().filePath(image.completeBaseName() + QStringLiteral(".bin")),
          dvdFolderFor(imageFile)}) {
        if (Result<void> checked = checkNameForTools(name); !checked)
            return checked;
    }
    return {};
}

QString imageExtension(const OutputType& type)
{
    return type.isDvd() ? QStringLiteral("iso") : QStringLiteral("cue");
}

QStringList markWarnings(const OutputType& type, const QList<double>& pictureStartSeconds)
{
    QStringList warnings;
    markTimes(pictureStartSeconds, type.isDvd() ? dvdChapterLimit : cdEntryLimit,
              chaptersName(type), warnings);
    return warnings;
}

QList<double> pictureStartSeconds(const ProjectData& show, const OutputType& type)
{
    FrameSourceSettings settings;
    settings.framesPerSecond = type.framesPerSecond;
    settings.firstFrameFile = show.firstFrameFile;
    QList<double> starts;
    // The encoder shows output frame n, at n / rate, from the source frame whose time covers it.
    for (const double seconds : FrameSource::timeline(show.pictures, settings).pictureStartSeconds)
        starts.append(std::ceil(seconds * type.outputFrameRate - 1e-6) / type.outputFrameRate);
    return starts;
}

Result<void> checkConversionFile(const DiscImageRequest& request)
{
    if (request.type == nullptr)
        return Error{QStringLiteral("cannot make the disc image: no output type was given")};
    const QFileInfo mpeg(request.mpegFile);
    if (!mpeg.isFile() || !mpeg.isReadable())
        return Error{QStringLiteral("cannot read %1: file not found").arg(request.mpegFile)};
    return checkMpegFile(request);
}

Result<DiscImage> makeDiscImage(const DiscImageRequest& request, const DiscProgress& progress,
                                const std::atomic<bool>* cancel)
{
    if (request.type == nullptr)
        return Error{QStringLiteral("cannot make the disc image: no output type was given")};
    if (Result<void> checked = checkConversionFile(request); !checked)
        return checked.error();
    const QString extension = imageExtension(*request.type);
    if (QFileInfo(request.imageFile).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        return Error{QStringLiteral("the disc image of a %1 show is a .%2 file, not %3")
                         .arg(request.type->dialogChoice, extension, request.imageFile)};
    if (!QFileInfo(request.imageFile).absoluteDir().exists())
        return Error{
            QStringLiteral("cannot write %1: the folder does not exist").arg(request.imageFile)};
    if (Result<void> names = checkNamesForTools(request.mpegFile, request.imageFile); !names)
        return names.error();
    if (Result<void> refused = refuseInputsAsOutputs(request, request.type->isDvd()); !refused)
        return refused.error();
    return request.type->isDvd() ? makeDvd(request, progress, cancel)
                                 : makeCd(request, progress, cancel);
}

} // namespace lumetta::disc
