// The label job's validation of a box: each check's pass and failure with its exact
// message, the order of the checks, the pieces left to an order item, the closing of
// a generic order, and the balance of a traced reception.
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_RastreioOrigem.h"
#include "plantdb/PlantDatabase.h"
#include "platform/Error.h"
#include "support/LabelRows.h"
#include "support/ValidacaoRows.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>

using labels::TEtiqueta;
using labels::TGeraEtiquetaTesteira;
using platform::DateTime;
using testing_support::CaixaOrdem;
using testing_support::Mensagens;
using testing_support::PlantDb;

namespace {

// The messages break their lines with a lone carriage return, so the expected texts must do the
// same.
const QString CR = QStringLiteral("\r");

DateTime dia(int y, int m, int d, int h = 0, int min = 0, int s = 0) { return DateTime::fromDate(y, m, d, h, min, s); }

// Builds a plant in which one box passes every check, so that a case needs to change only what it
// tests. Requests come from base(), valida() runs the checks directly on the calling thread, and
// isolado() rolls back a case's database changes. Changing a number in SetUp or base() shifts the
// limits that many cases sit right on.
class ValidaEtiquetaTest : public testing_support::LabelBothTest {
protected:
    void SetUp() override {
        // The date cases are counted from this instant: an expiry at 07:15:42 today is still
        // valid, and the stock horizon ends on 18/12/2026.
        plant.freezeClock(dia(2026, 12, 15, 7, 15, 42));
        testing_support::insereParametroLote(plant, 1, QStringLiteral("1215"));
        // 20 heads deboned for order 1001; with the demo box of 8 pieces, 12 are left to item 10011.
        testing_support::insereOrdemProducao(plant, 501, 1001, 1);
        // The arguments after the plant are the deboning order, the product weighed and the number
        // of heads.
        testing_support::inserePesagensDesossa(plant, 501, 4, 20);
        // Family 1 (contra filé's) is made of material 50101: the product has a yield parameter.
        plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.FAMILIA_MATERIA_PRIMA (ID_FAMILIA_MATERIA_PRIMA, ID_FAMILIA, "
                                  "CODIGO_MATERIAL) VALUES (1, 1, 50101)"));
        // Traced item 77 of reception 9001: 100 kg received, 70 kg boxed from it.
        testing_support::insereRecepcao(plant, 9001, dia(2026, 12, 10));
        testing_support::insereItemRastreado(plant, 77, 9001, 1);
        // Item 79 gets no boxes, which makes it the traced item without a balance.
        testing_support::insereItemRastreado(plant, 79, 9001, 1);
        // This box names a reception and no order, so its 100 kg count as received. The next one
        // names an order and no reception, so its 70 kg count as produced. The balance is 30 kg.
        testing_support::insereCaixa(plant, CaixaOrdem(6001).doProduto(1).comPeso(100).rastreada(77).daRecepcao(1));
        testing_support::insereCaixa(
            plant, CaixaOrdem(6002).daOrdem(1002, 10021).doProduto(4, 3).comPeso(70).rastreada(77));
    }

    /// A box of contra filé for order 1001 that passes every check, with every check on.
    TEtiqueta base() {
        TEtiqueta e = testing_support::requisicaoDemo(50, porta(QStringLiteral("zebra.prn")));
        e.validaTesteira = true;
        e.validaPcPrdRastreabilidade = true;
        e.idTabelaPcp = 1001;
        e.idItemTabelaPcp = 10011;
        e.origemProcessoLinha = QStringLiteral("D");
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.validaTara = true;
        e.validaPeso = true;
        e.validaQtdMinima = true;
        e.qtdPcMinima = 6;
        e.validaQtdMaxima = true;
        // Equal to the 12 pieces left of the raw material, so a box of 13 breaks both limits. The
        // traced-pieces message is the one shown, as that check comes first.
        e.qtdPcMaxima = 12;
        e.validaIdiomaProduto = true;
        e.validaPesoMinimoMaximo = true;
        e.pesoMinimo = 15;
        e.pesoMaximo = 21.35L;
        e.validarDataValidade = true;
        // Together with producao = 1 this makes the yield parameter compulsory. Either one
        // switched off lets a product without it pass.
        e.utilizaRendimento = true;
        e.producao = 1;
        e.idRastreioOrigem = 77;
        return e;
    }

    static bool valida(const TEtiqueta& e) {
        TGeraEtiquetaTesteira job(e, false);
        // Validation reports a refusal by lowering this flag, so it has to be raised before the
        // call for the result to mean anything.
        job.validouEtq = true;
        job.ValidaEtiqueta();
        return job.validouEtq;
    }

