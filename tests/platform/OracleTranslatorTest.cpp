#include "platform/db/OracleTranslator.h"
#include "platform/db/SqlLexer.h"
#include "platform/Error.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using db::Dialect;
using db::OracleTranslator;

namespace {

struct Case {
    const char* oracle;
    const char* sqlite;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.oracle; }

class TranslationTable : public ::testing::TestWithParam<Case> {};

TEST_P(TranslationTable, TranslatesTheOracleFormsTheStationWrites) {
    const auto t = OracleTranslator::translate(QString::fromUtf8(GetParam().oracle), Dialect::SQLite);
    QStringList parts;
    for (const auto& s : t.statements) parts << (s.assignTo.isEmpty() ? s.sql : s.assignTo + QStringLiteral(" <- ") + s.sql);
    EXPECT_EQ(parts.join(QStringLiteral(" ;; ")).toStdString(), GetParam().sqlite);
}

INSTANTIATE_TEST_SUITE_P(
    Oracle, TranslationTable,
    ::testing::Values(
        Case{"SELECT SYSDATE \"Data\" FROM DUAL", "SELECT SYSDATE() \"Data\" FROM DUAL"},
        Case{"select user \"USER\" from dual", "select USER() \"USER\" from dual"},
        Case{"SELECT TORVA_PCP.SQ_PRODUCAO_AUTOMATICA.NEXTVAL SEQUENCIAL FROM DUAL",
             "SELECT NEXTVAL('TORVA_PCP__SQ_PRODUCAO_AUTOMATICA') SEQUENCIAL FROM DUAL"},
        Case{"select sq_x.nextval from dual", "select NEXTVAL('SQ_X') from dual"},
        Case{"DELETE TORVA.CLAUSULA_IN WHERE CHAVE = :Chave", "DELETE FROM TORVA__CLAUSULA_IN WHERE CHAVE = :Chave"},
        Case{"delete from torva.torva_session where name like '*BDE*%'",
             "delete from TORVA__TORVA_SESSION where name like '*BDE*%'"},
        Case{"select TORVA.PKG_TORVA.Get_Empresa EMPRESA from dual",
             "select TORVA__PKG_TORVA__GET_EMPRESA() EMPRESA from dual"},
        Case{"select torva.pkg_erro.mensagem_erro(:1) mensagem from dual",
             "select TORVA__PKG_ERRO__MENSAGEM_ERRO(:1) mensagem from dual"},
        Case{"SELECT l.peso FROM TORVA_PCP.lote_entrada l WHERE l.id = :id AND TORVA_PCP.lote_entrada.x = 1",
             "SELECT l.peso FROM TORVA_PCP__LOTE_ENTRADA l WHERE l.id = :id AND TORVA_PCP__LOTE_ENTRADA.x = 1"},
        Case{"SELECT NVL(a, 0), DECODE(b, 1, 'S', 'N'), TRUNC(SYSDATE), TO_CHAR(d, 'DD/MM/YYYY') FROM t",
             "SELECT NVL(a, 0), DECODE(b, 1, 'S', 'N'), TRUNC(SYSDATE()), TO_CHAR(d, 'DD/MM/YYYY') FROM t"},
        Case{"select a from t minus select a from u", "select a from t EXCEPT select a from u"},
        Case{"SELECT ':naoparam', \":tambem\" FROM t -- :comentario\nWHERE x = :real /* :outro */",
             "SELECT ':naoparam', \":tambem\" FROM t -- :comentario\nWHERE x = :real"},
        Case{"BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;",
             "SELECT TORVA__PKG_TORVA__SET_EMPRESA(:empresa)"},
        Case{"BEGIN TORVA.SET_NLS_PARAMETERS; END;", "SELECT TORVA__SET_NLS_PARAMETERS()"},
        Case{" begin \n   torva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ",
             "SELECT TORVA_VEN__PKG_LAYOUT_EXP__SETAR_DATA_UTILIZACAO(:id_layout_exp)"},
        Case{"BEGIN TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; DELETE "
             "TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO; END;",
             "SELECT TORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA() ;; DELETE FROM "
             "TORVA_FIS__INCONSISTENCIA_CONTABILIZACAO"},
        Case{"BEGIN :resultado := torva.pkg_x_y.f(:a); END;", "resultado <- SELECT TORVA__PKG_X_Y__F(:a)"}));

TEST(OracleTranslator, RefusesBlocksThatAreMoreThanCalls) {
    for (const char* block : {"DECLARE n NUMBER; BEGIN n := 1; END;", "BEGIN IF :a = 1 THEN f; END IF; END;",
                              "BEGIN f; EXCEPTION WHEN OTHERS THEN NULL; END;"})
        EXPECT_THROW(OracleTranslator::translate(QString::fromUtf8(block), Dialect::SQLite), platform::Error) << block;
}

TEST(OracleTranslator, LeavesOracleTextAloneForOracle) {
    const QString text = QStringLiteral("DELETE TORVA.CLAUSULA_IN WHERE CHAVE = :Chave");
    EXPECT_EQ(OracleTranslator::translate(text, Dialect::Oracle).statements.at(0).sql, text);
}

TEST(SqlLexer, FindsEachParameterOnceOutsideLiteralsAndComments) {
    const auto names = db::parameterNames(QStringLiteral(
        "select :a, :B, ':c', \":d\" from t where x = :A -- :e\n and y ::= 1 /* :f */ and z := :g and w = :1"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("g"), QStringLiteral("1")}));
}

}  // namespace
