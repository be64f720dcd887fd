// Signed and encrypted channels of the OPC UA client against node-opcua, the station's
// certificate store, and the protection of chunks on their own.
#include "opc/Configuracao.h"
#include "opc/ua/Cliente.h"
#include "opc/ua/Pki.h"
#include "station/U_ProducaoAutomatizada_OPC.h"
#include "support/Ambiente.h"
#include "support/QtPrinters.h"
#include "support/ServidorUA.h"

#include <openssl/x509.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testing_support::ServidorUA;
namespace ua = opc::ua;

namespace {

constexpr const char* kUriServidor = "urn:producao_automatica:test-plc";

/// A server certificate and key as node-opcua takes them, made by the station's own code.
struct CertificadoDeServidor {
    QString certificado;
    QString chave;
    QStringList argumentos() const { return {QStringLiteral("--cert"), certificado, QStringLiteral("--key"), chave}; }
};

CertificadoDeServidor criaServidor(const QTemporaryDir& pasta, const QString& nome, ua::DadosCertificado d) {
    d.nome = nome.toStdString();
    CertificadoDeServidor c{pasta.filePath(nome + QStringLiteral(".der")), pasta.filePath(nome + QStringLiteral(".pem"))};
    ua::grava(ua::criaCertificado(d), c.certificado.toStdString(), c.chave.toStdString());
    return c;
}

ua::DadosCertificado dadosDoServidor() {
    ua::DadosCertificado d;
    d.uri = kUriServidor;
    d.dns = {"localhost"};
    d.ips = {"127.0.0.1"};
    return d;
}

class SegurancaUA : public ::testing::Test {
protected:
    static inline std::unique_ptr<QTemporaryDir> certificados;
    static inline CertificadoDeServidor servidorBom;

    static void SetUpTestSuite() {
        certificados = std::make_unique<QTemporaryDir>();
        servidorBom = criaServidor(*certificados, QStringLiteral("plc"), dadosDoServidor());
    }
    static void TearDownTestSuite() { certificados.reset(); }

    QString pki(const QString& sub = {}) const { return sub.isEmpty() ? pki_.path() : pki_.filePath(sub); }
    void confia(const QString& certificado) const {
        QDir().mkpath(pki(QStringLiteral("trusted/certs")));
        ASSERT_TRUE(QFile::copy(certificado, pki(QStringLiteral("trusted/certs/")) + QFileInfo(certificado).fileName()));
    }
    ua::Opcoes opcoes(const ServidorUA& s) const {
        ua::Opcoes o;
        o.url = s.url().toStdString();
        o.timeoutMs = 3000;
        o.seguranca.pki = pki().toStdString();
        return o;
    }
    static ServidorUA::Opcoes servidor(const QString& politica, const QString& modo,
                                       const CertificadoDeServidor& c = servidorBom, QStringList outros = {}) {
        return {{}, false, 0, QStringList{QStringLiteral("--policy"), politica, QStringLiteral("--mode"), modo} + c.argumentos() + outros};
    }

