// The host as the plants run it: a separate process that loads the plug-in.
#include "contract/Contrato.h"
#include "host/PluginLoader.h"
#include "plantdb/PlantDatabase.h"
#include "station/U_ProducaoAutomatizada_Thread.h"
#include "support/QtPrinters.h"
#include "support/Rede.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <sqlite3.h>
#include <unistd.h>

namespace {

QString binDir() { return QStringLiteral(STATION_BIN_DIR); }

struct HostRun {
    int exitCode;
    QString out;
    QString err;
};

HostRun host(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(binDir() + QStringLiteral("/station-host"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

// A plant checks a layout without a printer: the picture, no plant database, no plug-in.
TEST(Host, RenderLabelDrawsTheLayoutIntoAPng) {
    QTemporaryDir dir;
    auto escreve = [&](const char* nome, const QByteArray& texto) {
        QFile f(dir.filePath(QString::fromLatin1(nome)));
        f.open(QIODevice::WriteOnly);
        f.write(texto);
        return f.fileName();
    };
    const QString etiqueta = escreve("caixa.zpl", "^XA^MD10^PW400^LL200^FO20,20^GB100,50,50^FS^XZ");
    const QString png = dir.filePath(QStringLiteral("caixa.png"));
    // No --db: a plant database is neither opened nor made.
    const HostRun ok = host({QStringLiteral("--render-label"), etiqueta, QStringLiteral("--out"), png});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.err.contains(QStringLiteral("aviso: comandos ignorados na etiqueta: ^MD"))) << ok.err.toStdString();
    const QImage imagem(png);
    ASSERT_EQ(imagem.size(), QSize(400, 200));
    EXPECT_EQ(imagem.pixelColor(50, 40), QColor(Qt::black));
    EXPECT_EQ(imagem.pixelColor(200, 100), QColor(Qt::white));
    EXPECT_EQ(host({QStringLiteral("--render-label"), etiqueta, QStringLiteral("--dpmm"), QStringLiteral("12"),
                    QStringLiteral("--out"), png})
                  .exitCode,
              0);

    // A GS1-128 barcode outside the GS1 rules: each fault by its AI, the picture still drawn.
    const QString gs1 = escreve("gs1.zpl", "^XA^PW800^LL200^FO20,20^BY2^BCN,100,Y,N,N,D^FD(01)19501101530001(3102)1234^FS^XZ");
    const HostRun falhas = host({QStringLiteral("--render-label"), gs1, QStringLiteral("--out"), png});
    EXPECT_EQ(falhas.exitCode, 3);
    EXPECT_TRUE(falhas.err.contains(QStringLiteral("GS1-128 fora das regras GS1: AI (01): dígito verificador errado")))
        << falhas.err.toStdString();
    EXPECT_TRUE(falhas.err.contains(QStringLiteral("GS1-128 fora das regras GS1: AI (3102): tamanho do campo errado")))
        << falhas.err.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(800, 200));

    struct Caso {
        QString arquivo;
        QString saida;
        const char* mensagem;
    } casos[] = {
        {dir.filePath(QStringLiteral("nao-existe.zpl")), png, "não foi possível ler o arquivo da etiqueta"},
        {escreve("vazio.zpl", "^FO10,10^FDsem etiqueta^FS"), png, "não contém uma etiqueta ZPL"},
        {etiqueta, dir.filePath(QStringLiteral("nao-existe/caixa.png")), "não foi possível gravar a imagem"},
    };
    for (const Caso& c : casos) {
        const HostRun r = host({QStringLiteral("--render-label"), c.arquivo, QStringLiteral("--out"), c.saida});
        EXPECT_NE(r.exitCode, 0) << c.mensagem;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mensagem))) << r.err.toStdString();
    }
}

// Commissioning an OPC UA line: the certificate the plant's server must trust, no database needed.
TEST(Host, OpcuaCertificateMostraOCertificadoDaEstacaoFeitoUmaVez) {
    QTemporaryDir dir;
    const QString pki = dir.filePath(QStringLiteral("pki"));
    const HostRun primeira = host({QStringLiteral("--opcua-certificate"), QStringLiteral("--opc-pki"), pki});
    ASSERT_EQ(primeira.exitCode, 0) << primeira.err.toStdString();
    const QString arquivo = pki + QStringLiteral("/own/certs/producao_automatica_WTClient.der");
    EXPECT_TRUE(primeira.out.contains(QStringLiteral("Certificado OPC UA da estação: ") + arquivo)) << primeira.out.toStdString();
    EXPECT_TRUE(primeira.out.contains(QStringLiteral("URI da aplicação: urn:producao_automatica:WTClient")));
    QFile der(arquivo);
    ASSERT_TRUE(der.open(QIODevice::ReadOnly));
    const QString impressao =
        QString::fromLatin1(QCryptographicHash::hash(der.readAll(), QCryptographicHash::Sha1).toHex().toUpper());
    EXPECT_TRUE(primeira.out.contains(QStringLiteral("Impressão SHA-1: ") + impressao)) << primeira.out.toStdString();
    // Shown again, not made again: the plant's server already trusts this one.
    EXPECT_EQ(host({QStringLiteral("--opcua-certificate"), QStringLiteral("--opc-pki"), pki}).out, primeira.out);
}

