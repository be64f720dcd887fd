/*
 * Lists accounting inconsistencies in a grid and prints them as an A4 report. The constructor only
 * prepares the columns, the SQL and the report's heading texts; reopen runs the query and fills
 * the grid and total, so it has to be called before the window is shown. The grid and the report
 * share Q_Inconsistencia, but the grid shows a shortened description while the report wraps the
 * full one. paintRelatorio works on any paged paint device and returns the number of pages.
 */
#include "dialogs/U_ProcessarContabilizacaoInconsistencia.h"

#include "platform/clock/DateTime.h"
#include "platform/ui/QueryTableModel.h"
#include "session/U_Datamodule_Library.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dialogs {

namespace {
// A null date gives empty text, in the grid and in the report alike.
QString dateText(const db::Variant& v) { return v.isNull() ? QString() : platform::dateToStr(v.toDateTime()); }
}  // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* owner)
    : TF_Single_Form5(owner) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    resize(900, 480);

    B_Imprime = new QToolButton(ToolBar1);
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    B_Imprime->setText(QStringLiteral("&Imprime"));
    B_Imprime->setAutoRaise(true);
    ToolBar1->addWidget(B_Imprime);
    // Added after the print button so that the exit button stands last.
    ToolBar1->addWidget(B_Sair);
    connect(B_Imprime, &QToolButton::clicked, this, &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);

    model_ = new platform::ui::QueryTableModel(
        {{QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"), 60, {}, Qt::AlignRight | Qt::AlignVCenter},
         {QStringLiteral("Data"), QStringLiteral("DATA"), 80, dateText},
         {QStringLiteral("Chave"), QStringLiteral("CHAVE"), 120, {}},
         {QStringLiteral("Espécie"), QStringLiteral("ESPECIE"), 60, {}},
         {QStringLiteral("Documento"), QStringLiteral("DOCUMENTO"), 100, {}},
         {QStringLiteral("Descrição"), QStringLiteral("DESCRICAO"), 420, {}}},
        this);
    grid = new QTableView(body());
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setModel(model_);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < model_->columnCount(); ++i) grid->setColumnWidth(i, model_->columns()[static_cast<size_t>(i)].width);
    footer = new QLabel(body());
    body()->layout()->addWidget(grid);
    body()->layout()->addWidget(footer);

    // I.* keeps the full DESCRICAO_ERRO for the report, while DESCRICAO carries its first 250
    // characters for the grid.
    Q_Inconsistencia.setSql(QStringList{
        QStringLiteral("SELECT I.*, SUBSTR(I.DESCRICAO_ERRO, 1, 250) DESCRICAO"),
        QStringLiteral("FROM TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO I"), QStringLiteral("ORDER BY I.DATA, I.ESPECIE")});

    sEmpresaContabil = session::NomeEmpresa(session::EmpresaAtual().toDouble());
    const QString hoje = platform::dateToStr(session::DataHoraServidor());
    // Both ends of the period are the server's current date, so the heading covers a single day.
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::reopen() {
    Q_Inconsistencia.open();
    model_->load(Q_Inconsistencia);
    footer->setText(QStringLiteral("Total: %1").arg(Q_Inconsistencia.recordCount()));
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    QPrinter printer(QPrinter::HighResolution);
    paintRelatorio(printer);
}

// Page size and margins are set before the painter opens, so the viewport read below already
// reflects them. Header, rows and footer share the running position y and the page number through
// the lambdas' reference captures.
int TF_ProcessarContabilizacaoInconsistencia::paintRelatorio(QPagedPaintDevice& device) {
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageMargins(QMarginsF(6.35, 6.35, 6.35, 19.05), QPageLayout::Millimeter);
    if (!Q_Inconsistencia.active()) Q_Inconsistencia.open();
    QPainter p(&device);
    const QRect page = p.viewport();
    const int dpi = device.logicalDpiY();
    // A fifth of an inch is the unit of the whole layout: at 600 dpi a line is 120 device units.
    const int line = dpi / 5;
    QFont titleFont(QStringLiteral("Arial"), 12, QFont::Bold);
    QFont textFont(QStringLiteral("Arial"), 8);
    int pageNo = 1;
    int y = 0;
    auto header = [&] {
        p.setFont(titleFont);
        p.drawText(QRect(0, 0, page.width(), line * 2), Qt::AlignHCenter | Qt::AlignVCenter,
                   QStringLiteral("Relação Inconsistências Contabilização"));
        p.setFont(textFont);
        p.drawText(0, line * 3, QStringLiteral("Empresa: ") + sEmpresaContabil);
        p.drawText(0, line * 4, QStringLiteral("Período: ") + sPeriodoContabil);
        p.drawLine(0, line * 4 + line / 3, page.width(), line * 4 + line / 3);
        // Rows start below the rule: with a line of 120, the rule lies at 520 and the first row at
        // 660.
        y = line * 5 + line / 2;
    };
    auto footerLine = [&] {
        const int fy = page.height() - line / 2;
        p.drawLine(0, fy - line, page.width(), fy - line);
        p.drawText(0, fy, QStringLiteral("Emissão: ") + platform::dateToStr(session::DataHoraServidor()));
        p.drawText(QRect(0, fy - line, page.width(), line), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("Pag.: %1").arg(pageNo));
    };
    // Has to run before the loop: it sets y and leaves the 8-point text font selected, which the
    // row measurement depends on.
    header();
    const int descX = page.width() * 45 / 100;
    for (Q_Inconsistencia.first(); !Q_Inconsistencia.eof(); Q_Inconsistencia.next()) {
        const QString descricao = Q_Inconsistencia.fieldByName(QStringLiteral("DESCRICAO_ERRO")).asString();
        // Measures the wrapped description in the width it will be drawn in; the huge height only
        // keeps the measurement from being limited.
        const QRect descRect = p.boundingRect(QRect(descX, 0, page.width() - descX, 100000), Qt::TextWordWrap, descricao);
        const int height = std::max(line, descRect.height());
        // Three lines are kept free for the footer. With a line of 120 and a page height of 6000
        // the limit is 5640, so a row of 200 starting at 5500 would end at 5700 and moves to the
        // next page.
        if (y + height > page.height() - line * 3) {
            // The footer belongs to the page being closed, so it is drawn before newPage and
            // before the number goes up.
            footerLine();
            device.newPage();
            ++pageNo;
            header();
        }
        const auto f = [&](const char* n) { return Q_Inconsistencia.fieldByName(QString::fromLatin1(n)); };
        // Text placed by a point sits on its baseline, hence three quarters of a line below the
        // row's top; the description is placed by its rectangle's top instead.
        p.drawText(0, y + line * 3 / 4, f("CODIGO_EMPRESA").asString());
        p.drawText(page.width() * 6 / 100, y + line * 3 / 4, f("ESPECIE").asString());
        p.drawText(page.width() * 13 / 100, y + line * 3 / 4, dateText(f("DATA").value()));
        p.drawText(page.width() * 23 / 100, y + line * 3 / 4, f("CHAVE").asString());
        p.drawText(page.width() * 34 / 100, y + line * 3 / 4, f("DOCUMENTO").asString());
        p.drawText(QRect(descX, y, page.width() - descX, height), Qt::TextWordWrap, descricao);
        y += height + line / 4;
    }
    // Closes the last page, which the loop never does. An empty list still gives one page with
    // header and footer, and the result is 1.
    footerLine();
    return pageNo;
}

}  // namespace dialogs