    /// Runs a case on the database as the fixture left it; its changes are undone after.
    template <typename F>
    void isolado(F&& f) {
        // The transaction is never committed, so its destructor rolls back what f() did. It needs
        // a name: an unnamed temporary would end before f() runs.
        const db::Transaction caso(plant.connection());
        f();
    }

    /// The pieces left to item 10011 as the traced-pieces message reports them.
    QString restante() {
        TEtiqueta e = base();
        // Far more pieces than any step leaves, so the traced-pieces check must refuse the box and
        // state the remainder in its message.
        e.qtdPC = 100000;
        Mensagens m;
        EXPECT_FALSE(valida(e));
        // Takes what stands in the parentheses right after "possível", for example 12 from
        // "possível(12)". The earlier "(13)" follows another word and is not matched. With no
        // message, value(0) is an empty text and the caller sees "sem mensagem" instead of a
        // crash.
        const auto achado = QRegularExpression(QStringLiteral("possível\\(([^)]*)\\)")).match(m.textos().value(0));
        return achado.hasMatch() ? achado.captured(1) : QStringLiteral("sem mensagem");
    }
};

// One change to a valid box and what must come of it. A refusal with an empty mensagem is a case
// of its own: the box is invalid and nothing is shown.
struct Caso {
    const char* nome;
    // Gets both the request and the database, since some checks read the request and others the
    // plant's rows.
    std::function<void(TEtiqueta&, PlantDb&)> prepara;
    bool valido;
    QString mensagem;  // empty: no message
    // Compared only when a message is expected, so valid cases can leave it out.
    int fonte = 0;
};