    QTemporaryDir pki_;
};

ua::Variante int16(int v) { return *ua::converte(ua::TipoUA::Int16, std::to_string(v)); }

// ---------------------------------------------------------------- policies and modes

struct Seguranca {
    const char* politica;
    const char* modo;
    ua::Modo esperado;
};

void PrintTo(const Seguranca& s, std::ostream* os) { *os << s.politica << ':' << s.modo; }

class PoliticasUA : public SegurancaUA, public ::testing::WithParamInterface<Seguranca> {};

TEST_P(PoliticasUA, HandshakeDeUmaCaixaEMensagensDeVariosPedacos) {
    const Seguranca& p = GetParam();
    ServidorUA s(servidor(QString::fromLatin1(p.politica), QString::fromLatin1(p.modo)));
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    confia(servidorBom.certificado);
    ua::Cliente c(opcoes(s));
    c.conecta();
    ASSERT_TRUE(c.seguranca());
    EXPECT_EQ(c.seguranca()->first, ua::politica(p.politica)->uri);
    EXPECT_EQ(c.seguranca()->second, p.esperado);
    EXPECT_EQ(s.comando(QStringLiteral("channels"), QStringLiteral("channels")),
              QStringLiteral("%1:%2").arg(QLatin1StringView(p.politica), QLatin1StringView(p.modo)));

    // The handshake of one box: ready, the data offered, taken.
    const auto dsr = c.resolve("Linha01.PLC.DSR");
    const auto dtr = c.resolve("Linha01.PLC.DTR");
    ASSERT_TRUE(dsr && dtr);
    s.caixa(QStringLiteral("AB"));
    ASSERT_EQ(c.escreve(*dsr, int16(1)), 0u);
    EXPECT_EQ(s.valor(QStringLiteral("Linha01.PLC.DTR")), QStringLiteral("1"));
    EXPECT_EQ(ua::textoDe(*c.le(*dtr).valor), "1");
    std::vector<ua::NodeId> dados;
    for (int i = 0; i < 32; ++i) dados.push_back(*c.resolve("Linha01.PLC.Dados[" + std::to_string(i) + "]"));
    const auto valores = c.le(dados);
    ASSERT_EQ(valores.size(), 32u);
    EXPECT_EQ(ua::textoDe(*valores[0].valor), "65");
    EXPECT_EQ(ua::textoDe(*valores[1].valor), "66");
    EXPECT_TRUE(!valores[2].valor || valores[2].valor->vazia());  // past the line's end
    ASSERT_EQ(c.escreve(*dsr, int16(0)), 0u);
    EXPECT_EQ(s.retiradas(QStringLiteral("AB")), 1);

    // Larger than the server's buffer both ways: several chunks, each signed (and encrypted) apart.
    const auto texto = c.resolve("Teste.Texto");
    ASSERT_TRUE(texto);
    std::string grande(200000, '\0');
    for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(c.escreve(*texto, *ua::converte(ua::TipoUA::String, grande)), 0u);
    EXPECT_EQ(ua::textoDe(*c.le(*texto).valor), grande);
}

INSTANTIATE_TEST_SUITE_P(, PoliticasUA,
                         ::testing::Values(Seguranca{"Basic256Sha256", "Sign", ua::Modo::Assinado},
                                           Seguranca{"Basic256Sha256", "SignAndEncrypt", ua::Modo::Cifrado},
                                           Seguranca{"Aes128_Sha256_RsaOaep", "Sign", ua::Modo::Assinado},
                                           Seguranca{"Aes128_Sha256_RsaOaep", "SignAndEncrypt", ua::Modo::Cifrado},
                                           Seguranca{"Aes256_Sha256_RsaPss", "Sign", ua::Modo::Assinado},
                                           Seguranca{"Aes256_Sha256_RsaPss", "SignAndEncrypt", ua::Modo::Cifrado}),
                         [](const auto& i) { return std::string(i.param.politica) + "_" + i.param.modo; });

// The channel's token is renewed before it runs out, on an unsecured channel as on a secured
// one (there with new keys), and a broken channel takes up the same session again.
class TokenUA : public SegurancaUA, public ::testing::WithParamInterface<Seguranca> {};

TEST_P(TokenUA, RenovadoAntesDeVencerEASessaoRetomadaEmCadaCanal) {
    ServidorUA s(servidor(QString::fromLatin1(GetParam().politica), QString::fromLatin1(GetParam().modo)));
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    if (GetParam().esperado != ua::Modo::Nenhum) confia(servidorBom.certificado);
    ua::Opcoes o = opcoes(s);
    o.vidaTokenMs = 2500;  // the shortest node-opcua grants
    ua::Cliente c(o);
    c.conecta();
    const auto dtr = c.resolve("Linha01.PLC.DTR");
    ASSERT_TRUE(dtr);
    const uint32_t primeiro = c.token();
    // Until past the first token's lifetime and the server's grace for it.
    for (int i = 0; i < 60 && c.token() == primeiro; ++i) {
        ASSERT_FALSE(ua::statusRuim(c.le(*dtr).status)) << i;
        QThread::msleep(100);
    }
    EXPECT_NE(c.token(), primeiro);
    for (int i = 0; i < 15; ++i) ASSERT_FALSE(ua::statusRuim(c.le(*dtr).status)) << i;
    EXPECT_TRUE(c.conectado());

    // Broken channels: each new one activates the same session, signed with the server's latest nonce.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(s.comando(QStringLiteral("cut"), QStringLiteral("cut")), QStringLiteral("0"));
        try {
            c.le(*dtr);  // the call on the broken channel may fail
        } catch (const ua::ErroUA&) {
        }
        c.conecta();
        ASSERT_FALSE(ua::statusRuim(c.le(*dtr).status)) << i;
    }
    EXPECT_EQ(s.comando(QStringLiteral("sessions"), QStringLiteral("sessions")), QStringLiteral("1"));
    ASSERT_TRUE(c.seguranca());
    EXPECT_EQ(c.seguranca()->second, GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(, TokenUA,
                         ::testing::Values(Seguranca{"None", "None", ua::Modo::Nenhum},
                                           Seguranca{"Basic256Sha256", "SignAndEncrypt", ua::Modo::Cifrado}),
                         [](const auto& i) { return std::string(i.param.politica) + "_" + i.param.modo; });

// ---------------------------------------------------------------- trust

TEST_F(SegurancaUA, ServidorDesconhecidoVaiParaRejeitadosAteAPlantaConfiarNele) {
    ServidorUA s(servidor(QStringLiteral("Basic256Sha256"), QStringLiteral("SignAndEncrypt")));
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    ua::Cliente c(opcoes(s));
    std::string erro;
    try {
        c.conecta();
    } catch (const ua::ErroUA& e) {
        erro = e.what();
    }
    const QStringList rejeitados = QDir(pki(QStringLiteral("rejected/certs"))).entryList(QDir::Files);
    ASSERT_EQ(rejeitados.size(), 1) << erro;
    const QString rejeitado = pki(QStringLiteral("rejected/certs/")) + rejeitados.front();
    EXPECT_NE(erro.find("não é de confiança desta estação"), std::string::npos) << erro;
    EXPECT_NE(erro.find(rejeitado.toStdString()), std::string::npos) << erro;
    EXPECT_NE(erro.find(pki(QStringLiteral("trusted/certs")).toStdString()), std::string::npos) << erro;
    EXPECT_FALSE(c.conectado());

    // The station made its own certificate on the way, readable by its account only.
    struct stat chave {};
    ASSERT_EQ(::stat(pki(QStringLiteral("own/private/producao_automatica_WTClient.pem")).toLocal8Bit().constData(), &chave), 0);
    EXPECT_EQ(chave.st_mode & 0777, 0600u);
    struct stat pasta {};
    ASSERT_EQ(::stat(pki().toLocal8Bit().constData(), &pasta), 0);
    EXPECT_EQ(pasta.st_mode & 0777, 0700u);

    // As the plant commissions it: the rejected certificate moved to the trusted ones.
    const QString confiavel = pki(QStringLiteral("trusted/certs/")) + rejeitados.front();
    ASSERT_TRUE(QFile::rename(rejeitado, confiavel));
    c.conecta();
    EXPECT_TRUE(c.conectado());

    // Trust withdrawn while the station runs: the next channel is refused.
    const auto dtr = c.resolve("Linha01.PLC.DTR");
    ASSERT_TRUE(dtr);
    ASSERT_TRUE(QFile::remove(confiavel));
    ASSERT_NE(s.comando(QStringLiteral("cut"), QStringLiteral("cut")), QStringLiteral("0"));
    try {
        c.le(*dtr);  // the call on the broken channel may fail
    } catch (const ua::ErroUA&) {
    }
    EXPECT_THROW(c.conecta(), ua::ErroUA);
    EXPECT_FALSE(c.conectado());
}

TEST_F(SegurancaUA, ServidorQueNaoConfiaNaEstacaoDizQualCertificadoLheDar) {
    ServidorUA s(servidor(QStringLiteral("Basic256Sha256"), QStringLiteral("SignAndEncrypt"), servidorBom,
                          {QStringLiteral("--strict")}));
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    confia(servidorBom.certificado);
    ua::Cliente c(opcoes(s));
    try {
        c.conecta();
        FAIL() << "conectou a um servidor que não confia na estação";
    } catch (const ua::ErroUA& e) {
        const std::string erro = e.what();
        EXPECT_NE(erro.find("recusou o certificado desta estação"), std::string::npos) << erro;
        EXPECT_NE(erro.find(pki(QStringLiteral("own/certs/producao_automatica_WTClient.der")).toStdString()), std::string::npos)
            << erro;
    }
    EXPECT_FALSE(c.conectado());
}

struct CertificadoRuim {
    const char* nome;
    std::function<void(ua::DadosCertificado&)> estraga;
    const char* erro;
};

TEST_F(SegurancaUA, CertificadoDeServidorConfiavelMasInvalidoERecusado) {
    const auto agora = std::chrono::system_clock::now();
    const std::vector<CertificadoRuim> casos = {
        {"vencido", [&](ua::DadosCertificado& d) { d.inicio = agora - std::chrono::hours(24 * 400); d.fim = agora - std::chrono::hours(24); },
         "está vencido"},
        {"de outra aplicação", [](ua::DadosCertificado& d) { d.uri = "urn:outro:servidor"; },
         "não é o da aplicação urn:producao_automatica:test-plc"},
        {"de outra máquina", [](ua::DadosCertificado& d) { d.dns = {"plc.outro.example"}; d.ips = {"10.9.8.7"}; },
         "não vale para o endereço 127.0.0.1"},
    };
    for (const CertificadoRuim& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ua::DadosCertificado d = dadosDoServidor();
        caso.estraga(d);
        const CertificadoDeServidor ruim = criaServidor(*certificados, QString::fromUtf8(caso.nome).replace(u' ', u'_'), d);
        ServidorUA s(servidor(QStringLiteral("Basic256Sha256"), QStringLiteral("SignAndEncrypt"), ruim));
        ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
        confia(ruim.certificado);
        ua::Cliente c(opcoes(s));
        try {
            c.conecta();
            ADD_FAILURE() << "conectou";
        } catch (const ua::ErroUA& e) {
            EXPECT_NE(std::string(e.what()).find(caso.erro), std::string::npos) << e.what();
        }
        EXPECT_FALSE(c.conectado());
    }
}

struct LiberaCrl {
    void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};
struct LiberaTempo {
    void operator()(ASN1_TIME* t) const { ASN1_TIME_free(t); }
};

/// An authority's CRL revoking the given certificates, as a plant's CA publishes it.
void gravaCrl(const ua::Identificacao& autoridade, const std::vector<const ua::Certificado*>& revogados, const QString& arquivo) {
    std::unique_ptr<X509_CRL, LiberaCrl> crl(X509_CRL_new());
    X509_CRL_set_version(crl.get(), 1);
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(autoridade.certificado.x509()));
    const std::unique_ptr<ASN1_TIME, LiberaTempo> desde(ASN1_TIME_set(nullptr, std::time(nullptr) - 60));
    const std::unique_ptr<ASN1_TIME, LiberaTempo> ate(ASN1_TIME_set(nullptr, std::time(nullptr) + 86400));
    X509_CRL_set1_lastUpdate(crl.get(), desde.get());
    X509_CRL_set1_nextUpdate(crl.get(), ate.get());
    for (const ua::Certificado* c : revogados) {
        X509_REVOKED* r = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(r, X509_get_serialNumber(c->x509()));
        X509_REVOKED_set_revocationDate(r, desde.get());
        X509_CRL_add0_revoked(crl.get(), r);  // owned by the CRL from here
    }
    X509_CRL_sort(crl.get());
    ASSERT_GT(X509_CRL_sign(crl.get(), autoridade.chave.get(), EVP_sha256()), 0);
    unsigned char* der = nullptr;
    const int n = i2d_X509_CRL(crl.get(), &der);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
}

void gravaDer(const ua::Certificado& c, const QString& arquivo) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.der().data(), static_cast<qint64>(c.der().size()));
}

