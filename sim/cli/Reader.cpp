// linesim reader-serial: a barcode reader on a pseudo-terminal.
#include "sim/Simulators.h"
#include "sim/core/BarcodeReaderSim.h"
#include "sim/core/ScaleFrame.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

int runReader(const QStringList& args) {
    sim::ReaderOptions o;
    o.prefix = sim::unescape(sim::optionValue(args, QStringLiteral("--prefix")));
    // The fallback is the two characters backslash and r, so it passes through unescape just as a
    // typed value does.
    o.suffix = sim::unescape(sim::optionValue(args, QStringLiteral("--suffix"), QStringLiteral("\\r")));
    // Text that is not a number becomes 0, which leaves the timer off: codes then come from
    // standard input alone.
    o.intervalMs = sim::optionValue(args, QStringLiteral("--interval"), QStringLiteral("0")).toInt();
    o.product = sim::optionValue(args, QStringLiteral("--product"), QStringLiteral("0")).toLongLong();
    o.firstPreLabel = sim::optionValue(args, QStringLiteral("--pre-label"), QStringLiteral("1")).toLongLong();
    o.pieces = sim::optionValue(args, QStringLiteral("--pieces"), QStringLiteral("1")).toInt();
    o.count = sim::optionValue(args, QStringLiteral("--count"), QStringLiteral("0")).toInt();
    sim::BarcodeReaderSim reader(o);
    // The line was already opened by the constructor; start() reports whether that worked.
    if (!reader.start()) {
        std::fprintf(stderr, "Não foi possível criar a linha serial: %s\n", reader.error().toLocal8Bit().constData());
        return 1;
    }
    std::printf("Porta serial: %s\n", reader.slavePath().toLocal8Bit().constData());
    std::printf("Exemplo de código: %s\n",
                sim::BarcodeReaderSim::composeCode(o.product, o.firstPreLabel, o.pieces).toLocal8Bit().constData());
    // The port path must be visible before the event loop takes over, even when stdout is a pipe
    // and therefore fully buffered.
    std::fflush(stdout);

    // Each line typed is a code: 25 characters go as they are, a bare number is a pre-label.
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &reader);
    // The reader lives on this function's stack and owns the notifier. The reference stays valid
    // because exec() returns before the reader is destroyed.
    QObject::connect(notifier, &QSocketNotifier::activated, &reader, [&reader, notifier, o] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
        // At end of input the descriptor stays readable, so an enabled notifier would fire without
        // pause. The automatic codes carry on.
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        // One read can bring several lines, for instance when input is piped in; each is sent as
        // its own code.
        for (const QString& line : QString::fromLocal8Bit(buf, static_cast<int>(n)).split(u'\n', Qt::SkipEmptyParts)) {
            const QString t = line.trimmed();
            bool number = false;
            const qint64 preLabel = t.toLongLong(&number);
            // Ten digits is the width of the pre-label in composeCode. "42" is expanded to a full
            // code with pre-label 0000000042, while an 11-digit number goes out as typed. A full
            // code of 25 digits overflows toLongLong, so it is not taken for a number either.
            const QString code = number && t.size() <= 10 ? sim::BarcodeReaderSim::composeCode(o.product, preLabel, o.pieces) : t;
            reader.sendCode(code);
            std::printf("enviado: %s\n", code.toLocal8Bit().constData());
        }
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// Registered during static initialization, so the subcommand is in the list before main() starts.
const sim::SimulatorRegistration kReader(
    {QStringLiteral("reader-serial"), QStringLiteral("leitor de código de barras em linha serial (pseudo-terminal)"),
     QStringLiteral("    --product N          código do produto (9 dígitos)\n"
                    "    --pre-label N        primeira pré-etiqueta (1)\n"
                    "    --pieces N           peças (1)\n"
                    "    --interval MS        lê um código a cada MS ms (0 = só pela entrada padrão)\n"
                    "    --count N            quantos códigos automáticos (0 = sem limite)\n"
                    "    --prefix S / --suffix S   antes / depois do código (\"\" / \"\\r\")\n"
                    "  Entrada padrão: cada linha é um código (um número sozinho é uma pré-etiqueta).\n"),
     runReader});

}  // namespace
