// linesim scale-serial / scale-tcp: a scale on a pseudo-terminal or on TCP.
#include "sim/Simulators.h"
#include "sim/core/ScaleSimulator.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Shared by both subcommands; scale-tcp puts its --port line in front.
const char* const kLayoutUsage =
    "    --weight KG          peso inicial em kg (21.35)\n"
    "    --oscillate          peso oscilando (caractere de instável), senão estável\n"
    "    --amplitude KG       amplitude da oscilação (0.25)\n"
    "    --interval MS        envio contínuo a cada MS ms (100)\n"
    "    --on-request TEXTO   envia um quadro só ao receber TEXTO (ex.: \"\\x05\", \"P\")\n"
    "    --start N / --end N  código do caractere inicial / final, 0 = nenhum (2 / 3)\n"
    "    --body MODELO        corpo do quadro: {S} estabilidade, {W} peso (\"{S} {W} kg\")\n"
    "    --width N            largura do campo de peso (7)\n"
    "    --decimals N         casas decimais implícitas (3)\n"
    "    --no-point           não escreve o ponto decimal no campo\n"
    "    --stable C / --moving C   caractere de estável / instável (E / I)\n"
    "  Entrada padrão: um número muda o peso; 'o' oscila; 'e' estabiliza; 'q' encerra.\n";

// Starts from the defaults of ScaleOptions and replaces only what the arguments give, so a missing
// option keeps its default.
sim::ScaleOptions parseScale(const QStringList& args) {
    sim::ScaleOptions o;
    auto num = [&](const char* name, double fallback) {
        bool ok = false;
        // Accepts a decimal comma: "21,35" is read as 21.35. A missing option yields an empty
        // string, which fails to convert and so takes the fallback, as does malformed text.
        const double v = sim::optionValue(args, QLatin1StringView(name)).replace(u',', u'.').toDouble(&ok);
        return ok ? v : fallback;
    };
    o.weightKg = num("--weight", o.weightKg);
    o.oscillating = sim::hasFlag(args, QStringLiteral("--oscillate"));
    o.amplitudeKg = num("--amplitude", o.amplitudeKg);
    // Whole-number options go through double and lose their fraction: "99.9" gives 99 ms.
    o.intervalMs = static_cast<int>(num("--interval", o.intervalMs));
    // Left empty when the option is absent, which describe() reports as continuous sending at the
    // interval.
    o.request = sim::unescape(sim::optionValue(args, QStringLiteral("--on-request"))).toLatin1();
    o.layout.startChar = static_cast<int>(num("--start", o.layout.startChar));
    o.layout.endChar = static_cast<int>(num("--end", o.layout.endChar));
    o.layout.body = sim::unescape(sim::optionValue(args, QStringLiteral("--body"), o.layout.body));
    o.layout.width = static_cast<int>(num("--width", o.layout.width));
    o.layout.decimals = static_cast<int>(num("--decimals", o.layout.decimals));
    o.layout.decimalPoint = !sim::hasFlag(args, QStringLiteral("--no-point"));
    const QString stable = sim::optionValue(args, QStringLiteral("--stable"));
    // Only the first character is used. The check is needed because an empty string has no element
    // 0.
    if (!stable.isEmpty()) o.layout.stableChar = stable[0];
    const QString moving = sim::optionValue(args, QStringLiteral("--moving"));
    if (!moving.isEmpty()) o.layout.movingChar = moving[0];
    return o;
}

