#include "commands.h"

#include <QTextStream>

namespace lumetta::cli {

int runInfo(const QStringList& /*arguments*/)
{
    QTextStream(stderr) << "lumetta-cli info: not available in this build yet\n";
    return 1;
}

} // namespace lumetta::cli
