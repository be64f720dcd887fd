// The line's last hour counted as boxes end, on a clock the test moves.
#include "station/U_ProducaoAutomatizada_Estatisticas.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <gtest/gtest.h>
#include <cmath>

namespace station_test {
namespace {

using station::TEstatisticasLinha;

const platform::DateTime kBase = platform::DateTime::fromDate(2026, 12, 15, 7, 0, 0);

platform::DateTime aos(double segundos) { return kBase + segundos / 86400.0; }

struct Evento {
    double segundos;  // from 07:00:00
    QString erro;     // empty: accepted
};

struct ErroEsperado {
    const char* codigo;
    int quantidade;
};

struct Caso {
    const char* nome;
    std::vector<Evento> caixas;
    double consulta;  // seconds from 07:00:00
    int aceitas, rejeitadas;
    double taxa, porMinuto;
    std::vector<ErroEsperado> erros;
};

const QString kErro0022a = QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 1001 ) já está ativa");
const QString kErro0022b = QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 1002 ) já está ativa");

class EstatisticasLinha : public ::testing::TestWithParam<Caso> {};

TEST_P(EstatisticasLinha, ContaAHoraPorMinutoETaxaEErros) {
    const Caso& c = GetParam();
    platform::DateTime agora = kBase;
    TEstatisticasLinha e([&agora] { return agora; });
    for (const Evento& ev : c.caixas) {
        agora = aos(ev.segundos);
        e.Caixa(ev.erro);
    }
    agora = aos(c.consulta);
    const TEstatisticasLinha::Quadro q = e.Instantaneo();
    ASSERT_EQ(q.minutos.size(), 60u);
    // 2026-12-15 07:00 is minute 66,774,660 counted from 1899-12-30 (46,371 days).
    const qint64 minutoDaConsulta = 66774660 + static_cast<qint64>(std::floor(c.consulta / 60));
    EXPECT_EQ(q.minutos.back().minuto, minutoDaConsulta);
    EXPECT_EQ(q.minutos.front().minuto, minutoDaConsulta - 59);
    int somaMinutos = 0;
    for (const auto& m : q.minutos) somaMinutos += m.aceitas + m.rejeitadas;
    EXPECT_EQ(somaMinutos, q.aceitas + q.rejeitadas);
    EXPECT_EQ(q.aceitas, c.aceitas);
    EXPECT_EQ(q.rejeitadas, c.rejeitadas);
    EXPECT_DOUBLE_EQ(q.taxaRejeicao, c.taxa);
    EXPECT_DOUBLE_EQ(q.caixasPorMinuto, c.porMinuto);
    ASSERT_EQ(q.erros.size(), c.erros.size());
    for (size_t i = 0; i < c.erros.size(); ++i) {
        EXPECT_EQ(q.erros[i].codigo, QString::fromLatin1(c.erros[i].codigo)) << i;
        EXPECT_EQ(q.erros[i].quantidade, c.erros[i].quantidade) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EstatisticasLinha,
    ::testing::Values(
        Caso{"nenhuma", {}, 0, 0, 0, 0, 0, {}},
        Caso{"um minuto", {{1, {}}, {2, {}}, {3, station::kErro0001}, {59, {}}}, 59, 3, 1, 0.25, 4, {{"ERROR_0001", 1}}},
        // The rate is over the minutes since the hour's first box, not the whole hour.
        Caso{"dez minutos", {{0, {}}, {540, {}}}, 599, 2, 0, 0, 0.2, {}},
        // The first minute of the window is in; the one before it is out.
        Caso{"limites da hora",
             {{-3600, station::kErro0004}, {-3540, station::kErro0005}, {0, {}}},
             59,
             1,
             1,
             0.5,
             2.0 / 60,
             {{"ERROR_0005", 1}}},
        // An hour later the same minute's slot holds only the new boxes.
        Caso{"hora depois", {{10, {}}, {20, station::kErro0001}, {3610, {}}}, 3610, 1, 0, 0, 1, {}},
        Caso{"horas depois", {{10, {}}, {20, station::kErro0001}}, 7200, 0, 0, 0, 0, {}},
        // An instant on the minute belongs to that minute.
        Caso{"virada do minuto", {{-0.001, {}}, {0, {}}}, 0, 2, 0, 0, 1, {}},
        Caso{"erros por quantidade",
             {{1, station::kErro0005}, {2, station::kErro0010}, {3, station::kErro0001}, {4, station::kErro0010},
              {5, station::kErro0005}, {6, station::kErro0001}, {7, station::kErro0010}, {8, {}}},
             8,
             1,
             7,
             7.0 / 8,
             8,
             {{"ERROR_0010", 3}, {"ERROR_0001", 2}, {"ERROR_0005", 2}}}),
    [](const ::testing::TestParamInfo<Caso>& i) {
        std::string n = i.param.nome;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A code's message is the station's own wording, the latest met; the summary lists the
// codes most frequent first, in Portuguese, with the decimal comma.
TEST(EstatisticasLinhaResumo, MensagemEAUltimaDoCodigoEOResumoEmPortugues) {
    platform::DateTime agora = kBase;
    TEstatisticasLinha e([&agora] { return agora; });
    e.Caixa(kErro0022a);
    e.Caixa(kErro0022b);
    e.Caixa(station::kErro0001);
    for (int i = 0; i < 5; ++i) e.Caixa(QString());
    agora = aos(119);
    const auto q = e.Instantaneo();
    ASSERT_EQ(q.erros.size(), 2u);
    EXPECT_EQ(q.erros[0].mensagem, kErro0022b);
    EXPECT_EQ(q.erros[1].mensagem, station::kErro0001);
    EXPECT_EQ(station::ResumoEstatisticas(q),
              (QStringList{QStringLiteral("Última hora: 8 caixas (5 aceitas, 3 rejeitadas)"),
                           QStringLiteral("Caixas por minuto na última hora: 4,0"),
                           QStringLiteral("Taxa de rejeição na última hora: 37,5%"),
                           QStringLiteral("Erros da última hora por quantidade:"), QStringLiteral("  2 x ") + kErro0022b,
                           QStringLiteral("  1 x ") + station::kErro0001}));
    agora = aos(3700);
    EXPECT_EQ(station::ResumoEstatisticas(e.Instantaneo()).last(), QStringLiteral("Erros da última hora: nenhum"));
}

}  // namespace
}  // namespace station_test
