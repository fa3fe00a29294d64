// lumetta-cli styles: renders the transition styles so that a person can look at them.
//   styles [--progress 25,50,75] [--size WxH] [--step S] [--columns N] [--out sheet.png]
//       a contact sheet of every style between two generated pictures
//   styles --style N --frames DIR [--size WxH] [--step S] [--from A.png --to B.png]
//       every frame (progress 0 to 100) of one transition as PNG files
//   styles --style N --from A.png --to B.png --progress P --out F.png [--step S]
//       one frame of one transition between two pictures of equal size

#include <optional>
#include <vector>

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <QTextStream>

#include "commands.h"
#include "media/bitmap_image.h"
#include "media/picture_decoder.h"
#include "transitions/effects.h"
#include "transitions/transition_engine.h"

namespace lumetta::cli {

namespace {

using transitions::Bitmap;
using transitions::TransitionEngine;

// Renders transition styles with TransitionEngine in three modes, which runStyles picks from the
// parsed options: a contact sheet of every style when no --style is given, all 101 frames of one
// style into a folder with --frames, or one frame between two given pictures with --from, --to,
// --progress and --out. parseOptions fills an Options from name/value pairs, and loadPair supplies
// the two pictures, either generated or read through decodePicture. The engine is always driven
// the same way: the outgoing picture is run to progress 100 and stopped, then the incoming picture
// is executed with the style and step and set to the wanted progress. Every output is written as
// PNG; exit is 0 on success, 1 on a read or write failure, and 2 on bad arguments.
constexpr int kDefaultStep = 4;

// The two generated pictures: easy to tell apart, with a marker in the top-left corner and a
// letter so that mirrored, stretched and moved parts show as such.
QImage generatedPicture(int width, int height, bool incoming)
{
    // RGB32 has no alpha channel, and the fill below covers every pixel before anything is drawn.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (incoming) {
        image.fill(QColor(250, 200, 60));
        painter.setPen(QPen(QColor(150, 60, 0), 2));
        // Starting at -height makes the down-right diagonals also cover the left part; lines are
        // 16 px apart and each runs the full height.
        for (int d = -height; d < width; d += 16)
            painter.drawLine(d, 0, d + height, height);
        painter.setBrush(QColor(0, 150, 60));
        painter.setPen(Qt::NoPen);
        // A triangle covering a quarter of the width and height marks the top-left corner, so
        // mirrored or rotated parts of B are easy to spot.
        const QPoint corner[] = {{0, 0}, {width / 4, 0}, {0, height / 4}};
        painter.drawPolygon(corner, 3);
    } else {
        image.fill(QColor(30, 50, 120));
        painter.setPen(QPen(QColor(140, 170, 230), 1));
        for (int x = 0; x < width; x += 16)
            painter.drawLine(x, 0, x, height);
        for (int y = 0; y < height; y += 16)
            painter.drawLine(0, y, width, y);
        painter.setBrush(QColor(220, 40, 40));
        painter.setPen(Qt::NoPen);
        // Both sides of the bounding box are width / 6, so the marker stays a circle at any aspect
        // ratio.
        painter.drawEllipse(QRect(width / 16, height / 16, width / 6, width / 6));
    }
    QFont font;
    // The letter is 3/5 of the picture height and at least 8 px, e.g. a 120 px high picture gets a
    // 72 px letter.
    font.setPixelSize(std::max(8, height * 3 / 5));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(incoming ? QColor(60, 20, 120) : QColor(255, 255, 255));
    painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter,
                     incoming ? QStringLiteral("B") : QStringLiteral("A"));
    return image;
}

// An unset style selects the contact sheet; empty progressValues gives the sheet its defaults; an
// empty outPath sends the sheet to styles.png.
struct Options
{
    std::optional<int> style;
    std::vector<int> progressValues;
    int width = 160;
    int height = 120;
    int step = kDefaultStep;
    int columns = 4;
    QString fromPath;
    QString toPath;
    QString outPath;
    QString framesDir;
};

void printStylesUsage(QTextStream& out)
{
    out << "Usage:\n"
           "  lumetta-cli styles [--progress 25,50,75] [--size WxH] [--step S] [--columns N]\n"
           "                     [--out sheet.png]\n"
           "      contact sheet of all 154 styles between two generated pictures\n"
           "      (default: styles.png, 160x120 pictures, step 4)\n"
           "  lumetta-cli styles --style N --frames DIR [--size WxH] [--step S]\n"
           "                     [--from A.png --to B.png]\n"
           "      every frame (progress 0 to 100) of style N as DIR/frame_000.png ...\n"
           "  lumetta-cli styles --style N --from A.png --to B.png --progress P --out F.png\n"
           "                     [--step S]\n"
           "      one frame of style N at progress P between two pictures of equal size\n";
}

