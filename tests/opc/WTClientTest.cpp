// libWTClient as the station loads it: found by file name, entry points by name,
// and its operations against the PLC tag server simulator.
#include "platform/Error.h"
#include "platform/clock/DateTime.h"
#include "sim/core/PlcTagServer.h"
#include "station/U_ProducaoAutomatizada_OPC.h"
#include "support/Ambiente.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

using station::BibliotecaWTClient;
using station::OperacaoWT;

namespace {

// Each test gets a new fixture object and so a new temporary folder: nothing is found there until
// the test puts a file under caminho().
class PastaDaBiblioteca : public ::testing::Test {
protected:
    QTemporaryDir pasta;
    QString caminho() const { return BibliotecaWTClient::Caminho(pasta.path()); }
    // Turns the outcome of a load into text that can be compared: the message of the
    // platform::Error, or an empty string when Carrega returns. The list of missing entry points
    // is dropped here, so an empty string does not mean that the library is complete.
    QString erroAoCarregar() {
        try {
            BibliotecaWTClient::Carrega(pasta.path());
        } catch (const platform::Error& e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(PastaDaBiblioteca, ArquivoAusenteOuQueNaoCarregaDaErroComONomeDoArquivo) {
    EXPECT_EQ(caminho(), QDir(pasta.path()).filePath(QStringLiteral("libWTClient.so")));
    EXPECT_EQ(erroAoCarregar(), QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"libWTClient.so\"!"));

    QFile lixo(caminho());
    ASSERT_TRUE(lixo.open(QIODevice::WriteOnly));
    lixo.write("isto não é uma biblioteca");
    // Closing writes out what QFile still buffers, so the loader meets the whole text and not an
    // empty file.
    lixo.close();
    const QString erro = erroAoCarregar();
    EXPECT_TRUE(erro.contains(QStringLiteral("libWTClient.so"))) << erro.toStdString();  // the system's own text
}

TEST_F(PastaDaBiblioteca, CadaPontoDeEntradaAusenteEInformadoPeloNome) {
    // A real library that exports none of the eleven operations (the maths library).
    Dl_info info{};
    // The cast picks the double overload of cos, since the bare name is ambiguous. dladdr returns
    // 0 on failure, otherwise it fills dli_fname with the path of the library that holds the
    // address.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info), 0);
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(info.dli_fname), caminho()));
    const QStringList ausentes = BibliotecaWTClient::Carrega(pasta.path());
    // A library that loads but lacks entry points does not throw: the names come back in a list.
    // Checking the first and last pins its order too. The suffix counts argument bytes in the
    // 32-bit stdcall manner: ConnectOPC takes three arguments of 4 bytes, hence @12, and
    // RemoveOPCGroup two, hence @8.
    ASSERT_EQ(ausentes.size(), 11);
    EXPECT_EQ(ausentes.first(), QStringLiteral("_ConnectOPC@12"));
    EXPECT_EQ(ausentes.last(), QStringLiteral("_RemoveOPCGroup@8"));
    // This symbol carries no underscore or byte count, so the names cannot all be built by one
    // rule.
    EXPECT_EQ(BibliotecaWTClient::SimboloEntrada(OperacaoWT::ReadOPCItem), QStringLiteral("ReadOPCItem"));
    try {
        // The error for a missing operation comes when it is asked for, before there is a pointer
        // to call. FAIL is reached only if Entrada returns.
        BibliotecaWTClient::Entrada<WT_ConnectOPC>(OperacaoWT::ConnectOPC);
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("_ConnectOPC@12")));
    }
}

