// Several stations on one plant: station-host processes, headless, each on a line of its
// own fed by its own conveyor, all sent the same pre-labels at the same moment. Whoever
// wins a pre-label boxes it once; every other station answers that the box is used, and
// the plant's totals and numbers stay whole.
#include "plantdb/PlantDatabase.h"
#include "plantdb/pg/PlantServer.h"
#include "platform/clock/DateTime.h"
#include "platform/db/Connection.h"
#include "sim/core/ConveyorSim.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/PgServer.h"
#include "support/PlantaCompartilhada.h"
#include "support/QtPrinters.h"
#include "support/Rede.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include <csignal>

namespace {

using testing_support::celula;
using testing_support::consulta;
using testing_support::copiaLinhas;
using testing_support::executa;

QString binDir() { return QStringLiteral(STATION_BIN_DIR); }

// The plant --------------------------------------------------------------------

/// The plant the stations share: what --db takes and a connection of the test's own.
/// Everything after creating and opening it is Oracle SQL through the connection.
struct Planta {
    QString db;
    std::unique_ptr<db::Connection> conexao;
};

/// The one part that depends on the database behind the plant: a plant file, or a
/// database of the tests' own PostgreSQL server.
Planta criaPlanta(const QString& banco, const QTemporaryDir& dir) {
    QString db;
    if (banco == QLatin1StringView("postgresql")) {
        testing_support::PgServer& servidor = testing_support::PgServer::shared();
        if (!servidor.running()) {
            ADD_FAILURE() << servidor.error().toStdString();
            return {};
        }
        db = servidor.uri(servidor.newDatabase(), QString::fromLatin1(testing_support::PgServer::kPlantUser));
    } else {
        EXPECT_EQ(banco, QStringLiteral("sqlite"));
        db = dir.filePath(QStringLiteral("plant.db"));
    }
    QProcess p;
    p.start(binDir() + QStringLiteral("/station-host"), {QStringLiteral("--db"), db, QStringLiteral("--init-demo")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    if (banco == QLatin1StringView("postgresql")) return {db, plantdb::openServer(db)};
    plantdb::OpenOptions o;
    o.path = db;
    o.create = false;
    return {db, plantdb::open(o)};
}

// The stations ------------------------------------------------------------------

struct Estacao {
    int linha;
    std::unique_ptr<testing_support::PortaReservada> reserva = std::make_unique<testing_support::PortaReservada>();
    quint16 porta = reserva->porta();
    QString nome;
    QString impressora;
    std::unique_ptr<QProcess> processo;
    std::unique_ptr<sim::ConveyorSim> esteira;
};

/// A line of its own for each station (a copy of the conveyor line 3, on its own port), and
/// the station's own device parameters with its own printer file.
void preparaEstacao(db::Connection& c, const Estacao& e) {
    testing_support::preparaLinhaEsteira(c, {e.linha, e.porta, e.nome, e.impressora});
}

void iniciaEstacao(const Planta& planta, Estacao& e, const QTemporaryDir& dir) {
    e.processo = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ClientName"), e.nome);
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    // What is checked is the plant; the sanitizers' leak report of the unloaded plug-in
    // would only change the exit code.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    e.processo->setProcessEnvironment(env);
    e.processo->setProcessChannelMode(QProcess::MergedChannels);
    e.processo->start(binDir() + QStringLiteral("/station-host"),
                      {QStringLiteral("--db"), planta.db, QStringLiteral("--headless"), QStringLiteral("--line"), QString::number(e.linha)});
    ASSERT_TRUE(e.processo->waitForStarted());
    sim::ConveyorSim::Config cfg;
    cfg.porta = e.porta;
    cfg.intervaloMs = 0;
    // A box may wait for the other stations' boxes of its lot: far longer than one box takes.
    cfg.esperaRespostaMs = 30000;
    e.esteira = std::make_unique<sim::ConveyorSim>(cfg);
    e.esteira->start();
}

// The boxes ---------------------------------------------------------------------

constexpr int kPrimeiraPreEtiqueta = 300101;

/// Pre-labels of line 3 alternating between a domestic cut and the export cut whose boxes
/// go into separation lots; each line string with a weight of its own. Small lots, so that
/// lots fill and new ones open while the stations race.
QStringList preparaCaixas(db::Connection& c, int quantas, bool amostras) {
    executa(c, QStringLiteral("update torva_pec.destino_abate set qtde_maxima_kg_lote = 100 where id_destino_abate = 2"));
    executa(c, QStringLiteral("update torva_pcp.lote_separacao set peso_limite_lote = 100 where id_lote_separacao = 1"));
    if (!amostras) {
        // Every pre-label is boxed, and a lot owes no samples to close.
        executa(c, QStringLiteral("update torva_pec.destino_abate set utiliza_coleta_lote = 0, coleta_primeira_caixa_lote = 0,"
                                  " coleta_ultima_caixa_lote = 0, qtde_caixa_coleta_lote = 0 where id_destino_abate = 2"));
        executa(c, QStringLiteral("update torva_pcp.lote_separacao set total_amostras = (select count(*) from torva_pcp.pre_etiqueta"
                                  " where id_lote_separacao = 1 and amostra = 'S') where id_lote_separacao = 1"));
    }
    // A used box gets an error label where its line asks for one: not here, so that what a
    // station prints is only the labels of the boxes it won.
    executa(c, QStringLiteral("update torva_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 3"));
    QStringList caixas;
    for (int k = 0; k < quantas; ++k) {
        const int id = kPrimeiraPreEtiqueta + k;
        const bool exportacao = k % 2 == 1;
        copiaLinhas(c, QStringLiteral("torva_pcp.pre_etiqueta"),
                    QStringLiteral("id_pre_etiqueta = %1").arg(exportacao ? 300002 : 300001),
                    {{QStringLiteral("ID_PRE_ETIQUETA"), id}, {QStringLiteral("ID_ALFA"), QStringLiteral("A%1").arg(id)}});
        const QString pre = QStringLiteral("%1").arg(id, 10, 10, QLatin1Char('0'));
        const int gramas = exportacao ? 26500 + 37 * k : 20500 + 41 * k;
        caixas << (exportacao ? QStringLiteral("000010301") : QStringLiteral("000010101")) + pre +
                      (exportacao ? QStringLiteral("R1004%") : QStringLiteral("R1008%")) + QString::number(gramas) + u'g';
    }
    return caixas;
}

/// For each of the first `quantas` pre-labels of the run: its boxes, how many of them
/// got their label printed, and its log rows without a box (the answers of the others).
db::ResultSet caixasPorPreEtiqueta(db::Connection& c, int quantas) {
    return consulta(c, QStringLiteral(
        "select pe.id_pre_etiqueta, pe.amostra,"
        "       (select count(*) from torva_pcp.producao_automatica pa"
        "         where pa.id_pre_etiqueta = pe.id_pre_etiqueta and pa.id_lote_entrada is not null) caixas,"
        "       (select count(*) from torva_pcp.producao_automatica pa"
        "         where pa.id_pre_etiqueta = pe.id_pre_etiqueta and pa.id_lote_entrada is not null"
        "           and pa.etiqueta_impressa = 1) impressas,"
        "       (select count(*) from torva_pcp.producao_automatica pa"
        "         where pa.id_pre_etiqueta = pe.id_pre_etiqueta and pa.id_lote_entrada is null) erros"
        "  from torva_pcp.pre_etiqueta pe where pe.id_pre_etiqueta between %1 and %2")
                              .arg(kPrimeiraPreEtiqueta)
                              .arg(kPrimeiraPreEtiqueta + quantas - 1));
}

/// The plant stays whole: lot totals are the sum of their boxes, every box record has its
/// log row and every log row of a box its record, and numbers are never handed out twice.
void verificaLotesENumeros(db::Connection& c) {
    const db::ResultSet lotes = consulta(c, QStringLiteral(
        "select ls.id_lote_separacao, ls.peso_produzido,"
        "       (select nvl(sum(pe.peso_liquido), 0) from torva_pcp.pre_etiqueta pe"
        "         where pe.id_lote_separacao = ls.id_lote_separacao) caixas"
        "  from torva_pcp.lote_separacao ls"));
    for (int i = 0; i < lotes.rowCount(); ++i)
        EXPECT_NEAR(celula(lotes, i, "peso_produzido").toDouble(), celula(lotes, i, "caixas").toDouble(), 1e-6)
            << "lote " << celula(lotes, i, "id_lote_separacao").toInt();

    const QStringList vazias{
        QStringLiteral("select le.id_lote_entrada from torva_pcp.lote_entrada le where not exists"
                       " (select 1 from torva_pcp.producao_automatica pa where pa.id_lote_entrada = le.id_lote_entrada)"),
        QStringLiteral("select pa.id_producao_automatica from torva_pcp.producao_automatica pa where pa.id_lote_entrada is not null"
                       " and not exists (select 1 from torva_pcp.lote_entrada le where le.id_lote_entrada = pa.id_lote_entrada)"),
        QStringLiteral("select numero_caixa from torva_pcp.lote_entrada group by numero_caixa having count(*) > 1"),
        QStringLiteral("select id_lote_separacao, sequencia_etiqueta from torva_pcp.pre_etiqueta"
                       " where id_lote_separacao is not null group by id_lote_separacao, sequencia_etiqueta having count(*) > 1"),
        QStringLiteral("select data_lote, sequencia_lote from torva_pcp.lote_separacao group by data_lote, sequencia_lote having count(*) > 1"),
    };
    for (const QString& sql : vazias) EXPECT_EQ(consulta(c, sql).rowCount(), 0) << sql.toStdString();
}

/// Waits (up to a limit) until the condition holds.
template <class F>
bool espera(F&& pronto, int limiteMs = 90000) {
    for (int t = 0; t < limiteMs; t += 50) {
        if (pronto()) return true;
        QThread::msleep(50);
    }
    return pronto();
}

struct Cenario {
    const char* banco;
    int estacoes;
    bool amostras;  // export boxes taken as lot samples, as the demo's destination asks
};

void PrintTo(const Cenario& c, std::ostream* os) {
    *os << c.banco << ", " << c.estacoes << " estações" << (c.amostras ? ", com amostras" : "");
}

class VariasEstacoes : public ::testing::TestWithParam<Cenario> {};

TEST_P(VariasEstacoes, CadaPreEtiquetaEncaixotadaUmaVezEAsOutrasRespondemCaixaUtilizada) {
    constexpr int kCaixas = 16;
    QTemporaryDir dir;
    Planta planta = criaPlanta(QString::fromLatin1(GetParam().banco), dir);
    db::Connection& c = *planta.conexao;
    std::vector<Estacao> estacoes(static_cast<size_t>(GetParam().estacoes));
    for (size_t i = 0; i < estacoes.size(); ++i) {
        Estacao& e = estacoes[i];
        e.linha = 21 + static_cast<int>(i);
        ASSERT_NE(e.porta, 0);
        e.nome = QStringLiteral("ESTACAO%1").arg(e.linha);
        e.impressora = dir.filePath(QStringLiteral("zebra_%1.prn").arg(e.linha));
        preparaEstacao(c, e);
    }
    const QStringList caixas = preparaCaixas(c, kCaixas, GetParam().amostras);
    for (Estacao& e : estacoes) iniciaEstacao(planta, e, dir);

    // Every conveyor connected before any box is sent, then the same boxes to all at once.
    for (int espera = 0; espera < 600; ++espera) {
        if (std::all_of(estacoes.begin(), estacoes.end(), [](const Estacao& e) { return e.esteira->connected(); })) break;
        QThread::msleep(50);
    }
    for (const Estacao& e : estacoes) ASSERT_TRUE(e.esteira->connected()) << e.nome.toStdString();
    for (const QString& caixa : caixas)
        for (Estacao& e : estacoes) e.esteira->enqueue(caixa);
    for (int espera = 0; espera < 1800; ++espera) {
        if (std::all_of(estacoes.begin(), estacoes.end(), [&](const Estacao& e) { return e.esteira->answers().size() == kCaixas; }))
            break;
        QThread::msleep(50);
    }
    std::map<QString, QString> saidas;
    for (Estacao& e : estacoes) {
        e.processo->terminate();
        if (!e.processo->waitForFinished(20000)) e.processo->kill();
        e.processo->waitForFinished();
        saidas[e.nome] = QString::fromLocal8Bit(e.processo->readAll());
    }

    // The line's view: for each pre-label one station took it (boxed, or held it as its
    // lot's sample), all the others said it was used (or held for its sample).
    const QString aceita = QStringLiteral("200: Transação OK");
    const QString amostra = QStringLiteral("400: ") + station::kErro0020;
    const QStringList perdedoras = GetParam().amostras
                                       ? QStringList{QStringLiteral("400: ") + station::kErro0005, QStringLiteral("400: ") + station::kErro0018}
                                       : QStringList{QStringLiteral("400: ") + station::kErro0005};
    for (Estacao& e : estacoes) ASSERT_EQ(e.esteira->answers().size(), kCaixas) << e.nome.toStdString() << saidas[e.nome].toStdString();
    std::map<QString, int> aceitasPorEstacao;
    int amostras = 0;
    for (int k = 0; k < kCaixas; ++k) {
        int tomadas = 0;
        for (Estacao& e : estacoes) {
            const QString r = e.esteira->answers()[k];
            if (r == aceita) ++aceitasPorEstacao[e.nome];
            if (r == amostra) ++amostras;
            if (r == aceita || (GetParam().amostras && r == amostra)) {
                ++tomadas;
            } else {
                EXPECT_TRUE(perdedoras.contains(r)) << e.nome.toStdString() << " " << caixas[k].toStdString() << ": " << r.toStdString();
            }
        }
        EXPECT_EQ(tomadas, 1) << caixas[k].toStdString();
    }
    if (GetParam().amostras) {
        EXPECT_GT(amostras, 0);
    }

    // The plant's view: each pre-label boxed once (or held as a sample and not boxed), its
    // label printed; every other reading of it is a log row of the answer it got.
    const db::ResultSet porPre = caixasPorPreEtiqueta(c, kCaixas);
    ASSERT_EQ(porPre.rowCount(), kCaixas);
    for (int i = 0; i < porPre.rowCount(); ++i) {
        SCOPED_TRACE(celula(porPre, i, "id_pre_etiqueta").toInt());
        const qint64 caixasDela = celula(porPre, i, "caixas").toInt();
        const bool emAmostra = celula(porPre, i, "amostra").toString() == QLatin1StringView("S");
        EXPECT_EQ(caixasDela + (emAmostra ? 1 : 0), 1);
        EXPECT_EQ(celula(porPre, i, "impressas").toInt(), caixasDela);
        EXPECT_EQ(celula(porPre, i, "erros").toInt(), GetParam().estacoes - 1 + (emAmostra ? 1 : 0));
    }
    // A station that boxed nothing printed nothing.
    for (const Estacao& e : estacoes)
        EXPECT_EQ(QFileInfo::exists(e.impressora), aceitasPorEstacao[e.nome] > 0) << e.nome.toStdString();

    // The lots filled and others opened while the stations raced.
    EXPECT_GT(consulta(c, QStringLiteral("select id_lote_separacao from torva_pcp.lote_separacao")).rowCount(), 1);
    verificaLotesENumeros(c);
}

INSTANTIATE_TEST_SUITE_P(Planta, VariasEstacoes,
                         ::testing::Values(Cenario{"sqlite", 2, false}, Cenario{"sqlite", 4, false}, Cenario{"sqlite", 4, true},
                                           Cenario{"postgresql", 2, false}, Cenario{"postgresql", 4, false},
                                           Cenario{"postgresql", 4, true}));

// A station killed in the middle of its boxes (power cut, kill -9) leaves no box half
// written, and a new station process on the line goes on: the boxes it is sent again are
// boxed once in all, a box whose label the dead station never printed gets it now.
class EstacaoMorta : public ::testing::TestWithParam<const char*> {};

TEST_P(EstacaoMorta, MortaNoMeioDasCaixasNaoDeixaCaixaPelaMetadeEOutraSegue) {
    constexpr int kCaixas = 30;
    QTemporaryDir dir;
    Planta planta = criaPlanta(QString::fromLatin1(GetParam()), dir);
    ASSERT_TRUE(planta.conexao);
    db::Connection& c = *planta.conexao;
    Estacao e;
    e.linha = 21;
    ASSERT_NE(e.porta, 0);
    e.nome = QStringLiteral("ESTACAO21");
    e.impressora = dir.filePath(QStringLiteral("zebra_21.prn"));
    preparaEstacao(c, e);
    const QStringList caixas = preparaCaixas(c, kCaixas, false);

    // Killed on the sixth box: five answered, the sixth sent and not yet (or only just)
    // answered, the rest never sent.
    constexpr int kMorreNa = 6;
    iniciaEstacao(planta, e, dir);
    ASSERT_TRUE(espera([&] { return e.esteira->connected(); }));
    for (const QString& caixa : caixas.mid(0, kMorreNa)) e.esteira->enqueue(caixa);
    ASSERT_TRUE(espera([&] { return e.esteira->answers().size() >= kMorreNa - 1 && e.esteira->sent() == kMorreNa; }));
    ::kill(static_cast<pid_t>(e.processo->processId()), SIGKILL);
    e.processo->waitForFinished();
    EXPECT_LE(e.esteira->answers().size(), kMorreNa);
    e.esteira.reset();
    verificaLotesENumeros(c);

    iniciaEstacao(planta, e, dir);
    ASSERT_TRUE(espera([&] { return e.esteira->connected(); }));
    for (const QString& caixa : caixas) e.esteira->enqueue(caixa);
    ASSERT_TRUE(espera([&] { return e.esteira->answers().size() == kCaixas; }));
    e.processo->terminate();
    if (!e.processo->waitForFinished(20000)) e.processo->kill();
    e.processo->waitForFinished();

    const QStringList respostas = e.esteira->answers();
    for (int k = 0; k < kCaixas; ++k)
        EXPECT_TRUE(respostas[k] == QStringLiteral("200: Transação OK") ||
                    respostas[k] == QStringLiteral("400: ") + station::kErro0005)
            << caixas[k].toStdString() << ": " << respostas[k].toStdString();
    const db::ResultSet porPre = caixasPorPreEtiqueta(c, kCaixas);
    ASSERT_EQ(porPre.rowCount(), kCaixas);
    for (int i = 0; i < porPre.rowCount(); ++i) {
        SCOPED_TRACE(celula(porPre, i, "id_pre_etiqueta").toInt());
        EXPECT_EQ(celula(porPre, i, "caixas").toInt(), 1);
        EXPECT_EQ(celula(porPre, i, "impressas").toInt(), 1);
    }
    verificaLotesENumeros(c);
}

INSTANTIATE_TEST_SUITE_P(Planta, EstacaoMorta, ::testing::Values("sqlite", "postgresql"));

// Two stations, each boxing an export product of its own, open lots at the same moments.
// A lot's number counts the day's lots of every product, so the two take turns at it: the
// day's numbers run 1, 2, ... without a double or a gap, and so do each lot's boxes. On a
// day shift and on a night shift past midnight, whose boxes belong to the day before.
struct Turno {
    const char* banco;
    bool noturno;  // the production day starts at 23:59: until then it is still yesterday's
};

void PrintTo(const Turno& t, std::ostream* os) { *os << t.banco << (t.noturno ? "/noturno" : "/diurno"); }

class DoisProdutosDeExportacao : public ::testing::TestWithParam<Turno> {};

TEST_P(DoisProdutosDeExportacao, AbremLotesAoMesmoTempoSemRepetirNemPularNumeros) {
    constexpr int kCaixasPorProduto = 16;
    QTemporaryDir dir;
    Planta planta = criaPlanta(QString::fromLatin1(GetParam().banco), dir);
    ASSERT_TRUE(planta.conexao);
    db::Connection& c = *planta.conexao;
    const db::Variant inicioDoDia =
        GetParam().noturno ? db::Variant(platform::DateTime{(23 * 60 + 59) / 1440.0}) : db::Variant();
    executa(c, QStringLiteral("update torva_pcp.parametros set hora_inicio_dia = :1"),
            {{QStringLiteral("1"), db::FieldType::DateTime, inicioDoDia}});
    // The line's domestic cut sold for export too: its order item on a sales order of the
    // export destination. Both cuts in lots of 100 kg (four or five boxes), without samples,
    // from a day with no lot yet.
    executa(c, QStringLiteral("update torva_pcp.item_tabela_pcp set id_ordem_venda = 7001 where id_item_tabela_pcp = 10031"));
    executa(c, QStringLiteral("update torva_pec.destino_abate set utiliza_separacao_lote = 1, qtde_maxima_kg_lote = 100,"
                              " tempo_parada_lote = 1, utiliza_coleta_lote = 0, coleta_primeira_caixa_lote = 0,"
                              " coleta_ultima_caixa_lote = 0, coleta_aleatoria_caixa_lote = 0, qtde_caixa_coleta_lote = 0,"
                              " controle_lote_por_op = 0 where id_destino_abate = 2"));
    executa(c, QStringLiteral("update torva_pcp.pre_etiqueta set id_lote_separacao = null, sequencia_etiqueta = null"
                              " where id_lote_separacao is not null"));
    executa(c, QStringLiteral("delete from torva_pcp.lote_separacao"));
    executa(c, QStringLiteral("update torva_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 3"));

    struct Produto {
        int modelo;            // a pre-label of the product to copy
        const char* codigo;    // product code in the line string
        const char* pecas;     // flags and piece count in the line string
        int gramas;            // first box's weight
    };
    const Produto produtos[] = {{300002, "000010301", "R1004%", 26500}, {300001, "000010101", "R1008%", 21000}};
    std::vector<Estacao> estacoes(2);
    std::vector<QStringList> caixas(2);
    for (size_t i = 0; i < estacoes.size(); ++i) {
        Estacao& e = estacoes[i];
        e.linha = 21 + static_cast<int>(i);
        ASSERT_NE(e.porta, 0);
        e.nome = QStringLiteral("ESTACAO%1").arg(e.linha);
        e.impressora = dir.filePath(QStringLiteral("zebra_%1.prn").arg(e.linha));
        preparaEstacao(c, e);
        for (int k = 0; k < kCaixasPorProduto; ++k) {
            const int id = kPrimeiraPreEtiqueta + static_cast<int>(i) * kCaixasPorProduto + k;
            copiaLinhas(c, QStringLiteral("torva_pcp.pre_etiqueta"), QStringLiteral("id_pre_etiqueta = %1").arg(produtos[i].modelo),
                        {{QStringLiteral("ID_PRE_ETIQUETA"), id}, {QStringLiteral("ID_ALFA"), QStringLiteral("A%1").arg(id)}});
            caixas[i] << QString::fromLatin1(produtos[i].codigo) + QStringLiteral("%1").arg(id, 10, 10, QLatin1Char('0')) +
                             QString::fromLatin1(produtos[i].pecas) + QString::number(produtos[i].gramas + 37 * k) + u'g';
        }
    }
    for (Estacao& e : estacoes) iniciaEstacao(planta, e, dir);
    ASSERT_TRUE(espera([&] { return estacoes[0].esteira->connected() && estacoes[1].esteira->connected(); }));
    for (int k = 0; k < kCaixasPorProduto; ++k)
        for (size_t i = 0; i < estacoes.size(); ++i) estacoes[i].esteira->enqueue(caixas[i][k]);
    espera([&] {
        return std::all_of(estacoes.begin(), estacoes.end(),
                           [](const Estacao& e) { return e.esteira->answers().size() == kCaixasPorProduto; });
    });
    for (Estacao& e : estacoes) {
        e.processo->terminate();
        if (!e.processo->waitForFinished(20000)) e.processo->kill();
        e.processo->waitForFinished();
        const QString saida = QString::fromLocal8Bit(e.processo->readAll());
        ASSERT_EQ(e.esteira->answers().size(), kCaixasPorProduto) << e.nome.toStdString() << saida.toStdString();
        for (const QString& r : e.esteira->answers())
            EXPECT_EQ(r.toStdString(), "200: Transação OK") << e.nome.toStdString();
    }

    verificaLotesENumeros(c);
    const db::ResultSet dia = consulta(c, QStringLiteral(
        "select count(*) lotes, min(sequencia_lote) primeiro, max(sequencia_lote) ultimo,"
        "       count(distinct sequencial_produto) produtos from torva_pcp.lote_separacao"));
    const qint64 lotes = celula(dia, 0, "lotes").toInt();
    EXPECT_GE(lotes, 6);  // each product filled several
    EXPECT_EQ(celula(dia, 0, "produtos").toInt(), 2);
    EXPECT_EQ(celula(dia, 0, "primeiro").toInt(), 1);
    EXPECT_EQ(celula(dia, 0, "ultimo").toInt(), lotes);
    const db::ResultSet porLote = consulta(c, QStringLiteral(
        "select id_lote_separacao, count(*) caixas, min(sequencia_etiqueta) primeira, max(sequencia_etiqueta) ultima"
        "  from torva_pcp.pre_etiqueta where id_lote_separacao is not null group by id_lote_separacao"));
    ASSERT_EQ(porLote.rowCount(), lotes);
    for (int i = 0; i < porLote.rowCount(); ++i) {
        SCOPED_TRACE(celula(porLote, i, "id_lote_separacao").toInt());
        EXPECT_EQ(celula(porLote, i, "primeira").toInt(), 1);
        EXPECT_EQ(celula(porLote, i, "ultima").toInt(), celula(porLote, i, "caixas").toInt());
    }
}

INSTANTIATE_TEST_SUITE_P(Planta, DoisProdutosDeExportacao,
                         ::testing::Values(Turno{"sqlite", false}, Turno{"sqlite", true}, Turno{"postgresql", false},
                                           Turno{"postgresql", true}),
                         [](const auto& i) { return std::string(i.param.banco) + (i.param.noturno ? "_noturno" : "_diurno"); });

}  // namespace
