// The station screen: its start/stop looks, the grid, the monitor log, the keys.
#include "station/StationFixture.h"

#include "dialogs/U_Preview.h"
#include "station/U_ProducaoAutomatizada_Grade.h"
#include "station/U_ProducaoAutomatizada_SemJanela.h"
#include "support/RecordingResponder.h"
#include <QPrintPreviewWidget>
#include <QToolButton>

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <map>
#include <thread>

namespace station_test {
namespace {

using station::CorDaMensagem;
using station::CorLinha;

// An empty text and a null message are separate cases: both must give no colour, but they reach
// the function as different variants.
struct CasoCor {
    const char* mensagem;  // nullptr: a null message
    CorLinha cor;
};

class CorDaLinha : public ::testing::TestWithParam<CasoCor> {};

TEST_P(CorDaLinha, VemDosCaracteresSeteADezDaMensagem) {
    const db::Variant v = GetParam().mensagem ? db::Variant(QString::fromUtf8(GetParam().mensagem)) : db::Variant();
    EXPECT_EQ(CorDaMensagem(v), GetParam().cor) << (GetParam().mensagem ? GetParam().mensagem : "(null)");
}

// In "ERROR_0005" characters 7 to 10 are "0005". Leading spaces do not count: in "  ERROR_9999"
// the raw characters 7 to 10 are "R_99", and they become "9999" once the two spaces are dropped.
// In "Aviso: ERROR_0005" they are " ERR", which is no number, so the row keeps no colour although
// a valid code follows.
INSTANTIATE_TEST_SUITE_P(
    Mensagens, CorDaLinha,
    ::testing::Values(CasoCor{"ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)", CorLinha::CaixaUtilizada},
                      CasoCor{"ERROR_0001: Não leitura de pré-etiqueta na balança", CorLinha::ErroGeral},
                      CasoCor{"ERROR_0004: Código não gerado", CorLinha::ErroGeral},
                      CasoCor{"ERROR_0006: Código sem ordem de produção", CorLinha::ErroGeral},
                      CasoCor{"  ERROR_9999: Erro geral", CorLinha::ErroGeral},
                      CasoCor{"ERROR_0000: nada", CorLinha::Nenhuma},
                      CasoCor{"ERROR_XXXX", CorLinha::Nenhuma},
                      CasoCor{"Gerado Lote Entrada", CorLinha::Nenhuma},
                      CasoCor{"", CorLinha::Nenhuma},
                      CasoCor{nullptr, CorLinha::Nenhuma},
                      // "ERROR" later in the text: still the characters 7 to 10 from the start.
                      CasoCor{"Falha 0005 depois ERROR", CorLinha::CaixaUtilizada},
                      CasoCor{"Aviso: ERROR_0005", CorLinha::Nenhuma}));

// These tests run once per backend. The TEST_F tests further down run once, on the fixture's
// default plant.
class Tela : public StationBothTest {};
INSTANTIATE_ON_BOTH_BACKENDS(Tela);

TEST_P(Tela, AoAbrirMostraAsLinhasDoUsuarioComTodasEOPainelCinzaAteEscolherUmaLinha) {
    // Four production lines plus the TODAS entry, which comes last at index 4.
    EXPECT_EQ(tela->DBLookupComboBox1->count(), 5);
    EXPECT_EQ(tela->DBLookupComboBox1->itemText(4), QStringLiteral("TODAS"));
    // Nothing is chosen on opening, and the start panel stays disabled until a choice is made, so
    // a station cannot be started without a line.
    EXPECT_EQ(tela->DBLookupComboBox1->currentIndex(), -1);
    EXPECT_EQ(tela->edtestacao->text(), QStringLiteral("ESTACAO01"));
    EXPECT_EQ(tela->cxDateEdit1->date(), QDate(2026, 12, 15));
    EXPECT_EQ(tela->edtprogresso->text(), QStringLiteral("Aguardando iniciar o processo..."));
    EXPECT_EQ(tela->windowTitle(), QStringLiteral("Produção Automática - Asuan"));  // first row: line 01
    EXPECT_FALSE(tela->pnInicio->isEnabled());
    EXPECT_EQ(tela->pnInicio->palette().color(QPalette::Window), QColor(160, 160, 164));
    EXPECT_FALSE(tela->TimerThread->isActive());
    // In milliseconds: 25 minutes.
    EXPECT_EQ(tela->TimerThread->interval(), 1500000);
    // The path is the one SetUp wrote to the table before it created the screen, which shows that
    // the parameters are read from the database on opening.
    EXPECT_EQ(tela->Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString(), impressoraDemo());
    EXPECT_EQ(tela->Q_Parametros.fieldByName(QStringLiteral("sif")).asString(), QStringLiteral("4507"));

    escolheLinha(3);
    EXPECT_TRUE(tela->pnInicio->isEnabled());
    EXPECT_EQ(tela->pnInicio->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(tela->CampoLinha(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString(), QStringLiteral("Torfresma"));
    EXPECT_EQ(tela->Q_Processo.recordCount(), 1);
    EXPECT_EQ(tela->Q_Processo.fieldByName(QStringLiteral("DESCRICAO_SAIDA")).asString(), QStringLiteral("Manual"));
    EXPECT_EQ(tela->Q_Processo.fieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).asInteger(), 1);

    // TODAS has id 0 and no conveyor supplier, but it still answers CampoLinha with values of its
    // own, so code that reads line fields needs no special case for it.
    escolheLinha(0);
    EXPECT_EQ(tela->CampoLinha(QStringLiteral("descricao")).toString(), QStringLiteral("TODAS"));
    EXPECT_EQ(tela->CampoLinha(QStringLiteral("timeout_pesagem")).toInt(), 7000);
    EXPECT_EQ(tela->CampoLinha(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt(), 1);
    EXPECT_TRUE(tela->CampoLinha(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).isNull());
}

TEST_P(Tela, ListaSoLinhasAtivasAutomatizadasDeEmpresaPermitidaEAtribuidasAoUsuario) {
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET ATIVA = 0 WHERE ID_LINHA_PRODUCAO = 1"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET UTILIZA_ESTEIRA_AUTOMATIZADA = 0 WHERE ID_LINHA_PRODUCAO = 2"));
    plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.USUARIO_LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = 3"));
    // The old screen is destroyed first, since a plain assignment would build the new one while
    // the old one is still alive. A new screen is needed because the lines are read when it is
    // shown.
    tela.reset();
    tela = std::make_unique<TF_ProducaoAutomatizada>();
    tela->show();
    ASSERT_EQ(tela->DBLookupComboBox1->count(), 2);
    EXPECT_EQ(tela->DBLookupComboBox1->itemData(0).toInt(), 4);
    EXPECT_EQ(tela->Q_ValidaTodasLinhasAplipack.recordCount(), 0);

    // TODAS depends on no company, so it is still listed when no company is permitted.
    plant.exec(QStringLiteral("DELETE FROM TORVA.EMPRESAS_PERMITIDAS"));
    tela.reset();
    tela = std::make_unique<TF_ProducaoAutomatizada>();
    tela->show();
    EXPECT_EQ(tela->DBLookupComboBox1->count(), 1);  // only 'TODAS'
}

TEST_P(Tela, GradeMostraORegistroDoDiaDaLinhaOuDeTodasComFormatosECores) {
    // A record of another day and a set-up row without a line.
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
                              "DATA_CRIACAO, MENSAGEM_ERRO) VALUES (904, 1, :1, 'ERROR_0002: x')"),
               {platform::DateTime::fromDate(2026, 12, 14, 9, 0)});
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, DATA_CRIACAO, "
                              "MENSAGEM_ERRO) VALUES (905, :1, :2)"),
               {platform::DateTime::fromDate(2026, 12, 15, 6, 50), station::kErro9994});
    escolheLinha(1);
    tela->btnatualizarClick();
    auto* m = tela->MainTableModel;
    // Records 904, of the day before, and 905, without a line, are both left out, which leaves the
    // demo's 901 and 902.
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->value(0, QStringLiteral("id_producao_automatica")).toInt(), 902);  // newest first
    EXPECT_EQ(m->value(1, QStringLiteral("id_producao_automatica")).toInt(), 901);
    // The accepted box: gross = net + the product's production tare.
    EXPECT_EQ(m->text(1, 0), QStringLiteral("15/12/2026 06:42:10"));
    EXPECT_EQ(m->text(1, 1), QStringLiteral("100001"));
    EXPECT_EQ(m->text(1, 6), QStringLiteral("20,350"));
    EXPECT_EQ(m->text(1, 8), QStringLiteral("1001"));
    EXPECT_EQ(m->text(1, 9), QStringLiteral("00000120001"));
    // The tare comes from the model instead of being written here, so the expected gross weight
    // follows the demo product. The sum then goes through the same formatter as the grid.
    const double tara = m->value(1, QStringLiteral("tara")).toDouble();
    EXPECT_EQ(m->text(1, 4), station::FormataPeso(20.350 + tara));
    // Row 0 holds an error and row 1 an accepted box, so the two backgrounds show that the colour
    // is decided row by row.
    EXPECT_EQ(m->data(m->index(0, 3), Qt::BackgroundRole).value<QColor>(), QColor(255, 117, 117));
    EXPECT_EQ(m->data(m->index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(m->headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    // Weights have a point for thousands, a comma for decimals and always three decimals. A
    // negative value between -1 and 0 must keep its sign although its whole part is zero.
    EXPECT_EQ(station::FormataPeso(1234.5), QStringLiteral("1.234,500"));
    EXPECT_EQ(station::FormataPeso(-0.25), QStringLiteral("-0,250"));

    escolheLinha(0);  // TODAS: every line of the day, the row without a line included
    tela->btnatualizarClick();
    // The four are 901, 902, 905 and one more demo record of the day. Record 904 stays out here
    // too, because choosing TODAS lifts the line filter but not the date filter.
    EXPECT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->value(0, QStringLiteral("id_producao_automatica")).toInt(), 905);
}

// The grid's buffer is the newest rows it shows: records it hides (a pre-label the plant
// does not know; a pre-label the label job wrote) take no place in it, whichever order
// they came in, and a record without a pre-label keeps its own columns with none of a box.
TEST_P(Tela, BufferDaGradeSaoOsRegistrosMaisNovosQueElaMostra) {
    const QString insere = QStringLiteral(
        "INSERT INTO TORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, ID_PRE_ETIQUETA, "
        "ID_LOTE_ENTRADA, ID_TABELA_PCP, DATA_CRIACAO, MENSAGEM_ERRO, ORIGEM_AUTOMATICA) VALUES (:1, 1, :2, 5001, 1001, :3, 'x', :4)");
    // Two more than a buffer, so that the first read cannot hold all the shown records and a
    // second read has something left to fetch.
    constexpr int kMostrados = station::kRegistrosGrade + 2;
    // Each round writes one shown record and two hidden ones, and the hidden pair swaps ids
    // between even and odd rounds. Round 0 gives 3000 shown, 3001 unknown, 3002 from the label
    // job; round 1 gives 3003 shown, 3004 from the label job, 3005 unknown. A query that cut the
    // buffer before hiding rows would come back about two thirds short.
    for (int i = 0; i < kMostrados; ++i) {
        const qint64 id = 3000 + 3 * i;
        const platform::DateTime quando = platform::DateTime::fromDate(2026, 12, 15, 7, i / 60, i % 60);
        plant.exec(insere, {id, db::Variant(), quando, i % 2});                  // shown, from either origin
        plant.exec(insere, {id + 1 + i % 2, qint64(9999999999), quando, 1});     // unknown pre-label
        plant.exec(insere, {id + 2 - i % 2, qint64(100001), quando, 0});         // the label job's
    }
    escolheLinha(1);
    tela->btnatualizarClick();
    auto* m = tela->MainTableModel;
    ASSERT_EQ(m->rowCount(), station::kRegistrosGrade);
    // Row 0 is the last round and each row below it is three ids lower. With a buffer of 28 there
    // are 30 rounds, so row 0 is 3087 and row 27 is 3006, leaving 3003 and 3000 for the next read.
    for (int linha = 0; linha < m->rowCount(); ++linha)
        ASSERT_EQ(m->value(linha, QStringLiteral("id_producao_automatica")).toInt(), 3000 + 3 * (kMostrados - 1 - linha)) << linha;
    EXPECT_EQ(m->value(0, QStringLiteral("mensagem")).toString(), QStringLiteral("x"));
    // The insert gave every record a lot and the number 1001, yet these columns must be null:
    // without a pre-label, box data is not taken from the record's other references.
    for (const char* coluna : {"op", "numero_caixa", "peso_liquido", "codigo_produto", "qtd_pecas"})
        EXPECT_TRUE(m->value(0, QString::fromLatin1(coluna)).isNull()) << coluna;

    // Scrolled back: the two shown records left, then the demo's box and error of the day.
    ASSERT_TRUE(m->canFetchMore({}));
    // The empty index is the root, as the model is a flat table. This read returns fewer rows than
    // a buffer, and that is how the model learns that the day has ended.
    m->fetchMore({});
    ASSERT_EQ(m->rowCount(), kMostrados + 2);
    EXPECT_EQ(m->value(kMostrados - 1, QStringLiteral("id_producao_automatica")).toInt(), 3000);
    EXPECT_EQ(m->value(kMostrados + 1, QStringLiteral("id_producao_automatica")).toInt(), 901);
    EXPECT_EQ(m->value(kMostrados + 1, QStringLiteral("numero_caixa")).toString(), QStringLiteral("00000120001"));
    EXPECT_EQ(m->value(kMostrados + 1, QStringLiteral("op")).toInt(), 1001);
    EXPECT_FALSE(m->canFetchMore({}));
}

// A box recorded whose label never printed stands out in the grid and in the headless
// summary, with what the operator is to do; once printed it is an ordinary box again.
TEST_P(Tela, CaixaGravadaSemEtiquetaApareceNaGradeENoResumo) {
    // Record 901 is the demo's accepted box, so its message stays "Gerado Lote Entrada" and only
    // the printed mark changes.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRODUCAO_AUTOMATICA SET ETIQUETA_IMPRESSA = 0 WHERE ID_PRODUCAO_AUTOMATICA = 901"));
    escolheLinha(1);
    tela->btnatualizarClick();
    auto* m = tela->MainTableModel;
    ASSERT_EQ(m->value(1, QStringLiteral("id_producao_automatica")).toInt(), 901);
    EXPECT_EQ(m->data(m->index(1, 10), Qt::DisplayRole).toString(), QStringLiteral("Gerado Lote Entrada - ETIQUETA NÃO IMPRESSA"));
    EXPECT_EQ(m->data(m->index(1, 3), Qt::BackgroundRole).value<QColor>(), station::kCorSemEtiqueta);
    // The error row has no box waiting for a label, so it must keep its plain message and its
    // error colour.
    EXPECT_EQ(m->data(m->index(0, 10), Qt::DisplayRole).toString().contains(QStringLiteral("ETIQUETA")), false);
    EXPECT_EQ(m->data(m->index(0, 3), Qt::BackgroundRole).value<QColor>(), QColor(255, 117, 117));
    EXPECT_TRUE(tela->lbSemEtiqueta->isVisible());
    // The first argument is the highest id before the run, and records above it are counted. With
    // 900 the unprinted box 901 counts; with 901 it belongs to an earlier run and the total is 0.
    EXPECT_TRUE(station::ResumoSemJanela(900, QString(), 3).contains(QStringLiteral("Caixas gravadas sem etiqueta impressa: 1")));
    EXPECT_TRUE(station::ResumoSemJanela(901, QString(), 2).contains(QStringLiteral("Caixas gravadas sem etiqueta impressa: 0")));

    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRODUCAO_AUTOMATICA SET ETIQUETA_IMPRESSA = 1 WHERE ID_PRODUCAO_AUTOMATICA = 901"));
    // The grid holds what it last read, so the change in the table shows after a refresh.
    tela->btnatualizarClick();
    EXPECT_EQ(m->data(m->index(1, 10), Qt::DisplayRole).toString(), QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(m->data(m->index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_TRUE(station::ResumoSemJanela(900, QString(), 3).contains(QStringLiteral("Caixas gravadas sem etiqueta impressa: 0")));
}

struct CasoLarguras {
    int disponivel;
    std::vector<int> esperadas;
};

class LargurasDaGrade : public ::testing::TestWithParam<CasoLarguras> {};

// Usual widths {100, 50, rest}, minimums {60, 40, 100}.
TEST_P(LargurasDaGrade, AUltimaLevaORestoEAsOutrasCedemAteOMinimo) {
    // The 0 in the usual widths marks the last column, which has no width of its own and takes
    // what the others leave, but not less than its minimum of 100 while the minimums fit.
    const std::vector<int> larguras = station::LargurasColunas(GetParam().disponivel, {100, 50, 0}, {60, 40, 100});
    EXPECT_EQ(larguras, GetParam().esperadas);
}

// At 230 the columns need 100 + 50 + 100 = 250, so 20 must be given up. The slack above the
// minimums is 40 and 10, so the first gives 16 and the second 4: 84 and 46. At 100 even the
// minimums, 200 in all, do not fit, and each is halved to 30, 20 and 50.
INSTANTIATE_TEST_SUITE_P(Vistas, LargurasDaGrade,
                         ::testing::Values(CasoLarguras{400, {100, 50, 250}},  // room to spare
                                           CasoLarguras{250, {100, 50, 100}},  // just enough
                                           CasoLarguras{230, {84, 46, 100}},   // room given up by slack
                                           CasoLarguras{100, {30, 20, 50}}));  // in proportion to minimums

// The grid on line 1 with more records than one buffer holds.
class GradeTest : public StationTest {
protected:
    /// `quantos` records of line 1 today, ids from `primeiro` up (a higher id is newer).
    void registros(int primeiro, int quantos) {
        plant.conn().executeScript(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %2) "
                           "INSERT INTO TORVA_PCP__PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
                           "DATA_CRIACAO, MENSAGEM_ERRO) SELECT %1 + i, 1, %3, 'ERROR_0001: caixa ' || (%1 + i) FROM n")
                .arg(primeiro)
                .arg(quantos)
                .arg(platform::DateTime::fromDate(2026, 12, 15, 6, 0).days, 0, 'g', 17));
    }
    station::TGradeProducao* grade() { return tela->cxGrid1DBTableView1; }
    station::TModeloProducao* modelo() { return tela->MainTableModel; }
    qint64 id(int linha) { return modelo()->value(linha, QStringLiteral("id_producao_automatica")).toInt(); }
    qint64 idNoTopo() { return id(grade()->rowAt(0)); }
    /// Scrolls to the last row held, as the operator does, and lets the grid react.
    void rolaAteOFim() {
        grade()->doItemsLayout();  // the scroll bar's range for the rows held now
        QScrollBar* barra = grade()->verticalScrollBar();
        barra->setValue(barra->maximum());
        grade()->doItemsLayout();
    }
    /// Scrolls back until the whole day is held; the row counts after each scroll.
    std::vector<int> rolaOTempoTodo() {
        std::vector<int> contagens;
        for (int i = 0; i < 20 && modelo()->canFetchMore({}); ++i) {
            rolaAteOFim();
            contagens.push_back(modelo()->rowCount());
        }
        return contagens;
    }
};

TEST_F(GradeTest, RolandoParaTrasLeOsRegistrosMaisAntigosUmBufferPorVez) {
    registros(2000, 70);  // with the demo's 901 and 902: 72 records
    escolheLinha(1);
    tela->btnatualizarClick();
    EXPECT_EQ(tela->MainTable.recordCount(), station::kRegistrosGrade);
    ASSERT_EQ(modelo()->rowCount(), station::kRegistrosGrade);
    EXPECT_EQ(id(0), 2069);

    // With a buffer of 28 the grid starts at 28 rows, grows to 56, and the last read brings the
    // remaining 16. The starting count is not in the list, since counts are taken after each
    // scroll.
    EXPECT_EQ(rolaOTempoTodo(), (std::vector<int>{56, 72}));
    // The new records are stamped 06:00, earlier than 901 at 06:42:10, and still stand above it:
    // the grid orders by id, not by creation time.
    EXPECT_EQ(id(71), 901);  // the day's first record
    EXPECT_FALSE(modelo()->canFetchMore({}));
}

TEST_F(GradeTest, AtualizacaoDepoisDeUmaCaixaLeSoOBufferEQuemLeRegistrosAntigosNaoPerdeOLugar) {
    registros(2000, 70);
    escolheLinha(1);
    tela->btnatualizarClick();
    rolaAteOFim();
    ASSERT_EQ(modelo()->rowCount(), 56);
    ASSERT_GT(grade()->verticalScrollBar()->value(), 0);
    const qint64 lendo = idNoTopo();

    registros(3000, 3);
    const quint64 antes = plant.conn().statementCount();
    tela->btnatualizarClick();
    // Past what the grid does next on its own (its deferred layout and fetching): timers due earlier fire first.
    ASSERT_TRUE(testing_support::serveAteOTimer(30));
    EXPECT_EQ(plant.conn().statementCount() - antes, 1u);
    EXPECT_EQ(tela->MainTable.recordCount(), station::kRegistrosGrade);
    EXPECT_EQ(modelo()->rowCount(), 59);
    EXPECT_EQ(id(0), 3002);
    EXPECT_EQ(idNoTopo(), lendo);

    // More boxes than a buffer since the last refresh: the rows held no longer join the
    // buffer, so the grid starts again from the newest.
    registros(4000, 30);
    tela->btnatualizarClick();
    EXPECT_EQ(modelo()->rowCount(), station::kRegistrosGrade);
    EXPECT_EQ(grade()->verticalScrollBar()->value(), 0);
    rolaOTempoTodo();
    ASSERT_EQ(modelo()->rowCount(), 105);
    for (int linha = 1; linha < modelo()->rowCount(); ++linha) ASSERT_LT(id(linha), id(linha - 1)) << linha;

    // Back at the top, the grid follows the line and keeps only the buffer in view.
    grade()->scrollToTop();
    registros(5000, 1);
    tela->btnatualizarClick();
    EXPECT_EQ(modelo()->rowCount(), station::kRegistrosGrade);
    EXPECT_EQ(id(0), 5000);
    EXPECT_TRUE(modelo()->canFetchMore({}));
}

TEST_F(StationTest, TodaColunaCabeNaVistaEAsLinhasCrescemSoOQueOTextoPede) {
    EXPECT_TRUE(tela->isMaximized());
    const QString longa = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP__PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
                              "ID_PRE_ETIQUETA, DATA_CRIACAO, MENSAGEM_ERRO) VALUES (906, 1, 100001, :1, :2)"),
               {platform::DateTime::fromDate(2026, 12, 15, 6, 55).days, longa});
    escolheLinha(0);
    tela->btnatualizarClick();
    auto* m = tela->MainTableModel;
    ASSERT_EQ(m->value(0, QStringLiteral("mensagem")).toString(), longa);
    int curta = 0;  // a row whose texts all fit on one line
    while (curta < m->rowCount() && m->value(curta, QStringLiteral("mensagem")).toString() != QStringLiteral("Gerado Lote Entrada"))
        ++curta;
    ASSERT_LT(curta, m->rowCount());
    const int mensagem = m->columnCount() - 1;
    QTableView* g = tela->cxGrid1DBTableView1;
    const QFontMetrics fm(g->font());
    tela->showNormal();
    std::map<int, int> alturaDaLonga;
    for (const int largura : {1024, 1920}) {
        SCOPED_TRACE(largura);
        ASSERT_TRUE(redimensiona(QSize(largura, 768)));
        int x = 0;
        for (int c = 0; c < m->columnCount(); ++c) {
            EXPECT_EQ(g->columnViewportPosition(c), x) << c;
            x += g->columnWidth(c);
            EXPECT_GE(g->columnWidth(c), g->horizontalHeader()->sectionSizeHint(c)) << c;  // whole caption
            if (c == 0 || c == 3 || c == mensagem) continue;  // these may wrap
            for (int r = 0; r < m->rowCount(); ++r)
                EXPECT_GT(g->columnWidth(c), fm.horizontalAdvance(m->text(r, c))) << c << " " << r;
        }
        EXPECT_EQ(x, g->viewport()->width());
        EXPECT_GE(g->columnWidth(mensagem), fm.horizontalAdvance(QStringLiteral("ERROR_0000: Caixa já")));
        alturaDaLonga[largura] = g->rowHeight(0);
    }
    // Wide enough, the long message and the row with a short one are of one height; narrower,
    // the long message's row grows, and shrinks back when the window widens again.
    EXPECT_EQ(alturaDaLonga[1920], g->rowHeight(curta));
    EXPECT_LT(g->rowHeight(curta), 2 * fm.lineSpacing());  // one line
    EXPECT_GT(alturaDaLonga[1024], alturaDaLonga[1920]);
}