TEST_P(ValidaEtiquetaTest, EachCheckPassesOrFailsWithItsMessage) {
    // Built from the limits in base(), 15 and 21.35, printed with three decimals and a decimal
    // comma.
    const QString pesoFaixa = QStringLiteral("Peso inválido!") + CR + QStringLiteral("Deve estar entre 15,000 Kg e 21,350 Kg");
    const QString validade = QStringLiteral("Data de Validade(14/12/2026) inválida!!");
    const Caso casos[] = {
        {"every check on, a valid box", [](TEtiqueta&, PlantDb&) {}, true, {}},
        {"weight at the minimum", [](TEtiqueta& e, PlantDb&) { e.pesoLiquido = 15; }, true, {}},
        // Net weights as the cycle makes them, read less tare: a hair off their limit in binary.
        {"net weight on the maximum after its tare",
         [](TEtiqueta& e, PlantDb&) {
             e.pesoMinimo = 1;
             e.pesoMaximo = 5.1;
             // In binary 5.2 - 0.1 comes out slightly above 5.1, so a plain comparison would
             // refuse a box that weighs exactly the maximum.
             e.pesoLiquido = 5.2 - 0.1;
         },
         true, {}},
        {"net weight on the minimum after its tare",
         [](TEtiqueta& e, PlantDb&) {
             e.pesoMinimo = 1.1;
             // The opposite case: 1.2 - 0.1 comes out slightly below 1.1 and must still count as
             // the minimum.
             e.pesoLiquido = 1.2 - 0.1;
         },
         true, {}},
        {"traced balance exactly the box",
         [](TEtiqueta& e, PlantDb& p) {
             testing_support::insereCaixa(p, CaixaOrdem(6100).daOrdem(1002).doProduto(4).comPeso(0.2).rastreada(77));
             // Raised so that the weight range lets 29.8 kg through and the traced balance alone
             // decides.
             e.pesoMaximo = 30;
             e.pesoLiquido = 29.8;  // 100 received less 70,2 produced
         },
         true, {}},
        {"production date on the last day of the stock horizon",
         [](TEtiqueta& e, PlantDb&) { e.dataProducao = dia(2026, 12, 18, 23); }, true, {}},
        {"expiry at this very second", [](TEtiqueta& e, PlantDb&) { e.dataValidade = dia(2026, 12, 15, 7, 15, 42); }, true, {}},
        {"origin T skips the order checks",
         [](TEtiqueta& e, PlantDb&) {
             // With origin D, the unknown order, the unknown lot, the missing pieces and the
             // unknown language would each refuse the box, as would 30 kg against a maximum of
             // 21.35. The weight still fits the traced balance of exactly 30 kg.
             e.origemProcessoLinha = QStringLiteral("T");
             e.idTabelaPcp = 999;
             e.numeroLote = 77;
             e.qtdPC = 0;
             e.idIdioma = 99;
             e.pesoLiquido = 30;
         },
         true, {}},
        {"origin T with the factory code",
         [](TEtiqueta& e, PlantDb&) {
             // Origin T demands a factory code once the barcode is to carry it. The same request
             // without the code is refused further down.
             e.origemProcessoLinha = QStringLiteral("T");
             e.imprimeCodigoFabricaCodBar = true;
             e.codigoFabricaCodBar = QStringLiteral("001");
         },
         true, {}},
        {"operation RP skips the order checks",
         [](TEtiqueta& e, PlantDb&) {
             // The order stays valid here. Only the lot, the pieces and the language are wrong,
             // and RP lets them pass.
             e.operacaoProcessoTela = QStringLiteral("RP");
             e.numeroLote = 77;
             e.qtdPC = 0;
             e.idIdioma = 99;
         },
         true, {}},
        {"operation RE skips the order-started check too",
         [](TEtiqueta& e, PlantDb& p) {
             // The history row inserted here is the one that refuses a normal box in "order
             // stopped by production control".
             e.operacaoProcessoTela = QStringLiteral("RE");
             p.exec(QStringLiteral("INSERT INTO TORVA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, "
                                   "ID_TABELA_PCP, SITUACAO, DATA_INICIO) VALUES (9, 1001, 'F', :1)"),
                    {db::Variant(dia(2026, 12, 15, 7))});
         },
         true, {}},
        {"no yield parameter needed for a box that is not production",
         [](TEtiqueta& e, PlantDb& p) {
             // Without the family's raw material the product has no yield parameter. That refuses
             // a box only when producao is 1.
             e.producao = 0;
             p.exec(QStringLiteral("DELETE FROM TORVA_PCP.FAMILIA_MATERIA_PRIMA"));
         },
         true, {}},
        {"a traced balance in another unit than kg",
         [](TEtiqueta& e, PlantDb& p) {
             e.idRastreioOrigem = 77;
             // The extra box brings the production to 99 kg, leaving 1 kg. The box passes all the
             // same, because the balance is enforced only for products measured in kg.
             p.exec(QStringLiteral("UPDATE TORVA_VEN.PRODUTO SET CODIGO_UNIDADE_MEDIDA = 'un' WHERE SEQUENCIAL_PRODUTO = 1"));
             testing_support::insereCaixa(p, CaixaOrdem(6100).daOrdem(1002).doProduto(4).comPeso(29).rastreada(77));
         },
         true, {}},
        {"a traced item with no box rows yet", [](TEtiqueta& e, PlantDb&) { e.idRastreioOrigem = 79; }, true, {}},

        {"more pieces than the raw material left", [](TEtiqueta& e, PlantDb&) { e.qtdPC = 13; }, false,
         QStringLiteral("Rastreabilidade Ativada para esta OP!") + CR + CR +
             QStringLiteral("Quantidade de Peças informada (13) ultrapassou a quantidade restante possível(12) em Relação "
                            "a Matéria Prima que Entrou na Produção!"),
         18},
        {"the pieces query fails: invalid without a message",
         [](TEtiqueta& e, PlantDb&) { e.dataBaseName = QStringLiteral("Base_Inexistente"); }, false, {}},
        {"origin T without the factory code",
         [](TEtiqueta& e, PlantDb&) {
             // The code is left unset, and the message names the production line where it has to
             // be registered.
             e.origemProcessoLinha = QStringLiteral("T");
             e.imprimeCodigoFabricaCodBar = true;
         },
         false,
         QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => 1"),
         20},
        {"unknown order", [](TEtiqueta& e, PlantDb&) { e.idTabelaPcp = 999; }, false,
         QStringLiteral("Ordem de Produção não informada!") + CR + QStringLiteral("É necessário Informar!"), 24},
        {"no order", [](TEtiqueta& e, PlantDb&) { e.idTabelaPcp = db::Variant(); }, false,
         QStringLiteral("Ordem de Produção não informada!") + CR + QStringLiteral("É necessário Informar!"), 24},
        {"unknown lot", [](TEtiqueta& e, PlantDb&) { e.numeroLote = 77; }, false, QStringLiteral("Informe o Lote!"), 35},
        {"blank product",
         [](TEtiqueta& e, PlantDb&) {
             // With the traced-pieces check off, the message comes from the product check. Three
             // blanks count as no product.
             e.validaPcPrdRastreabilidade = false;
             e.codigoProduto = QStringLiteral("   ");
         },
         false, QStringLiteral("Informe o Produto!"), 35},
        {"no pieces", [](TEtiqueta& e, PlantDb&) { e.qtdPC = 0; }, false, QStringLiteral("Informe a Quantidade de Peças!"), 35},
        {"negative tare", [](TEtiqueta& e, PlantDb&) { e.tara = -0.001L; }, false,
         QStringLiteral("Tara inválida, não pode ser negativa!"), 30},
        {"zero weight", [](TEtiqueta& e, PlantDb&) { e.pesoLiquido = 0; }, false,
         QStringLiteral("Peso inválido!") + CR + QStringLiteral("Peso 0(zerado)!"), 30},
        {"fewer pieces than the minimum", [](TEtiqueta& e, PlantDb&) { e.qtdPC = 5; }, false,
         QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!") + CR + QStringLiteral("( Mínimo: 6 )"),
         20},
        {"more pieces than the maximum", [](TEtiqueta& e, PlantDb&) { e.qtdPcMaxima = 7; }, false,
         QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 7 )"), 20},
        {"paused item",
         [](TEtiqueta&, PlantDb& p) {
             p.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'P' WHERE ID_ITEM_TABELA_PCP = 10011"));
         },
         false, QStringLiteral("Item em Pausa!"), 35},
        {"concluded item",
         [](TEtiqueta&, PlantDb& p) {
             p.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C' WHERE ID_ITEM_TABELA_PCP = 10011"));
         },
         false, QStringLiteral("Item já concluído!"), 35},
        {"item with manual production",
         [](TEtiqueta&, PlantDb& p) {
             // Any quantity entered by hand blocks the item, even half a unit.
             p.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIDA = 0.5 WHERE ID_ITEM_TABELA_PCP = 10011"));
         },
         false,
         QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto 10101 e OP 1001 !"), 18},
        {"no description in the label language", [](TEtiqueta& e, PlantDb&) { e.idIdioma = 99; }, false,
         QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20},
        {"no label language", [](TEtiqueta& e, PlantDb&) { e.idIdioma = db::Variant(); }, false,
         QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20},
        {"a language that is not a number", [](TEtiqueta& e, PlantDb&) { e.idIdioma = QStringLiteral("14 OR 1=1"); },
         false, QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20},
        {"weight just above the maximum", [](TEtiqueta& e, PlantDb&) { e.pesoLiquido = 21.351L; }, false, pesoFaixa, 23},
        {"weight just below the minimum", [](TEtiqueta& e, PlantDb&) { e.pesoLiquido = 14.999L; }, false, pesoFaixa, 23},
        {"production date a day past the stock horizon", [](TEtiqueta& e, PlantDb&) { e.dataProducao = dia(2026, 12, 19); },
         false,
         QStringLiteral("Data de Produção(19/12/2026) inválida!!") + CR +
             QStringLiteral("A maior data possível setada nos parâmetros de Materiais (parâmetro \"Dias Futuro Estoque\") é "
                            "18/12/2026.") +
             CR + QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de Produção."),
         20},
        {"expiry today without a time", [](TEtiqueta& e, PlantDb&) { e.dataValidade = dia(2026, 12, 15); }, false,
         QStringLiteral("Data de Validade(15/12/2026) inválida!!"), 20},
        {"origin T still checks the expiry",
         [](TEtiqueta& e, PlantDb&) {
             // The unknown order shows that the order checks are skipped, while the expiry is
             // still compared with the clock. The message gives the date without its time, so
             // 23:59 does not appear in it.
             e.origemProcessoLinha = QStringLiteral("T");
             e.idTabelaPcp = 999;
             e.dataValidade = dia(2026, 12, 14, 23, 59);
         },
         false, validade, 20},
        {"operation RP still checks the expiry",
         [](TEtiqueta& e, PlantDb&) {
             // Midnight on the 14th gives the same text as 23:59 in the case above.
             e.operacaoProcessoTela = QStringLiteral("RP");
             e.dataValidade = dia(2026, 12, 14);
         },
         false, validade, 20},
        {"order stopped by production control",
         [](TEtiqueta&, PlantDb& p) {
             // Status 'F' from 07:00 on, a quarter of an hour before the frozen clock, marks the
             // order as not running.
             p.exec(QStringLiteral("INSERT INTO TORVA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, "
                                   "ID_TABELA_PCP, SITUACAO, DATA_INICIO) VALUES (9, 1001, 'F', :1)"),
                    {db::Variant(dia(2026, 12, 15, 7))});
         },
         false, QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25},
        {"no yield parameter",
         [](TEtiqueta& e, PlantDb& p) {
             // The code goes into the message trimmed.
             e.codigoProduto = QStringLiteral("10101 ");
             // The check under test is the yield one, so the traced-pieces check is kept out of
             // its way.
             e.validaPcPrdRastreabilidade = false;
             p.exec(QStringLiteral("DELETE FROM TORVA_PCP.FAMILIA_MATERIA_PRIMA"));
         },
         false,
         QStringLiteral("Rendimento ativado!!!") + CR +
             QStringLiteral("Produto 10101 não possui \"parâmetro de rendimento\" cadastrado.") + CR +
             QStringLiteral("Processo abortado!"),
         25},
        {"traced balance short of the box",
         [](TEtiqueta&, PlantDb& p) {
             // Production rises from 70 to 80 kg, the figure in the message. The 20 kg left of the
             // 100 received are less than the box weighs.
             testing_support::insereCaixa(p, CaixaOrdem(6100).daOrdem(1002).doProduto(4).comPeso(10).rastreada(77));
         },
         false,
         QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 100,00 Kg, Quantidade Produzida "
                        "80,00 Kg. Ordem de Recebimento 9001 de 10/12/2026 ID. Rastreio: 77"),
         18},
        {"several failures: only the first is shown",
         [](TEtiqueta& e, PlantDb&) {
             // Each of the three values is refused in a case of its own above. Together they show
             // that validation stops at the first failure, and that the pieces are checked before
             // the language and the expiry.
             e.qtdPC = 0;
             e.idIdioma = 99;
             e.dataValidade = dia(2026, 12, 1);
         },
         false, QStringLiteral("Informe a Quantidade de Peças!"), 35},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        isolado([&] {
            // A fresh request for each case, since prepara changes it in place.
            TEtiqueta e = base();
            c.prepara(e, plant);
            // Created after prepara, so the list holds only what the validation shows.
            Mensagens m;
            EXPECT_EQ(valida(e), c.valido);
            if (c.mensagem.isEmpty()) {
                EXPECT_TRUE(m.lista().isEmpty()) << m.textos().join(u'|').toStdString();
            } else {
                // Guards the index below. A failed ASSERT leaves only this lambda, so the
                // remaining cases still run.
                ASSERT_EQ(m.lista().size(), 1) << m.textos().join(u'|').toStdString();
                EXPECT_EQ(m.lista()[0].texto, c.mensagem);
                EXPECT_EQ(m.lista()[0].fonte, c.fonte);
                EXPECT_TRUE(m.lista()[0].som);
            }
        });
    }
}

