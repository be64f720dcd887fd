#include "platform/Error.h"
#include "platform/clock/Clock.h"
#include "session/U_Datamodule_Library.h"
#include "support/Ambiente.h"
#include "support/PlantDbFixture.h"
#include "support/RelogioDoServidor.h"

#include <QBuffer>
#include <QImage>
#include <QSysInfo>
#include <optional>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace session;
using db::Variant;
using testing_support::PlantDbBothTest;

namespace {

class SharedQueries : public PlantDbBothTest {
protected:
    void SetUp() override {
        plant.exec(QStringLiteral("INSERT INTO TORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Frigorífico Boa Carne Ltda')"));
    }
};
INSTANTIATE_ON_BOTH_BACKENDS(SharedQueries);

TEST_P(SharedQueries, NomeEmpresaUpperCasesAndTreatsZeroAsAll) {
    EXPECT_EQ(NomeEmpresa(1), QStringLiteral("FRIGORÍFICO BOA CARNE LTDA"));
    EXPECT_EQ(NomeEmpresa(7), QString());
    // No query at all for "all companies": works even without a database.
    plant.database().setHandle(nullptr);
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-3), QStringLiteral("<Todas>"));
}

TEST_P(SharedQueries, BuscaCampoReturnsTheFirstColumnOrNull) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.PRODUTO (CODIGO_PRODUTO, DIAS_VALIDADE) VALUES ('101', 90)"));
    EXPECT_EQ(BuscaCampo(QStringLiteral("TORVA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                         QStringLiteral("CODIGO_PRODUTO"), {}, Variant(QStringLiteral("101")))
                  .toInt(),
              90);
    EXPECT_TRUE(BuscaCampo(QStringLiteral("TORVA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                           QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("DIAS_VALIDADE > 100"),
                           Variant(QStringLiteral("101")))
                    .isNull());
    EXPECT_TRUE(BuscaCampo(QStringLiteral("TORVA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                           QStringLiteral("CODIGO_PRODUTO"), {}, Variant(QStringLiteral("999")))
                    .isNull());
}

TEST_P(SharedQueries, ProximoSequencialTrimsAndNamesAMissingSequence) {
    const double first = ProximoSequencial(QStringLiteral("  TORVA_PCP.SQ_NUMERO_CAIXA "));
    EXPECT_EQ(ProximoSequencial(QStringLiteral("TORVA_PCP.SQ_NUMERO_CAIXA")), first + 1);
    try {
        ProximoSequencial(QStringLiteral(" TORVA_PCP.SQ_NAO_EXISTE  "));
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sequence TORVA_PCP.SQ_NAO_EXISTE não existe!"));
    }
}

TEST_P(SharedQueries, ClausulaInPicksTheColumnByValueType) {
    InsereClausulaIn(9, Variant(qint64(1234)));
    InsereClausulaIn(9, Variant(12.5));
    InsereClausulaIn(9, Variant(QStringLiteral("OP-1")));
    InsereClausulaIn(9, Variant(platform::DateTime::fromDate(2026, 12, 15)));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.CLAUSULA_IN"), QStringLiteral("NUMERO IN (1234, 12.5)")), 2);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.CLAUSULA_IN"), QStringLiteral("CARACTER = 'OP-1'")), 1);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.CLAUSULA_IN"), QStringLiteral("DATA IS NOT NULL")), 1);
    for (const Variant& bad : {Variant(), Variant(QByteArray("x"))}) {
        try {
            InsereClausulaIn(9, bad);
            FAIL();
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Tipo de dado inválido!"));
        }
    }
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.CLAUSULA_IN")), 4);
    LimpaClausulaIn(9);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.CLAUSULA_IN")), 0);
}

TEST_P(SharedQueries, ServerClockUserAndCompany) {
    plant.freezeClock(platform::DateTime::fromDate(2026, 12, 15, 6, 30));
    EXPECT_EQ(DataHoraServidor().format(QStringLiteral("dd/MM/yyyy HH:mm")), QStringLiteral("15/12/2026 06:30"));
    EXPECT_EQ(UsuarioBanco(), QStringLiteral("TORVA"));
    EXPECT_EQ(EmpresaAtual().toInt(), 1);
    TDataModule_Library module;  // its Data_Base now shadows the fixture's
    module.Database1.setHandle(&plant.connection());
    module.SetEmpresa(5);
    EXPECT_EQ(EmpresaAtual().toInt(), 5);
    EXPECT_EQ(EmpresaAtual().type(), db::FieldType::Integer);
}

// Each read of the server's clock leaves how far the station's clock is from it, as the
// station's minus the server's: a server 30 s ahead reads as -30 s.
TEST_P(SharedQueries, ServerClockReadLeavesTheStationsOffset) {
    for (const double segundos : {30.0, -4.5}) {
        SCOPED_TRACE(segundos);
        testing_support::shiftServerClock(plant.connection(), platform::systemClock().now() + segundos / 86400);
        DataHoraServidor();
        EXPECT_NEAR(MedidasRelogioServidor::diferencaUs / 1e6, -segundos, 0.5);
        EXPECT_GT(MedidasRelogioServidor::idaEVoltaUs, 0);
    }
    testing_support::resetServerClock(plant.connection());
}

TEST_P(SharedQueries, LogotipoEmpresaNeverRaises) {
    EXPECT_FALSE(LogotipoEmpresa().has_value());  // null logo
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "BMP");
    plant.exec(QStringLiteral("UPDATE TORVA_FIS.EMPRESA SET LOGOTIPO = :1"), {Variant(bmp)});
    ASSERT_TRUE(LogotipoEmpresa().has_value());
    EXPECT_EQ(LogotipoEmpresa()->size(), QSize(8, 4));
    plant.database().setHandle(nullptr);  // connection gone
    EXPECT_FALSE(LogotipoEmpresa().has_value());
}

