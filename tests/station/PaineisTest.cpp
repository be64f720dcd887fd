// The "Etiqueta" and "Estatísticas" panels on a conveyor line: boxes accepted and
// rejected arrive over a loopback socket, labels print to a file port.
#include "labels/U_GeraEtiquetaProducao.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_Paineis.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_SemJanela.h"

#include <QBarSet>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <QValueAxis>
#include <QChartView>
#include <cmath>

namespace station_test {
namespace {

using namespace station;
using labels::TipoEtiquetaEnviada;
using testing_support::esperaAte;

QByteArray caixa(int preEtiqueta) {
    return "000010101" + QByteArray::number(preEtiqueta).rightJustified(10, '0') + "R1008%21350g";
}

/// The conveyor: sends line strings and counts the station's answers.
class Esteira {
public:
    bool conecta(quint16 porta) {
        socket_.connectToHost(QHostAddress::LocalHost, porta);
        return esperaAte([&] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }
    /// Sends one box and waits for its answer.
    bool envia(const QByteArray& linha) {
        const int antes = respostas();
        socket_.write(linha);
        socket_.flush();
        return esperaAte([&] { return respostas() > antes; }, 10000);
    }

private:
    int respostas() {
        recebido_ += socket_.readAll();
        return static_cast<int>(recebido_.count("00: "));
    }
    QTcpSocket socket_;
    QByteArray recebido_;
};

int soma(const QBarSet* barras) {
    int total = 0;
    for (int i = 0; i < barras->count(); ++i) total += static_cast<int>(barras->at(i));
    return total;
}

class Paineis : public StationBothTest {
protected:
    QTemporaryDir pasta;

    void SetUp() override {
        StationBothTest::SetUp();
        preparaLinhaEsteira(0, pasta.filePath(QStringLiteral("zebra.prn")), true);
    }

    TPainelEtiqueta* etiqueta() { return tela->pnEtiqueta; }
    TPainelEstatisticas* estatisticas() { return tela->pnEstatisticas; }
    labels::THistoricoEtiquetas& historico() { return *tela->HistoricoEtiquetas; }

    /// Line 3's rows of the hour up to the frozen 07:00: accepted boxes, or rejections.
    int linhasDaHora(bool aceitas) {
        return plant
            .scalar(QStringLiteral("SELECT COUNT(*) FROM TORVA_PCP.PRODUCAO_AUTOMATICA WHERE ID_LINHA_PRODUCAO = 3 "
                                   "AND DATA_CRIACAO > :1 AND ") +
                        (aceitas ? QStringLiteral("MENSAGEM_ERRO = :2") : QStringLiteral("MENSAGEM_ERRO LIKE :2")),
                    {platform::DateTime::fromDate(2026, 12, 15, 6, 0, 0),
                     aceitas ? kGeradoLoteEntrada : QStringLiteral("ERROR_%")})
            .toInt();
    }
    qint64 registro(int preEtiqueta, const QString& mensagem) {
        return plant
            .scalar(QStringLiteral("SELECT MAX(ID_PRODUCAO_AUTOMATICA) FROM TORVA_PCP.PRODUCAO_AUTOMATICA "
                                   "WHERE ID_PRE_ETIQUETA = :1 AND MENSAGEM_ERRO = :2"),
                    {preEtiqueta, mensagem})
            .toInt();
    }
    /// Clicks the grid's row of a log row, as the operator does.
    bool clicaRegistro(qint64 id) {
        TModeloProducao* m = tela->MainTableModel;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->value(r, QStringLiteral("id_producao_automatica")).toInt() == id) {
                emit tela->cxGrid1DBTableView1->clicked(m->index(r, 1));
                return true;
            }
        return false;
    }
    static bool mostraImagem(const TVistaEtiqueta* v) {
        const QImage& i = v->imEtiqueta->imagem();
        return v->pilha->currentWidget() == v->imEtiqueta && i.width() >= 200 && i.height() >= 200 &&
               i.width() <= 5000 && i.height() <= 5000;
    }
};
INSTANTIATE_ON_BOTH_BACKENDS(Paineis);

// Off, the panels draw nothing (the labels are still kept); on, the label panel shows
// the last box's label and the last error label, and the chart counts what the
// database recorded for the hour.
TEST_P(Paineis, MostramAUltimaEtiquetaEAHoraDaLinhaComoOBancoGravou) {
    // The demo's rows go back to 05:00: the hour holds only this run's boxes. One more row
    // of the day outside the hour, whose label the station never sent.
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PRODUCAO_AUTOMATICA SET DATA_CRIACAO = :1"),
               {platform::DateTime::fromDate(2026, 12, 15, 5, 0, 0)});
    plant.exec(QStringLiteral("INSERT INTO TORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
                              "DATA_CRIACAO, MENSAGEM_ERRO) VALUES (950, 3, :1, :2)"),
               {platform::DateTime::fromDate(2026, 12, 15, 5, 0, 0), kErro0002});
    ASSERT_TRUE(inicia());
    Esteira esteira;
    ASSERT_TRUE(esteira.conecta(portaDaEstacao()));
    ASSERT_TRUE(esteira.envia(caixa(300001)));
    ASSERT_TRUE(labels::TGeraEtiquetaTesteira::AguardaTodas(10000));
    ASSERT_EQ(historico().Quantidade(), 1);
    // Past the time a shown label panel takes to draw a new label (it looks every second).
    ASSERT_TRUE(testing_support::serveAteOTimer(1500));
    EXPECT_EQ(etiqueta()->vistaCaixa->sequenciaMostrada(), 0u);
    EXPECT_FALSE(estatisticas()->isVisible());

