#include "convert/conversion_options.h"

#include <QDir>
#include <QFileInfo>

#include "convert/output_types.h"

namespace lumetta {

namespace {

bool inRange(int valueKbps, BitrateRange range)
{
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

AspectRatio aspectRatioFromChoice(const QString& text)
{
    const QStringList& choices = aspectRatioChoices();
    for (int i = 0; i < choices.size(); ++i) {
        if (choices.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<AspectRatio>(i + 1);
    }
    return AspectRatio::Unmatched;
}

const QStringList& resampleFilterChoices()
{
    static const QStringList choices = resampleFilterNames() + QStringList{QString()};
    return choices;
}

ResampleFilter resampleFilterFromChoice(const QString& text)
{
    const qsizetype position = resampleFilterChoices().indexOf(text);
    return position < 0 ? ResampleFilter::UnknownChoice : static_cast<ResampleFilter>(position);
}

QString resampleFilterChoice(ResampleFilter filter)
{
    const int number = static_cast<int>(filter);
    const QStringList& choices = resampleFilterChoices();
    return number >= 0 && number < choices.size() ? choices.at(number) : QString();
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
    const int typeNumber = static_cast<int>(options.outputType);
    const OutputType* type = findOutputType(typeNumber);
    const bool mp4 = type != nullptr && type->fileExtension == QLatin1String("mp4");

    options.outputFileName = options.outputFileName.trimmed();
    const QString& name = options.outputFileName;
    if (name.isEmpty())
        return Error{outputNameMissingMessage()};
    if (name.size() < 4)
        return Error{outputNameTooShortMessage()};
    if (mp4) {
        if (name.right(4).toUpper() != QLatin1String(".MP4"))
            return Error{outputNameMp4ExtensionMessage()};
    } else if (name.right(4).toUpper() != QLatin1String(".MPG") &&
               name.right(5).toUpper() != QLatin1String(".MPEG")) {
        return Error{outputNameExtensionMessage()};
    }

    if (type == nullptr) {
        return Error{QStringLiteral("The output type %1 is not one of 1 to %2.")
                         .arg(typeNumber)
                         .arg(outputTypes().size())};
    }
    if (!type->framesPerSecondChoices.isEmpty() &&
        !type->framesPerSecondChoices.contains(options.framesPerSecond)) {
        QStringList choices;
        for (const int rate : type->framesPerSecondChoices)
            choices.append(QString::number(rate));
        return Error{QStringLiteral("\"%1\" is made at %2 frames per second, not %3.")
                         .arg(type->dialogChoice, choices.join(QStringLiteral(" or ")))
                         .arg(options.framesPerSecond)};
    }

    const int aspectCode = static_cast<int>(options.aspectRatio);
    if (aspectCode < 0 || aspectCode > 4)
        return Error{
            QStringLiteral("The aspect ratio code %1 is not one of 0 to 4.").arg(aspectCode)};
    const int filterNumber = static_cast<int>(options.resampleFilter);
    if (filterNumber < 0 || filterNumber > 11)
        return Error{
            QStringLiteral("The resampling filter %1 is not one of 0 to 11.").arg(filterNumber)};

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
        return Error{QStringLiteral("A DVD can carry only the aspect ratios 4:3 and 16:9, not "
                                    "\"%1\". Choose \"%2\" or \"%3\" for a DVD.")
                         .arg(aspectRatioChoices().at(aspectCode - 1), aspectRatioChoices().at(1),
                              aspectRatioChoices().at(2))};
    }
    return options;
}

QString outputPathBesideProject(const QString& outputName, const QString& projectFileName)
{
    const QString name = outputName.trimmed();
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name.isEmpty() ? name : QDir::cleanPath(name);
    const QFileInfo project(projectFileName);
    const QDir folder = project.isAbsolute() ? project.absoluteDir() : QDir::home();
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

} // namespace lumetta
