// Line-controller messages put back together from what TCP delivers.
#include "station/U_ProducaoAutomatizada_Mensagem.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace {

struct Caso {
    const char* nome;
    QStringList pedacos;
    QStringList esperadas;
    int descartes = 0;
};

class Montador : public ::testing::TestWithParam<Caso> {};

TEST_P(Montador, EntregaMensagensInteiras) {
    QStringList entregues;
    int descartes = 0;
    station::TMontadorMensagem m([&](const QString& s) { entregues << s; }, [&](int) { ++descartes; }, 30);
    for (const QString& p : GetParam().pedacos) m.recebe(p);
    ASSERT_TRUE(testing_support::serveAteOTimer(60));  // past the silence that ends a message without a line break
    EXPECT_EQ(entregues, GetParam().esperadas);
    EXPECT_EQ(descartes, GetParam().descartes);
}

const QString kLonga(5000, u'9');

INSTANTIATE_TEST_SUITE_P(
    Pedacos, Montador,
    ::testing::Values(Caso{"inteira", {QStringLiteral("01A200001;000004008;21.35\r\n")}, {QStringLiteral("01A200001;000004008;21.35")}},
                      Caso{"cortada", {QStringLiteral("01A200001;0000"), QStringLiteral("04008;21.35\r\n")},
                           {QStringLiteral("01A200001;000004008;21.35")}},
                      Caso{"duas_juntas", {QStringLiteral("A\r\nB\n")}, {QStringLiteral("A"), QStringLiteral("B")}},
                      Caso{"sem_quebra_termina_no_silencio", {QStringLiteral("0000101"), QStringLiteral("010000300001R1008%21350g")},
                           {QStringLiteral("0000101010000300001R1008%21350g")}},
                      Caso{"so_quebras_e_espacos", {QStringLiteral("\r\n  \r\n")}, {}},
                      Caso{"longa_demais_descartada", {kLonga.left(2500), kLonga.mid(2500) + QStringLiteral("\r\nB\r\n")},
                           {QStringLiteral("B")}, 1},
                      Caso{"longa_sem_quebra_descartada", {kLonga}, {}, 1}),
    [](const auto& info) { return std::string(info.param.nome); });

// The controllers' own message ends: a line string ends at its weight's "g"; a text
// short of a whole message waits for its rest through a pause on the network.
struct CasoRegra {
    const char* nome;
    bool linhaString;
    QStringList pedacos;
    int pausaMs;  // between the pieces: past the silence, short of the wait for the rest
    QStringList esperadas;
};

class MontadorComRegra : public ::testing::TestWithParam<CasoRegra> {};

TEST_P(MontadorComRegra, EntregaCadaMensagemUmaVez) {
    const CasoRegra& c = GetParam();
    auto regra = c.linhaString ? station::TMontadorMensagem::LinhaString() : station::TMontadorMensagem::Empacotadora();
    regra.silencioMs = 30;
    regra.esperaRestoMs = 400;
    QStringList entregues;
    station::TMontadorMensagem m([&](const QString& s) { entregues << s; }, {}, regra);
    for (const QString& p : c.pedacos) {
        m.recebe(p);
        if (c.pausaMs > 0) {
            ASSERT_TRUE(testing_support::serveAteOTimer(c.pausaMs));
        }
    }
    ASSERT_TRUE(testing_support::serveAteOTimer(500));  // past the longest wait for a message's rest
    EXPECT_EQ(entregues, c.esperadas);
}

const QString kL1 = QStringLiteral("0000101010000300001R1008%21350g");
const QString kL2 = QStringLiteral("0000101010000300002R1004%9g");
const QString kA1 = QStringLiteral("01A200001;000004008;21.35");

INSTANTIATE_TEST_SUITE_P(
    Regras, MontadorComRegra,
    ::testing::Values(CasoRegra{"linha_cortada_por_pausa", true, {kL1.left(22), kL1.mid(22)}, 150, {kL1}},
                      CasoRegra{"linhas_juntas", true, {kL1 + kL2 + kL1}, 0, {kL1, kL2, kL1}},
                      CasoRegra{"linhas_juntas_com_quebras", true, {kL1 + QStringLiteral("\r\n") + kL2 + QStringLiteral("\r\n")}, 0,
                                {kL1, kL2}},
                      CasoRegra{"linha_sem_g_sai_apos_a_espera", true, {QStringLiteral("hello world")}, 0,
                                {QStringLiteral("hello world")}},
                      CasoRegra{"g_cedo_nao_corta", true, {QStringLiteral("abcg") + kL1}, 0, {QStringLiteral("abcg") + kL1}},
                      CasoRegra{"empacotadora_cortada_por_pausa", false, {kA1.left(22), kA1.mid(22)}, 150, {kA1}},
                      CasoRegra{"empacotadora_inteira_sem_quebra", false, {kA1, kA1}, 100, {kA1, kA1}}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
