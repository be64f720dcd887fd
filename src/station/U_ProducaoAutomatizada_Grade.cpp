#include "station/U_ProducaoAutomatizada_Grade.h"

#include <QFont>
#include <QLocale>

namespace station {

CorLinha CorDaMensagem(const db::Variant& mensagem) {
    if (mensagem.isNull()) return CorLinha::Nenhuma;
    const QString texto = mensagem.toString().trimmed();
    if (!texto.contains(QLatin1StringView("ERROR"))) return CorLinha::Nenhuma;
    const QString numero = texto.mid(6, 4);
    bool ok = false;
    int codigo = numero.toInt(&ok);
    if (!ok || numero != numero.trimmed()) codigo = 0;
    if (codigo == 5) return CorLinha::CaixaUtilizada;
    if ((codigo >= 1 && codigo <= 4) || (codigo >= 6 && codigo <= 9999)) return CorLinha::ErroGeral;
    return CorLinha::Nenhuma;
}

QString FormataPeso(const db::Variant& valor) {
    if (valor.isNull()) return {};
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return brasil.toString(valor.toDouble(), 'f', 3);
}

namespace {

QString formataData(const db::Variant& v) {
    return v.isNull() ? QString() : platform::dateTimeToStr(v.toDateTime());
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
    rowColors = [this](int row) -> std::pair<QVariant, QVariant> {
        const CorLinha cor = SemEtiquetaImpressa(value(row, QStringLiteral("etiqueta_impressa")))
                                 ? CorLinha::SemEtiqueta
                                 : CorDaMensagem(value(row, QStringLiteral("mensagem")));
        const QColor fundo = cor == CorLinha::Nenhuma || !corDoPainel ? QColor(Qt::white) : corDoPainel(cor);
        return {fundo, QColor(Qt::black)};
    };
}

QVariant TModeloProducao::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 && section < columnCount())
        return QVariant(columns()[static_cast<size_t>(section)].alignment);
    return QueryTableModel::headerData(section, o, role);
}

QVariant TModeloProducao::data(const QModelIndex& index, int role) const {
    if (role == Qt::FontRole) {
        static const QFont fonte = [] {
            QFont f(QStringLiteral("Tahoma"));
            f.setPixelSize(13);
            return f;
        }();
        return fonte;
    }
    if (role == Qt::DisplayRole && index.isValid() &&
        columns()[static_cast<size_t>(index.column())].fieldName == QLatin1StringView("mensagem") &&
        SemEtiquetaImpressa(value(index.row(), QStringLiteral("etiqueta_impressa"))))
        return QueryTableModel::data(index, role).toString() + kAvisoSemEtiqueta;
    return QueryTableModel::data(index, role);
}

}  // namespace station
