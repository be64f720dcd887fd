// The label job's box record and its undo: what the record holds, its companions, the
// slaughter-lot shares, the carcass mark, and that an undone box leaves nothing behind
// whichever step failed.
#include "dialogs/U_MensagemPadrao.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_GeraEtiquetaProducao_LoteEntrada.h"
#include "plantdb/PlantDatabase.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "support/FalhaNaGravacao.h"
#include "support/LabelRows.h"
#include "support/LoteEntradaRows.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

using labels::TEtiqueta;
using labels::TGeraEtiquetaTesteira;
using platform::DateTime;
using testing_support::esperaAte;
using testing_support::LabelBothTest;
using testing_support::Mensagens;
using testing_support::vestigiosDaCaixa;

namespace {

const DateTime kAgora = DateTime::fromDate(2026, 12, 15, 7, 15, 42);
const QString kFalhaGravacao = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r");

class LoteEntradaTest : public LabelBothTest {
protected:
    LoteEntradaTest() { plant.freezeClock(kAgora); }

    /// A request that records its box (layout 70, a field layout, printed to zebra.prn).
    TEtiqueta requisicao() {
        TEtiqueta e = testing_support::requisicaoDemo(70, zebra());
        e.geraLoteEntrada = true;
        e.geraProducaoAutomatica = true;
        e.tipoMovimento = 101;
        e.especieMovimento = QStringLiteral("PRD");
        e.idParametroLote = 3;
        e.tipoEmbalagem = 1;
        e.tara = 1;
        e.idTabelaPcp = 1001;
        e.idItemTabelaPcp = 10011;
        e.codigoSif = QStringLiteral("4507");
        e.PreEtiquetaID = 100002;
        e.PreEtiquetaQtdePecas = 8;
        e.PreEtiquetasLeitura = QStringLiteral("R");
        return e;
    }
    /// A job that is not started, its box already valid.
    std::unique_ptr<TGeraEtiquetaTesteira> job(const TEtiqueta& e) {
        auto j = std::make_unique<TGeraEtiquetaTesteira>(e, false);
        j->validouEtq = true;
        return j;
    }
    QString zebra() const { return porta(QStringLiteral("zebra.prn")); }
    db::Variant valor(const QString& sql, const std::vector<db::Variant>& v = {}) { return plant.scalar(sql, v); }
    /// The box number last drawn, its box kept or undone.
    int ultimoLoteEntrada() {
        if (plant.backend() == testing_support::Backend::Sqlite)
            return valor(QStringLiteral("SELECT LAST_VALUE FROM PLANT_SEQUENCES WHERE NAME = 'TORVA_PCP__SQ_LOTE_ENTRADA'")).toInt();
        return valor(QStringLiteral("SELECT LAST_VALUE FROM TORVA_PCP.SQ_LOTE_ENTRADA")).toInt();
    }
    QString flagsCaixa5001() {
        return valor(QStringLiteral("SELECT REPROCESSAMENTO || '/' || CANCELADO FROM TORVA_PCP.LOTE_ENTRADA "
                                    "WHERE ID_LOTE_ENTRADA = 5001"))
            .toString();
    }

