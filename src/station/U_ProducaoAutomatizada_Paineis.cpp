/*
 * Draws two panels for the operator: the latest labels sent, and a chart with figures of the last
 * hour. Neither is pushed any data; each has a timer that runs only while the panel is shown and
 * calls atualiza, which reads the shared source and skips the drawing when nothing has changed.
 * Labels come from a history held by shared pointer and pass through TVistaEtiqueta, which shows
 * them as an image, as text or as a notice. The statistics are held by reference, so their owner
 * must outlive the panel.
 */
#include "station/U_ProducaoAutomatizada_Paineis.h"

#include "labels/zpl/RenderizadorZpl.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace station {

namespace {

/// How often a shown label panel looks for a newer label: a label is drawn on the main
/// thread, which also carries each box's answer to the line, so at most once a second.
constexpr int kIntervaloEtiquetaMs = 1000;

QFont negrito(QFont f) {
    f.setBold(true);
    return f;
}

// Joins only the parts that exist. A missing pre-label number shows as "-", the box number appears
// only on box labels, and a record id of 0 or less is left out, as in "Pré-etiqueta 12 · Caixa 7 ·
// Registro 5" followed by the time.
QString legendaDe(const labels::TEtiquetaEnviada& e) {
    QStringList partes;
    partes << QStringLiteral("Pré-etiqueta %1").arg(e.preEtiqueta.isEmpty() ? QStringLiteral("-") : e.preEtiqueta);
    if (e.tipo == labels::TipoEtiquetaEnviada::Caixa && !e.numeroCaixa.isEmpty())
        partes << QStringLiteral("Caixa %1").arg(e.numeroCaixa);
    if (e.idProducaoAutomatica > 0) partes << QStringLiteral("Registro %1").arg(e.idProducaoAutomatica);
    partes << e.quando.format(QStringLiteral("dd/MM HH:mm:ss"));
    return partes.join(QStringLiteral(" · "));
}

// Turns a running minute count into days, the unit of DateTime. With 1440 minutes a day, minute
// 1530 is 1.0625 days and prints as 01:30.
QString horaDoMinuto(qint64 minuto) {
    return platform::DateTime{static_cast<double>(minuto) / 1440.0}.format(QStringLiteral("HH:mm"));
}

}  // namespace

// A label image ---------------------------------------------------------------

TImagemEtiqueta::TImagemEtiqueta(QWidget* parent) : QWidget(parent) { setMinimumSize(80, 100); }

void TImagemEtiqueta::setImagem(QImage imagem) {
    FImagem = std::move(imagem);
    // Only schedules a repaint; the image is drawn when control returns to the event loop.
    update();
}

void TImagemEtiqueta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background is painted first, so it fills the margins around the label and the whole area
    // when there is none.
    p.fillRect(rect(), palette().color(QPalette::Mid));
    if (FImagem.isNull()) return;
    QSize tamanho = FImagem.size();
    // Fits the image inside the widget without distorting it, then centres it. A label of 800 by
    // 1000 in a 400 by 400 widget is drawn at 320 by 400, with 40 pixels free on each side.
    tamanho.scale(size(), Qt::KeepAspectRatio);
    const QRect alvo(QPoint((width() - tamanho.width()) / 2, (height() - tamanho.height()) / 2), tamanho);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(alvo, FImagem);
}

// One label with its caption ------------------------------------------------------

TVistaEtiqueta::TVistaEtiqueta(const QString& titulo, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lbTitulo = new QLabel(titulo, this);
    lbTitulo->setFont(negrito(font()));
    lbLegenda = new QLabel(this);
    lbLegenda->setWordWrap(true);
    // Holds three pages, of which one is visible at a time: the drawn label, its raw text and a
    // notice. mostra and aviso choose between them.
    pilha = new QStackedWidget(this);
    pilha->setMinimumHeight(100);
    imEtiqueta = new TImagemEtiqueta(pilha);
    mmTexto = new QPlainTextEdit(pilha);
    mmTexto->setReadOnly(true);
    mmTexto->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmTexto->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lbAviso = new QLabel(pilha);
    lbAviso->setWordWrap(true);
    lbAviso->setAlignment(Qt::AlignCenter);
    pilha->addWidget(imEtiqueta);
    pilha->addWidget(mmTexto);
    pilha->addWidget(lbAviso);
    layout->addWidget(lbTitulo);
    layout->addWidget(lbLegenda);
    // The stretch of 1 gives all spare height to the pages, leaving the two captions at their
    // natural size.
    layout->addWidget(pilha, 1);
}