    tela->cbEtiqueta->click();
    tela->cbEstatisticas->click();
    ASSERT_TRUE(etiqueta()->isVisible());
    ASSERT_TRUE(estatisticas()->isVisible());
    // The chart's scale is in whole boxes, also for a minute of one box (no "0, 0, 1").
    const auto escalaDeCaixasInteiras = [&] {
        const auto* y = qobject_cast<const QValueAxis*>(estatisticas()->grafico->chart()->axes(Qt::Vertical).value(0));
        if (!y || y->tickCount() < 2) return false;
        const double passo = (y->max() - y->min()) / (y->tickCount() - 1);
        return passo >= 1 && passo == std::floor(passo);
    };
    EXPECT_TRUE(escalaDeCaixasInteiras());
    for (const QByteArray& linha : {QByteArray("hello world"), caixa(399999), caixa(300005), caixa(300006), caixa(300001)})
        ASSERT_TRUE(esteira.envia(linha)) << linha.constData();
    ASSERT_TRUE(labels::TGeraEtiquetaTesteira::AguardaTodas(10000));

    // The last box's label and the last error label (box 300001 again, already used).
    const auto ultima = historico().Ultima(TipoEtiquetaEnviada::Caixa);
    const auto erro = historico().Ultima(TipoEtiquetaEnviada::Erro);
    ASSERT_TRUE(ultima && erro);
    EXPECT_EQ(ultima->preEtiqueta, QStringLiteral("300006"));
    EXPECT_EQ(ultima->idProducaoAutomatica, registro(300006, kGeradoLoteEntrada));
    EXPECT_EQ(erro->preEtiqueta, QStringLiteral("300001"));
    EXPECT_EQ(erro->idProducaoAutomatica, registro(300001, kErro0005));
    ASSERT_TRUE(esperaAte([&] {
        return etiqueta()->vistaCaixa->sequenciaMostrada() == ultima->sequencia &&
               etiqueta()->vistaErro->sequenciaMostrada() == erro->sequencia;
    }));
    EXPECT_TRUE(mostraImagem(etiqueta()->vistaCaixa));
    EXPECT_TRUE(mostraImagem(etiqueta()->vistaErro));
    EXPECT_TRUE(etiqueta()->vistaCaixa->lbLegenda->text().startsWith(QStringLiteral("Pré-etiqueta 300006 · Caixa ")));
    EXPECT_TRUE(etiqueta()->vistaErro->lbLegenda->text().startsWith(
        QStringLiteral("Pré-etiqueta 300001 · Registro %1 · ").arg(erro->idProducaoAutomatica)));

