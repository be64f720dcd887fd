// A box on a plant with a year of history reads no more of it than a box on a new plant:
// the database's own evidence that no statement on the box's path or the grid's refresh
// reads a table that grows with the plant's history, after a year of past boxes has been
// added. On the plant server, its counts of sequential scans; in the plant file, the plans
// of the statements the boxes ran.
#include "labels/U_GeraEtiquetaProducao.h"
#include "sim/core/PlcTagServer.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/HistoricoAnual.h"

#include <QDateEdit>
#include <QRegularExpression>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sqlite3.h>

namespace station_test {
namespace {

using namespace station;

// Enough rows that the plant server's planner prefers a table's index wherever one serves.
constexpr qint64 kLinhasHistorico = 200'000;

/// Every statement text the plant file runs while it is recorded (triggers' too).
class TextosExecutados {
public:
    explicit TextosExecutados(sqlite3* db) : db_(db) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &TextosExecutados::anota, this);
    }
    ~TextosExecutados() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    TextosExecutados(const TextosExecutados&) = delete;
    TextosExecutados& operator=(const TextosExecutados&) = delete;

    std::set<QString> textos() const {
        std::lock_guard trava(mutex_);
        return textos_;
    }

private:
    static int anota(unsigned, void* contexto, void* p, void*) {
        auto* self = static_cast<TextosExecutados*>(contexto);
        if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p))) {
            std::lock_guard trava(self->mutex_);
            self->textos_.insert(QString::fromUtf8(sql));
        }
        return 0;
    }

    sqlite3* db_;
    mutable std::mutex mutex_;
    std::set<QString> textos_;
};

/// The steps of a statement's plan that read a whole table of `tabelas` (SQLite names),
/// each with the statement; a statement whose plan cannot be had is one too, since nothing
/// then says it reads no table whole.
QStringList leiturasInteiras(sqlite3* db, const QString& sql, const QStringList& tabelas) {
    // The plan names a table by its alias where the statement gives one.
    std::map<QString, QString> nomes;
    for (const QString& t : tabelas) {
        nomes[t.toUpper()] = t;
        const QRegularExpression apelido(QStringLiteral("\\b%1\\s+(?:AS\\s+)?(\\w+)").arg(t),
                                         QRegularExpression::CaseInsensitiveOption);
        for (auto it = apelido.globalMatch(sql); it.hasNext();) nomes[it.next().captured(1).toUpper()] = t;
    }
    QStringList out;
    sqlite3_stmt* plano = nullptr;
    const QByteArray texto = ("EXPLAIN QUERY PLAN " + sql).toUtf8();
    if (sqlite3_prepare_v2(db, texto.constData(), -1, &plano, nullptr) != SQLITE_OK) {
        out << QStringLiteral("sem plano (%1): %2").arg(QString::fromUtf8(sqlite3_errmsg(db)), sql.simplified());
        return out;
    }
    while (sqlite3_step(plano) == SQLITE_ROW) {
        const QString passo = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plano, 3)));
        // "SCAN t" since SQLite 3.36, "SCAN TABLE t" before.
        static const QRegularExpression varre(QStringLiteral("^SCAN (?:TABLE )?(\\w+)"));
        const auto m = varre.match(passo);
        if (m.hasMatch() && nomes.count(m.captured(1).toUpper()))
            out << QStringLiteral("%1 (%2): %3").arg(nomes[m.captured(1).toUpper()], passo, sql.simplified());
    }
    sqlite3_finalize(plano);
    return out;
}

class HistoricoTest : public StationBothTest {
protected:
    sim::PlcTagServer plc{configDemo()};
    std::optional<testing_support::VariavelDeAmbiente> endereco, prazo;
    std::unique_ptr<TThreadLeitura> t;
    QStringList respostasLinha;

