/*
 * Shows a line's boxes newest first in a table that grows by buffers of kRegistrosGrade rows and
 * refreshes without losing the operator's place. TGradeProducao::mostraRecentes passes each fresh
 * result to TModeloProducao::recebeRecentes, which reloads the table or merges the result into its
 * top rows and reports how many came in above; the view then shifts its scroll position or returns
 * to the top. Scrolling down makes Qt call canFetchMore and fetchMore, which append older rows
 * until fim_ is set. Column widths and row heights are recomputed as the view or its rows change.
 */
#include "station/U_ProducaoAutomatizada_Grade.h"

#include "platform/ui/Application.h"

#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QStyle>

#include <numeric>

namespace station {

CorLinha CorDaMensagem(const db::Variant& mensagem) {
    if (mensagem.isNull()) return CorLinha::Nenhuma;
    const QString texto = mensagem.toString().trimmed();
    if (!texto.contains(QLatin1StringView("ERROR"))) return CorLinha::Nenhuma;
    // The digits are read at a fixed place, so the code must open the text: "ERROR_0005: ..."
    // gives "0005", while "Falha ERROR_0005" gives "ERRO", which is no number and leaves the row
    // uncoloured.
    const QString numero = texto.mid(6, 4);
    bool ok = false;
    int codigo = numero.toInt(&ok);
    // QString::toInt accepts blanks around the digits, so "12  " would pass as 12; the comparison
    // with the trimmed text demands four characters without outer spaces.
    if (!ok || numero != numero.trimmed()) codigo = 0;
    if (codigo == 5) return CorLinha::CaixaUtilizada;
    if ((codigo >= 1 && codigo <= 4) || (codigo >= 6 && codigo <= 9999)) return CorLinha::ErroGeral;
    return CorLinha::Nenhuma;
}

// Null gives an empty cell, not a zero weight; 12.5 becomes "12,500".
QString FormataPeso(const db::Variant& valor) {
    if (valor.isNull()) return {};
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return brasil.toString(valor.toDouble(), 'f', 3);
}

namespace {

QString formataData(const db::Variant& v) {
    return v.isNull() ? QString() : platform::dateTimeToStr(v.toDateTime());
}

const QString kId = QStringLiteral("id_producao_automatica");

// Texts whose widths size a column: the least it may have and what it has when there is room.
// Numbers stay on one line; the description and the message wrap.
struct Amostras {
    QString minima;
    // Left empty where extra room brings nothing; ajustaColunas then measures it as 0, and the
    // minimum or the column's configured width decides.
    QString usual;
};

Amostras amostrasDe(const QString& campo) {
    static const QHash<QString, Amostras> amostras{
        // Narrow, the time goes under the date: the rows are taller for the wrapped texts anyway.
        {QStringLiteral("data_criacao"), {QStringLiteral("00/00/0000"), QStringLiteral("00/00/0000 00:00:00")}},
        {QStringLiteral("id_pre_etiqueta"), {QStringLiteral("0000000"), {}}},
        {QStringLiteral("codigo_produto"), {QStringLiteral("000000"), {}}},
        {QStringLiteral("descproduto"),
         {QStringLiteral("Produto cortado"), QStringLiteral("Descrição do produto como vem no cadastro da planta")}},
        {QStringLiteral("peso"), {QStringLiteral("000,000"), {}}},
        {QStringLiteral("tara"), {QStringLiteral("00,000"), {}}},
        {QStringLiteral("peso_liquido"), {QStringLiteral("000,000"), {}}},
        {QStringLiteral("qtd_pecas"), {QStringLiteral("000"), {}}},
        {QStringLiteral("op"), {QStringLiteral("000000"), {}}},
        {QStringLiteral("numero_caixa"), {QStringLiteral("00000000000"), {}}},
        // A message's code and its first words.
        {QStringLiteral("mensagem"), {QStringLiteral("ERROR_0000: Caixa já"), {}}},
    };
    // A field missing from the table gets two empty samples, so its width rests on its caption and
    // configured width.
    return amostras.value(campo);
}

std::vector<platform::ui::GridColumn> colunas() {
    const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;
    return {
        {QStringLiteral("Registro"), QStringLiteral("data_criacao"), 142, formataData},
        {QStringLiteral("Serial"), QStringLiteral("id_pre_etiqueta"), 61, {}},
        {QStringLiteral("Produto"), QStringLiteral("codigo_produto"), 70, {}},
        {QStringLiteral("Descrição"), QStringLiteral("descproduto"), 203, {}},
        {QStringLiteral("Peso Bruto"), QStringLiteral("peso"), 96, FormataPeso, direita},
        {QStringLiteral("Tara"), QStringLiteral("tara"), 65, FormataPeso, direita},
        {QStringLiteral("Peso Liquido"), QStringLiteral("peso_liquido"), 105, FormataPeso, direita},
        {QStringLiteral("Qtd"), QStringLiteral("qtd_pecas"), 54, {}, direita},
        {QStringLiteral("OP"), QStringLiteral("op"), 83, {}, direita},
        {QStringLiteral("Número"), QStringLiteral("numero_caixa"), 89, {}},
        {QStringLiteral("Mensagem"), QStringLiteral("mensagem"), 117, {}},
    };
}

}  // namespace

TModeloProducao::TModeloProducao(QObject* parent) : QueryTableModel(colunas(), parent) {
    // A label still to print takes precedence over the message's own colour. corDoPainel is looked
    // up at each call, so it may be assigned after construction; until then the rows are white.
    rowColors = [this](int row) -> std::pair<QVariant, QVariant> {
        const CorLinha cor = SemEtiquetaImpressa(value(row, QStringLiteral("etiqueta_impressa")))
                                 ? CorLinha::SemEtiqueta
                                 : CorDaMensagem(value(row, QStringLiteral("mensagem")));
        const QColor fundo = cor == CorLinha::Nenhuma || !corDoPainel ? QColor(Qt::white) : corDoPainel(cor);
        return {fundo, QColor(Qt::black)};
    };
}

// Captions follow their column's alignment, so a numeric column's title stands over its
// right-aligned figures.
QVariant TModeloProducao::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 && section < columnCount())
        return QVariant(columns()[static_cast<size_t>(section)].alignment);
    return QueryTableModel::headerData(section, o, role);
}

