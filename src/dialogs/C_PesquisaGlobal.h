#pragma once
// The generic lookup dialogs ("Pesquisa "): a caller's SELECT shown in a grid,
// narrowed by a search word, sorted by a column, a chosen value returned. One
// instance of each variant lives from the library's load to LibExit.
//
// This file: what the four variants share, and TF_PesquisaGlobal, whose caller
// writes the statement with its own parameter :WordSearch.
#include "dialogs/C_PesquisaGlobalModelo.h"
#include "platform/db/Query.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace dialogs {

class TF_PesquisaGlobalBase : public QDialog {
    Q_OBJECT
public:
    /// textoPesquisa: the search entry's caption ("&Pesquisar" or "&Localizar").
    TF_PesquisaGlobalBase(const QString& objectName, const QString& textoPesquisa, QWidget* owner);
    ~TF_PesquisaGlobalBase() override;

    db::TQuery Query{QStringLiteral("Data_Base")};
    /// 1-based column of the value to return.
    int ResultField = 1;
    /// Offer the search panel.
    bool WordSearch = true;
    /// A window of the caller's, opened by "&Tabela".
    QPointer<QWidget> TableForm;

    QTableView* Grid = nullptr;
    TPesquisaModelo* Modelo = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Tabela = nullptr;
    QFrame* PainelPesquisa = nullptr;
    QLineEdit* Word_Search = nullptr;
    QToolButton* B_Pesquisa = nullptr;
    QMenu* PopupMenu1 = nullptr;  // the grid's
    QAction* MenuOK = nullptr;
    QAction* MenuCancela = nullptr;
    QAction* MenuPesquisa = nullptr;
    QMenu* PopupMenu2 = nullptr;  // the search word's
    QAction* MenuLocalizar = nullptr;

    void OKClick();
    void CancelaClick();
    void TabelaClick();
    /// Runs the search of the variant.
    virtual void Pesquisar() = 0;

    /// The grid's current row (the first when none is current); -1 without rows.
    int LinhaAtual() const;
    /// A 1-based column of the current row; Null without rows.
    db::Variant ValorLinhaAtual(int coluna) const;

protected:
    /// Opens Query and shows its rows, the grid on the first.
    void AbreQuery();
    /// Lays the grid's columns out for the rows loaded.
    void MostraColunas();
    /// After every opening of the query (column visibility and the like).
    virtual void AposAbrir() {}
    /// A click on a column title.
    virtual void OrdenarPor(const QString& campo) = 0;
    /// Double-click on a row.
    virtual void GridDblClick();
    /// Shows the window modally unless a choice was already made while preparing it
    /// (a search that found a single row); true when confirmed.
    bool Exibir(const std::function<void()>& aoMostrar);
    /// Closes the query and empties the grid once a lookup is over.
    void Fecha();
    /// Word_Search and the search button, as the panel's search runs them.
    void LocalizarClick();
    /// Runs a handler's body; a failure goes to the library's error handler.
    void guardado(const std::function<void()>& corpo);
    static QString aspas(const QString& campo);

    bool eventFilter(QObject* watched, QEvent* event) override;

    QVBoxLayout* LayoutPainel = nullptr;  // where a variant builds its search panel
    QVBoxLayout* LayoutPrincipal = nullptr;

private:
    bool FEscolhido = false;
    bool FEmExibicao = false;
};

class TF_PesquisaGlobal : public TF_PesquisaGlobalBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* owner = nullptr);

    QRadioButton* RadioButton1 = nullptr;  // "Conteúdo"
    QRadioButton* RadioButton2 = nullptr;  // "Iniciado por"
    QRadioButton* RadioButton3 = nullptr;  // "Finalizado por"
    /// Every column of the chosen row.
    QList<db::Variant> Results;

    /// The caller has set Query's statement (with its parameter :WordSearch), ResultField
    /// and WordSearch. Returns column ResultField of the chosen row, Null when cancelled.
    db::Variant Open();
    /// A 1-based column of the chosen row.
    db::Variant GetResults(int coluna) const;

    void Pesquisar() override;

protected:
    void OrdenarPor(const QString& campo) override;
};

}  // namespace dialogs
