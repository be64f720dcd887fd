#include "station/U_ProducaoAutomatizada_TabelaErros.h"

#include "platform/clock/Clock.h"
#include "session/U_Datamodule_Library.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

namespace station {

QStringList sqlListaErros() {
    // Fixed data of the screen: the codes the station raises, with the line text of a sample box.
    return {
        QStringLiteral("SELECT 'ERROR_0001' CODIGO, 'Não leitura de pré-etiqueta na balança' DESCRICAO, 'CB1_Balanza = 0000000000000000000000 Peso = 12345g' LABEL1, '0000000000000000000000%12345g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0002' CODIGO, 'Não leitura de peso na balança' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g' LABEL1, 'CCCCCCCCCSSSSSSSSSSTPP%00000g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0003' CODIGO, 'Peso fora do range ou diferente com o primário' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' LABEL1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0004' CODIGO, 'Código não gerado no encaixotamento (Caixa não existe)' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' LABEL1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0005' CODIGO, 'Código com etiqueta de caixa gerada (Caixa já utilizada)' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' LABEL1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0006' CODIGO, 'Código sem ordem de produção' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' LABEL1, 'CCCCCCCCCSSSSSSSSSSTPP' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0007' CODIGO, 'Peso médio não coincide com pesagem' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' LABEL1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0008' CODIGO, 'Peso abaixo do permitido' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' LABEL1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0009' CODIGO, 'Peso acima do permitido' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' LABEL1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0010' CODIGO, 'ERROR_0010: Não leitura de quantidade de peças' DESCRICAO, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' LABEL1, 'CCCCCCCCCSSSSSSSSSST00%12345g' LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0011' CODIGO, 'Quantidade de peças abaixo do permitido' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0012' CODIGO, 'Quantidade de peças acima do permitido' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0013' CODIGO, 'Quantidade de OP acima do permitido' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0014' CODIGO, 'Linha de produção não está ativa ou não pertence a linha automática' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0015' CODIGO, 'Utilização de peso padrão fora do limite mínimo e máximo permitidos' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0016' CODIGO, 'Item já concluído!' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0017' CODIGO, 'Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0018' CODIGO, 'Coleta de amostra não realizada!' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0019' CODIGO, 'Layout de etiqueta com diferença no tamanho de caracteres permitidos.' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0020' CODIGO, 'Caixa selecionada para Coleta de Amostra.' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0021' CODIGO, 'O.P já atingiu a quantidade de peso programada para este produto.' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_0022' CODIGO, 'Falta pesar o restante da O.P' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_9992' CODIGO, 'Erro na impressão da etiqueta testeira' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_9993' CODIGO, 'Erro ao montar estrutura de leitura: Quantidade de tag''s divergente' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_9994' CODIGO, 'Erro ao buscar nomes da tag''s na tabela de parâmetros' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_9995' CODIGO, 'Tag referente ao servidor divergente ou não parametrizada' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_9996' CODIGO, 'Tag referente ao identificador de leitura divergente ou não parametrizada' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_9997' CODIGO, 'Tag referente aos dados da balança divergente ou não parametrizada' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_9998' CODIGO, 'Tag referente a confirmação de leitura divergente ou não parametrizada' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL UNION ALL"),
        QStringLiteral("SELECT 'ERROR_9999' CODIGO, 'Erro geral' DESCRICAO, NULL LABEL1, NULL LABEL2 FROM DUAL"),    };
}

TRelatorioErros::TRelatorioErros(const platform::Clock& relogio) : relogio_(relogio) { Q_ListError.setSql(sqlListaErros()); }

void TRelatorioErros::reabre() {
    Q_ListError.close();
    Q_ListError.open();
}

void TRelatorioErros::ppRListErrorBeforePrint() {
    if (logoTag_ != 0) return;
    logoTag_ = 1;
    logo_ = session::LogotipoEmpresa();
}

namespace {

/// Millimetres to device units.
struct Mm {
    double perMm;
    int operator()(double mm) const { return static_cast<int>(mm * perMm + 0.5); }
};

QFont arial(int points, bool bold = false) {
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(bold);
    return f;
}

}  // namespace

int TRelatorioErros::imprime(QPagedPaintDevice& device) {
    device.setPageSize(QPageSize(QPageSize::Letter));
    device.setPageMargins(QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
    if (!Q_ListError.active()) reabre();
    ppRListErrorBeforePrint();

    QPainter p(&device);
    const Mm mm{device.logicalDpiX() / 25.4};
    const QRect page = p.viewport();
    const int headerHeight = mm(25.4);
    const int footerHeight = mm(10);
    const int widths[] = {mm(25.8), mm(83.8), mm(87.9)};
    const int pad = mm(1);

    // Row heights first, so the footer can tell the page count.
    struct Row {
        QString codigo, descricao, label1, label2;
        int height;
    };
    std::vector<Row> rows;
    for (Q_ListError.first(); !Q_ListError.eof(); Q_ListError.next()) {
        Row r{Q_ListError.fieldByName(QStringLiteral("CODIGO")).asString(),
              Q_ListError.fieldByName(QStringLiteral("DESCRICAO")).asString(),
              Q_ListError.fieldByName(QStringLiteral("LABEL1")).asString(),
              Q_ListError.fieldByName(QStringLiteral("LABEL2")).asString(), 0};
        p.setFont(arial(9));
        const int desc = p.boundingRect(QRect(0, 0, widths[1] - 2 * pad, 100000), Qt::TextWordWrap, r.descricao).height();
        p.setFont(arial(7));
        const int labels = 2 * p.fontMetrics().height();
        r.height = std::max({desc, labels, mm(7)}) + 2 * pad;
        rows.push_back(std::move(r));
    }
    const int bodyHeight = page.height() - headerHeight - footerHeight;
    std::vector<int> pageOf(rows.size());
    int pages = 1;
    for (size_t i = 0, y = 0; i < rows.size(); ++i) {
        if (y + static_cast<size_t>(rows[i].height) > static_cast<size_t>(bodyHeight) && y > 0) {
            ++pages;
            y = 0;
        }
        pageOf[i] = pages;
        y += static_cast<size_t>(rows[i].height);
    }

    const QString impressao = relogio_.now().format(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    auto header = [&] {
        if (logo_) p.drawImage(QRect(0, 0, mm(47.9), mm(16.1)), *logo_);
        p.setFont(arial(18, true));
        p.drawText(QRect(mm(50), 0, page.width() - mm(50), mm(10)), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Tabela de Erros do PLC / ERP"));
        p.drawLine(0, mm(18), page.width(), mm(18));
        p.setFont(arial(8, true));
        p.drawText(QRect(0, mm(18.5), widths[0], mm(5)), Qt::AlignCenter, QStringLiteral("Código DataMatrix"));
        p.drawText(QRect(widths[0], mm(18.5), widths[1], mm(5)), Qt::AlignCenter, QStringLiteral("Descrição do Erro"));
        p.drawLine(0, mm(24), page.width(), mm(24));
    };
    auto footer = [&](int pageNo) {
        const QRect band(0, page.height() - footerHeight, page.width(), footerHeight);
        p.setFont(arial(8));
        p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Página %1 de %2").arg(pageNo).arg(pages));
        p.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, impressao);
        p.drawText(band, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Corvane - Sistemas Coperativos"));
    };

    int current = 1;
    int y = headerHeight;
    header();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (pageOf[i] != current) {
            footer(current);
            device.newPage();
            ++current;
            y = headerHeight;
            header();
        }
        const Row& r = rows[i];
        const QRect cell0(0, y, widths[0], r.height);
        const QRect cell1(widths[0], y, widths[1], r.height);
        const QRect cell2(widths[0] + widths[1], y, widths[2], r.height);
        p.drawRect(cell0);
        p.drawRect(cell1);
        p.drawRect(cell2);
        p.setFont(arial(10));
        p.drawText(cell0, Qt::AlignCenter, r.codigo);
        p.setFont(arial(9));
        p.drawText(cell1.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, r.descricao);
        const QRect top = cell2.adjusted(pad, pad, -pad, -r.height / 2);
        const QRect bottom = cell2.adjusted(pad, r.height / 2, -pad, -pad);
        p.setFont(arial(7));
        p.drawText(top, Qt::AlignCenter, r.label1);
        p.setFont(arial(7, true));
        p.drawText(bottom, Qt::AlignCenter, r.label2);
        y += r.height;
    }
    footer(current);
    return pages;
}

}  // namespace station