// Bounds are inclusive, and value is changed only on success, so a rejected input keeps the
// default.
bool parseInt(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    const int parsed = text.toInt(&ok);
    if (!ok || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Returns an error message, empty on success.
QString parseOptions(const QStringList& arguments, Options& options)
{
    // Every option takes a value, so arguments are read in pairs; a trailing lone word fails
    // before its name is checked, which is why the message covers both cases.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (i + 1 >= arguments.size())
            return QStringLiteral("option %1 needs a value, or is unknown").arg(option);
        const QString value = arguments[++i];
        if (option == QLatin1String("--style")) {
            int style = 0;
            if (!parseInt(value, 1, transitions::kStyleCount, style))
                return QStringLiteral("--style \"%1\" is not a style number from 1 to %2")
                    .arg(value)
                    .arg(transitions::kStyleCount);
            options.style = style;
        } else if (option == QLatin1String("--progress")) {
            // A later --progress replaces an earlier one instead of adding to it.
            options.progressValues.clear();
            // Empty parts are skipped, so "25,,50" gives two values and "," gives none, which is
            // rejected below.
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                int progress = 0;
                if (!parseInt(part.trimmed(), 0, 100, progress))
                    return QStringLiteral(
                               "--progress \"%1\": \"%2\" is not a whole number from 0 to 100")
                        .arg(value, part);
                options.progressValues.push_back(progress);
            }
            if (options.progressValues.empty())
                return QStringLiteral("--progress \"%1\" gives no value").arg(value);
        } else if (option == QLatin1String("--size")) {
            // Only a lowercase 'x' separates the two numbers, so "200X100" is rejected.
            const QStringList parts = value.split(QLatin1Char('x'));
            if (parts.size() != 2 || !parseInt(parts[0], 1, 8192, options.width) ||
                !parseInt(parts[1], 1, 8192, options.height))
                return QStringLiteral("--size \"%1\" is not WIDTHxHEIGHT (1 to 8192 each)")
                    .arg(value);
        } else if (option == QLatin1String("--step")) {
            if (!parseInt(value, 1, 100, options.step))
                return QStringLiteral("--step \"%1\" is not a whole number from 1 to 100")
                    .arg(value);
        } else if (option == QLatin1String("--columns")) {
            if (!parseInt(value, 1, 154, options.columns))
                return QStringLiteral("--columns \"%1\" is not a whole number from 1 to 154")
                    .arg(value);
        } else if (option == QLatin1String("--from")) {
            options.fromPath = value;
        } else if (option == QLatin1String("--to")) {
            options.toPath = value;
        } else if (option == QLatin1String("--out")) {
            options.outPath = value;
        } else if (option == QLatin1String("--frames")) {
            options.framesDir = value;
        } else {
            return QStringLiteral("unknown option %1").arg(option);
        }
    }
    return {};
}

// Reads a picture file through the same gate as a show's pictures; on failure returns a null
// image and sets `error`.
QImage readPicture(const QString& path, QString& error)
{
    // Unlike the info command's check, no scaling function is passed here.
    const Result<DecodedPicture> decoded = decodePicture(path);
    if (!decoded) {
        error = decoded.errorMessage();
        return {};
    }
    return decoded->image;
}

bool writePicture(const QImage& image, const QString& path, QTextStream& err)
{
    // PNG is forced whatever extension the path has.
    QImageWriter writer(path, "png");
    if (writer.write(image))
        return true;
    err << "lumetta-cli styles: cannot write " << path << ": " << writer.errorString() << "\n";
    return false;
}

// One frame: the engine shows `from`, then brings in `to` with `style` and stops at `progress`.
QImage renderFrame(const Bitmap& from, const Bitmap& to, int style, int step, int progress)
{
    // A new engine is made for every frame, so nothing carries over between styles or progress
    // values; running `from` to 100 and stopping leaves it on the screen when `to` starts.
    TransitionEngine engine;
    engine.setPicture(from);
    engine.setStyle(style);
    engine.execute();
    engine.setProgress(100);
    engine.stop();
    engine.setPicture(to);
    engine.setStep(step);
    engine.execute();
    engine.setProgress(progress);
    return imageFromBitmap(engine.screen());
}