TEST_F(StationTest, StatusParadoEmVermelhoEOutrosEmPreto) {
    tela->edtprogresso->setText(QStringLiteral("Parado"));
    EXPECT_EQ(tela->edtprogresso->palette().color(QPalette::Text), QColor(Qt::red));
    // One extra character is enough for black: the whole text is compared, not its beginning.
    tela->edtprogresso->setText(QStringLiteral("Parado."));
    EXPECT_EQ(tela->edtprogresso->palette().color(QPalette::Text), QColor(Qt::black));
}

void tecla(QWidget* w, int key) {
    // The event is sent straight to the widget and handled before the call returns, so the test
    // needs neither keyboard focus nor an event loop. An ignored key then passes on to the parent
    // widgets.
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(StationTest, EmExecucaoATelaNaoFechaEF10ParaComOFocoEmQualquerControle) {
    tecla(tela.get(), Qt::Key_F10);  // disabled panel: nothing
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));

    escolheLinha(3);
    // The screen can be put in its running state without a thread, so the ways of closing it are
    // tested without sockets or devices.
    tela->ControlaProcesso(1);  // the running look, without a reader thread
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_EQ(tela->pnInicio->palette().color(QPalette::Window), QColor(204, 0, 0));
    EXPECT_EQ(tela->edtprogresso->text(), QStringLiteral("Aguardando a pesagem..."));
    EXPECT_TRUE(tela->TimerThread->isActive());
    EXPECT_FALSE(tela->DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(tela->windowFlags() & Qt::WindowCloseButtonHint);
    // Closing the window, the Escape key and reject are separate ways out of a dialog, and each
    // must be refused while the process runs.
    EXPECT_FALSE(tela->close());
    tecla(tela.get(), Qt::Key_Escape);
    tela->reject();
    EXPECT_TRUE(tela->isVisible());

    // Choosing a line also turns the panel green, so this call must not undo the red of a running
    // process.
    tela->HabilitaBotaoInicio();  // while running it keeps the running look
    EXPECT_EQ(tela->pnInicio->palette().color(QPalette::Window), QColor(204, 0, 0));

    // The key goes to the grid, not to the screen, and must still stop the process. With no reader
    // thread to wait for, the stopped look is there at once.
    tecla(tela->cxGrid1DBTableView1, Qt::Key_F10);
    EXPECT_EQ(tela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(tela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_FALSE(tela->TimerThread->isActive());
    EXPECT_TRUE(tela->DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(tela->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(tela->close());
}

TEST_F(StationTest, MonitoragemSoComMonitorarEVindaDeOutraThreadEntraNaThreadPrincipal) {
    tela->Monitoragem(QStringLiteral("antes"));
    tela->cbMonitorar->click();
    EXPECT_TRUE(tela->mmMonitorar->isVisible());
    relogio.freeze(platform::DateTime::fromDate(2026, 12, 15, 7, 1, 2, 345));
    tela->Monitoragem(QStringLiteral("na tela"));
    std::thread([&] { tela->Monitoragem(QStringLiteral("da thread")); }).join();
    testing_support::esperaAte([&] { return tela->mmMonitorar->blockCount() >= 2; });
    EXPECT_EQ(tela->mmMonitorar->toPlainText(),
              QStringLiteral("15/12/2026 07:01:02:345: na tela\n15/12/2026 07:01:02:345: da thread"));

    tela->cbMonitorar->click();
    EXPECT_FALSE(tela->mmMonitorar->isVisible());
    tela->Monitoragem(QStringLiteral("desligado"));
    tela->cbMonitorar->click();  // on again: the earlier log is gone
    EXPECT_TRUE(tela->mmMonitorar->toPlainText().isEmpty());
}

// A long run keeps only the latest lines on the screen (the whole log is in its file),
// and each line still arrives whole and in order.
TEST_F(StationTest, MonitorDaTelaGuardaSoAsUltimasLinhas) {
    tela->cbMonitorar->click();
    const int limite = tela->mmMonitorar->maximumBlockCount();
    ASSERT_GT(limite, 0);
    // The first 500 lines must be dropped, so the oldest one left is total - limite + 1, which is
    // 501.
    const int total = limite + 500;
    for (int i = 1; i <= total; ++i) tela->Monitoragem(QStringLiteral("linha %1").arg(i));
    EXPECT_EQ(tela->mmMonitorar->blockCount(), limite);
    const QString texto = tela->mmMonitorar->toPlainText();
    EXPECT_TRUE(texto.endsWith(QStringLiteral(": linha %1").arg(total)));
    EXPECT_TRUE(texto.section(u'\n', 0, 0).endsWith(QStringLiteral(": linha %1").arg(total - limite + 1)));
}

TEST_F(StationTest, TelaRenderizadaComLinhasDeExemplo) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP__PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
                              "ID_PRE_ETIQUETA, DATA_CRIACAO, MENSAGEM_ERRO) VALUES (906, 1, 100001, :1, :2)"),
               {platform::DateTime::fromDate(2026, 12, 15, 6, 55).days,
                QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)")});
    escolheLinha(0);
    tela->btnatualizarClick();
    tela->cbMonitorar->click();
    tela->Monitoragem(QStringLiteral("Inicio Processo - Execute "));
    auto* m = tela->MainTableModel;
    ASSERT_EQ(m->rowCount(), 4);
    // Record 906 has the highest id and so is row 0. Its code 0005 gives the yellow of a box
    // already used, not the red of the other errors.
    EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 128));
    tela->resize(1280, 720);
    const QImage imagem = tela->grab().toImage();
    const QString arquivo = QDir(QStringLiteral(STATION_BIN_DIR)).filePath(QStringLiteral("../tela_producao_automatica.png"));
    EXPECT_TRUE(imagem.save(arquivo)) << arquivo.toStdString();
    EXPECT_EQ(imagem.width(), 1280);
}

}  // namespace
}  // namespace station_test

namespace station_test {
namespace {

TEST_F(StationTest, ErrorTableButtonOpensTheReportInThePreview) {
    testing_support::RecordingResponder responder;
    int pages = 0;
    // The page count is read inside the callback, while the preview still exists. A dialog of
    // another type fails the cast and leaves the count at 0, so the last check fails too.
    responder.onDialog = [&](QDialog& d) {
        if (auto* preview = qobject_cast<dialogs::TF_Preview*>(&d)) pages = preview->ppViewer1->pageCount();
        return QDialog::Accepted;
    };
    // Takes over from the fixture's responder until the end of the test. It must be in place
    // before the click, as the dialog is answered during that call.
    platform::ui::ScopedResponder scope(responder);
    tela->btnTabelaErros->click();
    EXPECT_EQ(responder.dialogs, QStringList{QStringLiteral("dialogs::TF_Preview")});
    EXPECT_EQ(pages, 2);
}

}  // namespace
}  // namespace station_test
