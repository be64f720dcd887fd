// The cycle's decisions as tables: line string, production day, weight, pieces, tare,
// separation lot, sample choice and the number formats.
#include "station/U_ProducaoAutomatizada_Regras.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

namespace station_test {
namespace {

using namespace station;
using platform::DateTime;

// Calls the cycle's rule functions directly with values built in place, with no station, session
// or fixture, so the tests share no state and can run in any order. The line string is first split
// into text fields, and separate functions turn those into a product code, a number or kilograms.
// Refusals come back as values: an error constant where an empty string means accepted, an empty
// optional, or an enum. Limits are probed on the boundary and just past it. The tare,
// separation-lot and lot-limit tests reuse one struct across checks, so the order of their
// assignments matters.
TEST(RegrasCiclo, DecodificaAStringDaLinha) {
    // The split goes by position: nine characters of product, ten of pre-label, then "R", "1", a
    // "0" that no expectation here covers, "08", the "%" and the weight.
    const TStringLinha s = TStringLinha::Decodifica(QStringLiteral("0000101010000100002R1008%21350g"));
    EXPECT_EQ(s.produto, QStringLiteral("000010101"));
    EXPECT_EQ(s.preEtiqueta, QStringLiteral("0000100002"));
    EXPECT_EQ(s.temperatura, QStringLiteral("R"));
    EXPECT_EQ(s.tipoLinha, QStringLiteral("1"));
    EXPECT_EQ(s.pecas, QStringLiteral("08"));
    EXPECT_EQ(s.peso, QStringLiteral("21350"));
    // Leading zeros go, but a code of nothing but zeros keeps one, so "0" stays distinct from the
    // empty result that blanks and garbage give.
    EXPECT_EQ(CodigoProdutoDaLinha(s.produto), QStringLiteral("10101"));
    EXPECT_EQ(CodigoProdutoDaLinha(QStringLiteral("000000000")), QStringLiteral("0"));
    EXPECT_EQ(CodigoProdutoDaLinha(QStringLiteral("   ")), QString());
    // Garbage is no product: the cycle rejects it, nothing throws.
    for (const char* lixo : {"00001A101", "00001'--;", "+00010101", "-00010101", "0x0010101", "1e5"})
        EXPECT_EQ(CodigoProdutoDaLinha(QString::fromLatin1(lixo)), QString()) << lixo;
    // A short string: the missing positions are empty.
    const TStringLinha curta = TStringLinha::Decodifica(QStringLiteral("000010101"));
    EXPECT_EQ(curta.preEtiqueta, QString());
    EXPECT_EQ(curta.peso, QString());

    // An empty optional means the text is no number, which must stay apart from a real weight of
    // 0. PesoEmKg does accept a minus sign; it is the pesoEmGramas check further down that refuses
    // "-500g".
    struct Caso {
        const char* gramas;
        std::optional<double> kg;
    };
    for (const Caso& c : {Caso{"21350", 21.35}, Caso{"0", 0.0}, Caso{"", std::nullopt}, Caso{"12a", std::nullopt},
                          Caso{"-500", -0.5}}) {
        const auto kg = PesoEmKg(QString::fromLatin1(c.gramas));
        ASSERT_EQ(kg.has_value(), c.kg.has_value()) << c.gramas;
        if (kg) {
            EXPECT_DOUBLE_EQ(*kg, *c.kg) << c.gramas;
        }
    }
    // The weight field is digits and a final "g", nothing else.
    struct CasoPeso {
        const char* campo;
        bool valido;
    };
    for (const CasoPeso& c : {CasoPeso{"21350g", true}, CasoPeso{"0g", true}, CasoPeso{"21350", false}, CasoPeso{"g", false},
                              CasoPeso{"2e4g", false}, CasoPeso{"+21350g", false}, CasoPeso{"-500g", false},
                              CasoPeso{"0x5Fg", false}, CasoPeso{"21,35g", false}, CasoPeso{"21g350g", false},
                              CasoPeso{"21350g ", false}})
        EXPECT_EQ(TStringLinha::Decodifica(QStringLiteral("0000101010000100002R1008%") + QString::fromLatin1(c.campo)).pesoEmGramas,
                  c.valido)
            << c.campo;
    EXPECT_EQ(NumeroOuZero(QStringLiteral("0000100002")), 100002);
    // Unreadable text gives the same 0 as a genuine zero, so a caller cannot tell the two apart by
    // the result.
    EXPECT_EQ(NumeroOuZero(QStringLiteral("00001x0002")), 0);
}

TEST(RegrasCiclo, DiaDeProducaoComecaNaHoraDaPlanta) {
    // Subtracting an integer from a DateTime moves it by whole days, so diasAntes = 1 expects the
    // 14th.
    const DateTime hoje = DateTime::fromDate(2026, 12, 15);
    struct Caso {
        int hora, minuto;
        const char* inicio;
        const char* transacao;
        int diasAntes;
    };
    for (const Caso& c : {Caso{3, 10, "05:00", "03:10", 1}, Caso{5, 0, "05:00", "05:00", 0}, Caso{4, 59, "05:00", "04:59", 1},
                          Caso{3, 10, "", "03:10", 0}, Caso{23, 0, "05:00", "23:00", 0}}) {
        // With a 05:00 start, 03:10 on the 15th belongs to the 14th, while 05:00 itself already
        // opens the 15th. An empty start time turns the shift off, and 03:10 then stays on the
        // 15th.
        const DateTime agora = DateTime::fromDate(2026, 12, 15, c.hora, c.minuto);
        EXPECT_EQ(DiaProducao(agora, QString::fromLatin1(c.inicio), QString::fromLatin1(c.transacao)), hoje - c.diasAntes)
            << c.transacao;
    }
}

TEST(RegrasCiclo, OrigemFaixasEPecas) {
    EXPECT_EQ(OrigemDoProcesso(QStringLiteral("D")), QStringLiteral("P"));
    EXPECT_EQ(OrigemDoProcesso(QStringLiteral("T")), QStringLiteral("T"));
    EXPECT_EQ(OrigemDoProcesso(QStringLiteral("RE")), std::nullopt);

    // With both limits 0 the range comes from the third argument, here 10 giving 7 to 17. Once
    // limits are set, as in the next case, that argument has no effect.
    const TFaixaPeso semLimite = FaixaPeso(0, 0, 10);
    EXPECT_DOUBLE_EQ(semLimite.minimo, 7);
    EXPECT_DOUBLE_EQ(semLimite.maximo, 17);
    const TFaixaPeso item = FaixaPeso(15, 25, 10);
    EXPECT_DOUBLE_EQ(item.minimo, 15);
    EXPECT_DOUBLE_EQ(item.maximo, 25);

    // Both piece limits are inclusive: 6 and 12 pass, 5 and 13 get different errors.
    EXPECT_EQ(VerificaPecas(5, 6, 12), kErro0011);
    EXPECT_EQ(VerificaPecas(6, 6, 12), QString());
    EXPECT_EQ(VerificaPecas(12, 6, 12), QString());
    EXPECT_EQ(VerificaPecas(13, 6, 12), kErro0012);
}

TEST(RegrasCiclo, PesoComLimitesEPesoPadrao) {
    TProdutoPeso faixa;
    faixa.pesoMinimo = 15;
    faixa.pesoMaximo = 25;
    TProdutoPeso padrao;
    padrao.pesoPadrao = true;
    padrao.pesoLiquido = 25;
    padrao.variacaoMinima = 0.3;
    padrao.variacaoMaxima = 0.3;
    struct Caso {
        const TProdutoPeso* p;
        double lido;
        QString erro;
        double gravar, real;
    };
    for (const Caso& c : {Caso{&faixa, 15, {}, 15, 0}, Caso{&faixa, 25, {}, 25, 0}, Caso{&faixa, 14.999, kErro0008, 14.999, 0},
                          Caso{&faixa, 25.001, kErro0009, 25.001, 0}, Caso{&padrao, 24.7, {}, 25, 24.7},
                          Caso{&padrao, 25.3, {}, 25, 25.3}, Caso{&padrao, 24.699, kErro0015, 24.699, 24.699},
                          Caso{&padrao, 30, kErro0015, 30, 30}}) {
        const TResultadoPeso r = VerificaPeso(c.lido, *c.p);
        EXPECT_EQ(r.erro, c.erro) << c.lido;
        EXPECT_DOUBLE_EQ(r.pesoGravar, c.gravar) << c.lido;
        EXPECT_DOUBLE_EQ(r.pesoPadraoReal, c.real) << c.lido;
    }
}

// The net weight is the weight read less the tare in binary floating point: 5,2 - 0,1
// is a hair above 5,1. A weight on its limit to the gram is on it.
TEST(RegrasCiclo, LimitesDePesoDepoisDaTaraAoGrama) {
    TProdutoPeso faixa;
    faixa.pesoMinimo = 1.1;
    faixa.pesoMaximo = 5.1;
    TProdutoPeso padrao;
    padrao.pesoPadrao = true;
    padrao.pesoLiquido = 5.0;
    padrao.variacaoMinima = 0.1;
    padrao.variacaoMaxima = 0.1;
    struct Caso {
        const TProdutoPeso* p;
        double lido, tara;
        QString erro;
    };
    for (const Caso& c : {Caso{&faixa, 5.2, 0.1, {}}, Caso{&faixa, 1.2, 0.1, {}}, Caso{&faixa, 5.201, 0.1, kErro0009},
                          Caso{&faixa, 1.199, 0.1, kErro0008}, Caso{&padrao, 5.2, 0.1, {}}, Caso{&padrao, 5.01, 0.11, {}},
                          Caso{&padrao, 5.201, 0.1, kErro0015}, Caso{&padrao, 4.999, 0.1, kErro0015}}) {
        // The subtraction has to happen here: a literal 5.1 would not carry the rounding noise
        // under test. The tolerance must stay below a gram, since 5.201 - 0.1 = 5.101 is still
        // refused against 5.1.
        const double liquido = c.lido - c.tara;
        EXPECT_EQ(VerificaPeso(liquido, *c.p).erro, c.erro) << c.lido << " - " << c.tara;
    }
}

// Lot totals are sums of boxes, with the same binary noise: a lot filled to the gram is full.
TEST(RegrasCiclo, LimitesDoLoteAoGrama) {
    TLoteAtual l;
    l.totalPesoLiquido = 10.1;
    l.pesoLimite = 26.2;
    // Samples are complete, so weight alone decides. A lot still owing a sample would keep the
    // 16.101 box too.
    l.totalAmostras = l.qtdAmostras = 2;
    l.tempoParada = 1;
    EXPECT_TRUE(PermaneceNoLote(l, 16.1));  // 10,1 + 16,1 fills the lot exactly
    EXPECT_FALSE(PermaneceNoLote(l, 16.101));

    // The next average box reaches the order's quantity or fills the lot exactly.
    EXPECT_TRUE(UltimaEtiquetaLote(1, 4, 10.1, 10.2, 20.3));
    // 10.1 + 10.199 = 20.299 is one gram short of 20.3, and 1 against 4 does not end the lot by
    // count either.
    EXPECT_FALSE(UltimaEtiquetaLote(1, 4, 10.1, 10.199, 20.3));
    TEntradaAmostra e;
    e.sequencia = 3;
    e.pesoProduzido = 10.1;
    e.media = 16.1;
    e.pesoLimite = 26.2;
    e.quantidadeProduzir = 5000;
    // 10.1 + 16.1 reaches the 26.2 limit, so this box is taken as the lot's last. The 5000 to
    // produce is far off and plays no part.
    EXPECT_EQ(SelecionaAmostra(TColeta{false, true, false, 0}, e), TAmostra::Seleciona);
}

TEST(RegrasCiclo, Tara) {
    // Plastic packing, "CCO" with the plant's trolley tare and no hanger.
    TEntradaTara e;
    e.embalagemPlastica = true;
    e.pesoEmbalagem = 0.45;
    e.pesoEmbalagemPlastica = 0.05;
    e.taraEmbalagemPrg = 0.60;
    e.classificacaoCCO = true;
    e.taraCarretilhaPlanta = 1.20;
    // The hanger tare is set but utilizaGancheira is not, so it must not count. The total works
    // out as 0.60 - 0.45 + 0.05 + 1.20 = 1.40.
    e.taraGancheiraPlanta = 0.8;
    TTara t = CalculaTara(e);
    EXPECT_NEAR(t.pTara, 1.40, 1e-9);
    EXPECT_DOUBLE_EQ(t.taraAgregada, 0.45);
    EXPECT_DOUBLE_EQ(t.gancheira, 0);
    // The label tare comes back to the programmed 0.60: the trolley and the packing exchange are
    // taken out again.
    EXPECT_NEAR(TaraEtiqueta(t.pTara, t.carretilha, t.gancheira, t.pesoEmbalagemAgregado, t.taraAgregada), 0.60, 1e-9);

    // No plastic packing: the programmed tare, or the total when that is 0, plus the product's own hanger.
    TEntradaTara s;
    s.taraEmbalagemPrg = 1.0;
    s.taraTotal = 22.5;
    // A programmed tare other than 0 wins, and the 22.5 total is ignored.
    EXPECT_DOUBLE_EQ(CalculaTara(s).pTara, 1.0);
    s.taraEmbalagemPrg = 0;
    s.taraTotal = 0.95;
    s.classificacaoCCO = true;
    s.utilizaGancheira = true;
    s.taraCarretilhaProduto = 0.5;
    s.taraCarretilhaPlanta = 1.2;
    s.taraGancheiraPlanta = 0.8;
    // The product's trolley tare of 0.5 takes precedence over the plant's 1.2, which served above
    // when the product had none. The hanger's 0.8 is the plant value, giving 2.25.
    EXPECT_NEAR(CalculaTara(s).pTara, 0.95 + 0.5 + 0.8, 1e-9);
}

TEST(RegrasCiclo, LoteDeSeparacao) {
    TLoteAtual l;
    l.totalPesoLiquido = 980;
    l.pesoLimite = 1000;
    l.totalAmostras = 4;
    l.qtdAmostras = 4;
    l.tempoParada = 0.5;
    EXPECT_TRUE(PermaneceNoLote(l, 20));    // exactly full
    EXPECT_FALSE(PermaneceNoLote(l, 21));   // over the limit, samples complete
    l.qtdAmostras = 3;
    EXPECT_TRUE(PermaneceNoLote(l, 21));    // over the limit but the lot still owes a sample
    // Age outranks the other rules: 981 kg is under the limit and a sample is still owed, yet 0.51
    // days exceeds the 0.5 allowed.
    l.diasDesdeUltimaCaixa = 0.51;
    EXPECT_FALSE(PermaneceNoLote(l, 1));    // stale
}

TEST(RegrasCiclo, SelecaoDeAmostra) {
    // Halves go to the even neighbour, unlike std::round, so 249.5 and 250.5 both land on 250.
    EXPECT_DOUBLE_EQ(ArredondaPar(2.5), 2);
    EXPECT_DOUBLE_EQ(ArredondaPar(3.5), 4);
    EXPECT_DOUBLE_EQ(ArredondaPar(249.5), 250);
    EXPECT_DOUBLE_EQ(ArredondaPar(250.5), 250);

    const TColeta tudo{true, true, true, 3};
    struct Caso {
        TColeta c;
        int seq;
        double produzido, media;
        int automaticas;
        TAmostra esperado;
    };
    // Limit 1000 kg, 3 interval samples plus first and last: step 250.
    for (const Caso& c : {Caso{tudo, 1, 0, 0, 0, TAmostra::Seleciona},
                          Caso{tudo, 5, 200, 25, 1, TAmostra::Nao},
                          Caso{tudo, 11, 249.5, 25, 1, TAmostra::Seleciona},  // 249.5 rounds to the even 250
                          Caso{tudo, 11, 250, 25, 1, TAmostra::Seleciona},
                          Caso{tudo, 15, 480, 25, 2, TAmostra::Nao},        // second interval sample waits for 500
                          Caso{tudo, 16, 500, 25, 2, TAmostra::Seleciona},
                          Caso{tudo, 40, 975, 25, 4, TAmostra::Seleciona},  // the next average box fills the lot
                          Caso{TColeta{true, true, false, 3}, 5, 200, 25, 1, TAmostra::NaoRealizada},
                          Caso{TColeta{false, false, true, 1}, 5, 900, 25, 0, TAmostra::Nao}}) {
        // The count of automatic samples includes the first box, so the next threshold is that
        // count times 250: 250 after one, 500 after two. At 975 with four taken, 975 + 25 = 1000
        // selects the box as the last one. The NaoRealizada row differs from the second row only
        // in the third TColeta flag.
        TEntradaAmostra e;
        e.sequencia = c.seq;
        e.pesoProduzido = c.produzido;
        e.pesoLimite = 1000;
        e.media = c.media;
        e.quantidadeProduzir = 5000;
        e.amostrasAutomaticas = c.automaticas;
        EXPECT_EQ(SelecionaAmostra(c.c, e), c.esperado) << c.seq << " " << c.produzido;
    }
    // 248.5 rounds to the even 248, short of the step.
    TEntradaAmostra e;
    e.sequencia = 3;
    e.pesoLimite = 1000;
    e.quantidadeProduzir = 5000;
    e.amostrasAutomaticas = 1;
    e.pesoProduzido = 248.5;
    EXPECT_EQ(SelecionaAmostra(tudo, e), TAmostra::Nao);

    // Count and weight each end the lot alone: 4 of 4 does so at 100 kg, and 4975 + 25 reaches
    // 5000 at 1 of 4. With 4974 the sum is 4999, one short.
    EXPECT_TRUE(UltimaEtiquetaLote(4, 4, 100, 25, 5000));
    EXPECT_TRUE(UltimaEtiquetaLote(1, 4, 4975, 25, 5000));
    EXPECT_FALSE(UltimaEtiquetaLote(1, 4, 4974, 25, 5000));
}

TEST(RegrasCiclo, Formatos) {
    EXPECT_EQ(FormataKg(1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormataKg(1000000), QStringLiteral("1.000.000,00"));
    EXPECT_EQ(FormataNumero(121, QStringLiteral("00000000")), QStringLiteral("00000121"));
    EXPECT_EQ(FormataNumero(1, QStringLiteral("000")), QStringLiteral("001"));
    // The mask sets a minimum width: nine digits overflow the eight zeros and none is cut.
    EXPECT_EQ(FormataNumero(123456789, QStringLiteral("00000000")), QStringLiteral("123456789"));
    // Text in the mask that is not a zero is kept, and the number fills the zeros from the right.
    EXPECT_EQ(FormataNumero(42, QStringLiteral("CX-0000")), QStringLiteral("CX-0042"));
}

}  // namespace
}  // namespace station_test
