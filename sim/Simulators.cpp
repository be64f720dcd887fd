/*
 * Holds the process-wide list of subcommands, built on first use so that static registrations work
 * in whatever order they run, and reads option values from arguments.
 */
#include "sim/Simulators.h"

namespace sim {

std::vector<SimulatorCommand>& simulatorCommands() {
    static std::vector<SimulatorCommand> commands;
    return commands;
}

QString optionValue(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype i = args.indexOf(name);
    // The first occurrence counts; a name in last place has no value and gives the fallback.
    return (i >= 0 && i + 1 < args.size()) ? args[i + 1] : fallback;
}

bool hasFlag(const QStringList& args, const QString& name) { return args.contains(name); }

}  // namespace sim
