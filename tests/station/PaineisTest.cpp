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

// A line PC's screen: at 1024x768 and 1366x768 the panels go under the grid, which keeps
// the whole width; on a wide screen they stand beside it. Nothing runs off the window, and
// without the panels and the monitor the grid takes the height down to the legend.
TEST_F(StationTest, NaTelaDeUmPCDeLinhaAGradeFicaLegivelComOuSemPaineis) {
    escolheLinha(0);
    tela->btnatualizarClick();
    tela->showNormal();
    const auto naTela = [&](const QWidget* w) { return QRect(w->mapTo(tela.get(), QPoint(0, 0)), w->size()); };
    QTableView* grade = tela->cxGrid1DBTableView1;
    for (const QSize tamanho : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        for (const bool paineis : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(tamanho.width()).arg(tamanho.height()).arg(paineis).toStdString());
            if (tela->cbEtiqueta->isChecked() != paineis) tela->cbEtiqueta->click();
            if (tela->cbEstatisticas->isChecked() != paineis) tela->cbEstatisticas->click();
            tela->resize(tamanho);
            testing_support::serveEventos(50);
            ASSERT_EQ(tela->size(), tamanho);
            const QRect janela(QPoint(0, 0), tamanho);
            for (const QWidget* w : std::initializer_list<const QWidget*>{
                     tela->cbMonitorar, tela->cbEstatisticas, tela->btnatualizar, tela->btnTabelaErros, tela->pnInicio,
                     tela->edtestacao, tela->lbSemEtiqueta, grade})
                EXPECT_TRUE(janela.contains(naTela(w))) << w->objectName().toStdString();
            const QRect rGrade = naTela(grade);
            if (!paineis) {
                EXPECT_FALSE(tela->pnPaineis->isVisible());
                EXPECT_GE(rGrade.height(), tamanho.height() - 200);
            } else if (tamanho.width() < 1600) {
                const QRect rPaineis = naTela(tela->pnPaineis);
                EXPECT_GE(rPaineis.top(), rGrade.bottom());
                EXPECT_TRUE(janela.contains(rPaineis));
                EXPECT_GE(rGrade.width(), tamanho.width() - 80);
                EXPECT_GE(rGrade.height(), tamanho.height() * 2 / 5 - 120);
                EXPECT_GE(naTela(tela->pnEstatisticas).left(), naTela(tela->pnEtiqueta).right());  // side by side
            } else {
                EXPECT_GE(naTela(tela->pnPaineis).left(), rGrade.right());
                EXPECT_GE(rGrade.width(), tamanho.width() - 600);
            }
            // Kept beside the results for a look by eye; the rules above are what is checked.
            tela->grab().toImage().save(QDir(QStringLiteral(STATION_BIN_DIR))
                                            .filePath(QStringLiteral("../tela_%1x%2_%3.png")
                                                          .arg(tamanho.width())
                                                          .arg(tamanho.height())
                                                          .arg(paineis ? "paineis" : "sem_paineis")));
        }
    }
}

}  // namespace
}  // namespace station_test
