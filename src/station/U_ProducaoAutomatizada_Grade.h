#pragma once
// The grid of the day's station log: its columns and the row colour chosen from
// the row's message.
#include "platform/ui/QueryTableModel.h"

#include <QColor>

namespace station {

/// Records the grid holds (its buffer; the grid has no scroll bars).
inline constexpr int kRegistrosGrade = 28;

/// Least time between two refreshes the reader thread asks for.
inline constexpr int kIntervaloAtualizacaoGradeMs = 100;

/// Colour of a row: none, the general-error chip's, the box-already-used chip's, or the
/// chip of a box recorded whose label has not printed.
enum class CorLinha { Nenhuma, ErroGeral, CaixaUtilizada, SemEtiqueta };

/// Decided by the message alone: a text containing "ERROR" is coloured by the number
/// in its characters 7 to 10 (5: box already used; 1-4 and 6-9999: any other error).
CorLinha CorDaMensagem(const db::Variant& mensagem);

inline const QColor kCorErroGeral{255, 117, 117};
inline const QColor kCorCaixaUtilizada{255, 255, 128};
inline const QColor kCorSemEtiqueta{255, 176, 64};

/// A box's row whose label has not printed (its flag 0; null on other rows).
inline bool SemEtiquetaImpressa(const db::Variant& etiquetaImpressa) {
    return !etiquetaImpressa.isNull() && etiquetaImpressa.toInt() == 0;
}
/// What the message column adds to such a row.
inline const QString kAvisoSemEtiqueta = QStringLiteral(" - ETIQUETA NÃO IMPRESSA");

/// Weight columns: thousands grouped, three decimals, the plant's decimal comma.
QString FormataPeso(const db::Variant& valor);

class TModeloProducao : public platform::ui::QueryTableModel {
    Q_OBJECT
public:
    explicit TModeloProducao(QObject* parent = nullptr);
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    /// Colours of the two legend chips, read when a row is drawn.
    std::function<QColor(CorLinha)> corDoPainel;
};

}  // namespace station