TEST_P(SharedQueries, ParametrosSessaoBDEReturnsLinesInOrderAndEmptiesTheTable) {
    plant.exec(QStringLiteral("INSERT INTO torva.torva_session (name, c_value, n_value) VALUES "
                              "('*BDE*LANGUAGE', '2', 2), ('*BDE*DEFAULT COMPANY', '5', 1), ('OUTRO', 'x', 0)"));
    EXPECT_EQ(ParametrosSessaoBDE(), QStringLiteral("DEFAULT COMPANY=5\r\nLANGUAGE=2\r\n"));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA.TORVA_SESSION")), 1);
    EXPECT_EQ(ParametrosSessaoBDE(), QString());
}

TEST_P(SharedQueries, SetarDataUtilizacaoLayoutStampsTheServerDate) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP) VALUES (77)"));
    plant.freezeClock(platform::DateTime::fromDate(2026, 12, 15, 8));
    SetarDataUtilizacaoLayout(QStringLiteral("DATA_BASE"), 77);
    EXPECT_DOUBLE_EQ(plant.scalar(QStringLiteral("SELECT DATA_UTILIZACAO FROM TORVA_VEN.LAYOUT_EXP")).toDouble(),
                     platform::DateTime::fromDate(2026, 12, 15, 8).days);
}

TEST(HexParaTexto, DecodesLittleEndianUtf16AndStopsAtJunk) {
    struct Case {
        const char* hex;
        QString text;
    };
    const Case cases[] = {{"4100", QStringLiteral("A")},
                          {"410042", QStringLiteral("A")},          // odd digits: the last is ignored
                          {"41004200", QStringLiteral("AB")},
                          {"E900", QStringLiteral("é")},
                          {"4100ZZ00", QString(QChar(u'A')) + QChar(0)},  // junk leaves zero bytes
                          {"", QString()}};
    for (const Case& c : cases) EXPECT_EQ(HexParaTexto(QByteArray(c.hex)), c.text) << c.hex;
}

TEST(NomeEstacao, FallsBackToTheComputerNameForUnusableClientNames) {
    const QString computer = QSysInfo::machineHostName().left(15).toUpper();
    struct Case {
        const char* clientName;  // nullptr: unset
        QString expected;
    };
    const Case cases[] = {{nullptr, computer},        {"Console", computer}, {"abc", computer},
                          {"sal?01", computer},       {"  ", computer},      {"MS Sans Serif", computer},
                          {" sala01 ", QStringLiteral("SALA01")}};
    const testing_support::VariavelDeAmbiente guardado("ClientName");
    for (const Case& c : cases) {
        if (c.clientName) qputenv("ClientName", c.clientName);
        else qunsetenv("ClientName");
        EXPECT_EQ(NomeEstacao(), c.expected) << (c.clientName ? c.clientName : "(unset)");
    }
}

/// NomeEstacao as a child process sees it when its computer is named `computador` (the
/// child gets a hostname namespace of its own; the machine keeps its name). Nothing when
/// this system cannot give a process its own hostname.
std::optional<QString> NomeEstacaoNoComputador(const QByteArray& computador, const char* clientName) {
    constexpr int kSemNamespace = 3;
    int canal[2];
    if (pipe(canal) != 0) return std::nullopt;
    const testing_support::VariavelDeAmbiente guardado("ClientName");
    if (clientName) qputenv("ClientName", clientName);
    else qunsetenv("ClientName");
    const pid_t filho = fork();
    if (filho == 0) {
        close(canal[0]);
        const bool proprio = unshare(CLONE_NEWUTS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWUTS) == 0;
        if (!proprio || sethostname(computador.constData(), static_cast<size_t>(computador.size())) != 0)
            _exit(kSemNamespace);
        const QByteArray nome = NomeEstacao().toUtf8();
        const bool escrito = write(canal[1], nome.constData(), static_cast<size_t>(nome.size())) == nome.size();
        _exit(escrito ? 0 : 1);
    }
    close(canal[1]);
    QByteArray lido;
    char pedaco[256];
    for (ssize_t n; (n = read(canal[0], pedaco, sizeof pedaco)) > 0;) lido.append(pedaco, n);
    close(canal[0]);
    int estado = 0;
    if (filho < 0 || waitpid(filho, &estado, 0) != filho) return std::nullopt;
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == kSemNamespace) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "estado " << estado;
    return QString::fromUtf8(lido);
}

TEST(NomeEstacao, ComputerNameUpToFifteenCharactersWholeAndLongerOnesCut) {
    struct Case {
        const char* computer;
        const char* clientName;
        QString expected;
    };
    const Case cases[] = {
        {"estacao-linha04", nullptr, QStringLiteral("ESTACAO-LINHA04")},        // fifteen: the longest in use
        {"estacao-linha4", "Console", QStringLiteral("ESTACAO-LINHA4")},
        {"estacao-desossa-linha-04", "abc", QStringLiteral("ESTACAO-DESOSSA")},  // longer: its first fifteen
        {"pc01", nullptr, QStringLiteral("PC01")},
        {"estacao-linha04", "sala01", QStringLiteral("SALA01")},              // a usable client name wins
    };
    for (const Case& c : cases) {
        const std::optional<QString> nome = NomeEstacaoNoComputador(c.computer, c.clientName);
        if (!nome) GTEST_SKIP() << "no hostname namespace for a child process here";
        EXPECT_EQ(*nome, c.expected) << c.computer;
    }
}

TEST(PastaTemporaria, EndsWithASeparator) { EXPECT_TRUE(PastaTemporaria().endsWith(u'/')); }

}  // namespace
