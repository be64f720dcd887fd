// linesim torfresma: the conveyor of a 'Torfresma' line (it connects to the station).
#include "sim/cli/CliSupport.h"
#include "sim/Simulators.h"
#include "sim/core/ConveyorSim.h"

namespace {

int run(const QStringList& args) {
    using namespace sim;
    ConveyorSim::Config c;
    // The host falls back to the value in Config, whereas the port and the two times have their
    // defaults written here.
    c.host = optionValue(args, QStringLiteral("--host"), c.host);
    c.porta = static_cast<quint16>(optionValue(args, QStringLiteral("--port"), QStringLiteral("9200")).toUInt());
    c.intervaloMs = optionValue(args, QStringLiteral("--interval"), QStringLiteral("2000")).toInt();
    c.esperaRespostaMs = optionValue(args, QStringLiteral("--timeout"), QStringLiteral("10000")).toInt();
    // Without the flag the terminator that Config sets stays in force.
    if (hasFlag(args, QStringLiteral("--crlf"))) c.terminador = "\r\n";
    ConveyorSim conveyor(c);
    conveyor.onEvent = cli::printEvent;
    QStringList boxes = cli::scriptedBoxes(args);
    // Used when the script yields no box at all, so the simulator can be run without arguments.
    if (boxes.isEmpty())
        boxes << QStringLiteral("0000000010000300001R1008%21350g") << QStringLiteral("0000000060000300002R1004%27400g");
    // With --repeat the script is queued 1000 times in advance: the two built-in boxes become 2000
    // entries, then the queue runs out.
    const int rounds = hasFlag(args, QStringLiteral("--repeat")) ? 1000 : 1;
    for (int r = 0; r < rounds; ++r)
        for (const QString& b : boxes) conveyor.enqueue(b);
    // Started after the queue is filled, so the boxes are ready when the connection to the station
    // is made.
    conveyor.start();
    cli::printEvent(QStringLiteral("esteira conectando em %1:%2 (%3 caixas)").arg(c.host).arg(c.porta).arg(conveyor.pending()));
    return cli::runUntilSignal();
}

const sim::SimulatorRegistration registration{{
    QStringLiteral("torfresma"),
    QStringLiteral("esteira Torfresma (cliente TCP que se conecta à estação)"),
    QStringLiteral("    --host ADDR (127.0.0.1) --port N (9200) --interval MS (2000) --timeout MS (10000)\n"
                   "    [--crlf] --file ARQUIVO | --box LINHA ... [--repeat]"),
    run,
}};

}  // namespace