// Safe to call on every timer tick: a label whose sequence number is already shown returns at
// once, which avoids rendering it again. Number 0 stands for nothing shown and therefore never
// matches.
void TVistaEtiqueta::mostra(const labels::TEtiquetaEnviada& etiqueta) {
    if (etiqueta.sequencia == FSequencia && FSequencia != 0) return;
    FSequencia = etiqueta.sequencia;
    lbLegenda->setText(legendaDe(etiqueta));
    // A label that is not ZPL cannot be rendered, so its text is shown and the old image is
    // dropped.
    if (!etiqueta.ehZPL()) {
        mmTexto->setPlainText(etiqueta.texto);
        imEtiqueta->setImagem({});
        pilha->setCurrentWidget(mmTexto);
        return;
    }
    labels::zpl::Renderizacao r = labels::zpl::renderiza(etiqueta.texto.toUtf8());
    if (r.imagem.isNull()) {
        // Nothing the renderer could draw: the text is still worth seeing.
        mmTexto->setPlainText(etiqueta.texto);
        pilha->setCurrentWidget(mmTexto);
        return;
    }
    imEtiqueta->setImagem(std::move(r.imagem));
    mmTexto->clear();
    pilha->setCurrentWidget(imEtiqueta);
}

void TVistaEtiqueta::aviso(const QString& texto) {
    // Forgetting the number lets the same label be drawn again after a notice; otherwise mostra
    // would take it as already on screen.
    FSequencia = 0;
    lbLegenda->clear();
    lbAviso->setText(texto);
    imEtiqueta->setImagem({});
    mmTexto->clear();
    pilha->setCurrentWidget(lbAviso);
}

// The "Etiqueta" panel -----------------------------------------------------------