/// Lets the person at the terminal change the weight while the scale runs.
void controlFromStdin(sim::ScaleSimulator& scale) {
    // Owned by the scale, which lives on the stack of runSerial or runTcp until the event loop has
    // ended, so the captured reference stays valid.
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &scale);
    QObject::connect(notifier, &QSocketNotifier::activated, &scale, [&scale, notifier] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
        if (n <= 0) {
            // End of input keeps the descriptor readable and would call this handler endlessly.
            // The scale goes on running with its last weight.
            notifier->setEnabled(false);
            return;
        }
        // A terminal hands over one line per read, so the whole chunk is taken as a single
        // command.
        const QString line = QString::fromLocal8Bit(buf, static_cast<int>(n)).trimmed();
        bool ok = false;
        // replace() changes the string in place, so it works on a copy; the letter commands below
        // compare the untouched line.
        const double kg = QString(line).replace(u',', u'.').toDouble(&ok);
        if (ok) scale.setWeight(kg);
        else if (line == QLatin1StringView("o")) scale.setOscillating(true);
        else if (line == QLatin1StringView("e")) scale.setOscillating(false);
        else if (line == QLatin1StringView("q")) {
            // Quitting only asks the event loop to end; the return skips the status line.
            QCoreApplication::quit();
            return;
        }
        // Also reached by an empty or unknown line, which changes nothing, so pressing Enter shows
        // the current state.
        std::printf("peso %.3f kg, %s\n", scale.weight(), scale.oscillating() ? "oscilando" : "estável");
        std::fflush(stdout);
    });
}

void describe(const sim::ScaleSimulator& scale) {
    const auto& o = scale.options();
    // Percent-encoding makes control characters visible: a start character of 2 prints as %02,
    // while spaces and braces stay readable. The frame uses the initial weight.
    std::printf("Quadro: %s\n", o.layout.frame(o.weightKg, true).toPercentEncoding(" {}").constData());
    std::printf("Parâmetros sugeridos: %s\n", o.layout.suggestedParameters().toLocal8Bit().constData());
    // The temporary byte arrays last until the end of the full expression, so both constData()
    // pointers are still valid while printf runs. A request of "\x05" is shown as %05.
    std::printf("Envio: %s\n", o.request.isEmpty() ? QByteArray::number(o.intervalMs).append(" ms").constData()
                                                   : ("a cada pedido " + o.request.toPercentEncoding()).constData());
    std::fflush(stdout);
}

int runSerial(const QStringList& args) {
    sim::SerialScaleSim scale(parseScale(args));
    // The port path and the sample frame are printed only once the line exists; on failure the
    // exit code is 1.
    if (!scale.start()) {
        std::fprintf(stderr, "Não foi possível criar a linha serial: %s\n", scale.error().toLocal8Bit().constData());
        return 1;
    }
    std::printf("Porta serial: %s\n", scale.slavePath().toLocal8Bit().constData());
    describe(scale);
    controlFromStdin(scale);
    return QCoreApplication::exec();
}

int runTcp(const QStringList& args) {
    bool ok = false;
    const int port = sim::optionValue(args, QStringLiteral("--port"), QStringLiteral("4001")).toInt(&ok);
    // A port that is not a number falls back to 4001, like a missing one.
    sim::NetworkScaleSim scale(parseScale(args), ok ? port : 4001);
    if (!scale.start()) {
        std::fprintf(stderr, "Não foi possível escutar na porta %d\n", port);
        return 1;
    }
    // Asks the scale for its port rather than repeating the option, because with --port 0 the
    // number is known only after listening.
    std::printf("Balança em rede na porta TCP %d\n", scale.port());
    describe(scale);
    controlFromStdin(scale);
    return QCoreApplication::exec();
}

// Both registrations run before main() and differ in the run function and in the extra port
// option.
const sim::SimulatorRegistration kSerial({QStringLiteral("scale-serial"),
                                          QStringLiteral("balança em linha serial (pseudo-terminal)"),
                                          QString::fromUtf8(kLayoutUsage), runSerial});
const sim::SimulatorRegistration kTcp({QStringLiteral("scale-tcp"), QStringLiteral("balança em rede (servidor TCP)"),
                                       QStringLiteral("    --port N             porta TCP (4001; 0 = livre)\n") +
                                           QString::fromUtf8(kLayoutUsage),
                                       runTcp});

}  // namespace