QVariant TModeloProducao::data(const QModelIndex& index, int role) const {
    // Must match the font set in TGradeProducao, whose metrics size the columns; a wider font here
    // would overflow widths measured for another.
    if (role == Qt::FontRole) {
        static const QFont fonte = [] {
            QFont f(QStringLiteral("Tahoma"));
            f.setPixelSize(13);
            return f;
        }();
        return fonte;
    }
    // The notice is added to the displayed text only. The stored message stays as it was, so
    // CorDaMensagem still reads the original.
    if (role == Qt::DisplayRole && index.isValid() &&
        columns()[static_cast<size_t>(index.column())].fieldName == QLatin1StringView("mensagem") &&
        SemEtiquetaImpressa(value(index.row(), QStringLiteral("etiqueta_impressa"))))
        return QueryTableModel::data(index, role).toString() + kAvisoSemEtiqueta;
    return QueryTableModel::data(index, role);
}

// Returns nothing when the whole table was reloaded, else the number of rows that replaceFirst put
// above the old ones. The filter is remembered because fetchMore must go on with the same one.
std::optional<int> TModeloProducao::recebeRecentes(db::TQuery& recentes, const FiltroGrade& filtro) {
    if (filtro != filtro_ || rowCount() == 0) {
        filtro_ = filtro;
        load(recentes);
        fim_ = recentes.recordCount() < kRegistrosGrade;
        return std::nullopt;
    }
    int alcance = rowCount();  // a short buffer holds the whole day
    if (recentes.recordCount() >= kRegistrosGrade) {
        qint64 maisAntigo = 0;
        // Runs to the end to keep the last id, which is the oldest as the rows come newest first.
        for (recentes.first(); !recentes.eof(); recentes.next()) maisAntigo = recentes.fieldByName(kId).asInteger();
        // Counts the loaded rows that the buffer covers. With ids 90, 80, 70 and 60 loaded and 70
        // the oldest received, three rows are replaced and 60 stays.
        alcance = 0;
        while (alcance < rowCount() && idDaLinha(alcance) >= maisAntigo) ++alcance;
        // No overlap means that rows may be missing between the buffer and the table, so merging
        // could leave a gap; starting over avoids it.
        if (alcance == 0) {
            load(recentes);
            fim_ = false;
            return std::nullopt;
        }
    }
    const int acima = replaceFirst(alcance, recentes);
    // Only ever set here, not cleared: a full buffer says nothing about whether the older rows
    // below have already been read to the end.
    if (recentes.recordCount() < kRegistrosGrade) fim_ = true;
    return acima;
}