    Mensagens mensagens;
};

TEST_P(LoteEntradaTest, BoxRecordHoldsTheRequestWithNullForZeroIds) {
    struct Caso {
        double pesoPadraoReal, idProcesso, idRecipiente;
        db::Variant recepcao, rastreio;
        const char* esperado;  // the five columns as text, "-" for Null
    } casos[] = {
        {0, 0, 0, 0, db::Variant(), "-|-|-|-|-"},
        {21.5, 7, 4, 31, 32, "21.5|7|4|31|32"},
    };
    for (const Caso& c : casos) {
        TEtiqueta e = requisicao();
        e.pesoPadraoReal = c.pesoPadraoReal;
        e.idProcesso = c.idProcesso;
        e.idRecipienteIndustrial = c.idRecipiente;
        e.idRecepcaoOrigem = c.recepcao;
        e.idRastreioOrigem = c.rastreio;
        e.dataProducao = DateTime::fromDate(2026, 12, 15, 9, 30);
        e.dataAbate = DateTime::fromDate(2026, 12, 13);
        e.sexo = QStringLiteral("M");
        e.agruparProcesso = QStringLiteral("S");
        e.utilizaProcessoProducao = true;
        e.qtdeVara = 2;
        auto j = job(e);
        j->InsereLoteEntrada();
        const int id = ultimoLoteEntrada();
        EXPECT_EQ(j->etiqueta.idLoteEntradaGerado.toInt(), id);
        auto coluna = [&](const char* nome) {
            const db::Variant v = valor(QStringLiteral("SELECT %1 FROM TORVA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :1")
                                            .arg(QString::fromLatin1(nome)),
                                        {id});
            return v.isNull() ? QStringLiteral("-") : v.toString();
        };
        EXPECT_EQ(QStringList({coluna("PESO_PADRAO_REAL"), coluna("ID_PROCESSO"), coluna("ID_RECIPIENTE_INDUSTRIAL"),
                               coluna("ID_RECEPCAO_ORIGEM"), coluna("ID_RASTREIO_ORIGEM")})
                      .join(u'|'),
                  QString::fromLatin1(c.esperado));
        EXPECT_EQ(QStringList({coluna("NUMERO_CAIXA"), coluna("SEQUENCIAL_PRODUTO"), coluna("PESO"),
                               coluna("TIPO_MOVIMENTO"), coluna("ESPECIE_MOVIMENTO"), coluna("QUANTIDADE"),
                               coluna("PRODUCAO"), coluna("ID_TABELA_PCP"), coluna("ID_IDIOMA"), coluna("SEXO"),
                               coluna("AGRUPARPROCESSO"), coluna("UTILIZA_PROCESSO_PRODUCAO"), coluna("QTDE_VARA"),
                               coluna("NOME_TERMINAL"), coluna("CODIGO_SIF"), coluna("ID_LINHA_PRODUCAO")})
                      .join(u'|'),
                  QStringLiteral("00000121001|1|21.35|101|PRD|8|0|1001|14|M|S|1|2|ESTACAO01|4507|1"));
        // Dates without their time of day, except the slaughter date as given.
        EXPECT_EQ(valor(QStringLiteral("SELECT DATA_PRODUCAO FROM TORVA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :1"), {id})
                      .toDateTime(),
                  DateTime::fromDate(2026, 12, 15));
        EXPECT_EQ(valor(QStringLiteral("SELECT DATA_VALIDADE FROM TORVA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :1"), {id})
                      .toDateTime(),
                  DateTime::fromDate(2027, 3, 15));
        EXPECT_EQ(valor(QStringLiteral("SELECT DATA_ABATE FROM TORVA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :1"), {id})
                      .toDateTime(),
                  DateTime::fromDate(2026, 12, 13));
    }
}

TEST_P(LoteEntradaTest, AutomaticProductionRowCarriesTheLineString) {
    auto j = job(requisicao());
    j->etiqueta.dataProducao = DateTime::fromDate(2026, 12, 15, 9, 30);
    j->InsereLoteEntrada();
    db::TQuery q;
    q.setSql(QStringLiteral("SELECT ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, ID_TABELA_PCP, STRING_PLC, MENSAGEM_ERRO, "
                            "ORIGEM_AUTOMATICA, USUARIO_CRIACAO, DATA_CRIACAO, DATA_PRODUCAO "
                            "FROM TORVA_PCP.PRODUCAO_AUTOMATICA WHERE ID_LOTE_ENTRADA = :ID"));
    q.paramByName(QStringLiteral("ID")).setValue(j->etiqueta.idLoteEntradaGerado);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    auto campo = [&](const char* nome) { return q.fieldByName(QString::fromLatin1(nome)); };
    EXPECT_EQ(campo("ID_PRE_ETIQUETA").asInteger(), 100002);
    EXPECT_EQ(campo("ID_LINHA_PRODUCAO").asInteger(), 1);
    EXPECT_EQ(campo("ID_TABELA_PCP").asInteger(), 1001);
    EXPECT_EQ(campo("STRING_PLC").asString(), QStringLiteral("R%08%21350g"));
    EXPECT_EQ(campo("MENSAGEM_ERRO").asString(), QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
    EXPECT_EQ(campo("ORIGEM_AUTOMATICA").asInteger(), 0);
    EXPECT_EQ(campo("USUARIO_CRIACAO").asString(), QStringLiteral("TORVA"));
    EXPECT_EQ(campo("DATA_CRIACAO").asDateTime(), kAgora);
    EXPECT_EQ(campo("DATA_PRODUCAO").asDateTime(), DateTime::fromDate(2026, 12, 15, 9, 30));
    // The reading stays the request's own for the boxes after this one.
    EXPECT_EQ(j->etiqueta.PreEtiquetasLeitura, QStringLiteral("R"));

    struct Caso {
        const char* leitura;
        double pecas;
        labels::Extended peso;
        const char* esperado;
    } casos[] = {{"R", 7, 10.5L, "R%07%10500g"},
                 {"0000101010000100002R1012", 12, 21.35L, "0000101010000100002R1012%12%21350g"},
                 {"", 3, 0.0125L, "%03%12,5g"}};
    for (const Caso& c : casos) {
        TEtiqueta e;
        e.mostraMensagem = dialogs::MostraMensagemPadrao;
        e.PreEtiquetasLeitura = QString::fromLatin1(c.leitura);
        e.PreEtiquetaQtdePecas = c.pecas;
        e.pesoLiquido = c.peso;
        EXPECT_EQ(labels::StringPlcEtiqueta(e), QString::fromLatin1(c.esperado));
    }
}

TEST_P(LoteEntradaTest, InternalLabelsAreLinkedAndTheirQueryReopened) {
    testing_support::insereEtiquetaInterna(plant, 1);
    testing_support::insereEtiquetaInterna(plant, 2);
    testing_support::insereEtiquetaInterna(plant, 3, 5001);
    db::TQuery internas;
    internas.setSql(QStringLiteral("SELECT ID_ETIQUETA_INTERNA ID FROM TORVA_PCP.ETIQUETA_INTERNA "
                                   "WHERE ID_LOTE_ENTRADA IS NULL ORDER BY 1"));
    internas.open();
    ASSERT_EQ(internas.recordCount(), 2);
    TEtiqueta e = requisicao();
    e.Q_EtiquetaInterna = &internas;
    auto j = job(e);
    j->InsereLoteEntrada();
    const int id = ultimoLoteEntrada();
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.ETIQUETA_INTERNA"), QStringLiteral("ID_LOTE_ENTRADA = %1").arg(id)), 2);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.ETIQUETA_INTERNA"), QStringLiteral("ID_LOTE_ENTRADA = 5001")), 1);
    EXPECT_TRUE(internas.active());
    EXPECT_TRUE(internas.isEmpty());  // read again: both are linked now

    // A closed query links nothing.
    testing_support::insereEtiquetaInterna(plant, 4);
    internas.close();
    job(e)->InsereLoteEntrada();
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.ETIQUETA_INTERNA"), QStringLiteral("ID_LOTE_ENTRADA IS NULL")), 1);
}

