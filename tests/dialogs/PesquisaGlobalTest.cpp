// The lookup dialogs on a real plant database: searches, sorting, the single-hit
// choice, the report variant's filters and multiple selection.
#include "dialogs/C_PesquisaGlobal.h"
#include "dialogs/C_PesquisaGlobal2.h"
#include "dialogs/C_PesquisaGlobal5.h"
#include "dialogs/C_PesquisaGlobal5Report.h"
#include "platform/ui/Dialogs.h"
#include "support/PlantDbFixture.h"
#include "support/RecordingResponder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTableView>
#include <QToolButton>

using namespace dialogs;
using testing_support::RecordingResponder;
using platform::ui::ScopedResponder;

namespace {

// Every test runs against both database backends. Open hands the dialog to responder.onDialog,
// where the test plays the user: it works the widgets, checks the grid and returns the modal
// result, from which Open derives its own return value.
class PesquisaTest : public testing_support::PlantDbBothTest {
protected:
    void SetUp() override {
        const bool sqlite = plant.backend() == testing_support::Backend::Sqlite;
        // The rows are chosen for the searches: 3 has an apostrophe, 4 is the only inactive one, 5
        // is in mixed case and 6 has no description. Changing one of them shifts the expected
        // lists in nearly every test.
        plant.script(QStringLiteral("CREATE TABLE %1 (CODIGO INTEGER, DESCRICAO %2, ATIVO INTEGER);"
                                    "INSERT INTO %1 VALUES (1, 'PICANHA', 1), (2, 'ALCATRA', 1),"
                                    " (3, 'COSTELA D''AGUA', 1), (4, 'FRALDINHA', 0), (5, 'Maminha', 1), (6, NULL, 1);")
                         .arg(sqlite ? QStringLiteral("TORVA__PRODUTO_PESQ") : QStringLiteral("torva.produto_pesq"),
                              sqlite ? QStringLiteral("TEXT") : QStringLiteral("varchar(40)")));
    }

    /// A column of every row the grid shows.
    static QList<qint64> codigos(const TF_PesquisaGlobalBase& f, const QString& campo = QStringLiteral("CODIGO")) {
        // The codes come in grid order, so comparing the list checks the sorting as well as the
        // rows found.
        QList<qint64> r;
        const int c = f.Modelo->indiceDe(campo);
        for (int i = 0; i < f.Modelo->rowCount(); ++i) r << f.Modelo->valor(i, c).toInt();
        return r;
    }

    // The word is set before the click because the search button stays disabled while there is no
    // word, and clicking a disabled button does nothing.
    static void busca(TF_PesquisaFiltro& f, const QString& campo, const QString& operador, QRadioButton* modo,
                      const QString& palavra) {
        f.ComboBox1->setCurrentText(campo);
        f.ComboBox2->setCurrentText(operador);
        modo->setChecked(true);
        f.Word_Search->setText(palavra);
        f.B_Pesquisa->click();
    }