class OperacoesOPC : public ::testing::Test {
protected:
    sim::PlcTagServer plc;
    // Put back as they were when the test ends, whatever it set them to.
    const testing_support::VariavelDeAmbiente endpoint_{"WTCLIENT_ENDPOINT"};
    const testing_support::VariavelDeAmbiente timeout_{"WTCLIENT_TIMEOUT_MS", "300"};
    void SetUp() override {
        ASSERT_TRUE(BibliotecaWTClient::Carrega().isEmpty());  // the test's own folder, as the host's
        const quint16 porta = plc.listen();
        qputenv("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(porta));
    }
    template <typename Fn>
    static Fn op(OperacaoWT o) {
        return BibliotecaWTClient::Entrada<Fn>(o);
    }
};

TEST_F(OperacoesOPC, ConectaRegistraLeEscreveEDesconecta) {
    const auto conecta = op<WT_ConnectOPC>(OperacaoWT::ConnectOPC);
    EXPECT_EQ(conecta("", "Servidor.Errado", -1), -1);
    const qint32 c = conecta("", "WTSim.PLC", -1);
    ASSERT_GT(c, 0);
    qint32 taxa = 0;
    float banda = 0;
    const qint32 g = op<WT_AddOPCGroup>(OperacaoWT::AddOPCGroup)(c, "", &taxa, &banda);
    ASSERT_GT(g, 0);
    EXPECT_EQ(op<WT_NumberOfOPCItems>(OperacaoWT::NumberOfOPCItems)(c), 34);
    char nome[8] = {};
    // Eight bytes hold seven characters and the terminator. Cutting the name is not an error: the
    // call still returns 0.
    EXPECT_EQ(op<WT_GetOPCItemName>(OperacaoWT::GetOPCItemName)(c, 0, nome, sizeof nome), 0);
    EXPECT_STREQ(nome, "Linha.P");  // cut to the buffer, zero-terminated

    const auto adiciona = op<WT_AddOPCItem>(OperacaoWT::AddOPCItem);
    // An unknown item gives 0 and not a negative code, so only a result above zero is a usable
    // handle.
    EXPECT_EQ(adiciona(c, g, "Nao.Existe"), 0);
    const qint32 dsr = adiciona(c, g, "Linha.PLC.DSR");
    const qint32 dado = adiciona(c, g, "Linha.PLC.Dados[0]");
    ASSERT_GT(dsr, 0);
    ASSERT_GT(dado, 0);

    WTVariant v{};
    v.vt = WT_VT_BSTR;
    std::strcpy(v.texto, "1");
    EXPECT_EQ(op<WT_WriteOPCItem>(OperacaoWT::WriteOPCItem)(c, g, dsr, &v, 0), 0);
    // Read from the simulator itself, which shows that the write reached the server and not just
    // the client.
    EXPECT_EQ(plc.tag(QStringLiteral("Linha.PLC.DSR")), QStringLiteral("1"));

    // The value is 65, a tab, a backslash and an x: characters that a text protocol could mistake
    // for its own must arrive unchanged.
    plc.setTag(QStringLiteral("Linha.PLC.Dados[0]"), QStringLiteral("65\t\\x"));
    WTVariant lido{};
    WTFileTime instante{};
    qint32 qualidade = 0;
    EXPECT_EQ(op<WT_ReadOPCItem>(OperacaoWT::ReadOPCItem)(c, g, dado, &lido, &instante, &qualidade), 0);
    EXPECT_EQ(lido.vt, WT_VT_BSTR);
    EXPECT_STREQ(lido.texto, "65\t\\x");
    EXPECT_EQ(qualidade, 192);
    double data = 0;
    EXPECT_EQ(op<WT_ConvertFileTimeToVBDate>(OperacaoWT::ConvertFileTimeToVBDate)(&instante, &data), 0);
    const double agora = platform::DateTime::fromQDateTime(QDateTime::currentDateTime()).days;
    // Dates are counted in days, so five seconds is 5/86400. The slack covers the time between the
    // read and taking agora.
    EXPECT_NEAR(data, agora, 5.0 / 86400);

    EXPECT_EQ(op<WT_RemoveOPCItem>(OperacaoWT::RemoveOPCItem)(c, g, dado), 0);
    // The connection and group are still valid here, so the failure comes from the removed item
    // alone.
    EXPECT_LT(op<WT_ReadOPCItem>(OperacaoWT::ReadOPCItem)(c, g, dado, &lido, &instante, &qualidade), 0);
    EXPECT_EQ(op<WT_RemoveOPCGroup>(OperacaoWT::RemoveOPCGroup)(c, g), 0);
    EXPECT_EQ(op<WT_DisconnectOPC>(OperacaoWT::DisconnectOPC)(c), 0);
    EXPECT_LT(op<WT_NumberOfOPCItems>(OperacaoWT::NumberOfOPCItems)(c), 0);  // the handle is gone
}

TEST_F(OperacoesOPC, ServidorQueCaiEVoltaOuSeCalaNaoPrendeQuemChama) {
    const qint32 c = op<WT_ConnectOPC>(OperacaoWT::ConnectOPC)("", "WTSim.PLC", -1);
    qint32 taxa = 0;
    float banda = 0;
    const qint32 g = op<WT_AddOPCGroup>(OperacaoWT::AddOPCGroup)(c, "", &taxa, &banda);
    const qint32 dtr = op<WT_AddOPCItem>(OperacaoWT::AddOPCItem)(c, g, "Linha.PLC.DTR");
    const auto le = op<WT_ReadOPCItem>(OperacaoWT::ReadOPCItem);
    WTVariant v{};
    WTFileTime t{};
    qint32 q = 0;

    plc.dropConnections();  // the next call reconnects by itself
    // The handles were obtained before the drop and must still work after it, without registering
    // the group or item again.
    EXPECT_EQ(le(c, g, dtr, &v, &t, &q), 0);
    EXPECT_STREQ(v.texto, "0");

    plc.setSilent(true);
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_LT(le(c, g, dtr, &v, &t, &q), 0);
    // The timeout set in SetUp is 300 ms; the wide bound leaves room for a slow machine.
    EXPECT_LT(relogio.elapsed(), 2000);  // one timeout, not one per retry
    plc.setSilent(false);
    EXPECT_EQ(le(c, g, dtr, &v, &t, &q), 0);
    op<WT_DisconnectOPC>(OperacaoWT::DisconnectOPC)(c);

    // Nobody listening: not there now, which the station waits out (no ERROR_9995).
    qputenv("WTCLIENT_ENDPOINT", "127.0.0.1:1");
    // The simulator still listens on its own port, so this result also shows that a new connection
    // uses the endpoint set now, not the one from SetUp.
    EXPECT_EQ(op<WT_ConnectOPC>(OperacaoWT::ConnectOPC)("", "WTSim.PLC", -1), WT_INALCANCAVEL);
}

TEST(ConvertFileTimeToVBDate, ContaDiasLocaisDesde1899) {
    // Half a second before midnight, a conversion that rounds to whole seconds or mixes up UTC and
    // local time shows at once.
    const QDateTime local(QDate(2026, 12, 15), QTime(23, 59, 59, 500));
    // A file time counts units of 100 ns from 1601: a millisecond is 10000 of them, and the
    // constant is the distance from 1601 to 1970.
    const qint64 ft = local.toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
    BibliotecaWTClient::Carrega();
    // The low 32 bits go first, then the high ones.
    WTFileTime t{static_cast<uint32_t>(ft & 0xffffffff), static_cast<uint32_t>(ft >> 32)};
    double data = 0;
    ASSERT_EQ(BibliotecaWTClient::Entrada<WT_ConvertFileTimeToVBDate>(OperacaoWT::ConvertFileTimeToVBDate)(&t, &data), 0);
    EXPECT_NEAR(data, platform::DateTime::fromDate(2026, 12, 15, 23, 59, 59, 500).days, 0.001 / 86400);
    // One unit after the start of 1601 lies before the 1899 origin, and is answered with a
    // negative code.
    WTFileTime antigo{1, 0};
    EXPECT_LT(BibliotecaWTClient::Entrada<WT_ConvertFileTimeToVBDate>(OperacaoWT::ConvertFileTimeToVBDate)(&antigo, &data), 0);
}

}  // namespace