TPainelEtiqueta::TPainelEtiqueta(std::shared_ptr<const labels::THistoricoEtiquetas> historico, QWidget* parent)
    : QFrame(parent), FHistorico(std::move(historico)) {
    setObjectName(QStringLiteral("pnEtiqueta"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* titulo = new QLabel(QStringLiteral("Etiqueta"), this);
    titulo->setFont(negrito(font()));
    vistaCaixa = new TVistaEtiqueta(QStringLiteral("Última caixa aceita"), this);
    vistaCaixa->setObjectName(QStringLiteral("vistaCaixa"));
    btnUltima = new QPushButton(QStringLiteral("Voltar à última caixa"), this);
    btnUltima->setObjectName(QStringLiteral("btnUltima"));
    // Appears only while a grid row is selected, as there is nothing to go back to before that.
    btnUltima->setVisible(false);
    vistaErro = new TVistaEtiqueta(QStringLiteral("Última etiqueta de erro"), this);
    vistaErro->setObjectName(QStringLiteral("vistaErro"));
    // Side by side: labels are taller than wide, and the statistics want the height.
    auto* vistas = new QHBoxLayout;
    vistas->addWidget(vistaCaixa, 1);
    vistas->addWidget(vistaErro, 1);
    layout->addWidget(titulo);
    layout->addLayout(vistas, 1);
    layout->addWidget(btnUltima);
    // Created stopped; showEvent starts it and hideEvent stops it, so a hidden panel renders no
    // labels.
    FTimer = new QTimer(this);
    FTimer->setInterval(kIntervaloEtiquetaMs);
    connect(FTimer, &QTimer::timeout, this, [this] { atualiza(); });
    connect(btnUltima, &QPushButton::clicked, this, [this] { voltaAUltima(); });
}

// Pins the box view to one record. A nonzero FRegistro keeps atualiza from replacing it with the
// newest box until voltaAUltima sets it back to 0, so the id passed in must not be 0.
void TPainelEtiqueta::selecionaRegistro(qint64 idProducaoAutomatica) {
    FRegistro = idProducaoAutomatica;
    vistaCaixa->lbTitulo->setText(QStringLiteral("Registro selecionado na grade (%1)").arg(idProducaoAutomatica));
    btnUltima->setVisible(true);
    // The same label under another title is still the one drawn: read it again.
    const std::optional<labels::TEtiquetaEnviada> e = FHistorico->DoRegistro(FRegistro);
    // The history keeps a limited number of labels, so an older record may no longer be found; the
    // notice says so instead of leaving another box's label under this title.
    if (e) vistaCaixa->mostra(*e);
    else
        vistaCaixa->aviso(QStringLiteral("A etiqueta do registro %1 não está na memória da estação "
                                         "(ela guarda as últimas %2 etiquetas enviadas).")
                              .arg(FRegistro)
                              .arg(labels::THistoricoEtiquetas::kCapacidade));
}

void TPainelEtiqueta::voltaAUltima() {
    // Must be cleared before atualiza runs, which leaves the box view alone while a record is
    // selected.
    FRegistro = 0;
    vistaCaixa->lbTitulo->setText(QStringLiteral("Última caixa aceita"));
    btnUltima->setVisible(false);
    atualiza();
}

void TPainelEtiqueta::atualiza() {
    if (!isVisible()) return;
    const auto ultimaOuAviso = [](TVistaEtiqueta* vista, const std::optional<labels::TEtiquetaEnviada>& e,
                                  const QString& nenhuma) {
        // A notice is set only if it is not already the one displayed. Without that test an empty
        // history would rebuild the same page on every tick.
        if (e) vista->mostra(*e);
        else if (vista->pilha->currentWidget() != vista->lbAviso || vista->lbAviso->text() != nenhuma)
            vista->aviso(nenhuma);
    };
    // A selected row's label stays put: the history only ever adds.
    if (FRegistro == 0)
        ultimaOuAviso(vistaCaixa, FHistorico->Ultima(labels::TipoEtiquetaEnviada::Caixa),
                      QStringLiteral("Nenhuma etiqueta de caixa enviada desde que a estação abriu."));
    // The error view is refreshed even while a record is selected, because the selection concerns
    // the box view alone.
    ultimaOuAviso(vistaErro, FHistorico->Ultima(labels::TipoEtiquetaEnviada::Erro),
                  QStringLiteral("Nenhuma etiqueta de erro enviada desde que a estação abriu."));
}

void TPainelEtiqueta::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    FTimer->start();
    // Refreshes at once rather than after the first interval. The widget already counts as visible
    // when this event arrives, so the check in atualiza lets it through.
    atualiza();
}

void TPainelEtiqueta::hideEvent(QHideEvent* event) {
    FTimer->stop();
    QFrame::hideEvent(event);
}

// The "Estatísticas" panel -------------------------------------------------------

TPainelEstatisticas::TPainelEstatisticas(const TEstatisticasLinha& estatisticas, QWidget* parent)
    : QFrame(parent), FEstatisticas(estatisticas) {
    setObjectName(QStringLiteral("pnEstatisticas"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* titulo = new QLabel(QStringLiteral("Estatísticas"), this);
    titulo->setFont(negrito(font()));

    // Qt passes ownership along as the parts are joined: the series takes the bar sets, the chart
    // takes the series and axes, and the view takes the chart. The kept pointers to the bar sets
    // are thus valid only as long as the chart view.
    barrasAceitas = new QBarSet(QStringLiteral("Aceitas"));
    barrasAceitas->setColor(QColor(0, 128, 0));
    barrasRejeitadas = new QBarSet(QStringLiteral("Rejeitadas"));
    barrasRejeitadas->setColor(QColor(204, 0, 0));
    auto* serie = new QStackedBarSeries;
    // A full-width bar leaves no gap between neighbouring minutes.
    serie->setBarWidth(1.0);
    serie->append(barrasAceitas);
    serie->append(barrasRejeitadas);
    auto* grafico_ = new QChart;
    grafico_->addSeries(serie);
    grafico_->legend()->setAlignment(Qt::AlignBottom);
    grafico_->setMargins(QMargins(2, 2, 2, 2));
    auto* eixoX = new QBarCategoryAxis;
    QStringList minutos;
    // The categories only have to be distinct, so positions serve as names; the real times move on
    // with every minute.
    for (int i = 0; i < TEstatisticasLinha::kMinutos; ++i) minutos << QString::number(i);
    eixoX->append(minutos);
    // Sixty captions do not fit: the period is written under the chart.
    eixoX->setLabelsVisible(false);
    eixoX->setGridLineVisible(false);
    auto* eixoY = new QValueAxis;
    eixoY->setLabelFormat(QStringLiteral("%d"));
    eixoY->setRange(0, 2);
    // A short chart elides its captions when the ticks stand closer than a line of text;
    // three ticks on an even range are whole boxes (0, 1, 2 rather than 0, 0, 1).
    eixoY->setTickCount(3);
    grafico_->addAxis(eixoX, Qt::AlignBottom);
    grafico_->addAxis(eixoY, Qt::AlignLeft);
    // A series can be attached only to axes already added to its chart, so this follows both
    // addAxis calls.
    serie->attachAxis(eixoX);
    serie->attachAxis(eixoY);
    // Puts a zero in every minute slot, since atualiza only replaces values by index and never
    // appends.
    for (int i = 0; i < TEstatisticasLinha::kMinutos; ++i) {
        barrasAceitas->append(0);
        barrasRejeitadas->append(0);
    }
    grafico = new QChartView(grafico_, this);
    grafico->setObjectName(QStringLiteral("grafico"));
    grafico->setRenderHint(QPainter::Antialiasing);
    grafico->setMinimumHeight(170);

    lbPeriodo = new QLabel(this);
    lbCaixasPorMinuto = new QLabel(this);
    lbCaixasPorMinuto->setObjectName(QStringLiteral("lbCaixasPorMinuto"));
    lbTaxaRejeicao = new QLabel(this);
    lbTaxaRejeicao->setObjectName(QStringLiteral("lbTaxaRejeicao"));
    lbTaxaRejeicao->setFont(negrito(font()));
    tbErros = new QTableWidget(0, 2, this);
    tbErros->setObjectName(QStringLiteral("tbErros"));
    tbErros->setHorizontalHeaderLabels({QStringLiteral("Qtd"), QStringLiteral("Erro da última hora")});
    tbErros->verticalHeader()->hide();
    tbErros->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The message column takes the remaining width and wraps, which is why row heights are
    // recalculated after each refill.
    tbErros->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tbErros->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbErros->setSelectionMode(QAbstractItemView::NoSelection);
    tbErros->setWordWrap(true);
    tbErros->setMinimumHeight(60);

    layout->addWidget(titulo);
    layout->addWidget(lbPeriodo);
    layout->addWidget(grafico, 3);
    layout->addWidget(lbCaixasPorMinuto);
    layout->addWidget(lbTaxaRejeicao);
    layout->addWidget(tbErros, 2);

    FTimer = new QTimer(this);
    FTimer->setInterval(kIntervaloMs);
    connect(FTimer, &QTimer::timeout, this, [this] { atualiza(); });
}

// Rebuilds chart, captions and error table from a single snapshot, so the figures on screen agree
// with each other.
void TPainelEstatisticas::atualiza() {
    if (!isVisible()) return;
    // Read before the snapshot on purpose. A box that arrives in between is already in the
    // snapshot and merely causes one more redraw at the next tick; in the opposite order its
    // version could be recorded without its figures being shown.
    const quint64 versao = FEstatisticas.Versao();
    const TEstatisticasLinha::Quadro q = FEstatisticas.Instantaneo();
    const qint64 minuto = q.minutos.back().minuto;
    // The minute is compared as well because the hour slides on without new boxes, and old bars
    // must move left and drop out.
    if (versao == FVersao && minuto == FMinuto) return;
    FVersao = versao;
    FMinuto = minuto;

    // Starts at 1 so that an hour without boxes still gets an axis from 0 to 2 instead of an empty
    // range.
    int maximo = 1;
    for (int i = 0; i < static_cast<int>(q.minutos.size()); ++i) {
        const auto& m = q.minutos[static_cast<size_t>(i)];
        barrasAceitas->replace(i, m.aceitas);
        barrasRejeitadas->replace(i, m.rejeitadas);
        maximo = std::max(maximo, m.aceitas + m.rejeitadas);
    }
    if (auto* eixos = grafico->chart()->axes(Qt::Vertical).value(0))
        if (auto* eixoY = qobject_cast<QValueAxis*>(eixos)) {
            // Rounds an odd maximum up to the next even number, so the middle tick is a whole box:
            // 7 gives 0, 4, 8, while 8 stays as it is.
            eixoY->setRange(0, maximo + maximo % 2);
        }
    // Fixed to Brazilian notation whatever the system's locale, so a rate of 3.5 reads "3,5".
    // Being static, it is built once and not at every refresh.
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    lbPeriodo->setText(QStringLiteral("Caixas por minuto, de %1 a %2").arg(horaDoMinuto(q.minutos.front().minuto), horaDoMinuto(minuto)));
    lbCaixasPorMinuto->setText(QStringLiteral("Caixas por minuto: %1 (%2 caixas na última hora)")
                                   .arg(brasil.toString(q.caixasPorMinuto, 'f', 1))
                                   .arg(q.aceitas + q.rejeitadas));
    lbTaxaRejeicao->setText(QStringLiteral("Taxa de rejeição: %1 (%2 de %3)")
                                .arg(TextoPercentual(q.taxaRejeicao))
                                .arg(q.rejeitadas)
                                .arg(q.aceitas + q.rejeitadas));
    // Shrinking the count removes rows left from a longer list, and growing it adds empty ones for
    // the loop to fill.
    tbErros->setRowCount(static_cast<int>(q.erros.size()));
    for (int i = 0; i < static_cast<int>(q.erros.size()); ++i) {
        const auto& e = q.erros[static_cast<size_t>(i)];
        auto* quantidade = new QTableWidgetItem(QString::number(e.quantidade));
        quantidade->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of each item and deletes the one it replaces, so nothing has
        // to be freed here.
        tbErros->setItem(i, 0, quantidade);
        tbErros->setItem(i, 1, new QTableWidgetItem(e.mensagem));
    }
    tbErros->resizeRowsToContents();
}

void TPainelEstatisticas::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    FTimer->start();
    atualiza();
}

void TPainelEstatisticas::hideEvent(QHideEvent* event) {
    // The last version and minute are kept, so showing the panel again redraws only if either has
    // changed meanwhile.
    FTimer->stop();
    QFrame::hideEvent(event);
}

}  // namespace station