TEST(Host, InitDemoCreatesTheDatabaseOnceAndRefusesToOverwrite) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    EXPECT_EQ(host({QStringLiteral("--db"), db, QStringLiteral("--init-demo")}).exitCode, 0);
    ASSERT_TRUE(QFileInfo::exists(db));
    const auto modified = QFileInfo(db).lastModified();
    const HostRun again = host({QStringLiteral("--db"), db, QStringLiteral("--init-demo")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(db));
    EXPECT_EQ(QFileInfo(db).lastModified(), modified);
}

// As root or under a service no runtime folder is set: the host makes its own, private,
// and Qt has nothing to warn about; one set is used as it is.
TEST(Host, SemPastaDeExecucaoOHostFazAsuaESemAvisoDoQt) {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    p.start(binDir() + QStringLiteral("/station-host"),
            {QStringLiteral("--db"), dir.filePath(QStringLiteral("plant.db")), QStringLiteral("--init-demo")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << err.toStdString();
    const QFileInfo pasta(dir.filePath(QStringLiteral("producao-automatica-runtime-%1").arg(::getuid())));
    ASSERT_TRUE(pasta.isDir());
    EXPECT_EQ(pasta.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions{});
}

TEST(Host, BadOptionsAndForeignFilesFailWithoutCreatingAnything) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("novo.db"));
    const HostRun bad = host({QStringLiteral("--db"), missing, QStringLiteral("--idioma"), QStringLiteral("2")});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--idioma")));
    EXPECT_FALSE(QFileInfo::exists(missing));

    const HostRun noValue = host({QStringLiteral("--db")});
    EXPECT_NE(noValue.exitCode, 0);

    const QString foreign = dir.filePath(QStringLiteral("texto.db"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("isto não é um banco de dados, apenas texto suficiente para não ser vazio........................");
    f.close();
    const QByteArray before = [&] { QFile r(foreign); r.open(QIODevice::ReadOnly); return r.readAll(); }();
    const HostRun wrong = host({QStringLiteral("--db"), foreign});
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_FALSE(wrong.err.isEmpty());
    QFile r(foreign);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.readAll(), before);
}

QByteArray soma(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Only --init-demo makes a plant, and only where there is nothing yet; anything else is
// refused with the file exactly as it was.
TEST(Host, SoInitDemoCriaAPlantaEArquivoAlheioFicaComoEstava) {
    enum class Arquivo { Ausente, Vazio, SqliteAlheio };
    struct Caso {
        const char* nome;
        Arquivo arquivo;
        bool initDemo;
        int saida;
    };
    const Caso casos[] = {
        {"ausente", Arquivo::Ausente, false, 2},
        {"vazio", Arquivo::Vazio, false, 2},
        {"sqlite alheio", Arquivo::SqliteAlheio, false, 2},
        {"sqlite alheio, --init-demo", Arquivo::SqliteAlheio, true, 2},
        {"vazio, --init-demo", Arquivo::Vazio, true, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("sub/plant.db"));
        if (c.arquivo != Arquivo::Ausente) {
            QDir().mkpath(dir.filePath(QStringLiteral("sub")));
            QFile(db).open(QIODevice::WriteOnly);
        }
        if (c.arquivo == Arquivo::SqliteAlheio) {
            sqlite3* h = nullptr;
            ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
            sqlite3_exec(h, "CREATE TABLE notas (id INTEGER PRIMARY KEY, texto TEXT); INSERT INTO notas VALUES (1, 'x');",
                         nullptr, nullptr, nullptr);
            sqlite3_close(h);
        }
        const QByteArray antes = soma(db);
        QStringList args{QStringLiteral("--db"), db};
        if (c.initDemo) args << QStringLiteral("--init-demo");
        const HostRun r = host(args);
        EXPECT_EQ(r.exitCode, c.saida) << r.err.toStdString();
        if (c.saida == 0) {
            plantdb::OpenOptions o;
            o.path = db;
            o.create = false;
            EXPECT_NO_THROW(plantdb::open(o));
            continue;
        }
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_EQ(soma(db), antes);
        EXPECT_EQ(QFileInfo::exists(db), c.arquivo != Arquivo::Ausente);
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files),
                  c.arquivo == Arquivo::Ausente ? QStringList{} : QStringList{QStringLiteral("plant.db")});
    }
}