TEST(PkiUA, CadeiaDeAutoridadesEListasDeRevogacao) {
    ua::DadosCertificado d;
    d.autoridade = true;
    d.nome = "CA da planta";
    d.uri = "urn:planta:ca";
    const ua::Identificacao raiz = ua::criaCertificado(d);
    d.nome = "CA das linhas";
    const ua::Identificacao intermediaria = ua::criaCertificado(d, &raiz);
    ua::DadosCertificado s = dadosDoServidor();
    s.nome = "plc";
    const ua::Identificacao servidor = ua::criaCertificado(s, &intermediaria);

    struct Caso {
        const char* nome;
        bool raizConfiavel;
        bool intermediariaNosEmissores;
        std::optional<bool> crlRevoga;  // the intermediate's CRL: nothing, with or without the server
        const char* erro;               // nullptr: trusted
        bool crlDaRaiz = true;          // the root's CRL, which says whether the intermediate is revoked
        bool aceitaSemCrl = false;
    };
    const Caso casos[] = {
        {"listas das duas autoridades, sem o servidor", true, true, false, nullptr},
        {"revogado na lista da intermediária", true, true, true, "foi revogado"},
        {"intermediária sem lista", true, true, std::nullopt, "revogação desconhecida"},
        {"raiz sem lista", true, true, false, "revogação desconhecida", false},
        {"sem listas, aceito pela configuração", true, true, std::nullopt, nullptr, false, true},
        {"sem a intermediária", true, false, std::nullopt, "não é de confiança"},
        {"emissores sem raiz confiável", false, true, std::nullopt, "não é de confiança"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir pasta;
        ua::Pki pki(pasta.path().toStdString(), {c.aceitaSemCrl, false});
        if (c.raizConfiavel) gravaDer(raiz.certificado, pasta.filePath(QStringLiteral("trusted/certs/raiz.der")));
        if (c.crlDaRaiz) gravaCrl(raiz, {}, pasta.filePath(QStringLiteral("trusted/crl/raiz.crl")));
        if (c.intermediariaNosEmissores)
            gravaDer(intermediaria.certificado, pasta.filePath(QStringLiteral("issuers/certs/linhas.der")));
        if (c.crlRevoga) {
            std::vector<const ua::Certificado*> revogados;
            if (*c.crlRevoga) revogados.push_back(&servidor.certificado);
            gravaCrl(intermediaria, revogados, pasta.filePath(QStringLiteral("issuers/crl/linhas.crl")));
        }
        try {
            pki.confere(servidor.certificado, kUriServidor, "127.0.0.1");
            EXPECT_FALSE(c.erro) << "aceito";
        } catch (const ua::ErroUA& e) {
            ASSERT_TRUE(c.erro) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.erro), std::string::npos) << e.what();
        }
    }
}


