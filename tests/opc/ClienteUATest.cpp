// libWTClient over OPC UA against an independent server (node-opcua) acting as the
// PLC, and the OPC UA client against servers that misbehave.
#include "opc/ua/Cliente.h"
#include "station/U_ProducaoAutomatizada_OPC.h"
#include "support/QtPrinters.h"
#include "support/Ambiente.h"
#include "support/ServidorUA.h"

#include <QDateTime>
#include <array>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using station::BibliotecaWTClient;
using station::OperacaoWT;
using testing_support::ServidorUA;

namespace {

constexpr const char* kServidor = "Kepware.KEPServerEX.V6";

template <typename Fn>
Fn op(OperacaoWT o) {
    return BibliotecaWTClient::Entrada<Fn>(o);
}

/// The library's view of one connection, as the station drives it.
struct Sessao {
    int32_t conexao = -1;
    int32_t grupo = -1;

    explicit Sessao(const char* servidor = kServidor) {
        conexao = op<WT_ConnectOPC>(OperacaoWT::ConnectOPC)("", servidor, -1);
        if (conexao <= 0) return;
        int32_t taxa = 0;
        float banda = 0;
        grupo = op<WT_AddOPCGroup>(OperacaoWT::AddOPCGroup)(conexao, "", &taxa, &banda);
    }
    ~Sessao() {
        if (conexao > 0) op<WT_DisconnectOPC>(OperacaoWT::DisconnectOPC)(conexao);
    }
    int32_t item(const char* nome) const { return op<WT_AddOPCItem>(OperacaoWT::AddOPCItem)(conexao, grupo, nome); }
    bool escreve(int32_t item, const char* texto) const {
        WTVariant v{};
        v.vt = WT_VT_BSTR;
        std::strncpy(v.texto, texto, sizeof v.texto - 1);
        return op<WT_WriteOPCItem>(OperacaoWT::WriteOPCItem)(conexao, grupo, item, &v, 0) == 0;
    }
    struct Lido {
        bool ok = false;
        std::string texto;
        int32_t qualidade = -1;
        int64_t instante = 0;
    };
    Lido le(int32_t item) const {
        WTVariant v{};
        WTFileTime t{};
        Lido l;
        l.ok = op<WT_ReadOPCItem>(OperacaoWT::ReadOPCItem)(conexao, grupo, item, &v, &t, &l.qualidade) == 0;
        l.texto = v.texto;
        l.instante = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        return l;
    }
};

class ClienteUA : public ::testing::Test {
protected:
    static inline std::unique_ptr<ServidorUA> servidor;
    // Put back as they were when the test ends, whatever it set them to.
    const testing_support::VariavelDeAmbiente endpoints_{"WTCLIENT_ENDPOINTS"}, endpoint_{"WTCLIENT_ENDPOINT"},
        usuario_{"WTCLIENT_USER"}, senha_{"WTCLIENT_PASSWORD_FILE"}, timeout_{"WTCLIENT_TIMEOUT_MS", "2000"};

    // node-opcua takes a few seconds to start: one server serves the tests that leave it as they found it.
    static void SetUpTestSuite() { servidor = std::make_unique<ServidorUA>(); }
    static void TearDownTestSuite() { servidor.reset(); }