// How a headless run ended is in the exit code: 0 for a stop by signal or after --boxes,
// 1 when the station stopped on an error (a service manager then starts it again), 2
// for a run that could not start as asked.
TEST(Host, CodigoDeSaidaDizComoASemJanelaTerminou) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    ASSERT_EQ(host({QStringLiteral("--db"), db, QStringLiteral("--init-demo")}).exitCode, 0);
    const testing_support::PortaReservada reservada;
    ASSERT_NE(reservada.porta(), 0);
    const quint16 porta = reservada.porta();
    {
        plantdb::OpenOptions o;
        o.path = db;
        o.create = false;
        auto conn = plantdb::open(o);
        conn->executeScript(QStringLiteral("UPDATE TORVA_PCP__LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = %1, IMPRIME_ETIQUETA_ERRO = 0 "
                                           "WHERE ID_LINHA_PRODUCAO = 3; UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = '%2';")
                                .arg(porta)
                                .arg(dir.filePath(QStringLiteral("zebra.prn"))));
    }
    // The conveyor of line 3: one box, and its answer.
    const auto umaCaixa = [porta](QProcess&) {
        QTcpSocket s;
        testing_support::conectaQuandoOuvir(s, porta, 200, 200);
        s.write("0000101010000300001R1008%21350g");
        s.waitForReadyRead(10000);
    };
    // Once the station runs (its signal handling is set up by then).
    const auto sinal = [](QProcess& p) {
        QByteArray saida;
        for (int i = 0; i < 200 && !saida.contains("ERP Dispon"); ++i) {
            p.waitForReadyRead(100);
            saida += p.readAllStandardOutput();
        }
        p.terminate();
    };
    struct Caso {
        const char* nome;
        QStringList args;
        std::function<void(QProcess&)> durante;
        int saida;
    };
    const QStringList base{QStringLiteral("--db"), db, QStringLiteral("--headless")};
    const testing_support::PortaFechada semPlc;
    const Caso casos[] = {
        {"--boxes 1", base + QStringList{QStringLiteral("--line"), QStringLiteral("3"), QStringLiteral("--boxes"), QStringLiteral("1")},
         umaCaixa, 0},
        {"SIGTERM", base + QStringList{QStringLiteral("--line"), QStringLiteral("3")}, sinal, 0},
        // The PLC line whose OPC server is named nowhere: its set-up fails and the station stops.
        {"parou com erro", base + QStringList{QStringLiteral("--line"), QStringLiteral("1")}, {}, 1},
        {"linha desconhecida", base + QStringList{QStringLiteral("--line"), QStringLiteral("999")}, {}, 2},
        {"--line não numérica", base + QStringList{QStringLiteral("--line"), QStringLiteral("tres")}, {}, 2},
        {"--headless sem --line", base, {}, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ClientName"), QStringLiteral("ESTACAO01"));
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        // The PLC line's OPC server is configured for no name of the line's: refused at set-up.
        env.insert(QStringLiteral("WTCLIENT_ENDPOINTS"), QStringLiteral("Outro.Servidor=127.0.0.1:%1").arg(semPlc.porta()));
        env.insert(QStringLiteral("WTCLIENT_TIMEOUT_MS"), QStringLiteral("300"));
        // The exit code is what is checked here. Under the sanitizers the host's unloaded
        // plug-in leaves static-initializer memory that the leak checker reports without a
        // module and turns into exit code 1; the station's leaks are checked in process.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        p.setProcessEnvironment(env);
        p.start(binDir() + QStringLiteral("/station-host"), c.args);
        ASSERT_TRUE(p.waitForStarted());
        if (c.durante) c.durante(p);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "não terminou";
            continue;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.saida) << p.readAllStandardError().toStdString();
    }
}

