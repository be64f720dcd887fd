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
    testing_support::serveEventos(80);  // the silence that ends a message without a line break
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

}  // namespace
