#include "support/ServidorUA.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

namespace testing_support {

namespace {

const QString kPacote = QStringLiteral("node-opcua-server@" UA_SERVER_VERSION);

QString pastaPacotes() { return QStringLiteral(UA_SERVER_DIR); }

}  // namespace

QString ServidorUA::instalado() {
    // The marker file carries the version in its name, so an install of another version counts as
    // missing.
    if (QFile::exists(pastaPacotes() + QStringLiteral("/instalado-") + QStringLiteral(UA_SERVER_VERSION))) return {};
    return QStringLiteral("%1 não está em %2: scripts/install-deps.sh o instala").arg(kPacote, pastaPacotes());
}

ServidorUA::ServidorUA(Opcoes opcoes) {
    erro_ = instalado();
    if (!erro_.isEmpty()) return;
    // A port picked here is held until node takes it; should node find it taken all the
    // same, the server exits at once and another port is tried.
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        erro_ = inicia(opcoes);
        // Only a port picked here is worth another try: with a fixed opcoes.porta the first
        // failure stands. The word is looked for in the stderr text that inicia puts in its
        // message.
        if (erro_.isEmpty() || opcoes.porta || !erro_.contains(QLatin1StringView("EADDRINUSE"))) return;
    }
}

QString ServidorUA::inicia(const Opcoes& opcoes) {
    porta_ = opcoes.porta;
    if (!porta_) {
        // Held while this server lives: node takes it, and so does a server started again on it.
        reserva_ = std::make_unique<PortaReservada>();
        porta_ = reserva_->porta();
    }
    QStringList args{QStringLiteral(UA_SERVER_SCRIPT), QStringLiteral("--port"), QString::number(porta_),
                     QStringLiteral("--pki"), pki_.path()};
    if (!opcoes.usuario.isEmpty()) args << QStringLiteral("--user") << opcoes.usuario;
    if (opcoes.soSeguro) args << QStringLiteral("--secure-only");
    args << opcoes.argumentos;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), pastaPacotes() + QStringLiteral("/node_modules"));
    node_.setProcessEnvironment(env);
    // Keeps stderr out of the stream that espera reads as protocol lines.
    node_.setProcessChannelMode(QProcess::SeparateChannels);
    // Read only to explain a server that never became ready.
    const QString saidaErros = pki_.filePath(QStringLiteral("node-stderr.txt"));
    node_.setStandardErrorFile(saidaErros);
    node_.start(QStringLiteral("node"), args);
    if (!node_.waitForStarted(10000)) return QStringLiteral("node não iniciou: ") + node_.errorString();
    // A null string means timeout or exit; an answer with nothing after its prefix is empty but
    // not null.
    if (!espera(QStringLiteral("ready "), 60000).isNull()) return {};
    // The process must have ended before the next attempt, as QProcess does not start while it is
    // running.
    node_.kill();
    node_.waitForFinished(5000);
    QFile erros(saidaErros);
    erros.open(QIODevice::ReadOnly);
    return QStringLiteral("o servidor OPC UA não ficou pronto: ") + QString::fromUtf8(erros.readAll()).left(1500);
}

ServidorUA::~ServidorUA() {
    // Nothing to stop when node never started, already exited or was ended by mata.
    if (node_.state() == QProcess::NotRunning) return;
    node_.closeWriteChannel();  // the script shuts the server down on end of input
    if (!node_.waitForFinished(5000)) {
        node_.kill();
        node_.waitForFinished(5000);
    }
}

QString ServidorUA::url() const { return QStringLiteral("opc.tcp://127.0.0.1:%1").arg(porta_); }

void ServidorUA::envia(const QString& linha) {
    node_.write((linha + u'\n').toUtf8());
    node_.waitForBytesWritten(5000);
}

QString ServidorUA::espera(const QString& prefixo, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Buffered lines are drained before the deadline and the process state are checked, so an
        // answer written just before node exits is still found.
        while (node_.canReadLine()) {
            QString linha = QString::fromUtf8(node_.readLine());
            while (linha.endsWith(u'\n') || linha.endsWith(u'\r')) linha.chop(1);
            // With the prefix "value ", the line "value 42" gives "42".
            if (linha.startsWith(prefixo)) return linha.mid(prefixo.size());
            eventos_ << linha;
        }
        if (t.elapsed() > timeoutMs || node_.state() == QProcess::NotRunning) return {};
        // At least 1 ms, because the clock may pass the deadline after the check above, and
        // QProcess takes -1 as waiting without limit.
        node_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, timeoutMs - t.elapsed())));
    }
}

void ServidorUA::caixa(const QString& linha) { envia(QStringLiteral("box ") + linha); }

void ServidorUA::define(const QString& tag, const QString& valor) { envia(QStringLiteral("set %1 %2").arg(tag, valor)); }

QString ServidorUA::valor(const QString& tag) {
    envia(QStringLiteral("get ") + tag);
    return espera(QStringLiteral("value "));
}

QStringList ServidorUA::escritas() {
    envia(QStringLiteral("writes"));
    const QString r = espera(QStringLiteral("writes "));
    // "A=1,B=2" gives two entries. A blank answer needs its own case, since splitting an empty
    // string would give one empty entry; a timeout gives an empty list too.
    return r.trimmed().isEmpty() ? QStringList() : r.trimmed().split(u',');
}

void ServidorUA::limpaEscritas() { envia(QStringLiteral("clear")); }

int ServidorUA::retiradas(const QString& linha) {
    valor(QString());  // a round trip, so every event before it has arrived
    int n = 0;
    for (const QString& e : eventos_)
        n += linha.isEmpty() ? e.startsWith(QLatin1StringView("taken ")) : e == QStringLiteral("taken ") + linha;
    return n;
}

QString ServidorUA::comando(const QString& linha, const QString& resposta) {
    envia(linha);
    // The space is added here, so `resposta` is passed without it, and a longer word that merely
    // begins the same does not match.
    return espera(resposta + u' ');
}

QString ServidorUA::evento(const QString& prefixo, int timeoutMs) {
    for (qsizetype i = 0; i < eventos_.size(); ++i)
        if (eventos_.at(i).startsWith(prefixo)) return eventos_.takeAt(i).mid(prefixo.size());
    return espera(prefixo, timeoutMs);
}

void ServidorUA::mata() {
    node_.kill();
    node_.waitForFinished(5000);
}

}  // namespace testing_support