    void SetUp() override {
        ASSERT_TRUE(servidor->erro().isEmpty()) << servidor->erro().toStdString();
        ASSERT_TRUE(BibliotecaWTClient::Carrega().isEmpty());
        aponta(*servidor);
        // Each test starts on the server as it started, whatever the one before left.
        ASSERT_EQ(servidor->comando(QStringLiteral("reset"), QStringLiteral("reset")), QStringLiteral("done"));
    }
    static void aponta(const ServidorUA& s) {
        qputenv("WTCLIENT_ENDPOINTS", QByteArray(kServidor) + '=' + s.url().toUtf8() + "/UA/PLC;WTSim.PLC=127.0.0.1:1");
    }
};

TEST_F(ClienteUA, NavegaRegistraLeEEscreveComoOServidorDeTags) {
    const Sessao s;
    ASSERT_GT(s.conexao, 0);
    ASSERT_GT(s.grupo, 0);

    // Browsing offers the PLC's variables, as names the library takes back.
    const int32_t n = op<WT_NumberOfOPCItems>(OperacaoWT::NumberOfOPCItems)(s.conexao);
    EXPECT_EQ(n, 2 + 32 + 3);
    QStringList nomes;
    for (int32_t i = 0; i < n; ++i) {
        char nome[WT_NOME_MAX] = {};
        ASSERT_EQ(op<WT_GetOPCItemName>(OperacaoWT::GetOPCItemName)(s.conexao, i, nome, sizeof nome), 0);
        nomes << QString::fromUtf8(nome);
    }
    EXPECT_TRUE(nomes.contains(QStringLiteral("ns=2;s=Linha01.PLC.Dados[31]"))) << nomes.join(u' ').toStdString();
    EXPECT_GT(s.item(nomes.first().toUtf8().constData()), 0);
    EXPECT_LT(op<WT_GetOPCItemName>(OperacaoWT::GetOPCItemName)(s.conexao, n, nullptr, 100), 0);

    // Names: plain (looked up from namespace 1 on), full NodeIds, and ones that exist nowhere.
    const int32_t dsr = s.item("Linha01.PLC.DSR");
    const int32_t dtr = s.item("nsu=urn:producao_automatica:plc;s=Linha01.PLC.DTR");
    const int32_t dado = s.item("ns=2;s=Linha01.PLC.Dados[0]");
    EXPECT_GT(dsr, 0);
    EXPECT_GT(dtr, 0);
    EXPECT_GT(dado, 0);
    for (const char* ausente : {"Nao.Existe", "ns=2;s=Nao.Existe", "nsu=urn:outro;s=Linha01.PLC.DTR", "ns=2;i=99999"})
        EXPECT_EQ(s.item(ausente), 0) << ausente;

    const Sessao::Lido l = s.le(dtr);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.texto, "0");
    EXPECT_EQ(l.qualidade, 192);
    const int64_t agora = QDateTime::currentMSecsSinceEpoch() * 10000 + 116444736000000000LL;
    EXPECT_NEAR(static_cast<double>(l.instante), static_cast<double>(agora), 5e7);  // 5 s

    // Text becomes the variable's own type; text that does not fit is refused.
    EXPECT_TRUE(s.escreve(dsr, "0"));
    EXPECT_FALSE(s.escreve(dsr, "x"));
    EXPECT_FALSE(s.escreve(dsr, "70000"));
    const struct {
        const char* tag;
        const char* escrito;
        const char* lido;
    } tipos[] = {{"Teste.Booleano", "1", "1"}, {"Teste.Real", "21,5", "21.5"}, {"Teste.Texto", "caixa 1", "caixa 1"}};
    for (const auto& t : tipos) {
        const int32_t i = s.item(t.tag);
        ASSERT_GT(i, 0) << t.tag;
        EXPECT_TRUE(s.escreve(i, t.escrito)) << t.tag;
        EXPECT_EQ(s.le(i).texto, t.lido) << t.tag;
    }
    EXPECT_EQ(servidor->escritas(), (QStringList{QStringLiteral("Linha01.PLC.DSR=0"), QStringLiteral("Teste.Booleano=1"),
                                                 QStringLiteral("Teste.Real=21.5"), QStringLiteral("Teste.Texto=caixa 1")}));

    EXPECT_EQ(op<WT_RemoveOPCItem>(OperacaoWT::RemoveOPCItem)(s.conexao, s.grupo, dado), 0);
    EXPECT_FALSE(s.le(dado).ok);
}

