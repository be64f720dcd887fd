#pragma once
// An OPC UA server acting as the PLC of an 'Asuan' line: tests/opc/ua-server.js on
// node-opcua, installed by scripts/install-deps.sh at a pinned version.
#include "support/Rede.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testing_support {

class ServidorUA {
public:
    struct Opcoes {
        QString usuario;  // "nome:senha": no anonymous login
        bool soSeguro = false;  // only signed and encrypted endpoints
        quint16 porta = 0;      // 0: any free port
        QStringList argumentos{};  // further options of ua-server.js
    };

    explicit ServidorUA(Opcoes opcoes);
    ServidorUA() : ServidorUA(Opcoes{}) {}
    ~ServidorUA();
    ServidorUA(const ServidorUA&) = delete;
    ServidorUA& operator=(const ServidorUA&) = delete;

    /// Empty when running; else why not (the calling test should fail with it).
    QString erro() const { return erro_; }
    quint16 porta() const { return porta_; }
    QString url() const;

    void caixa(const QString& linha);
    void define(const QString& tag, const QString& valor);
    QString valor(const QString& tag);
    /// Every write of the station, "TAG=VALUE", in order.
    QStringList escritas();
    void limpaEscritas();
    /// Boxes the station took (the handshake went back to 0), or only those of one line string.
    int retiradas(const QString& linha = {});
    /// A command of ua-server.js and the rest of its answer line, which starts with `resposta`.
    QString comando(const QString& linha, const QString& resposta);
    /// Waits for an event line of the server that starts with `prefixo` (one already seen
    /// counts, once); the rest of the line, or a null string after `timeoutMs`.
    QString evento(const QString& prefixo, int timeoutMs = 10000);
    /// Kills the server at once, as a crash would.
    void mata();

private:
    /// Empty when the pinned node-opcua is installed; else where it is missing.
    static QString instalado();
    /// Starts node on the chosen or a free port; empty when ready, else why not.
    QString inicia(const Opcoes& opcoes);
    void envia(const QString& linha);
    QString espera(const QString& prefixo, int timeoutMs = 10000);

    QTemporaryDir pki_;
    QProcess node_;
    std::unique_ptr<PortaReservada> reserva_;
    quint16 porta_ = 0;
    QString erro_;
    QStringList eventos_;
};

}  // namespace testing_support