/// Certificates made by the openssl tool, as a plant's CA or a PLC vendor's tool makes them.
class Openssl {
public:
    explicit Openssl(const QTemporaryDir& pasta) : pasta_(pasta) {}

    /// NOME.pem and NOME.key: self-signed, or signed by the certificate `emissor` made here.
    void faz(const QString& nome, const QStringList& extensoes, int bits = 2048, const QString& digesto = QStringLiteral("sha256"),
             const QString& emissor = {}) const {
        const QString config = arquivo(nome, QStringLiteral("cnf"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + nome + "\n[ext]\n" + extensoes.join(u'\n') + u'\n').toUtf8());
        f.close();
        const QString chave = arquivo(nome, QStringLiteral("key")), certificado = arquivo(nome, QStringLiteral("pem"));
        const QStringList novaChave{QStringLiteral("-newkey"), QStringLiteral("rsa:%1").arg(bits), QStringLiteral("-nodes"),
                                    QStringLiteral("-keyout"), chave, QStringLiteral("-config"), config};
        if (emissor.isEmpty()) {
            roda(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + novaChave +
                 QStringList{QStringLiteral("-out"), certificado, QStringLiteral("-days"), QStringLiteral("30"), u'-' + digesto,
                             QStringLiteral("-extensions"), QStringLiteral("ext")});
            return;
        }
        const QString pedido = arquivo(nome, QStringLiteral("csr"));
        roda(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + novaChave + QStringList{QStringLiteral("-out"), pedido});
        roda({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), pedido, QStringLiteral("-CA"),
              arquivo(emissor, QStringLiteral("pem")), QStringLiteral("-CAkey"), arquivo(emissor, QStringLiteral("key")),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), certificado, QStringLiteral("-days"), QStringLiteral("30"),
              u'-' + digesto, QStringLiteral("-extfile"), config, QStringLiteral("-extensions"), QStringLiteral("ext")});
    }
    ua::Identificacao carrega(const QString& nome) const {
        return ua::carrega(arquivo(nome, QStringLiteral("pem")).toStdString(), arquivo(nome, QStringLiteral("key")).toStdString());
    }
    QString arquivo(const QString& nome, const QString& extensao) const { return pasta_.filePath(nome + u'.' + extensao); }