TEST_P(LoteEntradaTest, ReprocessingMovesTheEarlierBoxOutAndItsUndoPutsItBack) {
    TEtiqueta e = requisicao();
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 5001;
    auto j = job(e);
    j->InsereLoteEntrada();
    EXPECT_EQ(flagsCaixa5001(), QStringLiteral("1/1"));
    db::TQuery mov;
    mov.setSql(QStringLiteral("SELECT ENTRADA_SAIDA || '|' || NUMERO_CAIXA || '|' || SEQUENCIAL_PRODUTO || '|' || "
                              "CODIGO_ALMOXARIFADO || '|' || PESO || '|' || ID_LOTE_ENTRADA_ORIGEM || '|' || "
                              "TIPO_MOVIMENTO || '|' || ESPECIE_MOVIMENTO || '|' || NVL(ID_PALLET, 0) M "
                              "FROM TORVA_PCP.CONTA_CORRENTE_LOTE WHERE ID_LOTE_ENTRADA = 5001"));
    mov.open();
    ASSERT_EQ(mov.recordCount(), 1);
    EXPECT_EQ(mov.fieldByName(QStringLiteral("M")).asString(), QStringLiteral("S|00000120001|1|10|20.35|5001|101|PRD|0"));

    j->DesfazLoteEntrada(QStringLiteral("04-Falha na impressão"));
    EXPECT_EQ(flagsCaixa5001(), QStringLiteral("0/0"));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.CONTA_CORRENTE_LOTE")), 0);
    EXPECT_EQ(vestigiosDaCaixa(plant, j->etiqueta.idLoteEntradaGerado), QStringList());
    EXPECT_EQ(valor(QStringLiteral("SELECT MOTIVO || '|' || NUMERO_CAIXA || '|' || USUARIO_CRIACAO "
                                   "FROM TORVA_PCP.LOTE_ENTRADA_NAO_IMPRESSO WHERE ID_LOTE_ENTRADA = :1"),
                    {j->etiqueta.idLoteEntradaGerado})
                  .toString(),
              QStringLiteral("04-Falha na impressão|00000121001|TORVA"));
    EXPECT_EQ(valor(QStringLiteral("SELECT TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao FROM DUAL")).toInt(), 0);
}

