// linesim plc: the PLC tag server of an 'Asuan' line, for libWTClient.
#include "sim/cli/CliSupport.h"
#include "sim/Simulators.h"
#include "sim/core/PlcTagServer.h"

#include <cstdio>

namespace {

int run(const QStringList& args) {
    using namespace sim;
    PlcTagServer::Config c;
    // The fallbacks are the values Config starts with, so the server and tag names have their
    // defaults in one place.
    c.servidor = optionValue(args, QStringLiteral("--server"), c.servidor);
    c.tagDtr = optionValue(args, QStringLiteral("--dtr"), c.tagDtr);
    c.tagDsr = optionValue(args, QStringLiteral("--dsr"), c.tagDsr);
    c.tagDados = optionValue(args, QStringLiteral("--data"), c.tagDados);
    c.intervaloMs = optionValue(args, QStringLiteral("--interval"), QStringLiteral("1000")).toInt();
    const bool repeat = hasFlag(args, QStringLiteral("--repeat"));
    PlcTagServer plc(c);
    plc.onEvent = cli::printEvent;
    // Each line reported as taken goes to the back of the queue, so the script cycles without end
    // and the queue does not grow. Capturing plc by reference is valid because it outlives the
    // event loop below.
    if (repeat) plc.onTaken = [&plc](const QString& linha) { plc.enqueue(linha); };
    const quint16 port = plc.listen(static_cast<quint16>(optionValue(args, QStringLiteral("--port"), QStringLiteral("7600")).toUInt()),
                                    QHostAddress(optionValue(args, QStringLiteral("--listen"), QStringLiteral("127.0.0.1"))));
    // A port of 0 means listening failed; nothing has been queued yet.
    if (!port) {
        std::fprintf(stderr, "não foi possível escutar na porta pedida\n");
        return 1;
    }
    // There is no built-in script: without --file or --box the server runs with an empty queue.
    for (const QString& box : cli::scriptedBoxes(args)) plc.enqueue(box);
    // Shows the port returned by listen(), not the text of the option, and the number of boxes
    // queued at the start.
    cli::printEvent(QStringLiteral("servidor de tags '%1' na porta %2 (%3 caixas)").arg(c.servidor).arg(port).arg(plc.pending()));
    return cli::runUntilSignal();
}

const sim::SimulatorRegistration registration{{
    QStringLiteral("plc"),
    QStringLiteral("servidor de tags do CLP (linha Asuan, libWTClient)"),
    QStringLiteral("    --port N (7600) --listen ADDR (127.0.0.1) --server NOME (WTSim.PLC)\n"
                   "    --dtr TAG --dsr TAG --data BASE (32 tags BASE[0]..BASE[31])\n"
                   "    --interval MS (1000) --file ARQUIVO | --box LINHA ... [--repeat]"),
    run,
}};

}  // namespace