TEST_P(ValidaEtiquetaTest, AnItemQueryFailureShowsTheDatabaseError) {
    // Renaming a column the item query reads makes that query fail while the table and its rows
    // stay in place.
    plant.exec(QStringLiteral("ALTER TABLE TORVA_PCP.ITEM_TABELA_PCP RENAME COLUMN QUANTIDADE_PRODUZIDA TO PRODUZIDA"));
    Mensagens m;
    EXPECT_FALSE(valida(base()));
    ASSERT_EQ(m.lista().size(), 1);
    // Only the missing column's name is looked for, in any case, because the rest of the text
    // depends on the database.
    EXPECT_TRUE(m.lista()[0].texto.contains(QStringLiteral("quantidade_produzida"), Qt::CaseInsensitive))
        << m.lista()[0].texto.toStdString();
    EXPECT_EQ(m.lista()[0].fonte, 12);
}

/// Each step adds rows and states what is left of item 10011 (factor 2) afterwards.
TEST_P(ValidaEtiquetaTest, PiecesLeftFollowTheHeadsInAndTheBoxesOut) {
    using testing_support::insereCaixa;
    using testing_support::insereCarcaca;
    auto sql = [&](const char* s) { plant.exec(QString::fromUtf8(s)); };
    // A line of another type than deboning: weighings on it must not count, while the carcass step
    // below uses it for the ones that do.
    testing_support::insereLinha(plant, 9, QStringLiteral("M"));
    const DateTime programacao = dia(2026, 12, 15);
    struct Passo {
        // The steps are cumulative and are not rolled back, so each expected value includes the
        // rows of the steps before it. Reordering or removing one changes the results after it.
        // The first gives 20 heads x 2 - 8 pieces = 32.
        const char* nome;
        std::function<void()> faz;
        // Text as the message prints it: a decimal comma, two decimals at most and none for a
        // whole number.
        const char* restante;
    } passos[] = {
        {"20 heads deboned, 8 pieces boxed", [&] { sql("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET FATOR_RASTREABILIDADE_DESOSSA = 2 WHERE ID_ITEM_TABELA_PCP = 10011"); }, "32"},
        {"weighings off the deboning line or of another order do not count",
         [&] {
             testing_support::insereOrdemProducao(plant, 502, 1001, 9);
             testing_support::inserePesagensDesossa(plant, 502, 4, 5);
             testing_support::insereOrdemProducao(plant, 503, 1002, 1);
             testing_support::inserePesagensDesossa(plant, 503, 4, 5);
         },
         "32"},
        {"weighings of raw material and of other products both count",
         [&] {
             // Makes product 4, the one first weighed, a raw material of group 1, while the three
             // new heads are of product 5. Both count: 23 x 2 - 8 = 38.
             sql("INSERT INTO TORVA_PCP.GRUPO_MATERIA_PRIMA (ID_GRUPO_MATERIA_PRIMA, ID_GRUPO, SEQUENCIAL_PRODUTO) VALUES (1, 1, 4)");
             testing_support::inserePesagensDesossa(plant, 501, 5, 3);
         },
         "38"},
        {"boxes of the product in the order",
         [&] {
             // Two pieces leave 38 - 2 = 36. The 50 pieces of the next box name the same item but
             // order 1002, so they are not taken off.
             insereCaixa(plant, CaixaOrdem(7001).daOrdem(1001, 10011).doProduto(1, 2));
             insereCaixa(plant, CaixaOrdem(7002).daOrdem(1002, 10011).doProduto(1, 50));
         },
         "36"},
        {"boxes of the group through their items' factors",
         [&] {
             // Pieces of other items are turned into heads by their own factor and then into
             // pieces of this item by its factor 2. One piece at factor 3 takes 2/3. Factor 0
             // works as 1, so two pieces take 4: 36 - 0.67 - 4 = 31.33.
             sql("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET FATOR_RASTREABILIDADE_DESOSSA = 3 WHERE ID_ITEM_TABELA_PCP = 10012");
             sql("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET FATOR_RASTREABILIDADE_DESOSSA = 0 WHERE ID_ITEM_TABELA_PCP = 10013");
             insereCaixa(plant, CaixaOrdem(7003).daOrdem(1001, 10012).doProduto(2, 1));
             insereCaixa(plant, CaixaOrdem(7004).daOrdem(1001, 10013).doProduto(3, 2));
             // Product 2 is not the product of item 10013, so these nine pieces are left out.
             insereCaixa(plant, CaixaOrdem(7005).daOrdem(1001, 10013).doProduto(2, 9));
         },
         "31,33"},
        {"the busiest product of a group made from this product",
         [&] {
             // Product 1 now goes into group 2, where product 4 has 3 pieces and product 5 has 2 +
             // 2 = 4. Only the larger sum is taken off, not all 7: 31.33 - 4 = 27.33.
             sql("INSERT INTO TORVA_PCP.FAMILIA_COMPOSICAO_PRODUTO (ID_FAMILIA_COMPOSICAO_PRODUTO, SEQUENCIAL_PRODUTO, ID_GRUPO) VALUES (1, 1, 2)");
             insereCaixa(plant, CaixaOrdem(7006).daOrdem(1001, 10021).doProduto(4, 3));
             insereCaixa(plant, CaixaOrdem(7007).daOrdem(1001, 10022).doProduto(5, 2));
             insereCaixa(plant, CaixaOrdem(7008).daOrdem(1001, 10022).doProduto(5, 2));
         },
         "27,33"},
        {"products made from this product's group",
         [&] {
             // The link the other way round: product 6 is made from group 1, to which product 1
             // belongs. Its single piece leaves 26.33.
             sql("INSERT INTO TORVA_PCP.FAMILIA_COMPOSICAO_PRODUTO (ID_FAMILIA_COMPOSICAO_PRODUTO, SEQUENCIAL_PRODUTO, ID_GRUPO) VALUES (2, 6, 1)");
             insereCaixa(plant, CaixaOrdem(7009).daOrdem(1001, 10032).doProduto(6, 1));
         },
         "26,33"},
        {"carcasses of the order's day for an item without sales order",
         [&] {
             // Carcasses 1 and 2 count and add 2 x 2 = 4 pieces, giving 30.33.
             insereCarcaca(plant, 1, programacao, 9, QStringLiteral("EX"));
             // Adding 0.6 of a day makes it 14:24 on the same date, so the day has to be compared
             // without its time.
             insereCarcaca(plant, 2, programacao + 0.6, 9, QStringLiteral("NR"));
             insereCarcaca(plant, 3, programacao - 1, 9, QStringLiteral("EX"));
             insereCarcaca(plant, 4, programacao, 1, QStringLiteral("EX"));
             insereCarcaca(plant, 5, programacao, 9, QStringLiteral("EX"), 2);
         },
         "30,33"},
        {"each carcass counts once however many default domestic destinations",
         [&] {
             // A second destination that fits the default would double the carcasses if they were
             // counted per matching row, giving 34.33 instead of 30.33.
             sql("INSERT INTO TORVA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA, MERCADO_INTERNO, TIPO_DESTINO, MODELO_RASTREABILIDADE) VALUES (3, 'MI2', 1, 'D', 'N')");
         },
         "30,33"},
        {"a sales order whose destination traces 'S' takes only EX carcasses",
         [&] { sql("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET ID_ORDEM_VENDA = 7001 WHERE ID_ITEM_TABELA_PCP = 10011"); }, "28,33"},
        {"a destination tracing 'N' takes EX and NR",
         [&] { sql("UPDATE TORVA_PEC.DESTINO_ABATE SET MODELO_RASTREABILIDADE = 'N' WHERE ID_DESTINO_ABATE = 2"); }, "30,33"},
    };
    // The two last steps turn on the destination of the sales order: with 'S' only the EX carcass
    // counts, 26.33 + 2 = 28.33, and with 'N' the NR one comes back.
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.nome);
        p.faz();
        EXPECT_EQ(restante(), QString::fromUtf8(p.restante));
    }
}

