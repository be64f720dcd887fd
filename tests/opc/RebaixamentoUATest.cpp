// The commissioned state of a server endpoint against node-opcua configured as plants ship
// it (None beside every policy): what an upgraded station does with a server it does not
// trust yet, and what it refuses from anyone who answers in the server's place, through a
// loopback proxy that rewrites the unauthenticated answers.
#include "opc/ua/Cliente.h"
#include "support/ProxyUA.h"
#include "support/ServidorUA.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::ProxyUA;
using testing_support::ServidorUA;
namespace ua = opc::ua;

namespace {

constexpr const char* kSenha = "s3gredo";

/// Connects as the station does, again after each failure, a few times.
struct Tentativas {
    bool conectou = false;
    bool rebaixamento = false;
    std::string erro;  // of the last failure
};

Tentativas tenta(ua::Cliente& c, int vezes = 3) {
    Tentativas t;
    for (int i = 0; i < vezes && !t.conectou; ++i) {
        try {
            c.conecta();
            t.conectou = true;
        } catch (const ua::ErroRebaixamento& e) {
            t.rebaixamento = true;
            t.erro = e.what();
        } catch (const ua::ErroUA& e) {
            t.erro = e.what();
        }
    }
    return t;
}

class RebaixamentoUA : public ::testing::Test {
protected:
    static inline std::unique_ptr<QTemporaryDir> pasta;
    static inline QString certificado, chave;

    static void SetUpTestSuite() {
        pasta = std::make_unique<QTemporaryDir>();
        ua::DadosCertificado d;
        d.nome = "plc";
        d.uri = "urn:producao_automatica:test-plc";
        d.dns = {"localhost"};
        d.ips = {"127.0.0.1"};
        certificado = pasta->filePath(QStringLiteral("plc.der"));
        chave = pasta->filePath(QStringLiteral("plc.pem"));
        ua::grava(ua::criaCertificado(d), certificado.toStdString(), chave.toStdString());
    }
    static void TearDownTestSuite() { pasta.reset(); }