    void SetUp() override {
        testing_support::criaHistorico(plant.connection(), kLinhasHistorico, QDate(2026, 12, 15));
        StationTest::SetUp();
        const quint16 porta = plc.listen();
        ASSERT_NE(porta, 0);
        endereco.emplace("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(porta));
        prazo.emplace("WTCLIENT_TIMEOUT_MS", "300");
        escolheLinha(1);
        t = std::make_unique<TThreadLeitura>(*tela, tela->edtprogresso);
        t->vEsteira = QStringLiteral("Torfresma");
        t->CriaEtiqueta = [](const labels::TEtiqueta&, bool) {
            auto fim = std::make_shared<labels::TTerminoEtiqueta>();
            fim->impressa = true;
            fim->store(true);
            return fim;
        };
        t->RespostaEsteira = [this](const QString& r) { respostasLinha << r; };
    }
    void TearDown() override {
        if (t) t->DesconectarThread();
        t.reset();
        StationTest::TearDown();
        prazo.reset();
        endereco.reset();
    }

    /// An accepted box, an export box placed in its separation lot, a box whose pre-label
    /// is already used and one the plant does not know, each followed by the grid's
    /// refresh and a page of older rows; twice, so that the server also plans the statements once for any values.
    void caixas() {
        const QStringList linhas{QStringLiteral("0000101010000100002R1008%21350g"),
                                 QStringLiteral("0000103010000300002R1004%28410g"),
                                 QStringLiteral("0000101010000100002R1008%21350g"),
                                 QStringLiteral("0000101019999999999R1008%21350g")};
        for (int vez = 0; vez < 2; ++vez)
            for (const QString& linha : linhas) {
                t->ZeraVariaveisThread();
                t->FRetorno = linha;
                t->ProcessaCaixaPadrao();
                tela->btnatualizarClick();
                // The operator scrolled back: the buffer before the newest row.
                tela->MainTableModel->leAnteriores(FiltroGrade{tela->cxDateEdit1->date(), 0}, 1'000'000'000'000);
            }
        ASSERT_EQ(respostasLinha.size(), 8);
        EXPECT_EQ(respostasLinha[0], QStringLiteral("200: Transação OK"));
        EXPECT_EQ(respostasLinha[1], QStringLiteral("200: Transação OK"));
        EXPECT_EQ(respostasLinha[2], QStringLiteral("400: ") + kErro0005);
        EXPECT_TRUE(respostasLinha[3].startsWith(QStringLiteral("400: ERROR_")));
    }

    /// A count of the server's for each growing table so far (`seq_scan`: tables read whole;
    /// `idx_scan`: look-ups through an index).
    std::map<QString, qint64> contagensNoServidor(const char* contagem) {
        plant.script(QStringLiteral("SELECT pg_stat_force_next_flush();"));
        std::map<QString, qint64> out;
        for (const QString& tabela : testing_support::tabelasQueCrescem())
            out[tabela] = plant.scalar(QStringLiteral("SELECT %1 FROM pg_stat_user_tables WHERE schemaname || '.' || "
                                                      "relname = lower(:1)")
                                           .arg(QLatin1StringView(contagem)),
                                       {tabela})
                              .toInt();
        return out;
    }
    std::map<QString, qint64> varredurasNoServidor() { return contagensNoServidor("seq_scan"); }
};

TEST_P(HistoricoTest, CaixaNaoLeTabelaQueCresceComOHistorico) {
    ASSERT_GE(plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")), kLinhasHistorico);
    if (GetParam() == testing_support::Backend::Postgres) {
        const auto antes = varredurasNoServidor();
        caixas();
        const auto depois = varredurasNoServidor();
        for (const auto& [tabela, n] : depois) EXPECT_EQ(n - antes.at(tabela), 0) << tabela.toStdString();
        // The counts move: a statement that reads the table whole is counted.
        plant.scalar(QStringLiteral("SELECT COUNT(*) FROM torva_pcp.producao_automatica WHERE mensagem_erro LIKE '%nada%'"));
        EXPECT_GT(varredurasNoServidor().at(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")),
                  depois.at(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")));
        return;
    }
    sqlite3* db = plant.conn().handle();
    std::set<QString> textos;
    {
        TextosExecutados gravados(db);
        caixas();
        textos = gravados.textos();
    }
    QStringList tabelas;
    for (const QString& t : testing_support::tabelasQueCrescem()) tabelas << QString(t).replace(u'.', QStringLiteral("__"));
    QStringList inteiras;
    for (const QString& sql : textos) inteiras << leiturasInteiras(db, sql, tabelas);
    EXPECT_TRUE(inteiras.isEmpty()) << inteiras.join(u'\n').toStdString();
    EXPECT_GT(textos.size(), 20u);
    // A statement known to read a whole table is reported, and one with no plan too.
    EXPECT_EQ(leiturasInteiras(db, QStringLiteral("SELECT * FROM TORVA_PCP__PRODUCAO_AUTOMATICA WHERE MENSAGEM_ERRO LIKE '%nada%'"),
                               tabelas).size(), 1);
    EXPECT_EQ(leiturasInteiras(db, QStringLiteral("SELECT * FROM TABELA_QUE_NAO_EXISTE"), tabelas).size(), 1);
}

// The grid's refresh on a day that already holds a thousand boxes of the line looks up the
// pre-labels and box records of its buffer only: the server's own count of index look-ups,
// which the plant file does not keep.
class HistoricoNoServidorTest : public HistoricoTest {};

TEST_P(HistoricoNoServidorTest, AtualizacaoDaGradeSoBuscaOsRegistrosDoBuffer) {
    // The day's boxes on the pre-labels and box records of the history.
    plant.script(QStringLiteral(
        "INSERT INTO torva_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, "
        "id_lote_entrada, id_tabela_pcp, data_criacao, mensagem_erro, origem_automatica) "
        "SELECT 100000 + g, 1, 2000000000 + g, 2000000000 + g, 1001, TIMESTAMP '2026-12-15 05:00' + g * interval '1 second', "
        "'Gerado Lote Entrada', 1 FROM generate_series(1, 1000) g; ANALYZE torva_pcp.producao_automatica;"));
    const auto buscas = contagensNoServidor("idx_scan");
    const auto varreduras = varredurasNoServidor();
    tela->btnatualizarClick();
    ASSERT_EQ(tela->MainTable.recordCount(), station::kRegistrosGrade);
    EXPECT_EQ(tela->MainTableModel->value(0, QStringLiteral("id_producao_automatica")).toInt(), 101000);
    // Two a row of the buffer at most (its pre-label checked, then joined), and the few of
    // the planner's own (a key's lowest and highest values); the day's thousand rows
    // joined would be a thousand.
    qint64 subiram = 0;
    for (const auto& [tabela, n] : contagensNoServidor("idx_scan")) {
        EXPECT_LE(n - buscas.at(tabela), 2 * station::kRegistrosGrade + 4) << tabela.toStdString();
        subiram += n - buscas.at(tabela);
    }
    // The counts moved: each row of the buffer was looked up.
    EXPECT_GE(subiram, station::kRegistrosGrade);
    for (const auto& [tabela, n] : varredurasNoServidor()) EXPECT_EQ(n - varreduras.at(tabela), 0) << tabela.toStdString();
}

INSTANTIATE_ON_BOTH_BACKENDS(HistoricoTest);
INSTANTIATE_TEST_SUITE_P(Backends, HistoricoNoServidorTest, ::testing::Values(::testing_support::Backend::Postgres),
                         ::testing_support::backendName);

}  // namespace
}  // namespace station_test