// Validation also writes here: a box that takes a generic order's item past its target plus
// tolerance sets the item to 'C'. Reaching the target exactly leaves it open.
TEST_P(ValidaEtiquetaTest, GenericOrderIsConcludedByTheBoxThatPassesItsTarget) {
    struct Caso {
        const char* unidade;
        // With 40 and 5 % the limit is 42 kg. The stored 20.35 plus 21.35 make 41.70 and stay
        // below, while plus 21.70 they make 42.05 and conclude the item. By units, two boxes pass
        // 1.5 but only equal 2.
        double produzir, tolerancia;
        long double peso;
        const char* situacao;
    } casos[] = {
        // The demo box of 20,350 kg is already in; the target is 40 kg plus 5 %.
        {"KG", 40, 5, 21.35L, "A"},
        {"KG", 40, 5, 21.70L, "C"},
        // By units: one box in, this one makes two.
        {"U", 1, 50, 21.35L, "C"},
        {"U", 2, 0, 21.35L, "A"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.unidade) + " " + std::to_string(c.produzir));
        // Each case needs the item open and only the demo box stored, so the conclusion written by
        // one must be undone before the next.
        isolado([&] {
            plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = :1, TOLERANCIA = :2 "
                                      "WHERE ID_ITEM_TABELA_PCP = 10011"),
                       {c.produzir, c.tolerancia});
            TEtiqueta e = base();
            e.OrdemProducaoGenerica = true;
            // Decides whether the target is measured in weight or in boxes.
            e.unidadeMedidaProduto = QString::fromLatin1(c.unidade);
            e.pesoLiquido = c.peso;
            // The 21.70 kg box is over the usual maximum of 21.35 and would be refused before the
            // target mattered.
            e.pesoMaximo = 25;
            Mensagens m;
            EXPECT_TRUE(valida(e));
            EXPECT_TRUE(m.lista().isEmpty()) << m.textos().join(u'|').toStdString();
            EXPECT_EQ(plant.scalar(QStringLiteral("SELECT SITUACAO FROM TORVA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = 10011"))
                          .toString(),
                      QString::fromLatin1(c.situacao));
            // No other item of the order is touched.
            EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.ITEM_TABELA_PCP"), QStringLiteral("SITUACAO = 'C'")),
                      c.situacao == std::string("C") ? 1 : 0);
        });
    }
}

