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
    const char* postgresql;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.oracle; }

class TranslationTable : public ::testing::TestWithParam<Case> {};

std::string translated(const char* oracle, Dialect target) {
    const auto t = OracleTranslator::translate(QString::fromUtf8(oracle), target);
    QStringList parts;
    for (const auto& s : t.statements) parts << (s.assignTo.isEmpty() ? s.sql : s.assignTo + QStringLiteral(" <- ") + s.sql);
    return parts.join(QStringLiteral(" ;; ")).toStdString();
}

TEST_P(TranslationTable, TranslatesTheOracleFormsTheStationWrites) {
    EXPECT_EQ(translated(GetParam().oracle, Dialect::SQLite), GetParam().sqlite);
    EXPECT_EQ(translated(GetParam().oracle, Dialect::PostgreSQL), GetParam().postgresql);
}

INSTANTIATE_TEST_SUITE_P(
    Oracle, TranslationTable,
    ::testing::Values(
        Case{"SELECT SYSDATE \"Data\" FROM DUAL", "SELECT SYSDATE() \"Data\" FROM DUAL",
             "SELECT SYSDATE() \"Data\" FROM DUAL"},
        Case{"select user \"USER\" from dual", "select USER() \"USER\" from dual",
             "select upper(session_user) \"user\" from dual"},
        Case{"SELECT TORVA_PCP.SQ_PRODUCAO_AUTOMATICA.NEXTVAL SEQUENCIAL FROM DUAL",
             "SELECT NEXTVAL('TORVA_PCP__SQ_PRODUCAO_AUTOMATICA') SEQUENCIAL FROM DUAL",
             "SELECT nextval('torva_pcp.sq_producao_automatica') SEQUENCIAL FROM DUAL"},
        Case{"select sq_x.nextval from dual", "select NEXTVAL('SQ_X') from dual",
             "select nextval('sq_x') from dual"},
        // The role's password stays a parameter: never in a text the server may log.
        Case{"SET ROLE torva_user IDENTIFIED BY :senha", "SELECT SET_ROLE('TORVA_USER', :senha)",
             "SELECT SET_ROLE('TORVA_USER', $1)"},
        Case{"SET ROLE TORVA_USER IDENTIFIED BY Segredo123", "SELECT SET_ROLE('TORVA_USER', 'Segredo123')",
             "SELECT SET_ROLE('TORVA_USER', 'Segredo123')"},
        Case{"DELETE TORVA.CLAUSULA_IN WHERE CHAVE = :Chave", "DELETE FROM TORVA__CLAUSULA_IN WHERE CHAVE = :Chave",
             "DELETE FROM TORVA.CLAUSULA_IN WHERE CHAVE = $1"},
        Case{"delete from torva.torva_session where name like '*BDE*%'",
             "delete from TORVA__TORVA_SESSION where name like '*BDE*%'",
             "delete from torva.torva_session where name like '*BDE*%'"},
        Case{"select TORVA.PKG_TORVA.Get_Empresa EMPRESA from dual",
             "select TORVA__PKG_TORVA__GET_EMPRESA() EMPRESA from dual",
             "select TORVA.PKG_TORVA__Get_Empresa() EMPRESA from dual"},
        Case{"select torva.pkg_erro.mensagem_erro(:1) mensagem from dual",
             "select TORVA__PKG_ERRO__MENSAGEM_ERRO(:1) mensagem from dual",
             "select torva.pkg_erro__mensagem_erro($1) mensagem from dual"},
        Case{"SELECT l.peso FROM TORVA_PCP.lote_entrada l WHERE l.id = :id AND TORVA_PCP.lote_entrada.x = 1",
             "SELECT l.peso FROM TORVA_PCP__LOTE_ENTRADA l WHERE l.id = :id AND TORVA_PCP__LOTE_ENTRADA.x = 1",
             "SELECT l.peso FROM TORVA_PCP.lote_entrada l WHERE l.id = $1 AND TORVA_PCP.lote_entrada.x = 1"},
        Case{"SELECT NVL(a, 0), DECODE(b, 1, 'S', 'N'), TRUNC(SYSDATE), TO_CHAR(d, 'DD/MM/YYYY') FROM t",
             "SELECT NVL(a, 0), DECODE(b, 1, 'S', 'N'), TRUNC(SYSDATE()), TO_CHAR(d, 'DD/MM/YYYY') FROM t",
             "SELECT COALESCE(a, 0), CASE WHEN (b) IS NOT DISTINCT FROM (1) THEN 'S' ELSE 'N' END, TRUNC(SYSDATE()), "
             "TO_CHAR(d, 'DD/MM/YYYY') FROM t"},
        Case{"select decode(:id_processo, 0, nvl(i.id_processo, 0), :id_processo) p, decode(x, f(1, 2), 'a') from i",
             "select decode(:id_processo, 0, nvl(i.id_processo, 0), :id_processo) p, decode(x, f(1, 2), 'a') from i",
             "select CASE WHEN ($1) IS NOT DISTINCT FROM (0) THEN COALESCE(i.id_processo, 0) ELSE $1 END p, "
             "CASE WHEN (x) IS NOT DISTINCT FROM (f(1, 2)) THEN 'a' END from i"},
        Case{"SELECT NVL(TRIM(a), 'x'), TRIM(BOTH ' ' FROM b) FROM t", "SELECT NVL(TRIM(a), 'x'), TRIM(BOTH ' ' FROM b) FROM t",
             "SELECT COALESCE(plant.trim(a), 'x'), TRIM(BOTH ' ' FROM b) FROM t"},
        Case{"select a from t minus select a from u", "select a from t EXCEPT select a from u",
             "select a from t EXCEPT select a from u"},
        Case{"SELECT ':naoparam', \":tambem\" FROM t -- :comentario\nWHERE x = :real /* :outro */",
             "SELECT ':naoparam', \":tambem\" FROM t -- :comentario\nWHERE x = :real",
             "SELECT ':naoparam', \":tambem\" FROM t -- :comentario\nWHERE x = $1"},
        Case{"BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;",
             "SELECT TORVA__PKG_TORVA__SET_EMPRESA(:empresa)",
             "SELECT TORVA.PKG_TORVA__SET_EMPRESA($1)"},
        Case{"BEGIN TORVA.SET_NLS_PARAMETERS; END;", "SELECT TORVA__SET_NLS_PARAMETERS()",
             "SELECT TORVA.SET_NLS_PARAMETERS()"},
        Case{" begin \n   torva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ",
             "SELECT TORVA_VEN__PKG_LAYOUT_EXP__SETAR_DATA_UTILIZACAO(:id_layout_exp)",
             "SELECT torva_ven.pkg_layout_exp__setar_data_utilizacao($1)"},
        Case{"BEGIN TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; DELETE "
             "TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO; END;",
             "SELECT TORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA() ;; DELETE FROM "
             "TORVA_FIS__INCONSISTENCIA_CONTABILIZACAO",
             "SELECT TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL__zera_inconsistencia() ;; DELETE FROM TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"},
        Case{"BEGIN :resultado := torva.pkg_x_y.f(:a); END;", "resultado <- SELECT TORVA__PKG_X_Y__F(:a)",
             "resultado <- SELECT torva.pkg_x_y__f($1)"},
        // Row and table locks: the server takes them; one SQLite file has one writer anyway.
        Case{"select id_pre_etiqueta from torva_pcp.pre_etiqueta where id_pre_etiqueta = :id for update",
             "select id_pre_etiqueta from TORVA_PCP__PRE_ETIQUETA where id_pre_etiqueta = :id",
             "select id_pre_etiqueta from torva_pcp.pre_etiqueta where id_pre_etiqueta = $1 for update"},
        Case{"SELECT a FROM t WHERE b = 'for update' FOR UPDATE OF a NOWAIT", "SELECT a FROM t WHERE b = 'for update'",
             "SELECT a FROM t WHERE b = 'for update' FOR UPDATE OF a NOWAIT"},
        Case{"LOCK TABLE TORVA_PCP.LOTE_SEPARACAO IN EXCLUSIVE MODE", "",
             "LOCK TABLE TORVA_PCP.LOTE_SEPARACAO IN EXCLUSIVE MODE"},
        // Oracle's row limit: SQLite's LIMIT; the server reads Oracle's form.
        Case{"select a from t order by a desc fetch first 28 rows only",
             "select a from t order by a desc LIMIT 28", "select a from t order by a desc fetch first 28 rows only"},
        Case{"select a from (select a from t fetch next :n row only) x", "select a from (select a from t LIMIT :n) x",
             "select a from (select a from t fetch next $1 row only) x"},
        // A quoted upper-case name is the name written unquoted; other quoted names keep their case.
        Case{"SELECT \"A\", \"Peso\" FROM (SELECT 1 A, 2 \"Peso\" FROM DUAL) x",
             "SELECT \"A\", \"Peso\" FROM (SELECT 1 A, 2 \"Peso\" FROM DUAL) x",
             "SELECT \"a\", \"Peso\" FROM (SELECT 1 A, 2 \"Peso\" FROM DUAL) x"},
        // A subquery in a FROM list without a name gets one; named ones, subqueries
        // elsewhere and parentheses that hold no query are left alone.
        Case{"SELECT * FROM (SELECT a FROM t) WHERE ROWNUM = 1", "SELECT * FROM (SELECT a FROM t) WHERE ROWNUM = 1",
             "SELECT * FROM (SELECT a FROM t) subconsulta_1 WHERE ROWNUM = 1"},
        Case{"select x from (select a x from t), (select b from u) v, w join (select c from z) on 1 = 1",
             "select x from (select a x from t), (select b from u) v, w join (select c from z) on 1 = 1",
             "select x from (select a x from t) subconsulta_1, (select b from u) v, w join (select c from z) subconsulta_2 "
             "on 1 = 1"},
        Case{"SELECT (SELECT 1 FROM DUAL), f(a, (SELECT b FROM u)) FROM t WHERE a IN (SELECT a FROM (SELECT a FROM v))",
             "SELECT (SELECT 1 FROM DUAL), f(a, (SELECT b FROM u)) FROM t WHERE a IN (SELECT a FROM (SELECT a FROM v))",
             "SELECT (SELECT 1 FROM DUAL), f(a, (SELECT b FROM u)) FROM t WHERE a IN (SELECT a FROM (SELECT a FROM v) "
             "subconsulta_1)"}));

TEST(OracleTranslator, NumbersPostgresParametersByFirstUseEachNameOnce) {
    const auto t = OracleTranslator::translate(
        QStringLiteral("BEGIN :r := f(:B, :a, :b); UPDATE t SET x = :A WHERE y = :c; END;"), Dialect::PostgreSQL);
    ASSERT_EQ(t.statements.size(), 2u);
    EXPECT_EQ(t.statements[0].sql, QStringLiteral("SELECT f($1, $2, $1)"));
    EXPECT_EQ(t.statements[0].params, (QStringList{QStringLiteral("B"), QStringLiteral("a")}));
    EXPECT_EQ(t.statements[1].sql, QStringLiteral("UPDATE t SET x = $1 WHERE y = $2"));
    EXPECT_EQ(t.statements[1].params, (QStringList{QStringLiteral("A"), QStringLiteral("c")}));
}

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
