#pragma once
// The grid of the day's station log: its columns, the row colour chosen from the
// row's message, and the reading of the day a buffer at a time.
#include "platform/ui/QueryTableModel.h"

#include <QColor>
#include <QDate>
#include <QTableView>
#include <optional>
#include <vector>

namespace station {

/// Records the grid reads at a time (its buffer): the newest after each box, older ones
/// as the operator scrolls to them.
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

/// Which records the grid shows: a production day and a line (0: every line).
struct FiltroGrade {
    QDate data;
    qint64 linha = 0;
    bool operator==(const FiltroGrade&) const = default;
};

/// Widths of the columns for a view `disponivel` pixels wide: each column its usual width
/// and the last one the rest. When the last would get less than its minimum, the others give
/// up room down to their minimums; when even that is not enough, every column shrinks in
/// proportion to its minimum. The widths always add up to `disponivel`.
std::vector<int> LargurasColunas(int disponivel, const std::vector<int>& usuais, const std::vector<int>& minimas);

/// The day's records, newest first (id_producao_automatica descending), a buffer at a time.
class TModeloProducao : public platform::ui::QueryTableModel {
    Q_OBJECT
public:
    explicit TModeloProducao(QObject* parent = nullptr);
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    /// Takes the newest buffer of `filtro`'s records, just read. The older rows held for the
    /// same filter stay below it; returns how many rows came above them, or nothing when every
    /// row was replaced (another filter, or records that neither the buffer nor the rows held
    /// may cover between them).
    std::optional<int> recebeRecentes(db::TQuery& recentes, const FiltroGrade& filtro);
    /// Keeps the whole buffers that hold the first `linhas` rows; the others are read again
    /// when they are wanted.
    void mantem(int linhas);

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    /// Colours of the two legend chips, read when a row is drawn.
    std::function<QColor(CorLinha)> corDoPainel;
    /// Opens, for a filter, the buffer of records older than the record `idAnterior`.
    std::function<db::TQuery&(const FiltroGrade& filtro, qint64 idAnterior)> leAnteriores;

private:
    qint64 idDaLinha(int linha) const;

    FiltroGrade filtro_;
    bool fim_ = true;  // every older record of the filter is held
};

/// The grid: every column in view at any width (the message column takes what the others
/// leave, down to a readable minimum), rows as tall as their text, and the rows the operator
/// is reading kept in place while new boxes arrive above them.
class TGradeProducao : public QTableView {
public:
    TGradeProducao(TModeloProducao* modelo, QWidget* parent = nullptr);

    /// Shows the newest buffer just read: at the top the grid follows the line and keeps only
    /// the buffers in view; scrolled back, the rows in view stay there.
    void mostraRecentes(db::TQuery& recentes, const FiltroGrade& filtro);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ajustaColunas();
    void ajustaLinhas(int primeira, int ultima);

    TModeloProducao* modelo_;
};

}  // namespace station
