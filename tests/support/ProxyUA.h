#pragma once
// A loopback proxy between the OPC UA client and the tests' node-opcua server that plays
// the one who answers in the server's place on the plant network (an ARP spoof, a rogue
// switch port): it passes everything through, and where a channel is unsecured it rewrites
// the server's answers as the attack asks. It also keeps every byte the client sent, for
// the tests to look for secrets in them.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace testing_support {

class ProxyUA {
public:
    enum class Ataque {
        Nenhum,
        /// GetEndpoints answered with the None endpoints only.
        SoNenhuma,
        /// GetEndpoints answered with the signed-only endpoints.
        SoAssinado,
        /// GetEndpoints answered with the weakest policy's endpoints only.
        PoliticaFraca,
        /// GetEndpoints answered without the user name token policies.
        SemTokens,
        /// CreateSession's list of the server's endpoints with one left out.
        SessaoDiferente,
        /// Every channel cut with an Error frame; from then on a secured channel refused with
        /// another and GetEndpoints answered with None only, as SoNenhuma.
        CortaComErr,
    };

    explicit ProxyUA(quint16 portaServidor);
    ~ProxyUA();
    ProxyUA(const ProxyUA&) = delete;
    ProxyUA& operator=(const ProxyUA&) = delete;

    QString url() const { return QStringLiteral("opc.tcp://127.0.0.1:%1").arg(porta_); }
    /// From now on; Nenhum steps aside.
    void ataca(Ataque ataque);
    /// Answers the attack changed.
    int adulteradas() const { return adulteradas_.load(); }
    /// Everything the client sent so far.
    QByteArray doCliente() const;
    /// GetEndpoints requests seen.
    int descobertas() const { return descobertas_.load(); }
    /// Requests on unsecured channels that carried a session's authentication token.
    int tokensSemSeguranca() const { return tokensSemSeguranca_.load(); }

private:
    struct Estado;
    void roda();

    int escuta_ = -1;
    quint16 porta_ = 0;
    quint16 portaServidor_;
    std::atomic<bool> parar_{false};
    std::atomic<Ataque> ataque_{Ataque::Nenhum};
    std::atomic<bool> cortar_{false};
    std::atomic<int> adulteradas_{0};
    std::atomic<int> descobertas_{0};
    std::atomic<int> tokensSemSeguranca_{0};
    std::unique_ptr<Estado> estado_;
    std::thread thread_;
};

}  // namespace testing_support
