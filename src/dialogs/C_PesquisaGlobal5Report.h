#pragma once
// The lookup of the report filters: opened on a parameter record, with an
// active/inactive filter and an optional multiple selection; returns texts.
#include "dialogs/C_PesquisaGlobal5.h"

#include <optional>

class QCheckBox;

namespace dialogs {

struct TParametrosPesquisa {
    /// The caller's SELECT; with multiple selection its first column is "SEL" (1 chosen, 0 not).
    QString Sql;
    /// 1-based column of the value to return (counted after "SEL" with multiple selection).
    int ResultField = 1;
    /// 1-based entries of the column and operator lists selected at start.
    int DefaultField = 2;
    int DefaultOperator = 3;  // "Contendo"
    /// Column of the active state (1 active, 0 inactive); empty for none.
    QString nomeCampoAtivo;
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public TF_PesquisaGlobal5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* owner = nullptr);

    /// Filled by the caller before Open; reset after every lookup.
    TParametrosPesquisa parametrosPesquisa;

    QFrame* PainelSelecao = nullptr;
    QToolButton* B_SelecionarTodos = nullptr;
    QToolButton* B_DesmarcarTodos = nullptr;
    QToolButton* B_InverterSelecao = nullptr;
    QFrame* PainelAtivo = nullptr;
    QCheckBox* CheckAtivos = nullptr;
    QCheckBox* CheckInativos = nullptr;

    /// The chosen values as texts; nullopt when cancelled. A failure resets the
    /// parameter record and reaches the caller.
    std::optional<QStringList> Open();

    void SelecionarTodos();
    void DesmarcarTodos();
    void InverterSelecao();

    /// The active-state column in force for the current lookup (empty for none).
    const QString& CampoAtivo() const { return FCampoAtivo; }

protected:
    void AposAbrir() override;
    bool CondicoesExtras(QStringList& condicoes) override;
    void GridDblClick() override;
    /// The rows carry the operator's marks: reopening them to sort would lose those.
    void OrdenarPor(const QString&) override {}

private:
    enum class Marca { Todos, Nenhum, Inverte };
    void marca(Marca modo);
    QStringList escolhidos(int resultField) const;
    int colunaAtivo() const;

    QString FCampoAtivo;
    bool FMultipla = false;
};

}  // namespace dialogs