void TModeloProducao::mantem(int linhas) {
    // Rounds up to whole buffers: were a buffer 100 rows, 130 rows in use would keep 200. At least
    // one buffer stays.
    const int buffers = std::max(1, (linhas + kRegistrosGrade - 1) / kRegistrosGrade);
    if (buffers * kRegistrosGrade >= rowCount()) return;
    truncate(buffers * kRegistrosGrade);
    // The rows cut off exist in the database, so fetchMore must be allowed to read them again.
    fim_ = false;
}

bool TModeloProducao::canFetchMore(const QModelIndex& parent) const {
    // An empty table is refused because fetchMore starts from the last row's id; the first rows
    // come through recebeRecentes.
    return !parent.isValid() && !fim_ && leAnteriores && rowCount() > 0;
}

void TModeloProducao::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // A buffer that cannot be read is not asked for again at every scroll; the next
    // refresh of another day or line starts over.
    fim_ = true;
    platform::ui::guarded(this, [&] {
        db::TQuery& anteriores = leAnteriores(filtro_, idDaLinha(rowCount() - 1));
        // A short buffer marks the end. When the last one is exactly full, one more read that
        // brings no rows settles it.
        fim_ = anteriores.recordCount() < kRegistrosGrade;
        append(anteriores);
    });
}

qint64 TModeloProducao::idDaLinha(int linha) const { return value(linha, kId).toInt(); }

// Tries the usual widths, then widths between usual and minimum, then the minimums scaled down.
// The last column takes whatever the others leave, so the widths add up to exactly disponivel and
// no horizontal scrolling is needed.
std::vector<int> LargurasColunas(int disponivel, const std::vector<int>& usuais, const std::vector<int>& minimas) {
    const size_t n = usuais.size();
    if (n == 0) return {};
    const size_t ultima = n - 1;
    std::vector<int> larguras(n, 0);
    const int somaUsuais = std::accumulate(usuais.begin(), usuais.end() - 1, 0);
    const int somaMinimas = std::accumulate(minimas.begin(), minimas.end() - 1, 0);
    if (disponivel - somaUsuais >= minimas[ultima]) {
        std::copy(usuais.begin(), usuais.end() - 1, larguras.begin());
    } else if (disponivel - somaMinimas >= minimas[ultima]) {
        // Each gives up room in proportion to what it has above its minimum.
        const qint64 falta = somaUsuais - (disponivel - minimas[ultima]);
        const qint64 folga = somaUsuais - somaMinimas;
        for (size_t i = 0; i < ultima; ++i) {
            // Rounded up so that the last column does not fall below its minimum. Usual widths 100
            // and 60, minimums 70 and 50, a last minimum of 80 and 220 available: 20 are lacking
            // out of 40 to spare, the columns give up 15 and 5, and 85 + 55 leaves 80. This branch
            // implies that folga is above zero.
            const qint64 cede = (falta * (usuais[i] - minimas[i]) + folga - 1) / folga;
            larguras[i] = usuais[i] - static_cast<int>(cede);
        }
    } else {
        // Even the minimums do not fit, so each column shrinks by the same ratio: minimums
        // totalling 400 in 200 pixels are halved.
        const qint64 total = somaMinimas + minimas[ultima];
        for (size_t i = 0; i < ultima; ++i)
            larguras[i] = static_cast<int>(static_cast<qint64>(minimas[i]) * std::max(disponivel, 0) / total);
    }
    larguras[ultima] = disponivel - std::accumulate(larguras.begin(), larguras.end() - 1, 0);
    return larguras;
}