TEST_F(ClienteUA, HandshakeDeUmaCaixa) {
    const Sessao s;
    ASSERT_GT(s.conexao, 0);
    const int32_t dsr = s.item("Linha01.PLC.DSR");
    const int32_t dtr = s.item("Linha01.PLC.DTR");
    std::vector<int32_t> dados;
    for (int i = 0; i < 32; ++i) dados.push_back(s.item(QStringLiteral("Linha01.PLC.Dados[%1]").arg(i).toUtf8().constData()));

    const QString linha = QStringLiteral("0000101010000100002R1008%21350g");
    servidor->caixa(linha);
    EXPECT_EQ(s.le(dtr).texto, "0");  // not offered before the station is available
    ASSERT_TRUE(s.escreve(dsr, "1"));
    EXPECT_EQ(s.le(dtr).texto, "1");
    QString lida;
    for (int32_t d : dados) {
        const Sessao::Lido l = s.le(d);
        ASSERT_TRUE(l.ok);
        if (!l.texto.empty()) lida += QChar(static_cast<char16_t>(std::stoi(l.texto)));  // past the end: empty
    }
    EXPECT_EQ(lida, linha);

    // The same characters in one Read request, as the station reads a box.
    const auto leituras = [] { return servidor->comando(QStringLiteral("reads"), QStringLiteral("reads")).split(u' '); };
    const QStringList antes = leituras();
    const WT_ReadOPCItems lote = BibliotecaWTClient::LeituraEmLote();
    ASSERT_NE(lote, nullptr);
    std::array<WTVariant, 32> valores{};
    std::array<WTFileTime, 32> instantes{};
    std::array<int32_t, 32> qualidades{};
    ASSERT_EQ(lote(s.conexao, s.grupo, 32, dados.data(), valores.data(), instantes.data(), qualidades.data()), 0);
    QString emLote;
    for (const WTVariant& v : valores)
        if (v.vt == WT_VT_BSTR && v.texto[0]) emLote += QChar(static_cast<char16_t>(std::stoi(v.texto)));
    EXPECT_EQ(emLote, linha);
    EXPECT_EQ(qualidades[31], 192);
    const QStringList depois = leituras();
    ASSERT_EQ(depois.size(), 2);
    EXPECT_EQ(depois[0].toInt() - antes[0].toInt(), 1);
    EXPECT_EQ(depois[1].toInt() - antes[1].toInt(), 32);
    // One value that is not good fails the whole read: no box from part of it.
    servidor->comando(QStringLiteral("status Linha01.PLC.Dados[7] UncertainLastUsableValue"), QStringLiteral("status"));
    EXPECT_LT(lote(s.conexao, s.grupo, 32, dados.data(), valores.data(), instantes.data(), qualidades.data()), 0);
    servidor->comando(QStringLiteral("status Linha01.PLC.Dados[7] Good"), QStringLiteral("status"));

    ASSERT_TRUE(s.escreve(dsr, "0"));
    EXPECT_EQ(s.le(dtr).texto, "0");
    EXPECT_EQ(servidor->retiradas(), 1);
}

TEST_F(ClienteUA, SoValorDeQualidadeBoaELido) {
    const Sessao s;
    ASSERT_GT(s.conexao, 0);
    const int32_t dtr = s.item("Linha01.PLC.DTR");
    const QString tag = QStringLiteral("Linha01.PLC.DTR");
    // After a PLC or server restart the server may offer a stale "last usable" data-ready.
    servidor->define(tag, QStringLiteral("1"));
    const struct {
        const char* status;
        bool lido;
    } casos[] = {{"UncertainLastUsableValue", false}, {"UncertainSensorNotAccurate", false},
                 {"BadWaitingForInitialData", false}, {"Good", true}};
    for (const auto& c : casos) {
        servidor->comando(QStringLiteral("status %1 %2").arg(tag, QLatin1StringView(c.status)), QStringLiteral("status"));
        const Sessao::Lido l = s.le(dtr);
        EXPECT_EQ(l.ok, c.lido) << c.status;
        if (c.lido) {
            EXPECT_EQ(l.texto, "1");
            EXPECT_EQ(l.qualidade, 192);
        }
    }
    servidor->define(tag, QStringLiteral("0"));
}

