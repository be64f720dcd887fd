// Opening the plant file: a file that is not a plant is refused without a byte changed,
// and a statement waits a bounded time for another session's write lock.
#include "plantdb/PlantDatabase.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>

namespace {

QByteArray soma(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

/// Waits for another thread's state (no events to serve here).
bool esperaAte(const std::function<bool()>& pronto, int limiteMs) {
    QElapsedTimer t;
    t.start();
    while (!pronto()) {
        if (t.elapsed() > limiteMs) return pronto();
        QThread::msleep(2);
    }
    return true;
}

void escreve(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// A SQLite file of some other program, in the engine's default journal mode.
void bancoAlheio(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE clientes (id INTEGER PRIMARY KEY, nome TEXT); INSERT INTO clientes VALUES (1, 'Ana');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

TEST(PlantFile, ArquivoQueNaoEPlantaERecusadoSemMudarNada) {
    struct Caso {
        const char* nome;
        std::function<void(const QString&)> cria;
        bool criar;  // creating a plant was asked for
        bool aceito;
    };
    const Caso casos[] = {
        {"texto", [](const QString& p) { escreve(p, "isto não é um banco de dados, apenas texto qualquer........"); }, false, false},
        {"sqlite alheio", bancoAlheio, false, false},
        {"sqlite alheio, criar", bancoAlheio, true, false},
        {"vazio", [](const QString& p) { escreve(p, {}); }, false, false},
        {"vazio, criar", [](const QString& p) { escreve(p, {}); }, true, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir pasta;
        const QString path = pasta.filePath(QStringLiteral("planta.db"));
        c.cria(path);
        const QByteArray antes = soma(path);
        plantdb::OpenOptions o;
        o.path = path;
        o.create = c.criar;
        if (!c.aceito) {
            EXPECT_THROW(plantdb::open(o), db::DatabaseError);
            EXPECT_EQ(soma(path), antes);
            // Not even the engine's side files.
            EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files), QStringList{QStringLiteral("planta.db")});
        } else {
            auto conn = plantdb::open(o);
            std::vector<db::Param> none;
            db::ResultSet r;
            conn->execute(QStringLiteral("SELECT COUNT(*) FROM PLANT_META"), none, &r);
            EXPECT_EQ(r.rowCount(), 1);
        }
    }
}

// A sequence's next value is a write made inside a select; another session holding
// the write lock is waited for, up to the bound, and not a moment's failure.
TEST(PlantFile, EscritaEsperaOBloqueioDeOutraSessaoAteOLimite) {
    struct Caso {
        const char* nome;
        bool sequencia;  // else the insert
        bool soltaAntesDoLimite;
    };
    const QString proximo = QStringLiteral("select torva_pcp.sq_producao_automatica.nextval id from dual");
    const QString insere = QStringLiteral("insert into torva.torva_session (name, c_value, n_value) values ('teste', 'x', 1)");
    const Caso casos[] = {
        {"sequência, bloqueio curto", true, true},
        {"insert, bloqueio curto", false, true},
        {"sequência, bloqueio além do limite", true, false},
    };
    QTemporaryDir pasta;
    plantdb::OpenOptions o;
    o.path = pasta.filePath(QStringLiteral("planta.db"));
    o.busyTimeoutMs = 1000;
    auto conn = plantdb::open(o);
    auto outra = db::SqliteConnection::open(o.path, false);
    std::vector<db::Param> none;
    const auto inteiro = [&](const QString& sql) {
        db::ResultSet r;
        conn->execute(sql, none, &r);
        return r.rowCount() == 1 ? r.cells.at(0).toInt() : -1;
    };
    const auto linhasTeste = [&] {
        return inteiro(QStringLiteral("select count(*) from torva.torva_session where name = 'teste'"));
    };
    qint64 ultimo = inteiro(proximo);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const qint64 linhasAntes = linhasTeste();
        outra->begin();
        std::atomic<bool> comecou{false}, terminou{false};
        qint64 esperouMs = 0;
        db::ResultSet r;
        bool falhou = false;
        std::thread comando([&] {
            QElapsedTimer t;
            t.start();
            comecou = true;
            try {
                conn->execute(c.sequencia ? proximo : insere, none, &r);
            } catch (const db::DatabaseError&) {
                falhou = true;
            }
            esperouMs = t.elapsed();
            terminou = true;
        });
        ASSERT_TRUE(esperaAte([&] { return comecou.load(); }, 10000));
        if (c.soltaAntesDoLimite) {
            // Still held a while after the statement began: it must not be done in that time.
            EXPECT_FALSE(esperaAte([&] { return terminou.load(); }, o.busyTimeoutMs / 3));
        } else {
            EXPECT_TRUE(esperaAte([&] { return terminou.load(); }, 30000));
        }
        outra->commit();
        comando.join();
        EXPECT_EQ(falhou, !c.soltaAntesDoLimite);
        if (c.soltaAntesDoLimite) {
            if (c.sequencia) {
                ASSERT_EQ(r.rowCount(), 1);
                EXPECT_EQ(r.cells.at(0).toInt(), ultimo + 1);
            }
            EXPECT_EQ(linhasTeste(), linhasAntes + (c.sequencia ? 0 : 1));
        } else {
            EXPECT_GE(esperouMs, o.busyTimeoutMs);
            EXPECT_EQ(linhasTeste(), linhasAntes);
        }
        // Nothing is left half done: the connection works on, and a failed next value took no number.
        const qint64 seguinte = inteiro(proximo);
        EXPECT_EQ(seguinte, ultimo + (c.sequencia && c.soltaAntesDoLimite ? 2 : 1));
        ultimo = seguinte;
    }
}

}  // namespace
