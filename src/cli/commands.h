#pragma once

#include <QStringList>

namespace lumetta::cli {

// Each command receives the arguments after its own name and returns the process exit code.
int runInfo(const QStringList& arguments);
int runStyles(const QStringList& arguments);
int runConvert(const QStringList& arguments);
int runPlan(const QStringList& arguments);
int runDisc(const QStringList& arguments);

} // namespace lumetta::cli