TEST_F(ClienteUA, EscritaDoHandshakeQueFalhaUmaVezERepetidaEConferida) {
    const Sessao s;
    ASSERT_GT(s.conexao, 0);
    const int32_t dsr = s.item("Linha01.PLC.DSR");
    ASSERT_GT(dsr, 0);
    const QString tag = QStringLiteral("Linha01.PLC.DSR");
    const auto falha = [&](int vezes, const char* modo) {
        servidor->comando(QStringLiteral("fail-write %1 %2 %3").arg(tag).arg(vezes).arg(QLatin1StringView(modo)),
                          QStringLiteral("fail-write"));
    };
    // Each fault once: the write lands once, confirmed by reading it back.
    for (const char* modo : {"bad", "lost", "cut", "session"}) {
        ASSERT_TRUE(s.escreve(dsr, "0"));
        servidor->limpaEscritas();
        if (modo == std::string_view("session")) servidor->comando(QStringLiteral("close-sessions"), QStringLiteral("close-sessions"));
        else falha(1, modo);
        EXPECT_TRUE(s.escreve(dsr, "1")) << modo;
        EXPECT_EQ(servidor->valor(tag), QStringLiteral("1")) << modo;
        EXPECT_EQ(servidor->escritas(), QStringList{QStringLiteral("Linha01.PLC.DSR=1")}) << modo;
    }

    // A write that keeps failing is a failure for the caller, within a bound.
    ASSERT_TRUE(s.escreve(dsr, "0"));
    falha(1000, "bad");
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_FALSE(s.escreve(dsr, "1"));
    EXPECT_LT(relogio.elapsed(), 2000);
    EXPECT_EQ(servidor->valor(tag), QStringLiteral("0"));
    falha(0, "bad");
}

TEST_F(ClienteUA, ServidorMortoFalhaAChamadaEAVoltaDeleEReconectada) {
    ServidorUA proprio;
    ASSERT_TRUE(proprio.erro().isEmpty()) << proprio.erro().toStdString();
    aponta(proprio);
    const Sessao s;
    ASSERT_GT(s.conexao, 0);
    const int32_t dtr = s.item("Linha01.PLC.DTR");
    const int32_t dsr = s.item("Linha01.PLC.DSR");
    ASSERT_TRUE(s.le(dtr).ok);

    proprio.mata();
    EXPECT_FALSE(s.le(dtr).ok);
    EXPECT_FALSE(s.escreve(dtr, "1"));
    EXPECT_EQ(Sessao().conexao, WT_INALCANCAVEL);  // a stopped server: to be waited for, not ERROR_9995

    // Back with another namespace ahead of the PLC's, holding nodes of the same names.
    ServidorUA devolta(ServidorUA::Opcoes{{}, false, proprio.porta(), {"--namespace-before", "urn:outro"}});
    ASSERT_TRUE(devolta.erro().isEmpty()) << devolta.erro().toStdString();
    const Sessao::Lido l = s.le(dtr);  // the same handles, on a new session, on the same nodes
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.texto, "0");
    EXPECT_TRUE(s.escreve(dsr, "1"));
    EXPECT_EQ(devolta.valor(QStringLiteral("Linha01.PLC.DSR")), QStringLiteral("1"));
}