// Received weight comes from the boxes that name a reception, produced weight from those that name
// an order, and the balance is the difference.
TEST_P(ValidaEtiquetaTest, BuscaRastreioOrigemBalancesReceivedAgainstProduced) {
    using testing_support::insereCaixa;
    // Neither a return nor a row without an order counts as produced.
    insereCaixa(plant, CaixaOrdem(6003).daOrdem(1002).doProduto(4).comPeso(50).rastreada(77).devolvida(3));
    insereCaixa(plant, CaixaOrdem(6004).doProduto(4).comPeso(5).rastreada(77));
    // A second reception box of the same item, which shows that the received weights are summed:
    // 100 + 12.5 = 112.5.
    insereCaixa(plant, CaixaOrdem(6005).doProduto(1).comPeso(12.5).rastreada(77).daRecepcao(2));
    // The last argument marks the item as ignored. Its 40 kg received must not give a balance.
    testing_support::insereItemRastreado(plant, 78, 9001, 1, true);
    insereCaixa(plant, CaixaOrdem(6006).doProduto(1).comPeso(40).rastreada(78).daRecepcao(1));

    // One record serves every call below, so the first pass of the loop starts with item 77's
    // figures and shows that they are cleared.
    labels::TRastreioOrigem r;
    labels::BuscaRastreioOrigem(r, 77);
    EXPECT_EQ(r.idOrdemRecebimento, 9001);
    EXPECT_EQ(r.dataRecebimento, dia(2026, 12, 10));
    EXPECT_EQ(r.idRastreioOrigem, 77);
    EXPECT_DOUBLE_EQ(r.pesoRecepcionado, 112.5);
    // Only box 6002 is left: the 50 kg were returned and the 5 kg have no order. The balance is
    // 112.5 - 70 = 42.5.
    EXPECT_DOUBLE_EQ(r.pesoProduzido, 70);
    EXPECT_DOUBLE_EQ(r.saldoProduzir, 42.5);
    EXPECT_EQ(r.unidadeMedida, QStringLiteral("KG"));

    // Ignored, without box rows, or unknown: an empty balance, whatever the record held.
    for (double item : {78.0, 79.0, 4242.0}) {
        SCOPED_TRACE(item);
        labels::BuscaRastreioOrigem(r, item);
        EXPECT_EQ(r.idOrdemRecebimento, 0);
        EXPECT_EQ(r.idRastreioOrigem, 0);
        EXPECT_EQ(r.pesoRecepcionado, 0);
        EXPECT_EQ(r.saldoProduzir, 0);
        EXPECT_TRUE(r.unidadeMedida.isEmpty());
    }

    // A failed query must throw instead of giving the empty balance of an unknown item. The drop
    // comes last because the calls above need the table.
    plant.exec(QStringLiteral("DROP TABLE TORVA_PCP.RECEPCAO_ITEM_RASTREADO"));
    EXPECT_THROW(labels::BuscaRastreioOrigem(r, 77), platform::Error);
}

