// linesim SUBCOMMAND [options]: runs one line or device simulator until stopped.
#include "sim/Simulators.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    auto& commands = sim::simulatorCommands();
    if (args.size() >= 2) {
        // The name must match exactly; the simulator gets just the arguments after it, and its
        // result becomes the exit code.
        for (const auto& c : commands)
            if (c.name == args[1]) return c.run(args.mid(2));
    }
    std::fprintf(stderr, "Uso: linesim SIMULADOR [opções]\n\nSimuladores:\n");
    for (const auto& c : commands)
        std::fprintf(stderr, "  %-16s %s\n%s\n", c.name.toLocal8Bit().constData(), c.summary.toLocal8Bit().constData(),
                     c.usage.toLocal8Bit().constData());
    // The usage text is printed either way, but asking for it counts as success; a missing or
    // unknown name exits with 2.
    return args.size() >= 2 && (args[1] == QLatin1StringView("--help")) ? 0 : 2;
}