TEST_F(ClienteUA, SessaoSobreviveAosCanaisQuebradosEVenceQuandoOServidorDiz) {
    // A server with room for two sessions that keeps an idle one for 1.5 s at most.
    ServidorUA limitado(ServidorUA::Opcoes{{}, false, 0, {"--max-sessions", "2", "--session-timeout", "1500"}});
    ASSERT_TRUE(limitado.erro().isEmpty()) << limitado.erro().toStdString();
    aponta(limitado);
    const Sessao estacao;
    ASSERT_GT(estacao.conexao, 0);
    const int32_t dtr = estacao.item("Linha01.PLC.DTR");
    ASSERT_TRUE(estacao.le(dtr).ok);

    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(limitado.comando("cut", "cut"), "0");
        estacao.le(dtr);  // the call on the broken channel may fail
        ASSERT_TRUE(estacao.le(dtr).ok) << i;
    }
    EXPECT_EQ(limitado.comando("sessions", "sessions"), "1");  // the same session on each new channel

    // Left idle past the revised timeout, the session is gone; the next call makes another.
    QElapsedTimer espera;
    espera.start();
    while (limitado.comando("sessions", "sessions") != "0" && espera.elapsed() < 10000) QThread::msleep(100);
    ASSERT_EQ(limitado.comando("sessions", "sessions"), "0");
    EXPECT_TRUE(estacao.le(dtr).ok);

    const Sessao outroCliente;  // the plant's HMI on the same server
    EXPECT_GT(outroCliente.conexao, 0);
}

TEST_F(ClienteUA, LoginPorUsuarioESenhaQuandoOServidorExige) {
    ServidorUA comSenha(ServidorUA::Opcoes{QStringLiteral("operador:s3gredo"), false, 0});
    ASSERT_TRUE(comSenha.erro().isEmpty()) << comSenha.erro().toStdString();
    aponta(comSenha);
    EXPECT_EQ(Sessao().conexao, -1);  // no login configured

    QTemporaryFile senha;
    ASSERT_TRUE(senha.open());
    senha.write("errada\n");
    senha.flush();
    qputenv("WTCLIENT_USER", "operador");
    qputenv("WTCLIENT_PASSWORD_FILE", senha.fileName().toUtf8());
    senha.resize(0);
    senha.write("s3gredo\n");
    senha.flush();
    // A PLC with nothing but None: the password goes in the clear only where the plant says so.
    EXPECT_EQ(Sessao().conexao, -1);
    EXPECT_EQ(comSenha.comando(QStringLiteral("tokens"), QStringLiteral("tokens")), QStringLiteral(""));
    const testing_support::VariavelDeAmbiente senhaSemSeguranca("WTCLIENT_PASSWORD_OVER_NONE", "1");

    senha.resize(0);
    senha.write("errada\n");
    senha.flush();
    EXPECT_EQ(Sessao().conexao, -1);
    EXPECT_EQ(comSenha.comando(QStringLiteral("sessions"), QStringLiteral("sessions")), QStringLiteral("0"));  // closed, not left

    senha.resize(0);
    senha.write("s3gredo\n");
    senha.flush();
    const Sessao s;
    ASSERT_GT(s.conexao, 0);
    EXPECT_TRUE(s.le(s.item("Linha01.PLC.DTR")).ok);
}

TEST_F(ClienteUA, UsuarioConfiguradoEUsadoMesmoOndeOAnonimoEntra) {
    // Anonymous logins may read but not write: the handshake needs the configured user.
    ServidorUA servidorDaPlanta(ServidorUA::Opcoes{QStringLiteral("operador:s3gredo"), false, 0, {"--anonymous-read-only"}});
    ASSERT_TRUE(servidorDaPlanta.erro().isEmpty()) << servidorDaPlanta.erro().toStdString();
    aponta(servidorDaPlanta);
    QTemporaryFile senha;
    ASSERT_TRUE(senha.open());
    senha.write("s3gredo\n");
    senha.flush();
    qputenv("WTCLIENT_USER", "operador");
    qputenv("WTCLIENT_PASSWORD_FILE", senha.fileName().toUtf8());
    const testing_support::VariavelDeAmbiente senhaSemSeguranca("WTCLIENT_PASSWORD_OVER_NONE", "1");
    const Sessao s;
    ASSERT_GT(s.conexao, 0);
    EXPECT_TRUE(s.escreve(s.item("Linha01.PLC.DSR"), "1"));
}

