/*
 * Supplies the choices and checks of a conversion. It builds the aspect-ratio and resample-filter
 * lists the dialog shows and maps choices back to codes, holds the messages an output name is
 * refused with, runs the single options check, and finds where a relative output name lands. The
 * check runs in a fixed order: the name, then the output type, the frame rate, the three DVD bit
 * rates and the DVD aspect. It returns the message of the first problem, so a bad name is reported
 * even when the type is also unknown. The lists are built once as function-local statics and
 * returned by reference.
 */
#include "convert/conversion_options.h"

#include <QDir>
#include <QFileInfo>

#include "convert/output_types.h"

namespace lumetta {

namespace {

bool inRange(int valueKbps, BitrateRange range)
{
    // Both bounds are inclusive. With dvdMinBitrateRange {0, 3000}, both 0 and 3000 pass and 3001
    // fails.
    return valueKbps >= range.lowestKbps && valueKbps <= range.highestKbps;
}

QString rangeMessage(const char* what, int valueKbps, BitrateRange range)
{
    return QStringLiteral("The %1 %2 kbit/s is outside its range, %3 to %4 kbit/s.")
        .arg(QLatin1String(what))
        .arg(valueKbps)
        .arg(range.lowestKbps)
        .arg(range.highestKbps);
}

} // namespace

bool isDvd(OutputTypeNumber type)
{
    const OutputType* found = findOutputType(type);
    return found != nullptr && found->isDvd();
}

const QStringList& aspectRatioChoices()
{
    static const QStringList choices{
        QStringLiteral("1:1 square pixels (VGA)"), QStringLiteral("4:3 standard television"),
        QStringLiteral("16:9 wide screen television"), QStringLiteral("2.21:1 cinema format")};
    return choices;
}

QString aspectRatioChoice(AspectRatio aspect)
{
    // Codes start at 1 and list indices at 0, hence the minus one. QStringList::value gives an
    // empty string for an index outside the list, as with a code of 0 or 5.
    return aspectRatioChoices().value(static_cast<int>(aspect) - 1);
}

std::optional<AspectRatio> aspectRatioFromChoice(const QString& text)
{
    const QStringList& choices = aspectRatioChoices();
    for (int i = 0; i < choices.size(); ++i) {
        if (choices.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<AspectRatio>(i + 1);
    }
    return std::nullopt;
}

const QStringList& resampleFilterChoices()
{
    // The appended empty string is the no-resampling choice. resampleFilterFromChoice searches
    // resampleFilterNames() without this entry.
    static const QStringList choices = resampleFilterNames() + QStringList{QString()};
    return choices;
}

std::optional<ResampleFilter> resampleFilterFromChoice(const QString& text)
{
    // indexOf is case-sensitive and gives -1 for any text not among the names. What a number,
    // including -1, stands for is decided by resampleFilterNumbered.
    return resampleFilterNumbered(int(resampleFilterNames().indexOf(text)));
}

QString outputNameMissingMessage()
{
    return QStringLiteral("Type the name of the output file, such as show.mpg (show.mp4 for the "
                          "HD types), or choose one with \"..\".");
}

QString outputNameTooShortMessage()
{
    return QStringLiteral("Output file name error.");
}

QString outputNameExtensionMessage()
{
    return QStringLiteral(
        "You have to type the .mpeg extension after the file name that you want to save after the "
        "conversion. Such as abc.mpg or abc.mpeg");
}

QString outputNameMp4ExtensionMessage()
{
    return QStringLiteral(
        "You have to type the .mp4 extension after the file name that you want to save after the "
        "conversion. Such as abc.mp4");
}

Result<ConversionOptions> validateConversionOptions(ConversionOptions options)
{
    const OutputType* type = findOutputType(options.outputType);
    // A type counts as MP4 only when it is known and its extension is "mp4". An unknown type falls
    // to the .mpg/.mpeg test and is refused only after the name checks pass.
    const bool mp4 = type != nullptr && type->fileExtension == QLatin1String("mp4");

    // The trimmed name is written back into the options, so the returned value carries it and the
    // length and suffix tests below see no surrounding spaces.
    options.outputFileName = options.outputFileName.trimmed();
    const QString& name = options.outputFileName;
    if (name.isEmpty())
        return Error{outputNameMissingMessage()};
    // Four characters is the shortest name that can hold ".mpg" or ".mp4", so a name of exactly
    // ".mpg" passes.
    if (name.size() < 4)
        return Error{outputNameTooShortMessage()};
    // toUpper makes the suffix test ignore case. "clip.MPEG" fails the 4-character test (".PEG")
    // but passes the 5-character one against ".MPEG".
    if (mp4) {
        if (name.right(4).toUpper() != QLatin1String(".MP4"))
            return Error{outputNameMp4ExtensionMessage()};
    } else if (name.right(4).toUpper() != QLatin1String(".MPG") &&
               name.right(5).toUpper() != QLatin1String(".MPEG")) {
        return Error{outputNameExtensionMessage()};
    }

    // The type is checked only after the name, so a bad name is reported first even for an unknown
    // type.
    if (type == nullptr) {
        return Error{QStringLiteral("The output type %1 is not one of 1 to %2.")
                         .arg(static_cast<int>(options.outputType))
                         .arg(outputTypes().size())};
    }
    // An empty choice list means the type takes any rate. For a type offering {25, 30} and a rate
    // of 24, the message reads "... at 25 or 30 frames per second, not 24."
    if (!type->framesPerSecondChoices.isEmpty() &&
        !type->framesPerSecondChoices.contains(options.framesPerSecond)) {
        QStringList choices;
        for (const int rate : type->framesPerSecondChoices)
            choices.append(QString::number(rate));
        return Error{QStringLiteral("\"%1\" is made at %2 frames per second, not %3.")
                         .arg(type->dialogChoice, choices.join(QStringLiteral(" or ")))
                         .arg(options.framesPerSecond)};
    }

    // The DVD rates are checked for every output type, not only DVD ones. Each is checked against
    // its own range only, and no order between minimum, rate and maximum is required.
    if (!inRange(options.dvdBitrate, dvdBitrateRange))
        return Error{rangeMessage("DVD bit rate", options.dvdBitrate, dvdBitrateRange)};
    if (!inRange(options.dvdMinBitrate, dvdMinBitrateRange))
        return Error{
            rangeMessage("DVD minimum bit rate", options.dvdMinBitrate, dvdMinBitrateRange)};
    if (!inRange(options.dvdMaxBitrate, dvdMaxBitrateRange))
        return Error{
            rangeMessage("DVD maximum bit rate", options.dvdMaxBitrate, dvdMaxBitrateRange)};

    // DVD-Video knows only 4:3 and 16:9; authoring tools take any other code for 4:3, so the
    // pictures would be shown stretched.
    if (isDvd(options.outputType) && (options.aspectRatio == AspectRatio::SquarePixels ||
                                      options.aspectRatio == AspectRatio::Cinema221x100)) {
        // Indices 1 and 2 of the choice list are the 4:3 and 16:9 texts, code minus one.
        return Error{QStringLiteral("A DVD can carry only the aspect ratios 4:3 and 16:9, not "
                                    "\"%1\". Choose \"%2\" or \"%3\" for a DVD.")
                         .arg(aspectRatioChoice(options.aspectRatio), aspectRatioChoices().at(1),
                              aspectRatioChoices().at(2))};
    }
    return options;
}

QString outputPathBesideProject(const QString& outputName, const QString& projectFileName)
{
    const QString name = outputName.trimmed();
    // An empty name stays empty rather than becoming the project folder. An absolute name is only
    // cleaned: "/a/b/../c.mpg" becomes "/a/c.mpg".
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name.isEmpty() ? name : QDir::cleanPath(name);
    const QFileInfo project(projectFileName);
    // With project "/home/u/shows/trip.proj" and name "out/trip.mpg", the result is
    // "/home/u/shows/out/trip.mpg". A relative or empty project name uses QDir::home() instead.
    const QDir folder = project.isAbsolute() ? project.absoluteDir() : QDir::home();
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

} // namespace lumetta
