// The conveyor line when the database fails under a box: another session holding the
// lock the box needs, a full disk. The box is undone and answered, the line goes on; and the
// monitor log of the running station is on disk as it is written.
#include "plantdb/pg/PlantServer.h"
#include "sim/core/ConveyorSim.h"
#include "station/StationFixture.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "support/Ambiente.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>

namespace station_test {
namespace {

using namespace station;

const QString kOk = QStringLiteral("200: Transação OK");
// How long the station waits for another session's lock in these tests.
constexpr int kEsperaBloqueioMs = 1000;

QString caixa(int preEtiqueta, int gramas = 21350) {
    return QStringLiteral("0000101010000%1R1008").arg(preEtiqueta) + u'%' + QString::number(gramas) + u'g';
}

/// The plant's connection with a disk that can fill up: while full, every statement that
/// writes fails as the engine reports it. It also tells when a write is under way: on the
/// file, where a box waits for another session's write lock.
class DiscoQueEnche final : public db::Connection {
public:
    explicit DiscoQueEnche(db::Connection& real) : real_(real) {}
    std::atomic<bool> cheio{false};
    std::atomic<int> escrevendo{0};  // writes and transactions being begun, not yet through
    std::atomic<int> falhas{0};      // statements and transactions the engine refused

    db::Dialect dialect() const override { return real_.dialect(); }
    std::shared_ptr<db::PreparedStatement> prepare(const QString& sql) override {
        static const QRegularExpression escrita(QStringLiteral("\\b(insert|update|delete|nextval|begin)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        std::lock_guard l(mutex());
        return std::make_shared<Preparado>(real_.prepare(sql), escrita.match(sql).hasMatch());
    }
    int execute(db::PreparedStatement& p, std::vector<db::Param>& params, db::ResultSet* r) override {
        std::lock_guard l(mutex());
        auto& pp = static_cast<Preparado&>(p);
        if (cheio && pp.escreve) throw db::DatabaseError(QStringLiteral("database or disk is full"));
        const Durante durante(pp.escreve ? escrevendo : nenhum_);
        return contaFalha([&] { return real_.execute(*pp.real, params, r); });
    }
    void begin() override {
        const Durante durante(escrevendo);
        contaFalha([&] { real_.begin(); });
    }
    void commit() override { real_.commit(); }
    void rollback() override { real_.rollback(); }

private:
    template <typename F>
    std::invoke_result_t<F&> contaFalha(F&& f) {
        try {
            return f();
        } catch (const db::DatabaseError&) {
            ++falhas;
            throw;
        }
    }
    struct Durante {
        explicit Durante(std::atomic<int>& n) : n_(n) { ++n_; }
        ~Durante() { --n_; }
        Durante(const Durante&) = delete;
        Durante& operator=(const Durante&) = delete;
        std::atomic<int>& n_;
    };
    struct Preparado : db::PreparedStatement {
        Preparado(std::shared_ptr<db::PreparedStatement> r, bool e) : real(std::move(r)), escreve(e) {}
        std::shared_ptr<db::PreparedStatement> real;
        bool escreve;
    };
    db::Connection& real_;
    std::atomic<int> nenhum_{0};
};

class FalhaBancoTest : public StationTest, public ::testing::WithParamInterface<testing_support::Backend> {
protected:
    FalhaBancoTest() : StationTest(GetParam(), testing_support::PlantDb::Compartilhada{kEsperaBloqueioMs}) {}

    sim::ConveyorSim esteira{sim::ConveyorSim::Config{QStringLiteral("127.0.0.1"), 0, 20, 8000, {}}};
    QTemporaryDir pasta;
    std::unique_ptr<DiscoQueEnche> disco;

    void SetUp() override {
        StationTest::SetUp();
        preparaLinhaEsteira(0, pasta.filePath(QStringLiteral("zebra.prn")));
    }

    void TearDown() override {
        para();
        plant.database().setHandle(&plant.connection());
        StationTest::TearDown();
    }

    QString envia(const QString& linha) { return StationTest::envia(esteira, linha, 10000); }

    /// Another session on the plant: on the file another connection, on the server another station.
    std::unique_ptr<db::Connection> outraSessao() {
        if (plant.backend() == testing_support::Backend::Sqlite) return db::SqliteConnection::open(plant.path(), false);
        return plantdb::openServer(plant.uri());
    }

    bool rodando() const { return !station::ThreadLeitura.isNull() && !tela->vErroThread; }
    int caixasDe(int preEtiqueta) {
        return plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"),
                           QStringLiteral("ID_PRE_ETIQUETA = %1 AND ID_LOTE_ENTRADA IS NOT NULL").arg(preEtiqueta));
    }
};

// Another session (a second station, a backup) holds what the box needs (the file's write
// lock; on the server the pre-label's row): a hold that ends while the box waits for it is
// waited out; one held until the box's wait is over rejects that box with the general
// error, recorded once the lock is gone, and the line carries on.
TEST_P(FalhaBancoTest, BloqueioDeOutraSessaoEsperadoOuCaixaRejeitadaComErroGeral) {
    const bool arquivo = plant.backend() == testing_support::Backend::Sqlite;
    disco = std::make_unique<DiscoQueEnche>(plant.connection());
    plant.database().setHandle(disco.get());
    iniciaComEsteira(esteira);
    enum class Bloqueio { Nenhum, SoltoNaEspera, SoltoAposAFalha };
    struct Caso {
        int preEtiqueta;
        Bloqueio bloqueio;
        QString resposta;
        int caixas;
    };
    const Caso casos[] = {
        {300001, Bloqueio::SoltoNaEspera, kOk, 1},
        {300005, Bloqueio::SoltoAposAFalha, QStringLiteral("400: ") + kErro9999, 0},
        {300006, Bloqueio::Nenhum, kOk, 1},
    };
    auto outra = outraSessao();
    // The station waits for the other session: on the file a write under way, on the
    // server a lock not granted.
    const auto estacaoEsperando = [&] {
        if (arquivo) return disco->escrevendo.load() > 0;
        db::ResultSet r;
        std::vector<db::Param> nenhum;
        outra->execute(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted"), nenhum, &r);
        return r.rowCount() == 1 && r.cells.at(0).toInt() > 0;
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.preEtiqueta);
        const int erros = linhasLog(kErro9999);
        std::thread libera;
        std::atomic<bool> esperou{false};
        if (c.bloqueio != Bloqueio::Nenhum) {
            outra->begin();
            std::vector<db::Param> pre{{QStringLiteral("1"), {}, c.preEtiqueta}};
            outra->execute(QStringLiteral("SELECT ID_PRE_ETIQUETA FROM TORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = :1 FOR UPDATE"),
                           pre, nullptr);
        }
        if (c.bloqueio != Bloqueio::Nenhum) {
            const int falhas = disco->falhas;
            const auto solta = c.bloqueio == Bloqueio::SoltoNaEspera
                                   ? std::function<bool()>(estacaoEsperando)
                                   : std::function<bool()>([&, falhas] { return disco->falhas > falhas; });
            libera = std::thread([&, solta] {
                QElapsedTimer t;
                t.start();
                while (!solta() && t.elapsed() < 10000) QThread::msleep(2);
                esperou = t.elapsed() < 10000;
                outra->commit();
            });
        }
        EXPECT_EQ(envia(caixa(c.preEtiqueta)), c.resposta);
        if (libera.joinable()) {
            libera.join();
            EXPECT_TRUE(esperou);
        }
        // The rejected box's log row goes in once the lock is gone.
        EXPECT_TRUE(testing_support::esperaAte([&] { return linhasLog(kErro9999) == erros + (c.caixas == 0 ? 1 : 0); }));
        EXPECT_EQ(caixasDe(c.preEtiqueta), c.caixas);
        EXPECT_TRUE(rodando());
    }
    EXPECT_EQ(plant.scalar(QStringLiteral("SELECT STRING_PLC FROM TORVA_PCP.PRODUCAO_AUTOMATICA WHERE MENSAGEM_ERRO = :1"), {kErro9999})
                  .toString(),
              caixa(300005));
}

// A full disk: the box leaves nothing behind (no box, no lot share, no log row the disk
// cannot take), the conveyor hears of it, and once there is room the next box goes in.
TEST_P(FalhaBancoTest, DiscoCheioRejeitaACaixaSemDeixarNadaESegue) {
    disco = std::make_unique<DiscoQueEnche>(plant.connection());
    plant.database().setHandle(disco.get());
    iniciaComEsteira(esteira);
    const int registros = plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA"));
    const int caixas = plant.count(QStringLiteral("TORVA_PCP.LOTE_ENTRADA"));
    disco->cheio = true;
    EXPECT_EQ(envia(caixa(300001)), QStringLiteral("400: ") + kErro9999);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.PRODUCAO_AUTOMATICA")), registros);
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.LOTE_ENTRADA")), caixas);
    EXPECT_TRUE(rodando());

    // The same pre-label weighed again (the conveyor does not repeat a message verbatim).
    disco->cheio = false;
    EXPECT_EQ(envia(caixa(300001, 21360)), kOk);
    EXPECT_EQ(caixasDe(300001), 1);
}

// The monitor log of a running station is in its file box by box, not held until the
// stop; the stop gives the file its name.
TEST_P(FalhaBancoTest, LogDoMonitorNoArquivoEnquantoAEstacaoRoda) {
    QTemporaryDir temporaria;
    const testing_support::VariavelDeAmbiente tmpdir("TMPDIR", QFile::encodeName(temporaria.path()));
    tela->cbMonitorar->click();
    iniciaComEsteira(esteira);
    ASSERT_EQ(envia(caixa(300001)), kOk);
    const QDir dir(temporaria.path());
    ASSERT_TRUE(testing_support::esperaAte([&] { return !dir.entryList({QStringLiteral("logEsteira*")}).isEmpty(); }));
    const QStringList emAndamento = dir.entryList({QStringLiteral("logEsteira*")});
    ASSERT_EQ(emAndamento.size(), 1);
    EXPECT_FALSE(emAndamento[0].endsWith(QLatin1StringView(".doc"))) << emAndamento[0].toStdString();
    auto conteudo = [&](const QString& nome) {
        QFile f(dir.filePath(nome));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(conteudo(emAndamento[0]).contains(QStringLiteral("Producao Automatizada Gerado")));

    ASSERT_TRUE(para());
    const QStringList nomes = dir.entryList({QStringLiteral("logEsteira*")});
    ASSERT_EQ(nomes.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^logEsteira\\d{8}_\\d{6}\\.doc$")).match(nomes[0]).hasMatch())
        << nomes[0].toStdString();
    const QString log = conteudo(nomes[0]);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3}: ")).match(log).hasMatch())
        << log.left(80).toStdString();
    for (const char* l : {"Inicio Processo - Execute ", "Gerando Numero Caixa", "Refresh Atualiza Tela"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(l))) << l;
}

INSTANTIATE_ON_BOTH_BACKENDS(FalhaBancoTest);

}  // namespace
}  // namespace station_test