private:
    static void roda(const QStringList& argumentos) {
        QProcess p;
        p.start(QStringLiteral("openssl"), argumentos);
        ASSERT_TRUE(p.waitForFinished(60000)) << argumentos.join(u' ').toStdString();
        ASSERT_EQ(p.exitCode(), 0) << argumentos.join(u' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    }
    const QTemporaryDir& pasta_;
};

TEST(PkiUA, PerfisDeCertificadoRecusadosComSeuMotivo) {
    const QString san = QStringLiteral("subjectAltName=URI:urn:producao_automatica:test-plc,DNS:localhost,IP:127.0.0.1");
    const QString outroHost = QStringLiteral("subjectAltName=URI:urn:producao_automatica:test-plc,DNS:plc.planta.local,IP:10.0.0.5");
    const QString usoServidor = QStringLiteral("keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment");
    const QStringList servidor{QStringLiteral("basicConstraints=critical,CA:FALSE"), usoServidor,
                               QStringLiteral("extendedKeyUsage=serverAuth,clientAuth"), san};
    const QStringList autoridade{QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"),
                                 QStringLiteral("subjectKeyIdentifier=hash")};
    QTemporaryDir pasta;
    const Openssl openssl(pasta);
    openssl.faz(QStringLiteral("ca"), autoridade);
    // A PLC's own certificate, trusted by a plant, that signs like a CA without being one.
    openssl.faz(QStringLiteral("falsa-ca"), {QStringLiteral("basicConstraints=critical,CA:FALSE"),
                                             QStringLiteral("keyUsage=critical,digitalSignature,keyEncipherment,keyCertSign")});

    struct Perfil {
        const char* nome;
        QStringList extensoes;
        int bits;
        const char* digesto;
        const char* emissor;  // "" self-signed and trusted by itself; else that one is trusted
        bool crlDoEmissor;
        ua::RegrasCertificado regras;
        const char* erro;  // nullptr: accepted
    };
    const QStringList semUso{servidor[0], servidor[2], san};
    const QStringList comoCa{autoridade[0], QStringLiteral("keyUsage=critical,digitalSignature,keyEncipherment,keyCertSign,cRLSign"), san};
    const QStringList deOutroHost{servidor[0], usoServidor, outroHost};
    const Perfil perfis[] = {
        {"como as plantas fazem", servidor, 2048, "sha256", "", false, {}, nullptr},
        {"chave de 1024 bits", servidor, 1024, "sha256", "", false, {}, "chave RSA de 1024 bits"},
        {"assinatura SHA-1", servidor, 2048, "sha1", "", false, {}, "assinado com SHA1"},
        {"certificado de CA como o do servidor", comoCa, 2048, "sha256", "", false, {}, "autoridade (CA), não o de um servidor"},
        {"sem uso de chave", semUso, 2048, "sha256", "", false, {}, "não declara o uso da chave"},
        {"emitido por quem não é CA", servidor, 2048, "sha256", "falsa-ca", false, {}, "não é de uma autoridade (CA)"},
        {"emitido pela CA da planta, com sua CRL", servidor, 2048, "sha256", "ca", true, {}, nullptr},
        {"CA da planta sem CRL", servidor, 2048, "sha256", "ca", false, {}, "revogação desconhecida: falta a lista de revogação (CRL) da autoridade ca"},
        {"CA sem CRL aceita pela configuração", servidor, 2048, "sha256", "ca", false, {true, false}, nullptr},
        {"de outro host", deOutroHost, 2048, "sha256", "", false, {}, "ele vale para plc.planta.local, 10.0.0.5"},
        {"de outro host, aceito por ser confiado por si", deOutroHost, 2048, "sha256", "", false, {false, true}, nullptr},
        {"de outro host, emitido pela CA: não aceito", deOutroHost, 2048, "sha256", "ca", true, {false, true}, "não vale para o endereço 127.0.0.1"},
    };
    int n = 0;
    for (const Perfil& p : perfis) {
        SCOPED_TRACE(p.nome);
        const QString nome = QStringLiteral("servidor%1").arg(++n);
        openssl.faz(nome, p.extensoes, p.bits, QLatin1StringView(p.digesto), QLatin1StringView(p.emissor));
        QTemporaryDir loja;
        ua::Pki pki(loja.path().toStdString(), p.regras);
        const QString confiavel = *p.emissor ? QLatin1StringView(p.emissor) : nome;
        ASSERT_TRUE(QFile::copy(openssl.arquivo(confiavel, QStringLiteral("pem")), loja.filePath(QStringLiteral("trusted/certs/confiavel.pem"))));
        if (p.crlDoEmissor) gravaCrl(openssl.carrega(confiavel), {}, loja.filePath(QStringLiteral("trusted/crl/emissor.crl")));
        const ua::Identificacao servidorId = openssl.carrega(nome);
        try {
            pki.confere(servidorId.certificado, "urn:producao_automatica:test-plc", "127.0.0.1");
            EXPECT_FALSE(p.erro) << "aceito";
        } catch (const ua::ErroUA& e) {
            ASSERT_TRUE(p.erro) << e.what();
            EXPECT_NE(std::string(e.what()).find(p.erro), std::string::npos) << e.what();
        }
    }
}

TEST(PkiUA, RepositorioEmDiscoSoDaContaDaEstacao) {
    using testing_support::VariavelDeAmbiente;
    {
        // A service without a home: its state folder, or a clear error; never the shared /tmp.
        const VariavelDeAmbiente xdg("XDG_DATA_HOME", ""), casa("HOME", "");
        {
            const VariavelDeAmbiente estado("STATE_DIRECTORY", "/var/lib/linha07");
            EXPECT_EQ(ua::Pki::pastaPadrao(), "/var/lib/linha07/pki");
        }
        const VariavelDeAmbiente estado("STATE_DIRECTORY", "");
        try {
            ua::Pki::pastaPadrao();
            ADD_FAILURE() << "uma pasta sem dono";
        } catch (const ua::ErroUA& e) {
            EXPECT_NE(std::string(e.what()).find("opc-pki"), std::string::npos) << e.what();
        }
    }

    // Modes looser than the station's are tightened at the start.
    QTemporaryDir pasta;
    const std::string raiz = pasta.path().toStdString();
    const QString chave = pasta.filePath(QStringLiteral("own/private/producao_automatica_WTClient.pem"));
    const QString certificado = pasta.filePath(QStringLiteral("own/certs/producao_automatica_WTClient.der"));
    ua::Pki(raiz).propria();
    ASSERT_EQ(::chmod(chave.toLocal8Bit().constData(), 0644), 0);
    ASSERT_EQ(::chmod(pasta.filePath(QStringLiteral("trusted/certs")).toLocal8Bit().constData(), 0777), 0);
    ua::Pki(raiz).propria();
    struct stat st {};
    ASSERT_EQ(::stat(chave.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(pasta.filePath(QStringLiteral("trusted/certs")).toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Half a key pair is reported, not silently replaced by a pair the server does not know.
    ASSERT_TRUE(QFile::remove(certificado));
    try {
        ua::Pki(raiz).propria();
        ADD_FAILURE() << "par pela metade aceito";
    } catch (const ua::ErroUA& e) {
        EXPECT_NE(std::string(e.what()).find("pela metade"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(QFile::exists(certificado));

    // A link in place of one of its folders is refused.
    QTemporaryDir outra, alvo;
    ASSERT_TRUE(QDir().mkpath(outra.filePath(QStringLiteral("own"))));
    ASSERT_TRUE(QFile::link(alvo.path(), outra.filePath(QStringLiteral("trusted"))));
    EXPECT_THROW(ua::Pki(outra.path().toStdString()), ua::ErroUA);

    // Certificates presented without end keep the newest few, under names safe as files.
    QTemporaryDir loja;
    const ua::Pki pki(loja.path().toStdString());
    ua::DadosCertificado d = dadosDoServidor();
    d.nome = "plc\n/../../" + std::string(50, 'x');
    std::string mensagem;
    for (std::size_t i = 0; i < ua::Pki::kMaxRejeitados + 3; ++i) {
        try {
            pki.confere(ua::criaCertificado(d).certificado, kUriServidor, "127.0.0.1");
        } catch (const ua::ErroUA& e) {
            mensagem = e.what();
        }
    }
    const QStringList rejeitados = QDir(loja.filePath(QStringLiteral("rejected/certs"))).entryList(QDir::Files);
    EXPECT_EQ(static_cast<std::size_t>(rejeitados.size()), ua::Pki::kMaxRejeitados);
    for (const QString& r : rejeitados) EXPECT_LE(r.size(), 100) << r.toStdString();
    EXPECT_EQ(mensagem.find('\n'), std::string::npos) << mensagem;
    EXPECT_NE(mensagem.find("rejected"), std::string::npos) << mensagem;
}

// ---------------------------------------------------------------- user and settings

TEST_F(SegurancaUA, SenhaCifradaComOCertificadoDoServidorESenhaErradaRecusada) {
    ServidorUA s(servidor(QStringLiteral("Aes256_Sha256_RsaPss"), QStringLiteral("SignAndEncrypt"), servidorBom,
                          {QStringLiteral("--user"), QStringLiteral("operador:s3gredo")}));
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    confia(servidorBom.certificado);
    ua::Opcoes o = opcoes(s);
    o.credenciais = ua::Credenciais{"operador", "s3gredo"};
    {
        ua::Cliente c(o);
        c.conecta();
        const auto dsr = c.resolve("Linha01.PLC.DSR");
        ASSERT_TRUE(dsr);
        EXPECT_EQ(c.escreve(*dsr, int16(1)), 0u);
    }
    o.credenciais->senha = "errada";
    ua::Cliente c(o);
    try {
        c.conecta();
        FAIL() << "conectou com a senha errada";
    } catch (const ua::ErroServico& e) {
        EXPECT_TRUE(ua::statusRuim(e.status)) << e.what();
    }
    EXPECT_FALSE(c.conectado());
    // Both passwords went encrypted as the policy of the token says, never in the clear.
    EXPECT_EQ(s.comando(QStringLiteral("tokens"), QStringLiteral("tokens")),
              QStringLiteral("http://opcfoundation.org/UA/security/rsa-oaep-sha2-256,"
                             "http://opcfoundation.org/UA/security/rsa-oaep-sha2-256"));
}

TEST_F(SegurancaUA, CertificadoDeUsuarioComAProvaDeQueAEstacaoTemSuaChave) {
    ServidorUA s(servidor(QStringLiteral("Basic256Sha256"), QStringLiteral("Sign"), servidorBom,
                          {QStringLiteral("--user"), QStringLiteral("operador:s3gredo")}));
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    confia(servidorBom.certificado);
    ua::DadosCertificado d;
    d.nome = "operador";
    d.uri = "urn:producao_automatica:operador";
    const CertificadoDeServidor usuario = criaServidor(*certificados, QStringLiteral("operador"), d);
    ua::Opcoes o = opcoes(s);
    o.certificadoUsuario = ua::CertificadoUsuario{usuario.certificado.toStdString(), usuario.chave.toStdString()};
    o.credenciais = ua::Credenciais{"operador", "errada"};  // the certificate goes first
    ua::Cliente c(o);
    c.conecta();
    const auto dsr = c.resolve("Linha01.PLC.DSR");
    ASSERT_TRUE(dsr);
    EXPECT_EQ(c.escreve(*dsr, int16(1)), 0u);
    EXPECT_EQ(s.comando(QStringLiteral("tokens"), QStringLiteral("tokens")),
              QStringLiteral("x509:http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"));
}

TEST_F(SegurancaUA, BibliotecaUsaAPoliticaEAPastaDaConfiguracao) {
    using station::BibliotecaWTClient;
    using station::OperacaoWT;
    ServidorUA s(ServidorUA::Opcoes{{}, false, 0, QStringList{QStringLiteral("--all-policies")} + servidorBom.argumentos()});
    ASSERT_TRUE(s.erro().isEmpty()) << s.erro().toStdString();
    ASSERT_TRUE(BibliotecaWTClient::Carrega().isEmpty());
    confia(servidorBom.certificado);
    const testing_support::VariavelDeAmbiente endpoint("WTCLIENT_ENDPOINT", s.url().toUtf8());
    const testing_support::VariavelDeAmbiente pasta("WTCLIENT_PKI", pki().toUtf8());
    const testing_support::VariavelDeAmbiente politica("WTCLIENT_SECURITY", "Aes128_Sha256_RsaOaep:Sign");
    const testing_support::VariavelDeAmbiente semNone("WTCLIENT_SECURITY_NONE", "0");
    const int32_t conexao = BibliotecaWTClient::Entrada<WT_ConnectOPC>(OperacaoWT::ConnectOPC)("", "PLC", -1);
    EXPECT_GT(conexao, 0);
    EXPECT_EQ(s.comando(QStringLiteral("channels"), QStringLiteral("channels")), QStringLiteral("Aes128_Sha256_RsaOaep:Sign"));
    if (conexao > 0) BibliotecaWTClient::Entrada<WT_DisconnectOPC>(OperacaoWT::DisconnectOPC)(conexao);
}

TEST(ConfiguracaoSegurancaUA, TextosDaConfiguracao) {
    struct Caso {
        const char* seguranca;
        const char* nenhuma;
        std::optional<std::string> politica;  // nothing: refused
        std::optional<ua::Modo> modo;
        bool permiteNenhuma;
    };
    const Caso casos[] = {
        {"", "", "", std::nullopt, true},
        {"best", "0", "", std::nullopt, false},
        {"Basic256Sha256", "1", "Basic256Sha256", std::nullopt, true},
        {" Aes256_Sha256_RsaPss : signandencrypt ", "", "Aes256_Sha256_RsaPss", ua::Modo::Cifrado, true},
        {"http://opcfoundation.org/UA/SecurityPolicy#Aes128_Sha256_RsaOaep:Sign", "", "Aes128_Sha256_RsaOaep", ua::Modo::Assinado, true},
        {"None", "", "None", std::nullopt, true},
        {"None", "0", std::nullopt, std::nullopt, false},
        {"Basic256Sha256:None", "", std::nullopt, std::nullopt, true},
        {"Basic128Rsa15", "", std::nullopt, std::nullopt, true},
        {"Basic256Sha256:Cifrado", "", std::nullopt, std::nullopt, true},
        {"", "talvez", std::nullopt, std::nullopt, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.seguranca) + " / " + c.nenhuma);
        const auto o = opc::segurancaDe(c.seguranca, c.nenhuma, " /var/lib/producao-automatica/pki ");
        ASSERT_EQ(o.has_value(), c.politica.has_value());
        if (!o) continue;
        EXPECT_EQ(o->politica, *c.politica);
        EXPECT_EQ(o->modo, c.modo);
        EXPECT_EQ(o->permiteNenhuma, c.permiteNenhuma);
        EXPECT_EQ(o->pki, "/var/lib/producao-automatica/pki");
    }
}

// ---------------------------------------------------------------- chunks on their own

/// The server's side of a channel's keys: what it sends, the client's protection must take.
struct ParDeProtecoes {
    ua::Protecao cliente;
    ua::Protecao servidor;
    ParDeProtecoes(ua::Modo modo, const std::shared_ptr<const ua::Identificacao>& id) {
        const ua::Politica& p = *ua::politica("Basic256Sha256");
        const auto certificado = std::make_shared<const ua::Certificado>(id->certificado);
        cliente = ua::Protecao(p, modo, id, certificado);
        servidor = ua::Protecao(p, modo, id, certificado);
        const ua::Bytes nc(32, 'c'), ns(32, 's');
        cliente.chaves(7, nc, ns);
        servidor.chaves(7, ns, nc);  // its sending keys are the client's receiving ones
    }
};

TEST(ProtecaoUA, PedacoAlteradoOuComTokenAlheioERecusadoAntesDeDecodificar) {
    ua::DadosCertificado d;
    d.nome = "t";
    d.uri = "urn:t";
    const auto id = std::make_shared<const ua::Identificacao>(ua::criaCertificado(d));
    for (const ua::Modo modo : {ua::Modo::Assinado, ua::Modo::Cifrado}) {
        SCOPED_TRACE(static_cast<int>(modo));
        ParDeProtecoes par(modo, id);
        uint32_t seq = 0;
        const std::string corpo(3000, 'x');
        const auto pedacos = par.servidor.pedacos("MSG", 1, 7, 5, [&] { return ++seq; }, corpo, 1024);
        ASSERT_GT(pedacos.size(), 3u);
        std::string junto;
        for (const ua::Bytes& p : pedacos) {
            ASSERT_LE(p.size(), 1024u);
            const ua::Bytes aberto = par.cliente.abre(p);
            EXPECT_EQ(modo == ua::Modo::Cifrado, aberto.find("xxxx") != std::string::npos && p.find("xxxx") == std::string::npos);
            junto += aberto.substr(24);
        }
        EXPECT_EQ(junto, corpo);

        // Any byte changed, in the header, the sequence, the body, the padding or the signature.
        const ua::Bytes& p = pedacos.front();
        for (const std::size_t pos : {std::size_t{3}, std::size_t{17}, std::size_t{30}, p.size() - 40, p.size() - 1}) {
            ua::Bytes alterado = p;
            alterado[pos] = static_cast<char>(alterado[pos] ^ 0x01);
            EXPECT_THROW(par.cliente.abre(alterado), ua::ErroUA) << pos;
        }
        // A token the channel never had.
        const auto alheio = par.servidor.pedacos("MSG", 1, 7, 5, [&] { return ++seq; }, "y", 1024).front();
        ua::Bytes outroToken = alheio;
        outroToken[12] = 9;
        EXPECT_THROW(par.cliente.abre(outroToken), ua::ErroUA);

        // Renewed: what the server sent with the token before is still taken, until the next renewal.
        par.cliente.chaves(8, ua::Bytes(32, 'C'), ua::Bytes(32, 'S'));
        EXPECT_NO_THROW(par.cliente.abre(alheio));
        par.cliente.chaves(9, ua::Bytes(32, 'D'), ua::Bytes(32, 'T'));
        EXPECT_THROW(par.cliente.abre(alheio), ua::ErroUA);
    }
}

}  // namespace
