#pragma once
// The panels the operator switches on beside the grid: the labels the station sent
// ("Etiqueta") and the line's last hour ("Estatísticas"). Each reads what the station
// keeps anyway and draws only while it is shown.
#include "labels/HistoricoEtiquetas.h"
#include "station/U_ProducaoAutomatizada_Estatisticas.h"

#include <QFrame>
#include <QImage>
#include <memory>
#include <optional>

class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace station {

/// A label image drawn as large as the view allows, its proportions kept.
class TImagemEtiqueta : public QWidget {
public:
    explicit TImagemEtiqueta(QWidget* parent = nullptr);
    void setImagem(QImage imagem);
    const QImage& imagem() const { return FImagem; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FImagem;
};

/// One label with its caption: ZPL drawn, a field layout as the text the printer gets.
class TVistaEtiqueta : public QWidget {
public:
    TVistaEtiqueta(const QString& titulo, QWidget* parent = nullptr);

    /// Shows a label; draws it only when it is not the one already shown.
    void mostra(const labels::TEtiquetaEnviada& etiqueta);
    /// Shows a notice in place of a label.
    void aviso(const QString& texto);
    /// The label shown (0: a notice).
    quint64 sequenciaMostrada() const { return FSequencia; }

    QLabel* lbTitulo;
    QLabel* lbLegenda;
    QStackedWidget* pilha;
    TImagemEtiqueta* imEtiqueta;
    QPlainTextEdit* mmTexto;
    QLabel* lbAviso;

private:
    quint64 FSequencia = 0;
};

class TPainelEtiqueta : public QFrame {
    Q_OBJECT
public:
    TPainelEtiqueta(std::shared_ptr<const labels::THistoricoEtiquetas> historico, QWidget* parent = nullptr);

    /// The label of a station log row, chosen in the grid, in place of the last box's.
    void selecionaRegistro(qint64 idProducaoAutomatica);
    /// Back to following the last box.
    void voltaAUltima();
    /// Reads the history again and draws what changed (only while shown).
    void atualiza();

    /// The last box's label, or the selected row's.
    TVistaEtiqueta* vistaCaixa;
    TVistaEtiqueta* vistaErro;
    QPushButton* btnUltima;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<const labels::THistoricoEtiquetas> FHistorico;
    QTimer* FTimer;
    qint64 FRegistro = 0;
};

class TPainelEstatisticas : public QFrame {
    Q_OBJECT
public:
    /// Refreshed at most this often.
    static constexpr int kIntervaloMs = 1000;

    explicit TPainelEstatisticas(const TEstatisticasLinha& estatisticas, QWidget* parent = nullptr);

    /// Redraws when a box ended or the minute turned since the last time (only while shown).
    void atualiza();

    QChartView* grafico;
    QBarSet* barrasAceitas;
    QBarSet* barrasRejeitadas;
    QLabel* lbCaixasPorMinuto;
    QLabel* lbTaxaRejeicao;
    QLabel* lbPeriodo;
    QTableWidget* tbErros;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const TEstatisticasLinha& FEstatisticas;
    QTimer* FTimer;
    quint64 FVersao = 0;
    qint64 FMinuto = -1;
};

}  // namespace station