TGradeProducao::TGradeProducao(TModeloProducao* modelo, QWidget* parent) : QTableView(parent), modelo_(modelo) {
    QFont fonte(QStringLiteral("Tahoma"));
    fonte.setPixelSize(13);
    setFont(fonte);
    // Captions in the screen's own size: at 13 px "Peso Bruto" and "Peso Liquido" alone
    // would leave the message too little room on a narrow screen.
    fonte.setPixelSize(11);
    horizontalHeader()->setFont(fonte);
    setModel(modelo);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so that the columns do not change width when the day outgrows the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(true);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Heights do not follow the wrapped text by themselves, so each kind of model change measures
    // again just the rows it touched, and a reset measures all.
    connect(modelo, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int primeira, int ultima) { ajustaLinhas(primeira, ultima); });
    connect(modelo, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& de, const QModelIndex& ate) { ajustaLinhas(de.row(), ate.row()); });
    connect(modelo, &QAbstractItemModel::modelReset, this, [this] { ajustaLinhas(0, modelo_->rowCount() - 1); });
    ajustaColunas();
}

void TGradeProducao::mostraRecentes(db::TQuery& recentes, const FiltroGrade& filtro) {
    QScrollBar* barra = verticalScrollBar();
    // Read before the merge, which may move the bar. Scrolling is per item, so this value counts
    // rows and can be added to the number of rows inserted above.
    const int topo = barra->value();
    const std::optional<int> acima = modelo_->recebeRecentes(recentes, filtro);
    if (acima && topo > 0) {
        // The operator is reading older rows: the new ones above must not push them away.
        if (*acima != 0) {
            // The layout is brought up to date first so that the bar's range includes the new
            // rows; otherwise setValue could be cut to the old maximum.
            doItemsLayout();
            barra->setValue(topo + *acima);
        }
        return;
    }
    scrollToTop();
    // Following the line, a day's worth of rows would pile up unseen.
    const int ultimaVisivel = rowAt(viewport()->height() - 1);
    // A negative row means that the rows end before the bottom of the view, so there is nothing
    // unseen to drop.
    if (ultimaVisivel >= 0) modelo_->mantem(ultimaVisivel + 1);
}

void TGradeProducao::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    ajustaColunas();
}

void TGradeProducao::ajustaColunas() {
    // Measured each time: the fonts and the style may change after the grid is made.
    const auto& cols = modelo_->columns();
    // The cell's text margins and grid line, and a space for the text layout's rounding.
    const int margem = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1 +
                       fontMetrics().horizontalAdvance(u' ');
    const auto largura = [&](const QString& texto) { return texto.isEmpty() ? 0 : fontMetrics().horizontalAdvance(texto) + margem; };
    std::vector<int> usuais, minimas;
    for (size_t i = 0; i < cols.size(); ++i) {
        const Amostras amostras = amostrasDe(cols[i].fieldName);
        // The caption sets a floor too, so a title wider than its sample data is not cut at the
        // minimum width.
        const int minima = std::max(largura(amostras.minima), horizontalHeader()->sectionSizeHint(static_cast<int>(i)));
        minimas.push_back(minima);
        usuais.push_back(std::max({minima, largura(amostras.usual), cols[i].width}));
    }
    const std::vector<int> larguras = LargurasColunas(viewport()->width(), usuais, minimas);
    bool mudou = false;
    for (size_t i = 0; i < larguras.size(); ++i) {
        const int coluna = static_cast<int>(i);
        // Unchanged widths are skipped so that a resize which alters no column does not measure
        // every row again.
        if (columnWidth(coluna) == larguras[i]) continue;
        setColumnWidth(coluna, larguras[i]);
        mudou = true;
    }
    // Wrapped text takes as many lines as the new widths need, no more.
    if (mudou) ajustaLinhas(0, modelo_->rowCount() - 1);
}

void TGradeProducao::ajustaLinhas(int primeira, int ultima) {
    // An empty model passes -1 as the last row, and the loop then does nothing.
    for (int linha = std::max(primeira, 0); linha <= ultima; ++linha) resizeRowToContents(linha);
}

}  // namespace station