    // The chart: three accepted and three rejected, as the database has them for the hour.
    ASSERT_EQ(linhasDaHora(true), 3);
    ASSERT_EQ(linhasDaHora(false), 3);
    ASSERT_TRUE(esperaAte([&] {
        return soma(estatisticas()->barrasAceitas) == linhasDaHora(true) &&
               soma(estatisticas()->barrasRejeitadas) == linhasDaHora(false);
    }, 3000));
    EXPECT_EQ(estatisticas()->lbTaxaRejeicao->text(), QStringLiteral("Taxa de rejeição: 50,0% (3 de 6)"));
    EXPECT_TRUE(escalaDeCaixasInteiras());
    QTableWidget* erros = estatisticas()->tbErros;
    ASSERT_EQ(erros->rowCount(), 3);
    QStringList linhas;
    for (int r = 0; r < erros->rowCount(); ++r) linhas << erros->item(r, 0)->text() + u' ' + erros->item(r, 1)->text();
    EXPECT_EQ(linhas, (QStringList{QStringLiteral("1 ") + kErro0001, QStringLiteral("1 ") + kErro0004,
                                   QStringLiteral("1 ") + kErro0005}));

    // The headless run's summary gives the same figures.
    const TEstatisticasLinha::Quadro hora = tela->Estatisticas().Instantaneo();
    const QStringList resumo = ResumoSemJanela(0, QString(), 6, &hora);
    EXPECT_TRUE(resumo.contains(QStringLiteral("Última hora: 6 caixas (3 aceitas, 3 rejeitadas)"))) << resumo.join(u'\n').toStdString();
    EXPECT_TRUE(resumo.contains(QStringLiteral("Taxa de rejeição na última hora: 50,0%")));
    EXPECT_EQ(resumo.mid(resumo.size() - 4),
              (QStringList{QStringLiteral("Erros da última hora por quantidade:"), QStringLiteral("  1 x ") + kErro0001,
                           QStringLiteral("  1 x ") + kErro0004, QStringLiteral("  1 x ") + kErro0005}));

    // A row of the grid shows its own label while the history holds it, and says so when not.
    tela->btnatualizarClick();
    const qint64 primeira = registro(300005, kGeradoLoteEntrada);
    ASSERT_TRUE(clicaRegistro(primeira));
    EXPECT_EQ(etiqueta()->vistaCaixa->sequenciaMostrada(), historico().DoRegistro(primeira)->sequencia);
    EXPECT_TRUE(etiqueta()->vistaCaixa->lbLegenda->text().startsWith(QStringLiteral("Pré-etiqueta 300005 · ")));
    EXPECT_TRUE(mostraImagem(etiqueta()->vistaCaixa));
    ASSERT_TRUE(clicaRegistro(950));
    EXPECT_EQ(etiqueta()->vistaCaixa->pilha->currentWidget(), etiqueta()->vistaCaixa->lbAviso);
    EXPECT_EQ(etiqueta()->vistaCaixa->lbAviso->text(),
              QStringLiteral("A etiqueta do registro 950 não está na memória da estação "
                             "(ela guarda as últimas 300 etiquetas enviadas)."));
    etiqueta()->btnUltima->click();
    EXPECT_EQ(etiqueta()->vistaCaixa->sequenciaMostrada(), ultima->sequencia);