TEST_P(LoteEntradaTest, UndoOfAFailedRecordLeavesOtherMovementsOfTheEarlierBoxAlone) {
    // A movement of the earlier box made today, before this request.
    plant.exec(QStringLiteral("SELECT TORVA_PCP.pkg_conta_corrente_lote.incluir(5001, NULL, NULL, NULL, NULL, NULL, 1, 10, "
                              "'00000120001', :1, 20.35, 5001, 101, 'PRD', NULL, 'E', 0) FROM DUAL"),
               {DateTime::fromDate(2026, 12, 15)});
    testing_support::FalhaNaGravacao falha(plant, QStringLiteral("INSERT"), QStringLiteral("TORVA_PCP"),
                                           QStringLiteral("PRODUCAO_AUTOMATICA"), {}, QStringLiteral("log indisponível"));
    TEtiqueta e = requisicao();
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 5001;
    auto j = job(e);
    EXPECT_THROW(j->InsereLoteEntrada(), platform::Abort);
    EXPECT_EQ(mensagens.textos(), QStringList{kFalhaGravacao + QStringLiteral("log indisponível")});
    EXPECT_EQ(mensagens.lista()[0].fonte, 12);
    EXPECT_EQ(flagsCaixa5001(), QStringLiteral("0/0"));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.CONTA_CORRENTE_LOTE"), QStringLiteral("ENTRADA_SAIDA = 'E'")), 1);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.CONTA_CORRENTE_LOTE")), 1);
    EXPECT_EQ(vestigiosDaCaixa(plant, ultimoLoteEntrada()), QStringList());
}

TEST_P(LoteEntradaTest, SlaughterLotSharesAddUpPerLotAndTheListIsFreed) {
    TEtiqueta e = requisicao();
    e.atualizaLoteAbate = 1;
    const auto lista = testing_support::listaLoteAbate({{10, 3}, {10, 2}, {11, 4}});
    e.listaLoteAbate = lista;
    auto j = job(e);
    j->InsereLoteEntrada();
    j->GravaLoteAbate();
    const int id = ultimoLoteEntrada();
    EXPECT_EQ(plant.rows(QStringLiteral("SELECT ID_LOTE_ABATE, QUANTIDADE_PECA FROM TORVA_PCP.LOTE_ENTRADA_LOTE_ABATE "
                                        "WHERE ID_LOTE_ENTRADA = :1 ORDER BY ID_LOTE_ABATE"),
                         {id}),
              (QStringList{QStringLiteral("10|5"), QStringLiteral("11|4")}));
    EXPECT_FALSE(j->etiqueta.listaLoteAbate);
    EXPECT_TRUE(lista->empty());

    // An invalid box writes nothing and leaves the list for the next box.
    TEtiqueta outra = requisicao();
    outra.listaLoteAbate = testing_support::listaLoteAbate({{12, 1}});
    auto invalida = job(outra);
    invalida->validouEtq = false;
    invalida->GravaLoteAbate();
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.LOTE_ENTRADA_LOTE_ABATE"), QStringLiteral("ID_LOTE_ABATE = 12")), 0);
    EXPECT_TRUE(invalida->etiqueta.listaLoteAbate);
}