TEST_F(ClienteUA, ServidorSemASegurancaConfiguradaDizAsPoliticasQueOferece) {
    ServidorUA seguro(ServidorUA::Opcoes{{}, true, 0});
    ASSERT_TRUE(seguro.erro().isEmpty()) << seguro.erro().toStdString();
    opc::ua::Opcoes o;
    o.url = seguro.url().toStdString();
    o.seguranca.politica = "Aes256_Sha256_RsaPss";
    opc::ua::Cliente c(o);
    try {
        c.conecta();
        FAIL() << "conectou com outra política que a configurada";
    } catch (const opc::ua::ErroUA& e) {
        EXPECT_STREQ(e.what(),
                     "o servidor OPC UA não oferece a segurança configurada (Aes256_Sha256_RsaPss); políticas "
                     "oferecidas: Basic256Sha256 (assinado e cifrado)");
    }
    EXPECT_FALSE(c.conectado());
}

TEST_F(ClienteUA, NavegacaoEmPaginasDaOsMesmosNomes) {
    opc::ua::Opcoes o;
    o.url = servidor->url().toStdString();
    opc::ua::Cliente c(o);
    c.conecta();
    const auto inteira = c.variaveis(6, 1000);
    EXPECT_EQ(inteira.size(), 2u + 32 + 3);
    EXPECT_EQ(c.variaveis(6, 1000, 5), inteira);  // BrowseNext, 5 references at a time
    const auto limitada = c.variaveis(6, 10, 5);
    EXPECT_EQ(limitada, std::vector<opc::ua::NodeId>(inteira.begin(), inteira.begin() + 10));
    EXPECT_TRUE(c.conectado());  // the continuation point was released
    EXPECT_TRUE(c.resolve("Linha01.PLC.DTR"));
}

TEST_F(ClienteUA, DtrOciosoCustaSoKeepAlivesESuaMudancaEAvisada) {
    const Sessao s;
    ASSERT_GT(s.conexao, 0);
    const int32_t dtr = s.item("Linha01.PLC.DTR");
    const WT_WaitOPCItem espera = BibliotecaWTClient::EsperaMudanca();
    ASSERT_NE(espera, nullptr);
    const auto conta = [](const char* o) { return servidor->comando(o, o).section(u' ', 0, 0).toInt(); };
    const auto aguarda = [&] { return espera(s.conexao, s.grupo, dtr, 300); };
    // Told once a change was sent; a call on a channel or session just lost may fail first.
    const auto avisado = [&] {
        for (int i = 0; i < 10; ++i)
            if (aguarda() == 1) return true;
        return false;
    };
    EXPECT_EQ(aguarda(), 1);  // the value there is
    const int leituras = conta("reads");
    const int publicacoes = conta("publishes");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(aguarda(), 0) << i;  // nothing changed: keep-alives only
    EXPECT_EQ(conta("reads"), leituras);
    EXPECT_EQ(conta("publishes") - publicacoes, 3);

    const QString tag = QStringLiteral("Linha01.PLC.DTR");
    servidor->define(tag, QStringLiteral("1"));
    EXPECT_TRUE(avisado());
    EXPECT_EQ(s.le(dtr).texto, "1");
    // The subscription lives with the session on a new channel, and is made again on a new session.
    int valor = 0;
    for (const char* falha : {"cut", "close-sessions"}) {
        servidor->comando(QString::fromLatin1(falha), QString::fromLatin1(falha));
        servidor->define(tag, QString::number(valor));
        EXPECT_TRUE(avisado()) << falha;
        EXPECT_EQ(s.le(dtr).texto, std::to_string(valor)) << falha;
        valor = 1 - valor;
    }
    servidor->define(tag, QStringLiteral("0"));

    // A PLC's built-in server without subscriptions: the caller is told to read on its own time.
    ServidorUA nano(ServidorUA::Opcoes{{}, false, 0, {"--no-subscriptions"}});
    ASSERT_TRUE(nano.erro().isEmpty()) << nano.erro().toStdString();
    aponta(nano);
    const Sessao n;
    ASSERT_GT(n.conexao, 0);
    const int32_t dtrNano = n.item("Linha01.PLC.DTR");
    EXPECT_EQ(espera(n.conexao, n.grupo, dtrNano, 300), WT_SEM_AVISO);
    EXPECT_TRUE(n.le(dtrNano).ok);
}

