#include "support/HistoricoAnual.h"

#include "platform/db/PgConnection.h"
#include "platform/db/SqliteConnection.h"

namespace testing_support {
namespace {

// Keys of the past rows: far above what the demo holds and its sequences will draw, and
// still a ten-digit pre-label number.
constexpr qint64 kPrimeiraChave = 2'000'000'000;
// A concluded order a day, an item per product of it.
constexpr qint64 kOrdem = 990000, kItem = 9900000;

/// The past year in the plant server's SQL. %1 rows, %2 first key, %3 today, %4 order, %5 item.
const char* const kHistoricoPg = R"SQL(
INSERT INTO torva_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao, situacao,
    data_programacao, prioridade, operacao)
SELECT %4 + d, 1, 'Histórico', 1 + d % 4, 'C', TIMESTAMP '%3' - d * interval '1 day', 9, 'P' FROM generate_series(1, 365) d;
INSERT INTO torva_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao)
SELECT %5 + d * 10 + p, %4 + d, p, 'C' FROM generate_series(1, 365) d, generate_series(1, 6) p;
INSERT INTO torva_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto,
    sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao)
SELECT %2 + d, 1, TIMESTAMP '%3' - d * interval '1 day', 6, 1, 1000, 1000, 4, 'F' FROM generate_series(1, 365) d;
CREATE TEMP TABLE historico_caixa ON COMMIT DROP AS
SELECT id, linha, produto, momento, pg_catalog.date '%3' - CAST(momento AS pg_catalog.date) AS dia
  FROM (SELECT %2 + i AS id, 1 + i % 4 AS linha, 1 + i % 6 AS produto,
               TIMESTAMP '%3' - interval '365 days' + make_interval(secs => i * (364.0 * 86400 / %1)) AS momento
          FROM generate_series(0, %1 - 1) i) c;
INSERT INTO torva_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp,
    peso_liquido, tara, pecas, data_criacao, usuario_criacao, id_lote_separacao, sequencia_etiqueta, amostra)
SELECT id, 'H' || (id - %2), linha, produto, %4 + dia, 20, 1, 8, momento, 'TORVA',
       CASE WHEN produto = 6 THEN %2 + dia END,
       CASE WHEN produto = 6 THEN (id - %2) / 6 END, 'N'
  FROM historico_caixa;
INSERT INTO torva_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, codigo_almoxarifado,
    id_linha_producao, id_tabela_pcp, id_item_tabela_pcp, data_producao, data_validade, data_etiqueta, peso,
    quantidade, tara_total, tipo_movimento, especie_movimento, producao, origem, usuario_criacao)
SELECT id, 'H' || lpad(CAST(id - %2 AS text), 10, '0'), produto, 10, linha, %4 + dia, %5 + dia * 10 + produto,
       date_trunc('day', momento),
       date_trunc('day', momento) + interval '90 days', date_trunc('day', momento), 20, 8, 1, 101, 'PRD', 1, 'P', 'TORVA'
  FROM historico_caixa;
INSERT INTO torva_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
    id_lote_entrada, id_tabela_pcp, data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro,
    origem_automatica, etiqueta_impressa)
SELECT id, linha, id, id, %4 + dia, date_trunc('day', momento), momento, 'TORVA', 'historico', 'Gerado Lote Entrada', 1, 1
  FROM historico_caixa;
)SQL";

/// The same in the plant file's SQL, dates as day numbers from 1899-12-30.
const char* const kHistoricoSqlite = R"SQL(
CREATE TEMP TABLE historico_dia AS
WITH RECURSIVE dia(d) AS (SELECT 1 UNION ALL SELECT d + 1 FROM dia WHERE d < 365) SELECT d FROM dia;
INSERT INTO TORVA_PCP__TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, DESCRICAO, ID_LINHA_PRODUCAO, SITUACAO,
    DATA_PROGRAMACAO, PRIORIDADE, OPERACAO)
SELECT %4 + d, 1, 'Histórico', 1 + d % 4, 'C', julianday('%3') - 2415018.5 - d, 9, 'P' FROM historico_dia;
INSERT INTO TORVA_PCP__ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, SITUACAO)
SELECT %5 + d * 10 + p.p, %4 + d, p.p, 'C' FROM historico_dia,
       (SELECT 1 p UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6) p;