// Runs the whole job, where the other tests call the validation directly, and looks at the printer
// port to see whether anything was printed.
TEST_P(ValidaEtiquetaTest, TheJobPrintsOnlyTheBoxesThatPassValidation) {
    // The template prints the query's column A, here the box number, followed by a bar.
    testing_support::insereLayoutZPL(plant, 50, QStringLiteral("SELECT :NUMERO_CAIXA A FROM DUAL"), QStringLiteral("<<A>>|"));
    Mensagens m;
    TEtiqueta recusada = base();
    recusada.dataValidade = dia(2026, 12, 1);
    // Each job writes to a port file of its own, so the output of one cannot be taken for the
    // other's.
    recusada.portaImpressora = porta(QStringLiteral("recusada.prn"));
    // The refused job is waited for before the next starts, so the two do not overlap. The lambda
    // keeps the job's flag for as long as it is polled.
    ASSERT_TRUE(testing_support::esperaAte([f = TGeraEtiquetaTesteira::CriarEtq(recusada, false)] { return f->load(); }));
    TEtiqueta aceita = base();
    aceita.portaImpressora = porta(QStringLiteral("aceita.prn"));
    ASSERT_TRUE(testing_support::esperaAte([f = TGeraEtiquetaTesteira::CriarEtq(aceita, false)] { return f->load(); }));

    // One text in all: the refused box reports its expiry and the accepted one stays silent.
    EXPECT_EQ(m.textos(), QStringList{QStringLiteral("Data de Validade(01/12/2026) inválida!!")});
    // The file does not even exist, so the refused job did not open its port.
    EXPECT_FALSE(QFile::exists(porta(QStringLiteral("recusada.prn"))));
    EXPECT_EQ(testing_support::leArquivo(porta(QStringLiteral("aceita.prn"))), QByteArray("00000121001|\r\n"));
}

INSTANTIATE_ON_BOTH_BACKENDS(ValidaEtiquetaTest);

}  // namespace