TEST_P(LoteEntradaTest, CarcassRecordIsMarkedPrintedOrSecondCopy) {
    struct Caso {
        bool segundaVia;
        int imprimiuAntes;
        const char* esperado;  // IMPRIMIU/SEGUNDA_VIA/USUARIO of badge 1234-A, then of badge 9999
    } casos[] = {
        {false, 0, "1/0/-|0/0/-"},
        {true, 1, "1/1/TORVA|0/0/-"},
        {true, 0, "1/0/-|0/0/-"},
    };
    for (const Caso& c : casos) {
        plant.exec(QStringLiteral("DELETE FROM TORVA_PEC.REGISTRO_ABATE"));
        testing_support::insereRegistroAbate(plant, 1, QStringLiteral("1234-A"), c.imprimiuAntes);
        testing_support::insereRegistroAbate(plant, 2, QStringLiteral("9999"), 0);
        TEtiqueta e = requisicao();
        e.cracha = QStringLiteral("1234-B");  // the carcass is its first four characters
        e.dataAbate = testing_support::dataAbateDemo();
        e.seta2ViaImpressa = c.segundaVia;
        auto j = job(e);
        j->MarcaRegistroAbateImpresso(j->etiqueta);
        QStringList registros = plant.rows(QStringLiteral("SELECT IMPRIMIU, NVL(SEGUNDA_VIA, 0), NVL(USUARIO_SEGUNDA_VIA, '-') "
                                                           "FROM TORVA_PEC.REGISTRO_ABATE ORDER BY ID_REGISTRO_ABATE"));
        registros.replaceInStrings(QStringLiteral("|"), QStringLiteral("/"));
        EXPECT_EQ(registros.join(u'|'), QString::fromLatin1(c.esperado))
            << "second copy " << c.segundaVia << ", printed before " << c.imprimiuAntes;
    }
}

// ---------------------------------------------------------------------------
// A whole request that records a box with every companion, failing at each step.

class DesfazCaixaTest : public LoteEntradaTest {
protected:
    void SetUp() override {
        // Layout 70 prints the box number while the weight is above 0; layout 71 names a
        // column its SQL lacks.
        const QString sql = QStringLiteral("SELECT :NUMERO_CAIXA A FROM DUAL WHERE :PESO > 0");
        testing_support::insereLayoutCampos(plant, 70, sql);
        testing_support::insereRegistro(plant, 70, 701, 1, false);
        testing_support::insereCampo(plant, 701, 7011, 1, QStringLiteral("V"), QStringLiteral("A"));
        testing_support::insereLayoutCampos(plant, 71, sql);
        testing_support::insereRegistro(plant, 71, 711, 1, false);
        testing_support::insereCampo(plant, 711, 7111, 1, QStringLiteral("V"), QStringLiteral("NADA"));
        testing_support::inserePrateleira(plant, 1, 1, 1, 1, 3);
        testing_support::insereEtiquetaInterna(plant, 1);
        testing_support::insereEtiquetaInterna(plant, 2);
        internas.setSql(QStringLiteral("SELECT ID_ETIQUETA_INTERNA ID FROM TORVA_PCP.ETIQUETA_INTERNA "
                                       "WHERE ID_LOTE_ENTRADA IS NULL ORDER BY 1"));
        internas.open();
    }
    TEtiqueta requisicaoCompleta() {
        TEtiqueta e = requisicao();
        e.imprimeTesteira = true;
        e.atualizaLoteAbate = 1;
        e.listaLoteAbate = testing_support::listaLoteAbate({{10, 5}, {11, 3}});
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        e.reprocessamento = 1;
        e.idLoteAnteriorRep = 5001;
        e.Q_EtiquetaInterna = &internas;
        return e;
    }
public:
    QString pastaPorta() const { return pasta.path(); }  // a port that cannot be opened

protected:
    db::TQuery internas;
};