    // Both panels on: beside the grid, the label above the chart, none over another.
    tela->showNormal();
    tela->resize(1600, 900);
    QWidget* grade = tela->cxGrid1DBTableView1;
    const auto naTela = [&](const QWidget* w) { return QRect(w->mapTo(tela.get(), QPoint(0, 0)), w->size()); };
    ASSERT_TRUE(esperaAte([&] { return tela->pnPaineis->isVisible() && tela->pnEstatisticas->height() > 0; }));
    const QRect rGrade = naTela(grade), rPaineis = naTela(tela->pnPaineis);
    const QRect rEtiqueta = naTela(tela->pnEtiqueta), rGrafico = naTela(tela->pnEstatisticas);
    EXPECT_GE(rPaineis.left(), rGrade.right());
    EXPECT_GT(rGrade.width(), 0);
    EXPECT_GT(rEtiqueta.height(), 0);
    EXPECT_GE(rGrafico.top(), rEtiqueta.bottom());
    EXPECT_FALSE(rEtiqueta.intersects(rGrafico));
    // Kept beside the results for a look by eye; the rule above is what is checked.
    const QImage imagem = tela->grab().toImage();
    const QString arquivo = QDir(QStringLiteral(STATION_BIN_DIR))
                                .filePath(QStringLiteral("../tela_paineis_%1.png")
                                              .arg(plant.backend() == testing_support::Backend::Sqlite ? "sqlite" : "pg"));
    EXPECT_TRUE(imagem.save(arquivo)) << arquivo.toStdString();
    ASSERT_TRUE(para());
}

// Switched off, the panels leave the screen as it is without them.
TEST_F(StationTest, PaineisDesligadosDeixamATelaComoEra) {
    tela->showNormal();
    ASSERT_TRUE(redimensiona(QSize(1280, 720)));
    const QList<QWidget*> fixos{tela->cxGrid1DBTableView1, tela->btnatualizar, tela->lbSemEtiqueta, tela->cbMonitorar,
                                tela->pnMonitorar, tela->edtprogresso};
    QList<QRect> antes;
    for (QWidget* w : fixos) antes << w->geometry();
    EXPECT_FALSE(tela->pnPaineis->isVisible());

    tela->cbEstatisticas->click();
    assenta();
    EXPECT_TRUE(tela->pnPaineis->isVisible());
    EXPECT_FALSE(tela->pnEtiqueta->isVisible());
    EXPECT_LT(tela->cxGrid1DBTableView1->height(), antes[0].height());  // under the grid at this width
    tela->cbEtiqueta->click();
    tela->cbEstatisticas->click();
    tela->cbEtiqueta->click();
    assenta();
    EXPECT_FALSE(tela->pnPaineis->isVisible());
    for (qsizetype i = 0; i < fixos.size(); ++i) EXPECT_EQ(fixos[i]->geometry(), antes[i]) << fixos[i]->objectName().toStdString();
}

/// How many rows the grid shows whole, from the top of its view.
int linhasInteiras(const QTableView& grade) {
    const int altura = grade.viewport()->height();
    int n = 0;
    for (int r = std::max(grade.rowAt(0), 0); r < grade.model()->rowCount(); ++r, ++n)
        if (grade.rowViewportPosition(r) < 0 || grade.rowViewportPosition(r) + grade.rowHeight(r) > altura) break;
    return n;
}

// The screens of line PCs, with and without the panels: wherever the layout puts them, the
// grid keeps as many whole rows as it shows today at that size (enough to follow the line),
// no column narrower than its caption or out of view, and nothing runs off the window or
// lies over the grid.
TEST_F(StationTest, NaTelaDeUmPCDeLinhaAGradeFicaLegivelComOuSemPaineis) {
    struct Caso {
        QSize tamanho;
        bool paineis;
        int linhas;  // whole rows of the grid at least
    };
    // The rows are those the station shows at each size today (two lines each where the
    // record's date and time wrap).
    const Caso casos[] = {
        {{1024, 768}, false, 15}, {{1024, 768}, true, 7}, {{1280, 800}, false, 16},  {{1280, 800}, true, 8},
        {{1366, 768}, false, 15}, {{1366, 768}, true, 7}, {{1920, 1080}, false, 45}, {{1920, 1080}, true, 37},
    };
    // More of the hour's rows than any of these screens shows, with the demo's longest messages.
    plant.conn().executeScript(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 60) "
                       "INSERT INTO TORVA_PCP__PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
                       "DATA_CRIACAO, MENSAGEM_ERRO) SELECT 2000 + i, 1, %1, CASE WHEN i % 3 = 0 THEN 'ERROR_0004: %2' "
                       "ELSE '%3' END FROM n")
            .arg(platform::DateTime::fromDate(2026, 12, 15, 6, 30).days, 0, 'g', 17)
            .arg(QStringLiteral("Pré-etiqueta não encontrada"), kGeradoLoteEntrada));
    escolheLinha(1);
    tela->btnatualizarClick();
    tela->showNormal();
    const auto naTela = [&](const QWidget* w) { return QRect(w->mapTo(tela.get(), QPoint(0, 0)), w->size()); };
    QTableView* grade = tela->cxGrid1DBTableView1;
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(c.tamanho.width()).arg(c.tamanho.height()).arg(c.paineis ? "com painéis" : "sem painéis").toStdString());
        if (tela->cbEtiqueta->isChecked() != c.paineis) tela->cbEtiqueta->click();
        if (tela->cbEstatisticas->isChecked() != c.paineis) tela->cbEstatisticas->click();
        ASSERT_TRUE(redimensiona(c.tamanho));
        const QRect janela(QPoint(0, 0), c.tamanho);
        std::vector<const QWidget*> vistos{tela->cbMonitorar,  tela->cbEtiqueta,   tela->cbEstatisticas,    tela->btnatualizar,
                                           tela->btnTabelaErros, tela->pnInicio,   tela->edtestacao,        tela->edtprogresso,
                                           tela->lbSemEtiqueta, tela->DBLookupComboBox1, grade};
        if (c.paineis) vistos.push_back(tela->pnPaineis);
        for (const QWidget* w : vistos) {
            EXPECT_TRUE(w->isVisible() && !w->size().isEmpty()) << w->objectName().toStdString();
            EXPECT_TRUE(janela.contains(naTela(w))) << w->objectName().toStdString();
        }
        if (c.paineis) {
            // Each panel shows at least in part (the area scrolls on a short screen), off the grid.
            const QRect rPaineis = naTela(tela->pnPaineis);
            EXPECT_FALSE(rPaineis.intersects(naTela(grade)));
            for (const QWidget* p : {static_cast<const QWidget*>(tela->pnEtiqueta), static_cast<const QWidget*>(tela->pnEstatisticas)})
                EXPECT_TRUE(p->isVisible() && !naTela(p).intersected(rPaineis).isEmpty()) << p->objectName().toStdString();
        }
        const int larguraVista = grade->viewport()->width();
        for (int col = 0; col < grade->model()->columnCount(); ++col) {
            EXPECT_GE(grade->columnWidth(col), grade->horizontalHeader()->sectionSizeHint(col)) << col;
            EXPECT_GE(grade->columnViewportPosition(col), 0) << col;
            EXPECT_LE(grade->columnViewportPosition(col) + grade->columnWidth(col), larguraVista) << col;
        }
        EXPECT_GE(linhasInteiras(*grade), c.linhas);
        // Kept beside the results for a look by eye.
        tela->grab().toImage().save(QDir(QStringLiteral(STATION_BIN_DIR))
                                        .filePath(QStringLiteral("../tela_%1x%2_%3.png")
                                                      .arg(c.tamanho.width())
                                                      .arg(c.tamanho.height())
                                                      .arg(c.paineis ? "paineis" : "sem_paineis")));
    }
}

}  // namespace
}  // namespace station_test