// The OPC client library is looked for in the host's own folder: a host installed without
// it stops its PLC line with ERROR_9994, recorded with the line, as a stop on an error.
TEST(Host, SemABibliotecaOPCNaPastaDoHostALinhaPLCGravaERROR_9994EPara) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    ASSERT_EQ(host({QStringLiteral("--db"), db, QStringLiteral("--init-demo")}).exitCode, 0);
    // The host and its plug-in, nothing else.
    const QDir pasta(dir.filePath(QStringLiteral("instalado")));
    ASSERT_TRUE(QDir().mkpath(pasta.path()));
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/station-host"), pasta.filePath(QStringLiteral("station-host"))));
    ASSERT_TRUE(QFile::link(binDir() + QStringLiteral("/libproducao_automatica.so"),
                            pasta.filePath(QStringLiteral("libproducao_automatica.so"))));
    ASSERT_FALSE(pasta.exists(QStringLiteral("libWTClient.so")));

    const testing_support::PortaFechada semPlc;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ClientName"), QStringLiteral("ESTACAO01"));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    env.insert(QStringLiteral("WTCLIENT_ENDPOINT"), QStringLiteral("127.0.0.1:%1").arg(semPlc.porta()));
    // As above: the exit code is checked, not the leak report of the unloaded plug-in.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(pasta.filePath(QStringLiteral("station-host")),
            {QStringLiteral("--db"), db, QStringLiteral("--headless"), QStringLiteral("--line"), QStringLiteral("1")});
    ASSERT_TRUE(p.waitForStarted());
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        FAIL() << "não terminou";
    }
    EXPECT_EQ(p.exitCode(), 1) << p.readAllStandardError().toStdString();

    plantdb::OpenOptions o;
    o.path = db;
    o.create = false;
    auto conn = plantdb::open(o);
    const auto linhasDoErro = [&](const QString& erro) {
        std::vector<db::Param> params{{QStringLiteral("1"), {}, erro}};
        db::ResultSet r;
        conn->execute(QStringLiteral("SELECT ID_LINHA_PRODUCAO FROM TORVA_PCP.PRODUCAO_AUTOMATICA WHERE MENSAGEM_ERRO = :1"),
                      params, &r);
        QList<qint64> linhas;
        for (const db::Variant& v : r.cells) linhas << v.toInt();
        return linhas;
    };
    EXPECT_EQ(linhasDoErro(station::kErro9994), QList<qint64>{1});
    EXPECT_TRUE(linhasDoErro(station::kErro9993).isEmpty());  // nothing tried without the library
}

TEST(Plugin, ExportsExactlyItsThreeFunctions) {
    QLibrary lib(binDir() + QStringLiteral("/libproducao_automatica.so"));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    for (const char* name : {"DBSync", "Ex_F_ProducaoAutomatizada", "LibExit"}) EXPECT_TRUE(lib.resolve(name)) << name;
    // Nothing of the library's own classes is reachable from outside.
    EXPECT_FALSE(lib.resolve("_ZN6plugin7Library8instanceEv"));
    using ExitFn = void (*)();
    reinterpret_cast<ExitFn>(lib.resolve("LibExit"))();
    // Left loaded: objects that live for the process (Qt's per-library statics) stay reachable.
}

// A host and a plug-in of different interface versions never share a connection: the
// plug-in leaves the host's handle untouched (a bogus one here, which any use would crash
// on) and says why, and answers with its own version, which the host refuses.
TEST(Plugin, VersaoDaInterfaceConferidaDosDoisLados) {
    QLibrary lib(binDir() + QStringLiteral("/libproducao_automatica.so"));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    using DBSyncFn = void (*)(void*, void*, void*);
    const auto dbSync = reinterpret_cast<DBSyncFn>(lib.resolve("DBSync"));
    ASSERT_TRUE(dbSync);
    static QStringList criticas;
    criticas.clear();
    const QtMessageHandler anterior =
        qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
            if (tipo == QtCriticalMsg) criticas << texto;
        });
    struct Caso {
        bool comVersao;
        std::uint32_t host;
    };
    for (const Caso& c : {Caso{true, contract::kVersaoAbi + 1}, Caso{true, 0}, Caso{false, 0}}) {
        std::uint32_t host = c.host;
        std::uint32_t plugin = 0;
        criticas.clear();
        dbSync(c.comVersao ? &host : nullptr, reinterpret_cast<void*>(0x1), &plugin);
        EXPECT_EQ(plugin, contract::kVersaoAbi);
        ASSERT_EQ(criticas.size(), 1) << c.host;
        EXPECT_TRUE(criticas[0].contains(QStringLiteral("a conexão do host não foi usada"))) << criticas[0].toStdString();
        EXPECT_TRUE(criticas[0].contains(QStringLiteral("versão %1 da interface").arg(c.host)));
    }
    qInstallMessageHandler(anterior);
    using ExitFn = void (*)();
    reinterpret_cast<ExitFn>(lib.resolve("LibExit"))();

    EXPECT_TRUE(host::PluginLoader::versaoRecusada(contract::kVersaoAbi).isEmpty());
    EXPECT_EQ(host::PluginLoader::versaoRecusada(contract::kVersaoAbi + 1),
              QStringLiteral("libproducao_automatica.so fala a versão %1 da interface com o host, e este host a versão "
                             "%2: instale o host e o plug-in do mesmo pacote")
                  .arg(contract::kVersaoAbi + 1)
                  .arg(contract::kVersaoAbi));
    EXPECT_TRUE(host::PluginLoader::versaoRecusada(0).contains(QStringLiteral("não informa a versão da interface")));
}

}  // namespace
