// linesim aplipack: the packing machine of an 'Aplipack' line (the station connects to it).
#include "sim/cli/CliSupport.h"
#include "sim/Simulators.h"
#include "sim/core/PackingMachineSim.h"

#include <cstdio>

namespace {

// Anything other than lf, cr or none, including a misspelt name, gives CR LF.
QByteArray terminator(const QString& name) {
    if (name == QLatin1StringView("lf")) return "\n";
    if (name == QLatin1StringView("cr")) return "\r";
    if (name == QLatin1StringView("none")) return {};
    return "\r\n";
}

int run(const QStringList& args) {
    using namespace sim;
    PackingMachineSim::Config c;
    c.intervaloMs = optionValue(args, QStringLiteral("--interval"), QStringLiteral("2000")).toInt();
    c.terminador = terminator(optionValue(args, QStringLiteral("--terminator"), QStringLiteral("crlf")));
    PackingMachineSim machine(c);
    // Set before listen() so that events raised from then on are printed. printEvent takes its own
    // lock and may be called from any thread.
    machine.onEvent = cli::printEvent;
    const quint16 port = machine.listen(
        static_cast<quint16>(optionValue(args, QStringLiteral("--port"), QStringLiteral("9100")).toUInt()),
        QHostAddress(optionValue(args, QStringLiteral("--listen"), QStringLiteral("127.0.0.1"))));
    // listen() returns the port number, and 0 is treated as failure.
    if (!port) {
        std::fprintf(stderr, "não foi possível escutar na porta pedida\n");
        return 1;
    }
    QStringList boxes = cli::scriptedBoxes(args);
    // With no script, or one whose files are unreadable or blank, a short built-in sequence is
    // used: two composed messages with a naoLido() message between them.
    if (boxes.isEmpty())
        boxes << PackingMachineSim::mensagem(QStringLiteral("A200001"), 4, 8, 21.35) << PackingMachineSim::naoLido()
              << PackingMachineSim::mensagem(QStringLiteral("A200003"), 5, 6, 24.10);
    // Repetition is finite here: the messages are queued in advance, so the three built-in ones
    // become 3000.
    const int rounds = hasFlag(args, QStringLiteral("--repeat")) ? 1000 : 1;
    // The whole script is queued round by round, which keeps its order, instead of repeating each
    // message 1000 times in a row.
    for (int r = 0; r < rounds; ++r)
        for (const QString& b : boxes) machine.enqueue(b);
    cli::printEvent(QStringLiteral("empacotadora na porta %1 (%2 mensagens)").arg(port).arg(machine.pending()));
    // The machine is a local object, so the event loop has to run inside this function.
    return cli::runUntilSignal();
}

const sim::SimulatorRegistration registration{{
    QStringLiteral("aplipack"),
    QStringLiteral("empacotadora Aplipack (servidor TCP ao qual a estação se conecta)"),
    QStringLiteral("    --port N (9100) --listen ADDR (127.0.0.1) --interval MS (2000)\n"
                   "    --terminator crlf|lf|cr|none --file ARQUIVO | --box MENSAGEM ... [--repeat]\n"
                   "    mensagem: \"01\" + id alfa (7) + \";\" + produto (6) + peças (3) + \";\" + peso kg (\"21.35\")"),
    run,
}};

}  // namespace