INSERT INTO TORVA_PCP__LOTE_SEPARACAO (ID_LOTE_SEPARACAO, CODIGO_EMPRESA, DATA_LOTE, SEQUENCIAL_PRODUTO,
    SEQUENCIA_LOTE, PESO_LIMITE_LOTE, PESO_PRODUZIDO, TOTAL_AMOSTRAS, SITUACAO)
SELECT %2 + d, 1, julianday('%3') - 2415018.5 - d, 6, 1, 1000, 1000, 4, 'F' FROM historico_dia;
DROP TABLE historico_dia;
CREATE TEMP TABLE historico_caixa AS
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1)
SELECT id, linha, produto, momento, CAST(julianday('%3') - 2415018.5 - CAST(momento AS INTEGER) AS INTEGER) AS dia
  FROM (SELECT %2 + i AS id, 1 + i % 4 AS linha, 1 + i % 6 AS produto,
               julianday('%3') - 2415018.5 - 365 + i * (364.0 / %1) AS momento
          FROM n);
INSERT INTO TORVA_PCP__PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, ID_TABELA_PCP,
    PESO_LIQUIDO, TARA, PECAS, DATA_CRIACAO, USUARIO_CRIACAO, ID_LOTE_SEPARACAO, SEQUENCIA_ETIQUETA, AMOSTRA)
SELECT id, 'H' || (id - %2), linha, produto, %4 + dia, 20, 1, 8, momento, 'TORVA',
       CASE WHEN produto = 6 THEN %2 + dia END,
       CASE WHEN produto = 6 THEN (id - %2) / 6 END, 'N'
  FROM historico_caixa;
INSERT INTO TORVA_PCP__LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, CODIGO_ALMOXARIFADO,
    ID_LINHA_PRODUCAO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP, DATA_PRODUCAO, DATA_VALIDADE, DATA_ETIQUETA, PESO,
    QUANTIDADE, TARA_TOTAL, TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, PRODUCAO, ORIGEM, USUARIO_CRIACAO)
SELECT id, 'H' || substr('0000000000' || (id - %2), -10, 10), produto, 10, linha, %4 + dia, %5 + dia * 10 + produto, CAST(momento AS INTEGER),
       CAST(momento AS INTEGER) + 90, CAST(momento AS INTEGER), 20, 8, 1, 101, 'PRD', 1, 'P', 'TORVA'
  FROM historico_caixa;
INSERT INTO TORVA_PCP__PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, ID_PRE_ETIQUETA,
    ID_LOTE_ENTRADA, ID_TABELA_PCP, DATA_PRODUCAO, DATA_CRIACAO, USUARIO_CRIACAO, STRING_PLC, MENSAGEM_ERRO,
    ORIGEM_AUTOMATICA, ETIQUETA_IMPRESSA)
SELECT id, linha, id, id, %4 + dia, CAST(momento AS INTEGER), momento, 'TORVA', 'historico', 'Gerado Lote Entrada', 1, 1
  FROM historico_caixa;
DROP TABLE historico_caixa;
)SQL";

}  // namespace

QStringList tabelasQueCrescem() {
    return {QStringLiteral("TORVA_PCP.PRE_ETIQUETA"), QStringLiteral("TORVA_PCP.LOTE_ENTRADA"),
            QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")};
}

void criaHistorico(db::Connection& conn, qint64 linhas, const QDate& hoje) {
    const auto texto = [&](const char* modelo) {
        return QString::fromUtf8(modelo).arg(linhas).arg(kPrimeiraChave).arg(hoje.toString(Qt::ISODate)).arg(kOrdem).arg(kItem);
    };
    if (auto* pg = dynamic_cast<db::PgConnection*>(&conn)) {
        db::Transaction tx(conn);
        pg->executeScript(texto(kHistoricoPg));
        tx.commit();
        pg->executeScript(QStringLiteral("ANALYZE;"));
    } else if (auto* arquivo = dynamic_cast<db::SqliteConnection*>(&conn)) {
        db::Transaction tx(conn);
        arquivo->executeScript(texto(kHistoricoSqlite));
        tx.commit();
        arquivo->executeScript(QStringLiteral("ANALYZE;"));
    } else {
        throw db::DatabaseError(QStringLiteral("histórico: conexão sem script próprio"));
    }
}

}  // namespace testing_support
