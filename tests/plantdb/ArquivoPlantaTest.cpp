// Opening the plant file: a file that is not a plant is refused without a byte changed,
// and a statement waits a bounded time for another session's write lock.
#include "plantdb/PlantDatabase.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace {

QByteArray soma(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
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
        QString sql;
        int seguraMs;
        bool passa;
    };
    const QString proximo = QStringLiteral("select torva_pcp.sq_producao_automatica.nextval id from dual");
    const QString insere = QStringLiteral("insert into torva.torva_session (name, c_value, n_value) values ('teste', 'x', 1)");
    const Caso casos[] = {
        {"sequência, bloqueio curto", proximo, 300, true},
        {"insert, bloqueio curto", insere, 300, true},
        {"sequência, bloqueio além do limite", proximo, 2500, false},
    };
    QTemporaryDir pasta;
    plantdb::OpenOptions o;
    o.path = pasta.filePath(QStringLiteral("planta.db"));
    o.busyTimeoutMs = 1000;
    auto conn = plantdb::open(o);
    auto outra = db::SqliteConnection::open(o.path, false);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        outra->begin();
        std::thread libera([&outra, ms = c.seguraMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            outra->commit();
        });
        std::vector<db::Param> none;
        db::ResultSet r;
        if (c.passa) EXPECT_NO_THROW(conn->execute(c.sql, none, &r));
        else EXPECT_THROW(conn->execute(c.sql, none, &r), db::DatabaseError);
        libera.join();
        // Nothing is left half done: the connection works on once the lock is gone.
        EXPECT_NO_THROW(conn->execute(proximo, none, &r));
    }
}

}  // namespace