int renderSheet(const Options& options, QTextStream& out, QTextStream& err)
{
    // Without --progress the sheet shows each style at 25, 50 and 75.
    const std::vector<int> progressValues =
        options.progressValues.empty() ? std::vector<int>{25, 50, 75} : options.progressValues;
    const Bitmap from = bitmapFromImage(generatedPicture(options.width, options.height, false));
    const Bitmap to = bitmapFromImage(generatedPicture(options.width, options.height, true));

    constexpr int kGap = 4;
    constexpr int kLabelHeight = 16;
    constexpr int kMargin = 10;
    const int frames = static_cast<int>(progressValues.size());
    // A cell holds one picture per progress value, side by side with kGap between them: 3 values
    // at width 160 give 3*160 + 2*4 = 488.
    const int cellWidth = frames * options.width + (frames - 1) * kGap;
    const int cellHeight = kLabelHeight + options.height;
    const int columns = options.columns;
    // The number of rows is rounded up, so a partly filled last row still gets space.
    const int rows = (transitions::kStyleCount + columns - 1) / columns;
    // Columns are 3*kGap apart: 4 columns of 488 give 20 + 1952 + 36 = 2008 pixels.
    const int sheetWidth = 2 * kMargin + columns * cellWidth + (columns - 1) * 3 * kGap;
    // Below the title line, each row takes cellHeight plus 2*kGap: 136 + 8 = 144 for 120 px
    // pictures.
    const int sheetHeight = 2 * kMargin + kLabelHeight + rows * (cellHeight + 2 * kGap);
    constexpr int kLargestSheetSide = 32767;
    // An oversized sheet is refused with exit 2 before any image is allocated.
    if (sheetWidth > kLargestSheetSide || sheetHeight > kLargestSheetSide) {
        err << "lumetta-cli styles: the sheet would be " << sheetWidth << "x" << sheetHeight
            << " pixels, more than " << kLargestSheetSide
            << " on a side; choose a smaller --size, fewer --progress values or other --columns\n";
        return 2;
    }
    QImage sheet(sheetWidth, sheetHeight, QImage::Format_RGB32);
    sheet.fill(QColor(235, 235, 235));
    QPainter painter(&sheet);
    QFont font;
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);

    QStringList progressTexts;
    for (const int progress : progressValues)
        progressTexts << QString::number(progress);
    // The title sits 4 px above the margin, in the kLabelHeight strip above the first row.
    painter.drawText(
        QRect(kMargin, kMargin - 4, sheetWidth - 2 * kMargin, kLabelHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Transition styles at progress %1, step %2 (A outgoing, B incoming)")
            .arg(progressTexts.join(QStringLiteral(", ")))
            .arg(options.step));
    for (int style = 1; style <= transitions::kStyleCount; ++style) {
        const int index = style - 1;
        // Cells are filled row by row: with 4 columns, style 5 (index 4) goes to column 0 of row
        // 1.
        const int left = kMargin + (index % columns) * (cellWidth + 3 * kGap);
        const int top = kMargin + kLabelHeight + (index / columns) * (cellHeight + 2 * kGap);
        const QString label = QStringLiteral("%1 %2").arg(style).arg(
            QString::fromUtf8(transitions::styleName(style).data(),
                              static_cast<qsizetype>(transitions::styleName(style).size())));
        // A long name is cut with an ellipsis to fit the cell width.
        painter.drawText(QRect(left, top, cellWidth, kLabelHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(label, Qt::ElideRight, cellWidth));
        for (int i = 0; i < frames; ++i) {
            // Each call builds its own engine, so the sheet takes one full render per style per
            // progress value.
            const QImage frame = renderFrame(from, to, style, options.step,
                                             progressValues[static_cast<std::size_t>(i)]);
            painter.drawImage(QPoint(left + i * (options.width + kGap), top + kLabelHeight), frame);
        }
    }
    painter.end();
    const QString path = options.outPath.isEmpty() ? QStringLiteral("styles.png") : options.outPath;
    if (!writePicture(sheet, path, err))
        return 1;
    out << "wrote " << path << "\n";
    return 0;
}

bool loadPair(const Options& options, Bitmap& from, Bitmap& to, QTextStream& err)
{
    // --from and --to must be given together or not at all.
    if (options.fromPath.isEmpty() != options.toPath.isEmpty()) {
        err << "lumetta-cli styles: --from and --to go together\n";
        return false;
    }
    if (options.fromPath.isEmpty()) {
        from = bitmapFromImage(generatedPicture(options.width, options.height, false));
        to = bitmapFromImage(generatedPicture(options.width, options.height, true));
        return true;
    }
    QString error;
    const QImage fromImage = readPicture(options.fromPath, error);
    // The second picture is read only if the first succeeded, so error holds the first failure.
    const QImage toImage = fromImage.isNull() ? QImage() : readPicture(options.toPath, error);
    if (fromImage.isNull() || toImage.isNull()) {
        err << "lumetta-cli styles: " << error << "\n";
        return false;
    }
    // The engine gets two pictures of equal size; a mismatch is reported with both sizes.
    if (fromImage.size() != toImage.size()) {
        err << "lumetta-cli styles: " << options.fromPath << " is " << fromImage.width() << "x"
            << fromImage.height() << " but " << options.toPath << " is " << toImage.width() << "x"
            << toImage.height() << "; the two pictures must have the same size\n";
        return false;
    }
    from = bitmapFromImage(fromImage);
    to = bitmapFromImage(toImage);
    return true;
}

int renderFrames(const Options& options, QTextStream& out, QTextStream& err)
{
    Bitmap from;
    Bitmap to;
    if (!loadPair(options, from, to, err))
        return 1;
    QDir dir(options.framesDir);
    // mkpath creates the folder and any missing parents, and succeeds if it already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "lumetta-cli styles: cannot create the folder " << options.framesDir << "\n";
        return 1;
    }
    // One engine is kept for all 101 frames, and only the progress changes between them.
    TransitionEngine engine;
    engine.setPicture(from);
    engine.execute();
    engine.setProgress(100);
    engine.stop();
    engine.setPicture(to);
    engine.setStyle(*options.style);
    engine.setStep(options.step);
    engine.execute();
    // Progress runs from 0 to 100 inclusive, giving 101 files frame_000.png to frame_100.png,
    // padded to three digits.
    for (int progress = 0; progress <= 100; ++progress) {
        engine.setProgress(progress);
        const QString path =
            dir.filePath(QStringLiteral("frame_%1.png").arg(progress, 3, 10, QLatin1Char('0')));
        if (!writePicture(imageFromBitmap(engine.screen()), path, err))
            return 1;
    }
    out << "wrote 101 frames of style " << *options.style << " to " << options.framesDir << "\n";
    return 0;
}