    RecordingResponder responder;
    ScopedResponder scoped{responder};
};

const QString kProdutos = QStringLiteral("SELECT CODIGO, DESCRICAO, ATIVO FROM TORVA.PRODUTO_PESQ");

TEST_P(PesquisaTest, SearchBuildsPredicateFromListsAndBindsTheWord) {
    TF_PesquisaGlobal2 f;
    struct Caso {
        const char* campo;
        const char* operador;
        int modo;  // 0 upper, 1 lower, 2 identical
        const char* palavra;
        QList<qint64> esperado;
    };
    // In upper mode " pic " is trimmed and raised to PIC, then matched as a beginning, which finds
    // only PICANHA. In the identical mode case counts, so "MAMINHA" misses the row stored as
    // "Maminha". Row 6 has a null description: no description search finds it, but CODIGO <> 3
    // does.
    const Caso casos[] = {
        {"DESCRICAO", "Contendo", 0, "nha", {1, 4, 5}},
        {"DESCRICAO", "Iniciado", 0, " pic ", {1}},
        {"DESCRICAO", "Finalizado", 0, "tra", {2}},
        {"DESCRICAO", "Contendo", 1, "MAMI", {5}},
        {"DESCRICAO", "=", 2, "Maminha", {5}},
        {"DESCRICAO", "=", 2, "MAMINHA", {}},
        {"CODIGO", "<", 2, "3", {1, 2}},
        {"CODIGO", "<>", 2, "3", {1, 2, 4, 5, 6}},
        {"DESCRICAO", "Contendo", 0, "d'agua", {3}},
        {"DESCRICAO", "Contendo", 0, "' OR 1=1 --", {}},
    };
    QStringList statements;
    responder.onDialog = [&](QDialog&) {
        for (const Caso& c : casos) {
            QRadioButton* modo = c.modo == 0 ? f.RadioMaiuscula : c.modo == 1 ? f.RadioMinuscula : f.RadioIdentico;
            busca(f, QString::fromUtf8(c.campo), QString::fromUtf8(c.operador), modo, QString::fromUtf8(c.palavra));
            EXPECT_EQ(codigos(f), c.esperado) << c.campo << ' ' << c.operador << " '" << c.palavra << "'";
            // Collected while the dialog is open, one statement for each case, so the indexes used
            // below follow the order of the table above.
            statements << f.Query.sqlText();
        }
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(f.Open(kProdutos, 1, 2, 1, pgWordSearch).isNull());
    // Must stop the test on failure, since the lines below index into the list. Index 8 is the
    // "d'agua" case and index 4 the identical "Maminha", whose column is compared without Upper.
    ASSERT_EQ(statements.size(), int(std::size(casos)));
    // The word never becomes statement text; the column and the operator do.
    EXPECT_FALSE(statements[8].contains(QStringLiteral("agua"), Qt::CaseInsensitive));
    EXPECT_TRUE(statements[8].contains(QStringLiteral("WHERE Upper(\"DESCRICAO\") LIKE :vValorPesquisa")));
    EXPECT_TRUE(statements[4].contains(QStringLiteral("WHERE \"DESCRICAO\" = :vValorPesquisa")));
    EXPECT_TRUE(responder.messages.isEmpty());
}

TEST_P(PesquisaTest, PredicadoRefusesAnOperatorOutsideTheList) {
    // The word is trimmed before the wildcard is added: " x " with "Finalizado" becomes "%x", not
    // "% x ".
    EXPECT_EQ(TF_PesquisaFiltro::Predicado(QStringLiteral("Finalizado"), QStringLiteral(" x ")).valor,
              QStringLiteral("%x"));
    // The operator goes into the statement as text and cannot be bound like the word, so one that
    // is not in the list has to be refused.
    EXPECT_THROW(TF_PesquisaFiltro::Predicado(QStringLiteral("= 1 OR 1 ="), QStringLiteral("x")), platform::Error);
}

TEST_P(PesquisaTest, Global2OpensWithDefaultsAndReturnsTheChosenRowsColumn) {
    TF_PesquisaGlobal2 f;
    // Single style: no search panel; cancelling gives Null.
    responder.onDialog = [&](QDialog&) {
        EXPECT_TRUE(f.PainelPesquisa->isHidden());
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(f.Open(kProdutos, 2, 2, 1, pgSingle).isNull());
    // Cancelling also closes the query.
    EXPECT_FALSE(f.Query.active());

    responder.onDialog = [&](QDialog&) {
        EXPECT_FALSE(f.PainelPesquisa->isHidden());
        EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("DESCRICAO"));
        EXPECT_EQ(f.ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(f.ComboBox2->count(), 9);
        EXPECT_FALSE(f.B_Pesquisa->isEnabled());  // until there is a word
        // Enter in the word searches; Enter in the grid confirms.
        f.Word_Search->setText(QStringLiteral("a"));
        QTest::keyClick(f.Word_Search, Qt::Key_Return);
        // Row 6 is missing although the word is a single common letter: a null description never
        // satisfies LIKE.
        EXPECT_EQ(codigos(f), (QList<qint64>{1, 2, 3, 4, 5}));
        // Row index 1 holds code 2. The second argument of Open below picks the returned column,
        // counted from 1, so 2 gives the description ALCATRA.
        f.Grid->setCurrentIndex(f.Modelo->index(1, 0));
        QTest::keyClick(f.Grid, Qt::Key_Return);
        return f.result();
    };
    EXPECT_EQ(f.Open(kProdutos, 2, 2, 1, pgWordSearch).toString(), QStringLiteral("ALCATRA"));
}

TEST_P(PesquisaTest, TitleSortingOrdersAfterTheMarkerAndKeepsTheSearch) {
    TF_PesquisaGlobal2 f;
    responder.onDialog = [&](QDialog&) {
        busca(f, QStringLiteral("DESCRICAO"), QStringLiteral("Contendo"), f.RadioMaiuscula, QStringLiteral("a"));
        // Emitting the header's signal stands for a click on the title of section 1, DESCRICAO.
        emit f.Grid->horizontalHeader()->sectionClicked(1);
        // ALCATRA, COSTELA, FRALDINHA, Maminha, PICANHA. Row 6 is still absent, so sorting kept
        // the search predicate and its bound word.
        EXPECT_EQ(codigos(f), (QList<qint64>{2, 3, 4, 5, 1}));
        EXPECT_TRUE(f.Query.sql().endsWith(QStringLiteral("ORDER BY \"DESCRICAO\"")));
        // The ordering is rewritten after the marker, which has to stay in the statement exactly
        // once for the place to be found again.
        EXPECT_EQ(f.Query.sql().count(TF_PesquisaFiltro::MarcaOrderBy), 1);
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(f.Open(kProdutos, 1, 2, 3, pgWordSearch).isNull());
    EXPECT_EQ(responder.dialogs.size(), 1);
}

TEST_P(PesquisaTest, Global5HidesRowIdOrdersByDefaultAndTakesASingleHit) {
    TF_PesquisaGlobal5 f;
    // ROWID is Oracle's and the file's own; the server has no translation of it, and a
    // statement names the row's physical id in its place.
    const bool sqlite = plant.backend() == testing_support::Backend::Sqlite;
    const QString sql = QStringLiteral("SELECT %1, CODIGO, DESCRICAO FROM TORVA.PRODUTO_PESQ WHERE ATIVO = 1")
                            .arg(sqlite ? QStringLiteral("ROWID") : QStringLiteral("CAST(ctid AS text) ROWID"));
    responder.onDialog = [&](QDialog&) {
        EXPECT_TRUE(f.Grid->isColumnHidden(f.Modelo->indiceDe(QStringLiteral("ROWID"))));
        // The hidden column is also left out of the search list, so the operator cannot pick it.
        EXPECT_EQ(f.ComboBox1->findText(QStringLiteral("ROWID"), Qt::MatchFixedString), -1);
        EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("DESCRICAO"));
        EXPECT_EQ(f.ComboBox2->currentText(), QStringLiteral("Contendo"));
        // ALCATRA first; the row without a description first on the file, last on the server as on Oracle.
        EXPECT_EQ(codigos(f).value(sqlite ? 1 : 0), 2);
        // ATIVO = 1 leaves five rows, so index 4 is the last one. value() returns 0 on a list that
        // is too short, where indexing would go out of bounds.
        EXPECT_EQ(codigos(f).value(sqlite ? 0 : 4), 6);
        // Several hits: the window stays, the grid on the first.
        busca(f, QStringLiteral("DESCRICAO"), QStringLiteral("Contendo"), f.RadioMaiuscula, QStringLiteral("nha"));
        // "nha" matches two active rows, PICANHA and Maminha; FRALDINHA is excluded by the
        // statement's own condition. A result of 0 means that the dialog has not been closed.
        EXPECT_EQ(f.result(), 0);
        EXPECT_EQ(f.LinhaAtual(), 0);
        EXPECT_TRUE(f.Grid->isColumnHidden(f.Modelo->indiceDe(QStringLiteral("ROWID"))));
        // One hit: taken at once.
        busca(f, QStringLiteral("DESCRICAO"), QStringLiteral("Iniciado"), f.RadioMaiuscula, QStringLiteral("pic"));
        // The search itself has already accepted the dialog, with no button pressed, so its result
        // is passed on as it stands.
        return f.result();
    };
    // Hidden columns still count: ROWID is 1, CODIGO 2 and DESCRICAO 3. The result column 2
    // therefore gives the code 1 of PICANHA, and the default search field 3 is DESCRICAO. The
    // order column is accepted with blanks around it.
    EXPECT_EQ(f.Open(sql, 2, 3, 3, pgWordSearch, QStringLiteral(" DESCRICAO ")).toInt(), 1);
}

TEST_P(PesquisaTest, GlobalBindsItsWordSearchParameterByMode) {
    TF_PesquisaGlobal f;
    // This dialog builds no predicate of its own. The caller's statement must contain :WordSearch,
    // and the radio buttons only change where the wildcards go in the bound value.
    f.Query.setSql(QStringLiteral("SELECT CODIGO, DESCRICAO FROM TORVA.PRODUTO_PESQ WHERE Upper(DESCRICAO) LIKE "
                                  ":WordSearch"));
    f.ResultField = 2;
    responder.onDialog = [&](QDialog&) {
        EXPECT_EQ(codigos(f).size(), 5);  // shown with "%": every described row
        struct {
            QRadioButton* modo;
            const char* palavra;
            QList<qint64> esperado;
        } casos[] = {{f.RadioButton1, "nha", {1, 4, 5}}, {f.RadioButton2, "pic", {1}}, {f.RadioButton3, "tra", {2}}};
        // The three buttons mean containing, starting with and ending with, in that order; the
        // words are typed in lower case and still match Upper(DESCRICAO).
        for (const auto& c : casos) {
            c.modo->setChecked(true);
            f.Word_Search->setText(QString::fromUtf8(c.palavra));
            f.B_Pesquisa->click();
            EXPECT_EQ(codigos(f), c.esperado) << c.palavra;
        }
        // The last search left only ALCATRA in the grid, so OK takes that row.
        f.B_OK->click();
        return f.result();
    };
    EXPECT_EQ(f.Open().toString(), QStringLiteral("ALCATRA"));
    // Other columns of the chosen row can still be read after Open has returned. They count from
    // 1, and the statement has two, so 3 must throw.
    EXPECT_EQ(f.GetResults(1).toInt(), 2);
    EXPECT_THROW(f.GetResults(3), platform::Error);
}

TEST_P(PesquisaTest, GlobalTitleSortingTogglesDirectionAndRecoversFromABadStatement) {
    TF_PesquisaGlobal f;
    f.Query.setSql(QStringLiteral("SELECT CODIGO, DESCRICAO FROM TORVA.PRODUTO_PESQ\nWHERE Upper(DESCRICAO) LIKE "
                                  ":WordSearch ORDER BY CODIGO"));
    responder.onDialog = [&](QDialog&) {
        // The first click on a title replaces the caller's ORDER BY CODIGO with an ascending
        // order; the second click on the same title reverses it.
        emit f.Grid->horizontalHeader()->sectionClicked(1);
        EXPECT_EQ(codigos(f), (QList<qint64>{2, 3, 4, 5, 1}));
        emit f.Grid->horizontalHeader()->sectionClicked(1);
        EXPECT_EQ(codigos(f), (QList<qint64>{1, 5, 4, 3, 2}));
        EXPECT_TRUE(f.Query.sqlText().endsWith(QStringLiteral("order by \"DESCRICAO\" DESC /* ORDER DESC */")));
        // The rewritten statement needs its parameter bound again. "%%%" matches the same rows as
        // a single "%", so all described rows stay in the grid.
        EXPECT_EQ(f.Query.paramByName(QStringLiteral("WordSearch")).asString(), QStringLiteral("%%%"));
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(f.Open().isNull());
    EXPECT_EQ(responder.dialogs.size(), 1);
    EXPECT_TRUE(responder.messages.isEmpty());

    // An ordering inside a sub-select cannot be rebuilt: the previous statement comes back.
    const QString sub = QStringLiteral("SELECT * FROM (SELECT CODIGO, DESCRICAO FROM TORVA.PRODUTO_PESQ ORDER BY "
                                       "CODIGO) WHERE Upper(DESCRICAO) LIKE :WordSearch");
    // Here the ORDER BY sits inside the parentheses with more text after it, so replacing the
    // ordering yields a statement that does not run.
    f.Query.setSql(sub);
    responder.onDialog = [&](QDialog&) {
        emit f.Grid->horizontalHeader()->sectionClicked(1);
        // Recovery must restore the exact text and also reopen the query: the rows are back in
        // their first order, and the operator gets a single warning.
        EXPECT_EQ(f.Query.sqlText(), sub);
        EXPECT_EQ(codigos(f), (QList<qint64>{1, 2, 3, 4, 5}));
        return int(QDialog::Rejected);
    };
    f.Open();
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages[0].text, QStringLiteral("Erro no filtro!"));
}

TEST_P(PesquisaTest, ReportFiltersByActiveStateAndRefusesNeither) {
    TF_PesquisaGlobal5Report f;
    // The report variant takes its options from this record and not from arguments of Open, so the
    // record must be filled before each call.
    f.parametrosPesquisa.Sql = kProdutos;
    responder.onDialog = [&](QDialog&) {
        EXPECT_FALSE(f.PainelAtivo->isHidden());
        EXPECT_TRUE(f.PainelSelecao->isHidden());
        EXPECT_EQ(f.CampoAtivo(), QStringLiteral("ATIVO"));
        EXPECT_EQ(f.ComboBox1->count(), 2);  // no active-state column in the list
        EXPECT_EQ(codigos(f), (QList<qint64>{1, 2, 3, 5, 6}));  // first search: active rows, empty ones too
        // The active column is the grid's last; inactive rows are red.
        const int ativo = f.Modelo->indiceDe(QStringLiteral("ATIVO"));
        EXPECT_EQ(f.Grid->horizontalHeader()->visualIndex(ativo), f.Modelo->columnCount() - 1);
        // With the active box cleared neither state is chosen. The search has to be refused with a
        // message and leave the grid alone.
        f.CheckAtivos->setChecked(false);
        f.Word_Search->setText(QStringLiteral("a"));
        f.B_Pesquisa->click();
        EXPECT_EQ(responder.messages.size(), 1);
        // value(0) yields an empty message if none was recorded; the size check above does not
        // stop the test.
        EXPECT_EQ(responder.messages.value(0).text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        EXPECT_EQ(codigos(f), (QList<qint64>{1, 2, 3, 5, 6}));  // previous rows kept
        f.CheckAtivos->setChecked(true);
        f.CheckInativos->setChecked(true);
        f.B_Pesquisa->click();
        // Both states together bring in row 4, while the word "a" now drops row 6, whose
        // description is null.
        EXPECT_EQ(codigos(f), (QList<qint64>{1, 2, 3, 4, 5}));
        // Row index 3 is code 4, the inactive one.
        EXPECT_EQ(f.Modelo->data(f.Modelo->index(3, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        EXPECT_EQ(f.Modelo->data(f.Modelo->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        // Inactive only: a single row, taken at once.
        f.CheckAtivos->setChecked(false);
        // The inactive box is still checked and the word is still "a", so FRALDINHA, code 4, is
        // the only hit.
        f.B_Pesquisa->click();
        return f.result();
    };
    // The choice comes back as a list of texts even for one row. ResultField was left alone, and
    // the value returned is the code.
    EXPECT_EQ(f.Open(), QStringList{QStringLiteral("4")});
    EXPECT_TRUE(f.parametrosPesquisa.Sql.isEmpty());  // reset after the choice
}

TEST_P(PesquisaTest, ReportMultipleSelectionReturnsMarkedRowsInOrder) {
    TF_PesquisaGlobal5Report f;
    // Open resets the record each time, on success and on cancel, so it has to be filled again
    // before every call.
    auto prepara = [&] {
        f.parametrosPesquisa.Sql = QStringLiteral("SELECT 0 SEL, CODIGO, DESCRICAO FROM TORVA.PRODUTO_PESQ");
        f.parametrosPesquisa.utilizaMultiplasSelecao = true;
        // With the marking column SEL in front, 2 selects DESCRICAO for the result and for the
        // default search field, not CODIGO.
        f.parametrosPesquisa.ResultField = 2;
        f.parametrosPesquisa.DefaultField = 2;
    };
    prepara();
    responder.onDialog = [&](QDialog&) {
        EXPECT_FALSE(f.PainelSelecao->isHidden());
        EXPECT_TRUE(f.PainelAtivo->isHidden());  // no active column
        EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("DESCRICAO"));
        // Marking all and then inverting leaves nothing marked, so only the two rows set below can
        // be in the result.
        f.SelecionarTodos();
        f.InverterSelecao();
        f.Grid->setCurrentIndex(f.Modelo->index(4, 1));
        // Row 4 is marked before row 1 on purpose: the result must follow the grid, ALCATRA and
        // then Maminha, and not the order of marking.
        f.Modelo->setData(f.Modelo->index(4, 0), Qt::Checked, Qt::CheckStateRole);
        f.Modelo->setData(f.Modelo->index(1, 0), Qt::Checked, Qt::CheckStateRole);
        EXPECT_EQ(f.LinhaAtual(), 4);  // marking moves nothing
        f.B_OK->click();
        return f.result();
    };
    EXPECT_EQ(f.Open(), (QStringList{QStringLiteral("ALCATRA"), QStringLiteral("Maminha")}));

    // A double click marks its row and confirms.
    prepara();
    responder.onDialog = [&](QDialog&) {
        // No row is marked beforehand, so the single description returned can only come from the
        // double click.
        f.Grid->setCurrentIndex(f.Modelo->index(2, 1));
        emit f.Grid->doubleClicked(f.Modelo->index(2, 1));
        return f.result();
    };
    EXPECT_EQ(f.Open(), QStringList{QStringLiteral("COSTELA D'AGUA")});

    // Cancelled: nothing, and the record is reset.
    prepara();
    responder.onDialog = [&](QDialog&) { return int(QDialog::Rejected); };
    // Cancelling gives no value at all, which a caller can tell apart from an empty list.
    EXPECT_EQ(f.Open(), std::nullopt);
    EXPECT_FALSE(f.parametrosPesquisa.utilizaMultiplasSelecao);
}

TEST_P(PesquisaTest, ReportPresumesActiveColumnOnlyWhenTheRowsCarryIt) {
    TF_PesquisaGlobal5Report f;
    // The statement filters on ATIVO without selecting it: no active filter to add.
    f.parametrosPesquisa.Sql = QStringLiteral("SELECT CODIGO, DESCRICAO FROM TORVA.PRODUTO_PESQ WHERE ATIVO = 1");
    responder.onDialog = [&](QDialog&) {
        EXPECT_TRUE(f.PainelAtivo->isHidden());
        // Row 4 is missing because of the statement's own condition. Adding a filter on ATIVO here
        // would refer to a column that the rows do not have.
        EXPECT_EQ(codigos(f), (QList<qint64>{1, 2, 3, 5, 6}));
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(f.Open(), std::nullopt);

    // A statement that fails reaches the caller, the record reset all the same.
    f.parametrosPesquisa.Sql = QStringLiteral("SELECT NADA FROM TORVA.PRODUTO_PESQ");
    EXPECT_THROW(f.Open(), std::exception);
    EXPECT_TRUE(f.parametrosPesquisa.Sql.isEmpty());
    // A failed statement must not leave the query open.
    EXPECT_FALSE(f.Query.active());
}

// Tests written with TEST_P run only when instantiated; without this line none of the tests above
// would be executed.
INSTANTIATE_ON_BOTH_BACKENDS(PesquisaTest);

}  // namespace