TEST_P(DesfazCaixaTest, UndoneBoxLeavesNothingBehindWhicheverStepFailed) {
    struct Falha {  // a trigger that makes the step fail
        const char* operacao = nullptr;
        const char* tabela;
        const char* condicao;
        const char* mensagem;
    };
    struct Caso {
        const char* motivo;  // the undo reason it starts with; empty: no failure
        Falha falha;
        std::function<void(TEtiqueta&, DesfazCaixaTest&)> ajusta;
        const char* mensagem;  // the first message shown
    };
    const Caso casos[] = {
        {"", {}, {}, nullptr},
        {"01-prateleira bloqueada",
         {"UPDATE", "ITEM_PRATELEIRA", "NEW.ID_LOTE_ENTRADA IS NOT NULL", "prateleira bloqueada"}, {}, nullptr},
        {"02-Etiqueta não impressa", {}, [](TEtiqueta& e, DesfazCaixaTest&) { e.pesoLiquido = 0; },
         "Etiqueta não impressa"},
        {"03-Erro ao Imprimir Etiqueta", {}, [](TEtiqueta& e, DesfazCaixaTest&) { e.idLayoutImpressao = 71; },
         "Erro ao Imprimir Etiqueta"},
        {"04-Falha na impressão", {},
         [](TEtiqueta& e, DesfazCaixaTest& t) { e.portaImpressora = t.pastaPorta(); }, "Problemas ao abrir a porta"},
        {"05-Problemas ao gerar Etiqueta Testeira! \rlog indisponível",
         {"INSERT", "PRODUCAO_AUTOMATICA", "", "log indisponível"}, {}, "Problemas ao gerar Etiqueta Testeira! \rlog indisponível"},
        {"06-Problemas ao gerar Etiqueta Testeira! \rlote fechado",
         {"INSERT", "LOTE_ENTRADA_LOTE_ABATE", "NEW.ID_LOTE_ABATE = 11", "lote fechado"}, {}, "Problemas ao gerar Etiqueta Testeira! \rlote fechado"},
    };
    for (const Caso& c : casos) {
        const QString motivo = QString::fromUtf8(c.motivo);
        SCOPED_TRACE(motivo.isEmpty() ? std::string("no failure") : motivo.toStdString());
        internas.close();
        internas.open();
        std::optional<testing_support::FalhaNaGravacao> falha;
        if (c.falha.operacao)
            falha.emplace(plant, QString::fromLatin1(c.falha.operacao), QStringLiteral("TORVA_PCP"),
                          QString::fromLatin1(c.falha.tabela), QString::fromLatin1(c.falha.condicao),
                          QString::fromUtf8(c.falha.mensagem));
        QFile::remove(zebra());
        const int antes = mensagens.lista().size();
        TEtiqueta e = requisicaoCompleta();
        if (c.ajusta) c.ajusta(e, *this);
        const auto terminado = TGeraEtiquetaTesteira::CriarEtq(e, false);
        ASSERT_TRUE(esperaAte([&] { return terminado->load(); }, 20000));
        const int caixa = ultimoLoteEntrada();

        if (motivo.isEmpty()) {
            // The whole box, for contrast; then taken away for the next case.
            EXPECT_EQ(vestigiosDaCaixa(plant, caixa),
                      (QStringList{QStringLiteral("TORVA_PCP.LOTE_ENTRADA: 1"),
                                   QStringLiteral("TORVA_PCP.LOTE_ENTRADA_LOTE_ABATE: 2"),
                                   QStringLiteral("TORVA_PCP.ITEM_PRATELEIRA: 1"),
                                   QStringLiteral("TORVA_PCP.ETIQUETA_INTERNA: 2"),
                                   QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA: 1")}));
            EXPECT_EQ(testing_support::leArquivo(zebra()), QByteArray("00000121001\r\n"));
            EXPECT_EQ(flagsCaixa5001(), QStringLiteral("1/1"));
            TGeraEtiquetaTesteira desfaz(e, false);
            desfaz.etiqueta.idLoteEntradaGerado = caixa;
            desfaz.DesfazLoteEntrada(QStringLiteral("teste"));
        } else {
            EXPECT_FALSE(QFile::exists(zebra()) && QFileInfo(zebra()).isFile());
            if (!c.mensagem) {
                EXPECT_EQ(mensagens.lista().size(), antes);  // the shelf fails silently
            } else {
                ASSERT_GT(mensagens.lista().size(), antes);
                EXPECT_TRUE(mensagens.lista()[antes].texto.startsWith(QString::fromUtf8(c.mensagem)))
                    << mensagens.lista()[antes].texto.toStdString();
            }
            // Only a box that reached the database leaves the record of its undo.
            const db::Variant registrado = valor(
                QStringLiteral("SELECT MOTIVO FROM TORVA_PCP.LOTE_ENTRADA_NAO_IMPRESSO WHERE ID_LOTE_ENTRADA = :1"), {caixa});
            if (motivo.startsWith(QStringLiteral("05-")))
                EXPECT_TRUE(registrado.isNull());
            else
                EXPECT_TRUE(registrado.toString().startsWith(motivo)) << registrado.toString().toStdString();
        }
        EXPECT_EQ(vestigiosDaCaixa(plant, caixa), QStringList());
        EXPECT_EQ(flagsCaixa5001(), QStringLiteral("0/0"));
        EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.CONTA_CORRENTE_LOTE")), 0);
        EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.ITEM_PRATELEIRA"), QStringLiteral("ID_LOTE_ENTRADA IS NOT NULL")), 0);
        EXPECT_EQ(valor(QStringLiteral("SELECT TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao FROM DUAL")).toInt(), 0);
    }
}

TEST_P(DesfazCaixaTest, FailedUndoSessionDoesNotKeepCancellingPrints) {
    // The delete itself fails: the session variable must not stay raised.
    testing_support::FalhaNaGravacao falha(plant, QStringLiteral("DELETE"), QStringLiteral("TORVA_PCP"),
                                           QStringLiteral("LOTE_ENTRADA"), {}, QStringLiteral("bloqueado"));
    TEtiqueta e = requisicao();
    auto j = job(e);
    j->InsereLoteEntrada();
    EXPECT_THROW(j->DesfazLoteEntrada(QStringLiteral("04-Falha na impressão")), db::DatabaseError);
    EXPECT_EQ(valor(QStringLiteral("SELECT TORVA_PCP.pkg_lote_entrada.v_cancelando_impressao FROM DUAL")).toInt(), 0);
    // Nothing of the undo happened: the box is whole.
    EXPECT_EQ(vestigiosDaCaixa(plant, j->etiqueta.idLoteEntradaGerado),
              (QStringList{QStringLiteral("TORVA_PCP.LOTE_ENTRADA: 1"), QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA: 1")}));
}

// An undone box stays in the day's log as an attempt: its row loses only the box, so
// the pre-label reads as unused and is boxed again.
TEST_P(LoteEntradaTest, UndoneBoxKeepsItsAttemptInTheLogAndFreesThePreLabel) {
    auto linhas = [&](const char* condicao) {
        return plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"),
                           QStringLiteral("ID_PRE_ETIQUETA = 100002 AND ") + QString::fromUtf8(condicao));
    };
    auto primeira = job(requisicao());
    primeira->InsereLoteEntrada();
    const db::Variant desfeita = primeira->etiqueta.idLoteEntradaGerado;
    primeira->DesfazLoteEntrada(QStringLiteral("04-Falha na impressão"));
    EXPECT_EQ(vestigiosDaCaixa(plant, desfeita), QStringList());
    EXPECT_EQ(linhas("ID_LOTE_ENTRADA IS NULL AND MENSAGEM_ERRO = 'Gerado Lote Entrada (Saída de Produção)'"), 1);
    EXPECT_EQ(linhas("ID_LOTE_ENTRADA IS NOT NULL"), 0);

    auto segunda = job(requisicao());
    segunda->InsereLoteEntrada();
    EXPECT_EQ(linhas("ID_LOTE_ENTRADA IS NULL"), 1);
    EXPECT_EQ(linhas("ID_LOTE_ENTRADA IS NOT NULL"), 1);
}

INSTANTIATE_ON_BOTH_BACKENDS(LoteEntradaTest);
INSTANTIATE_ON_BOTH_BACKENDS(DesfazCaixaTest);

}  // namespace