int renderOne(const Options& options, QTextStream& out, QTextStream& err)
{
    // Exactly one --progress value is required; none and several are both refused with exit 2.
    if (options.progressValues.size() != 1) {
        err << "lumetta-cli styles: give one --progress value for a single frame\n";
        return 2;
    }
    Bitmap from;
    Bitmap to;
    if (!loadPair(options, from, to, err))
        return 1;
    const QImage frame =
        renderFrame(from, to, *options.style, options.step, options.progressValues.front());
    if (!writePicture(frame, options.outPath, err))
        return 1;
    out << "wrote " << options.outPath << "\n";
    return 0;
}

} // namespace

int runStyles(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // A help flag anywhere wins, even where it would be read as an option's value.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        printStylesUsage(out);
        return 0;
    }
    Options options;
    const QString error = parseOptions(arguments, options);
    if (!error.isEmpty()) {
        err << "lumetta-cli styles: " << error << "\n\n";
        printStylesUsage(err);
        return 2;
    }
    // Without --style only the sheet can be made, so --frames or --from are refused rather than
    // ignored.
    if (!options.style) {
        if (!options.framesDir.isEmpty() || !options.fromPath.isEmpty()) {
            err << "lumetta-cli styles: --frames and --from need --style N\n";
            return 2;
        }
        return renderSheet(options, out, err);
    }
    // --frames takes precedence: any --out or --progress given with it is not used.
    if (!options.framesDir.isEmpty())
        return renderFrames(options, out, err);
    // A missing --to is caught later by loadPair, which requires --from and --to together.
    if (options.outPath.isEmpty() || options.fromPath.isEmpty()) {
        err << "lumetta-cli styles: with --style give either --frames DIR, or --from, --to, "
               "--progress and --out\n";
        return 2;
    }
    return renderOne(options, out, err);
}

} // namespace lumetta::cli
