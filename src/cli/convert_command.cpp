#include "commands.h"

#include <QTextStream>

namespace lumetta::cli {

int runConvert(const QStringList& /*arguments*/)
{
    QTextStream(stderr) << "lumetta-cli convert: not available in this build yet\n";
    return 1;
}

} // namespace lumetta::cli