TEST_F(ClienteUA, RespostaAbortadaFalhaSoASuaChamada) {
    opc::ua::Opcoes o;
    o.url = servidor->url().toStdString();
    opc::ua::Cliente c(o);
    c.conecta();
    const auto dtr = c.resolve("Linha01.PLC.DTR");
    ASSERT_TRUE(dtr);
    const uint32_t token = c.token();
    servidor->comando(QStringLiteral("abort-read"), QStringLiteral("abort-read"));
    EXPECT_THROW(c.le(*dtr), opc::ua::ErroUA);
    EXPECT_TRUE(c.conectado());  // the channel goes on
    EXPECT_FALSE(opc::ua::statusRuim(c.le(*dtr).status));
    EXPECT_EQ(c.token(), token);
}

TEST_F(ClienteUA, NavegacaoInterrompidaLiberaSeuPontoDeContinuacao) {
    // A PLC with more variables than the pages a browse reads of one node, and room for
    // one continuation point per session.
    ServidorUA grande(ServidorUA::Opcoes{{}, false, 0, {"--extra-tags", "150", "--max-continuation-points", "1"}});
    ASSERT_TRUE(grande.erro().isEmpty()) << grande.erro().toStdString();
    opc::ua::Opcoes o;
    o.url = grande.url().toStdString();
    opc::ua::Cliente c(o);
    c.conecta();
    const auto primeira = c.variaveis(6, 1000, 1);
    EXPECT_GE(primeira.size(), 100u);
    const auto segunda = c.variaveis(6, 1000, 1);  // a point left held would leave none for this
    EXPECT_TRUE(segunda == primeira) << segunda.size() << " nomes, antes " << primeira.size();
}

/// A TCP server that answers whatever it gets with fixed bytes (or nothing).
class ServidorFalso {
public:
    explicit ServidorFalso(std::string resposta) : resposta_(std::move(resposta)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        porta_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[512];
            if (::recv(c, buf, sizeof buf, 0) > 0 && !resposta_.empty()) ::send(c, resposta_.data(), resposta_.size(), MSG_NOSIGNAL);
            while (!fim_) QThread::msleep(10);
            ::close(c);
        });
    }
    ~ServidorFalso() {
        fim_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(porta_); }

private:
    std::string resposta_;
    int fd_;
    uint16_t porta_ = 0;
    std::atomic<bool> fim_{false};
    std::thread thread_;
};

TEST(ClienteUAServidorRuim, FalhaSemTravarNemEstourar) {
    const std::string ack("ACKF\x1c\0\0\0\0\0\0\0\0\0\1\0\0\0\1\0\0\0\0\0\0\0\0\0", 28);
    const std::vector<std::pair<const char*, std::string>> casos = {
        {"mudo", ""},
        {"quadro gigante", std::string("ACKF\xff\xff\xff\x7f", 8)},
        {"tipo desconhecido", std::string("XYZF\x10\0\0\0\0\0\0\0\0\0\0\0", 16)},
        {"buffers abaixo do mínimo", std::string("ACKF\x1c\0\0\0\0\0\0\0\x10\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0", 28)},
        {"ack e depois nada", ack},
        {"ack seguido de lixo", ack + std::string("MSGF\x0c\0\0\0abcd", 12)},
    };
    for (const auto& [nome, resposta] : casos) {
        ServidorFalso falso(resposta);
        opc::ua::Opcoes o;
        o.url = falso.url();
        o.timeoutMs = 300;
        opc::ua::Cliente c(o);
        QElapsedTimer relogio;
        relogio.start();
        EXPECT_THROW(c.conecta(), opc::ua::ErroUA) << nome;
        EXPECT_LT(relogio.elapsed(), 3000) << nome;  // bounded by the timeout, not hung
        EXPECT_FALSE(c.conectado()) << nome;
    }
}

}  // namespace
