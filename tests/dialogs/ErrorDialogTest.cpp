#include "dialogs/C_Form5.h"
#include "dialogs/U_Erro.h"
#include "dialogs/U_MensagemPadrao.h"
#include "dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/Error.h"
#include "platform/ui/Dialogs.h"
#include "support/Ambiente.h"
#include "support/PlantDbFixture.h"
#include "support/RecordingResponder.h"
#include "support/RelogioDoServidor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using testing_support::RecordingResponder;
using platform::ui::ScopedResponder;
using testing_support::PlantDbTest;

namespace {

class ErrorDialog : public PlantDbTest {
protected:
    RecordingResponder responder;
    dialogs::TF_Erro erro;
    QString shownText;
    void SetUp() override {
        responder.onDialog = [this](QDialog& d) {
            if (auto* e = qobject_cast<dialogs::TF_Erro*>(&d)) shownText = e->Memo1->toPlainText();
            return QDialog::Accepted;
        };
    }
};

TEST_F(ErrorDialog, ShowsTheDatabaseWordingAndKeepsTheRawMessage) {
    ScopedResponder scope(responder);
    const platform::Error e(QStringLiteral("ORA-00001: unique constraint (TORVA_PCP.PK_LOTE) violated"));
    erro.Translate(nullptr, e);
    EXPECT_EQ(responder.dialogs, QStringList{QStringLiteral("dialogs::TF_Erro")});
    EXPECT_EQ(shownText, QStringLiteral("Registro já cadastrado. Verifique os dados informados."));
    EXPECT_EQ(erro.sMensagemTecnica, e.message());

    erro.Copiarinformaestcnicas1Click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\nRegistro já cadastrado. Verifique os dados informados.\n\n"
                             "****** Mensagem Técnica ******\n") + e.message());
}

TEST_F(ErrorDialog, ShowsTheRawMessageWhenTheDatabaseIsGone) {
    ScopedResponder scope(responder);
    plant.database().setHandle(nullptr);
    EXPECT_NO_THROW(erro.Translate(nullptr, platform::Error(QStringLiteral("falha qualquer"))));
    EXPECT_EQ(shownText, QStringLiteral("falha qualquer"));
}

TEST_F(ErrorDialog, EnterClosesLikeOk) {
    erro.show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&erro, &enter);
    EXPECT_FALSE(erro.isVisible());
    EXPECT_EQ(erro.result(), QDialog::Accepted);
}

TEST_F(ErrorDialog, AccountingInconsistenciesGetTheirOwnWindowAndAreCleared) {
    ScopedResponder scope(responder);
    int listed = -1;
    responder.onDialog = [&](QDialog& d) {
        if (auto* w = qobject_cast<dialogs::TF_ProcessarContabilizacaoInconsistencia*>(&d))
            listed = w->Q_Inconsistencia.recordCount();
        return QDialog::Accepted;
    };
    // Nothing recorded by the package: no window at all.
    erro.Translate(nullptr, platform::Error(QStringLiteral("ORA-20001: CTB_ONLINE lançamento inconsistente")));
    EXPECT_TRUE(responder.dialogs.isEmpty());

    plant.exec(QStringLiteral("BEGIN TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia('K1', 'NF', '123', 'Conta sem centro'); END;"));
    plant.exec(QStringLiteral("BEGIN TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia('K2', 'NF', '124', 'Conta inativa'); END;"));
    erro.Translate(nullptr, platform::Error(QStringLiteral("ORA-20001: CTB_ONLINE lançamento inconsistente")));
    EXPECT_EQ(responder.dialogs, QStringList{QStringLiteral("dialogs::TF_ProcessarContabilizacaoInconsistencia")});
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_FIS__INCONSISTENCIA_CONTABILIZACAO")), 0);
    // The package's pending list was emptied too.
    responder.dialogs.clear();
    erro.Translate(nullptr, platform::Error(QStringLiteral("CTB_ONLINE")));
    EXPECT_TRUE(responder.dialogs.isEmpty());
}

TEST_F(ErrorDialog, CleanUpRunsEvenWhenTheWindowFails) {
    RecordingResponder failing;
    failing.onDialog = [](QDialog&) -> int { throw platform::Error(QStringLiteral("falhou")); };
    ScopedResponder scope(failing);
    plant.exec(QStringLiteral("BEGIN TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia('K1', 'NF', '1', 'x'); END;"));
    EXPECT_NO_THROW(erro.Translate(nullptr, platform::Error(QStringLiteral("CTB_ONLINE"))));
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_FIS__INCONSISTENCIA_CONTABILIZACAO")), 0);
}

TEST_F(ErrorDialog, InconsistencyReportPrintsEveryRow) {
    testing_support::freezeServerClock(plant.connection(), platform::DateTime::fromDate(2026, 12, 15, 9));
    for (int i = 0; i < 120; ++i)
        plant.exec(QStringLiteral("INSERT INTO TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
                                  "DOCUMENTO, DESCRICAO_ERRO) VALUES (1, SYSDATE, :1, 'NF', '1', 'Conta contábil sem centro de custo')"),
                   {db::Variant(QStringLiteral("K%1").arg(i))});
    dialogs::TF_ProcessarContabilizacaoInconsistencia window;
    EXPECT_EQ(window.sPeriodoContabil, QStringLiteral("15/12/2026 a 15/12/2026"));
    window.reopen();
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath(QStringLiteral("r.pdf")));
    EXPECT_GE(window.paintRelatorio(pdf), 3);  // 120 rows do not fit two A4 pages
}

TEST(MensagemPadrao, ShowsTrimmedTextWithOnlyOkAndBeepsWithoutTheSoundFile) {
    const testing_support::VariavelDeAmbiente som("STATION_ERROR_SOUND", "/nao/existe/Erro.wav");
    RecordingResponder responder;
    QString text;
    bool onlyOk = false;
    responder.onDialog = [&](QDialog& d) {
        auto& m = dynamic_cast<dialogs::TF_MensagemPadrao&>(d);
        text = m.lblMsg->text();
        onlyOk = !m.btnSim->isVisibleTo(&m) && !m.btnNao->isVisibleTo(&m) && m.btnOk->isVisibleTo(&m);
        EXPECT_EQ(m.lblMsg->font().pointSize(), 22);
        return 1;
    };
    ScopedResponder scope(responder);
    dialogs::MostraMensagemPadrao(QStringLiteral("  Etiqueta não impressa!  "), 22, true);
    EXPECT_EQ(text, QStringLiteral("Etiqueta não impressa!"));
    EXPECT_TRUE(onlyOk);
    EXPECT_FALSE(dialogs::TocaSomErro());
}

TEST(SingleForm5, EnterMovesFocusAndEscCloses) {
    dialogs::TF_Single_Form5 form;
    auto* a = new QLineEdit(&form);
    auto* b = new QLineEdit(&form);
    form.layout()->addWidget(a);
    form.layout()->addWidget(b);
    form.show();
    QApplication::setActiveWindow(&form);
    a->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(b->hasFocus() || form.focusWidget() != a);
    form.Sair1Click();
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
