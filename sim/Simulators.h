#pragma once
// The registry of linesim's subcommands. Each simulator's command-line front end
// (sim/cli/*.cpp) registers itself with a static SimulatorRegistration.
#include <QStringList>
#include <functional>
#include <vector>

namespace sim {

struct SimulatorCommand {
    QString name;        // subcommand, e.g. "scale-serial"
    QString summary;     // one line for the list of subcommands
    QString usage;       // options of the subcommand
    std::function<int(const QStringList& args)> run;  // runs inside a QCoreApplication
};

std::vector<SimulatorCommand>& simulatorCommands();

struct SimulatorRegistration {
    explicit SimulatorRegistration(SimulatorCommand c) { simulatorCommands().push_back(std::move(c)); }
};

/// Value of "--name VALUE" in args, or the fallback.
QString optionValue(const QStringList& args, const QString& name, const QString& fallback = {});
bool hasFlag(const QStringList& args, const QString& name);

}  // namespace sim
