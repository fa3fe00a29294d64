#include "commands.h"

#include <QTextStream>

namespace lumetta::cli {

int runStyles(const QStringList& /*arguments*/)
{
    QTextStream(stderr) << "lumetta-cli styles: not available in this build yet\n";
    return 1;
}

} // namespace lumetta::cli
