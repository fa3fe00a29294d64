/*
 * Shared argument handling for the lumetta-cli commands. parseCommandArguments runs the Qt parser
 * over one command's arguments and ends the command with either a usage error or the help text.
 * printUsageError writes the message and the usage line and gives exit status 2.
 */
#include "commands.h"

namespace lumetta::cli {

int printUsageError(QTextStream& err, const CommandUsage& usage, const QString& message)
{
    err << "lumetta-cli " << usage.name << ": " << message << "\n"
        << "Usage: " << usage.usageLine << "\n";
    return 2;
}

std::optional<int> parseCommandArguments(QCommandLineParser& parser, const QStringList& arguments,
                                         const CommandUsage& usage, QTextStream& out,
                                         QTextStream& err, QString (*helpText)(QString))
{
    // QCommandLineParser::parse skips the first entry as the program name, so the command's own
    // name fills that place and every given argument is parsed.
    if (!parser.parse(QStringList{QStringLiteral("lumetta-cli ") + usage.name} + arguments))
        return printUsageError(err, usage, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        out << (helpText != nullptr ? helpText(parser.helpText()) : parser.helpText());
        return 0;
    }
    return std::nullopt;
}

} // namespace lumetta::cli