    /// node-opcua as most plant servers ship: None beside every policy it has.
    static ServidorUA::Opcoes comoAsPlantas(const QStringList& outros = {}) {
        return {{}, false, 0, QStringList{QStringLiteral("--all-policies"), QStringLiteral("--cert"), certificado,
                                          QStringLiteral("--key"), chave} + outros};
    }
    static void confia(const QTemporaryDir& pki) {
        QDir().mkpath(pki.filePath(QStringLiteral("trusted/certs")));
        ASSERT_TRUE(QFile::copy(certificado, pki.filePath(QStringLiteral("trusted/certs/plc.der"))));
    }
    static ua::Opcoes opcoes(const QString& url, const QTemporaryDir& pki) {
        ua::Opcoes o;
        o.url = url.toStdString();
        o.timeoutMs = 3000;
        o.seguranca.pki = pki.path().toStdString();
        return o;
    }
};

// ---------------------------------------------------------------- the choice on its own

ua::Endpoint endpoint(const char* politica, int32_t modo) {
    ua::Endpoint e;
    e.url = "opc.tcp://plc:4840";
    e.politica = std::string("http://opcfoundation.org/UA/SecurityPolicy#") + politica;
    e.modo = modo;
    e.certificado = "certificado";
    return e;
}

TEST(EscolhaUA, ComissionadoNuncaMenosQueAntesEmCadaDimensao) {
    const std::vector<ua::Endpoint> plantas = {endpoint("None", 1), endpoint("Basic256Sha256", 2),
                                               endpoint("Basic256Sha256", 3), endpoint("Aes128_Sha256_RsaOaep", 3)};
    const auto registro = [](const char* politica, ua::Modo modo) {
        return std::optional<ua::Comissionado>(ua::Comissionado{ua::politica(politica), modo, "commissioned/x.txt"});
    };
    struct Caso {
        const char* nome;
        std::vector<ua::Endpoint> oferecidos;
        std::optional<ua::Comissionado> comissionado;
        bool confiavel;
        ua::PreferenciaSeguranca preferencia;
        const char* esperado;  // "politica:modo"; "rebaixamento"; "recusa"
        bool aComissionar = false;
    };
    const Caso casos[] = {
        {"não comissionado: None, e o seguro a comissionar", plantas, std::nullopt, false, {}, "None:1", true},
        {"confiável: o mais forte", plantas, std::nullopt, true, {}, "Basic256Sha256:3"},
        {"registro assinado, oferta só cifrada e mais fraca", {endpoint("Aes128_Sha256_RsaOaep", 3)},
         registro("Basic256Sha256", ua::Modo::Assinado), false, {}, "rebaixamento"},
        {"registro cifrado, oferta só assinada e mais forte", {endpoint("Aes256_Sha256_RsaPss", 2)},
         registro("Basic256Sha256", ua::Modo::Cifrado), false, {}, "rebaixamento"},
        {"registro, mas só None", {endpoint("None", 1)}, registro("Aes128_Sha256_RsaOaep", ua::Modo::Assinado), false, {}, "rebaixamento"},
        {"modo pedido pelo nome abaixo do registro", plantas, registro("Basic256Sha256", ua::Modo::Cifrado), false,
         {nullptr, ua::Modo::Assinado, true}, "Basic256Sha256:2"},
        {"None pelo nome num comissionado", plantas, registro("Basic256Sha256", ua::Modo::Cifrado), true,
         {&ua::politicaNenhuma(), std::nullopt, true}, "None:1"},
        {"None proibido, nada confiável", plantas, std::nullopt, false, {nullptr, std::nullopt, false}, "Basic256Sha256:3"},
        {"só None, nada comissionado", {endpoint("None", 1)}, std::nullopt, false, {nullptr, std::nullopt, false}, "recusa"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string r;
        bool aComissionar = false;
        try {
            const ua::Escolha e = ua::escolhe(c.oferecidos, c.preferencia, c.comissionado,
                                              [&](const ua::Endpoint&) { return c.confiavel; }, "opc.tcp://plc:4840");
            r = std::string(e.politica->nome) + ":" + std::to_string(e.endpoint->modo);
            aComissionar = e.aComissionar != nullptr;
        } catch (const ua::ErroRebaixamento&) {
            r = "rebaixamento";
        } catch (const ua::ErroUA&) {
            r = "recusa";
        }
        EXPECT_EQ(r, c.esperado);
        EXPECT_EQ(aComissionar, c.aComissionar);
    }
}

// ---------------------------------------------------------------- the upgrade

TEST_F(RebaixamentoUA, LinhaAtualizadaRodaSemSegurancaAteAPlantaConfiarNoServidorEDepoisSoCifrada) {
    ServidorUA s(comoAsPlantas());
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    QTemporaryDir pki;
    const ua::Opcoes o = opcoes(s.url(), pki);
    QString rejeitado;
    {
        // Not commissioned: the line runs as before the upgrade, and says how to secure it.
        ua::Cliente c(o);
        c.conecta();
        ASSERT_TRUE(c.seguranca());
        EXPECT_EQ(c.seguranca()->second, ua::Modo::Nenhum);
        ASSERT_TRUE(c.naoComissionado());
        EXPECT_NE(c.naoComissionado()->find("trusted/certs"), std::string::npos) << *c.naoComissionado();
        ASSERT_TRUE(c.resolve("Linha01.PLC.DTR"));
        const QStringList r = QDir(pki.filePath(QStringLiteral("rejected/certs"))).entryList(QDir::Files);
        ASSERT_EQ(r.size(), 1);
        rejeitado = r.front();
        EXPECT_TRUE(QDir(pki.filePath(QStringLiteral("commissioned"))).entryList(QDir::Files).isEmpty());
    }
    // The plant trusts it: the next start takes the strongest the server offers, encrypted.
    ASSERT_TRUE(QFile::rename(pki.filePath(QStringLiteral("rejected/certs/")) + rejeitado,
                              pki.filePath(QStringLiteral("trusted/certs/")) + rejeitado));
    {
        ua::Cliente c(o);
        c.conecta();
        EXPECT_EQ(c.seguranca()->first, ua::politica("Aes256_Sha256_RsaPss")->uri);
        EXPECT_EQ(c.seguranca()->second, ua::Modo::Cifrado);
        EXPECT_FALSE(c.naoComissionado());
        EXPECT_EQ(s.comando(QStringLiteral("channels"), QStringLiteral("channels")),
                  QStringLiteral("Aes256_Sha256_RsaPss:SignAndEncrypt"));
    }
    // Trust withdrawn later: refused, never back to None on its own.
    ASSERT_TRUE(QFile::remove(pki.filePath(QStringLiteral("trusted/certs/")) + rejeitado));
    ua::Cliente c(o);
    const Tentativas t = tenta(c, 1);
    EXPECT_FALSE(t.conectou);
    EXPECT_NE(t.erro.find("não é de confiança"), std::string::npos) << t.erro;
}

TEST_F(RebaixamentoUA, ConfiguracaoDaLinhaDecideAntesDoEstadoDeComissionamento) {
    ServidorUA s(comoAsPlantas());
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    struct Caso {
        const char* nome;
        bool confiavel;
        bool permiteNenhuma;
        const char* politica;
        std::optional<ua::Modo> esperado;  // nothing: refused
        const char* erro;
    };
    const Caso casos[] = {
        {"None proibido e servidor não comissionado", false, false, "", std::nullopt, "não é de confiança"},
        {"None pedido pelo nome num servidor comissionado", true, true, "None", ua::Modo::Nenhum, nullptr},
        {"política pedida pelo nome", true, true, "Aes128_Sha256_RsaOaep", ua::Modo::Cifrado, nullptr},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir pki;
        if (caso.confiavel) confia(pki);
        ua::Opcoes o = opcoes(s.url(), pki);
        o.seguranca.permiteNenhuma = caso.permiteNenhuma;
        o.seguranca.politica = caso.politica;
        ua::Cliente c(o);
        const Tentativas t = tenta(c, 1);
        ASSERT_EQ(t.conectou, caso.esperado.has_value()) << t.erro;
        if (!t.conectou) {
            EXPECT_NE(t.erro.find(caso.erro), std::string::npos) << t.erro;
            continue;
        }
        EXPECT_EQ(c.seguranca()->second, *caso.esperado);
        if (*caso.politica) {
            EXPECT_EQ(c.seguranca()->first, ua::politica(caso.politica)->uri);
        }
        EXPECT_FALSE(c.naoComissionado());
    }
}

// ---------------------------------------------------------------- who answers in the server's place

TEST_F(RebaixamentoUA, AtaquesDeQuemRespondeNoLugarDoServidor) {
    ServidorUA s(comoAsPlantas({QStringLiteral("--user"), QStringLiteral("operador:") + QLatin1StringView(kSenha)}));
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    struct Caso {
        const char* nome;
        ProxyUA::Ataque ataque;
        bool comissionado;  // a secured channel was opened to the server before
        const char* erro;
    };
    const Caso casos[] = {
        {"descoberta só com None", ProxyUA::Ataque::SoNenhuma, true, "ofereceu menos segurança"},
        {"descoberta só assinada onde se cifrava", ProxyUA::Ataque::SoAssinado, true, "ofereceu menos segurança"},
        {"descoberta com política mais fraca", ProxyUA::Ataque::PoliticaFraca, true, "ofereceu menos segurança"},
        {"descoberta sem o login por senha", ProxyUA::Ataque::SemTokens, true, "endpoints diferentes"},
        {"sessão com outra lista de endpoints", ProxyUA::Ataque::SessaoDiferente, false, "endpoints diferentes"},
        {"canal cortado com ERR antes da nova descoberta", ProxyUA::Ataque::CortaComErr, true, "ofereceu menos segurança"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir pki;
        ProxyUA proxy(s.porta());
        ua::Opcoes o = opcoes(proxy.url(), pki);
        o.credenciais = ua::Credenciais{"operador", kSenha};
        // Not commissioned, the line runs on None; its PLC takes the password only there.
        o.seguranca.senhaSemSeguranca = !caso.comissionado;
        if (caso.comissionado) {
            confia(pki);
            ua::Cliente antes(o);
            antes.conecta();
            ASSERT_EQ(antes.seguranca()->second, ua::Modo::Cifrado);
        }
        ua::Cliente c(o);
        std::optional<ua::NodeId> dtr;
        if (caso.ataque == ProxyUA::Ataque::CortaComErr) {
            c.conecta();  // a session running, with its token, when the channel is cut
            dtr = c.resolve("Linha01.PLC.DTR");
            ASSERT_TRUE(dtr);
        }
        proxy.ataca(caso.ataque);
        if (dtr) {
            EXPECT_THROW(c.le(*dtr), ua::ErroUA);
        }

        const Tentativas atacado = tenta(c);
        EXPECT_FALSE(atacado.conectou);
        EXPECT_TRUE(atacado.rebaixamento) << atacado.erro;
        EXPECT_NE(atacado.erro.find(caso.erro), std::string::npos) << atacado.erro;
        EXPECT_GT(proxy.adulteradas(), 0);
        EXPECT_FALSE(proxy.doCliente().contains(kSenha));
        EXPECT_GT(proxy.descobertas(), 0);
        // Neither a discovery nor a session closed on the way leaves a token in the clear.
        if (caso.comissionado) {
            EXPECT_EQ(proxy.tokensSemSeguranca(), 0);
        }

        // The proxy steps aside: the real server answers and the line is back.
        proxy.ataca(ProxyUA::Ataque::Nenhum);
        const Tentativas volta = tenta(c);
        ASSERT_TRUE(volta.conectou) << volta.erro;
        EXPECT_EQ(c.seguranca()->second, caso.comissionado ? ua::Modo::Cifrado : ua::Modo::Nenhum);
        const auto no = c.resolve("Linha01.PLC.DTR");
        ASSERT_TRUE(no);
        EXPECT_FALSE(ua::statusRuim(c.le(*no).status));
        if (caso.comissionado) {
            EXPECT_FALSE(proxy.doCliente().contains(kSenha));
        }
    }
}

}  // namespace
