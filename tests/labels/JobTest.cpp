// The label job on its own thread: numbering, the loop's steps, the screen steps,
// the shared finished flag and the print lock.
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/Query.h"
#include "support/LabelRows.h"
#include "support/PortaFifo.h"
#include "support/RegistroDeAlteracoes.h"

#include <QEvent>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStatusBar>

using labels::TEtiqueta;
using labels::TGeraEtiquetaTesteira;
using testing_support::esperaAte;
using testing_support::Backend;
using testing_support::LabelBothTest;
using testing_support::leArquivo;
using testing_support::Mensagens;
using testing_support::PortaFifo;

namespace {

// Starts real jobs with CriarEtq, which returns at once with a flag that the job sets when it
// ends, whether it printed, failed or aborted. A test waits on that flag and then reads the port,
// the screen objects, the messages or the database. Jobs that print to a port take the one print
// lock, while spool jobs pass it by. A named pipe stands in for the port where a test must hold a
// job still or keep the output of several labels.
class JobTest : public LabelBothTest {
protected:
    void SetUp() override {
        // Each label is its box number and a line break.
        testing_support::insereLayoutZPL(plant, 50, QStringLiteral("SELECT :NUMERO_CAIXA A FROM DUAL"),
                                         QStringLiteral("<<A>>|"));
    }
    TEtiqueta requisicao(const QString& porta) { return testing_support::requisicaoDemo(50, porta); }
    // Gives up after the time limit and returns false, so a job that hangs fails the test instead
    // of stopping the whole run.
    static bool termina(const std::shared_ptr<std::atomic<bool>>& flag, int ms = 20000) {
        return esperaAte([&] { return flag->load(); }, ms);
    }
    // Tries the lock and gives it straight back, so asking does not leave it taken and hold up a
    // job.
    static bool lockLivre() {
        if (!labels::LockImpressao().try_lock()) return false;
        labels::LockImpressao().unlock();
        return true;
    }

    Mensagens mensagens;
};

/// The box number each request prints for its three boxes.
TEST_P(JobTest, BoxNumbersAreMadeUnlessGivenOrExempt) {
    struct Caso {
        const char* numero;
        std::unique_ptr<PortaFifo> porta;
        std::shared_ptr<std::atomic<bool>> terminado;
    } casos[] = {{"", {}, {}}, {"777", {}, {}}, {"isento", {}, {}}};
    int n = 0;
    for (Caso& c : casos) {
        // A pipe for each job, since a plain file would keep only the last of its three labels.
        c.porta = std::make_unique<PortaFifo>(porta(QStringLiteral("fifo%1").arg(n++)));
        // The reader must be there first: opening a pipe for writing blocks until someone reads
        // it.
        c.porta->abre();
        TEtiqueta e = requisicao(c.porta->caminho());
        e.numeroCaixa = QString::fromLatin1(c.numero);
        e.qtdEtiquetas = 3;
        e.usaSpoolImpressora = true;  // run side by side: no port lock
        c.terminado = TGeraEtiquetaTesteira::CriarEtq(e, false);
    }
    for (Caso& c : casos) ASSERT_TRUE(termina(c.terminado));
    // Three labels, each ending in the separator, split into four parts with the last one empty.
    // That is why the wait and the checks count to 4.
    auto labels = [](const Caso& c) { return QString::fromUtf8(c.porta->recebido()).split(QStringLiteral("|\r\n")); };
    // The job is done once it has written; the pipe's reader may still be catching up.
    for (Caso& c : casos) ASSERT_TRUE(esperaAte([&] { return labels(c).size() == 4; }, 5000));

    const QStringList gerados = labels(casos[0]);
    ASSERT_EQ(gerados.size(), 4);
    const QStringList dados = labels(casos[1]);
    ASSERT_EQ(dados.size(), 4);
    EXPECT_EQ(dados[0], QStringLiteral("777"));
    // Three numbers made for the empty request and two for the one given 777, which uses its own
    // number on the first label only. Five different values show that two jobs running at once
    // never drew the same one.
    QStringList numeros = gerados.mid(0, 3) + dados.mid(1, 2);
    numeros.removeDuplicates();
    EXPECT_EQ(numeros.size(), 5);
    // Sequence 121..125 of the demo, eight digits, factory code 001.
    for (const QString& num : numeros) EXPECT_TRUE(QRegularExpression(QStringLiteral("^0000012[1-5]001$")).match(num).hasMatch()) << num.toStdString();
    // The exempt text is repeated on all labels and is not replaced by a number after the first.
    EXPECT_EQ(labels(casos[2]), (QStringList{QStringLiteral("isento"), QStringLiteral("isento"), QStringLiteral("isento"), QString()}));
}

TEST_P(JobTest, GeraNumeroCaixaEtqFollowsTheCompanysPattern) {
    const bool sqlite = plant.backend() == Backend::Sqlite;
    // Sets the last number used, so the next one drawn is one higher: 122 gives 123. The two
    // databases keep their sequences in different ways.
    auto sequencia = [&](int ultimo) {
        if (sqlite)
            plant.exec(QStringLiteral("UPDATE PLANT_SEQUENCES SET LAST_VALUE = :1 WHERE NAME = 'TORVA_PCP__SQ_NUMERO_CAIXA'"), {ultimo});
        else
            plant.script(QStringLiteral("SELECT setval('torva_pcp.sq_numero_caixa', %1)").arg(ultimo));
    };
    // Never started: the number is made by a direct call on this thread.
    TGeraEtiquetaTesteira job(requisicao(porta(QStringLiteral("z"))), false);
    // An old value, to show that making a number overwrites it.
    job.etiqueta.codigoFabricaCodBar = QStringLiteral("antigo");
    sequencia(122);
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = '7' WHERE ID_LINHA_PRODUCAO = 1"));
    plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_NUMERO_ETIQUETA SET FORMATO_NUMERO_CAIXA = '000000'"));
    // The pattern of six zeros turns 123 into 000123, and factory code 7 follows with three
    // digits, 007.
    EXPECT_EQ(job.GeraNumeroCaixaEtq(), QStringLiteral("000123007"));
    // The request keeps the code as the production line has it, without the zeros added in the
    // number.
    EXPECT_EQ(job.etiqueta.codigoFabricaCodBar, QStringLiteral("7"));

    plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = 'F7' WHERE ID_LINHA_PRODUCAO = 1"));
    // F7 is not a number and cannot be padded to three digits, so the result is empty, with no
    // exception.
    EXPECT_EQ(job.GeraNumeroCaixaEtq(), QString());

    plant.exec(QStringLiteral("DELETE FROM TORVA_PCP.PARAMETRO_NUMERO_ETIQUETA"));
    // Set again because the failed call may have used a number.
    sequencia(122);
    // Without a pattern the number has eight digits and no factory code, so the F7 still on the
    // line does no harm here.
    EXPECT_EQ(job.GeraNumeroCaixaEtq(), QStringLiteral("00000123"));

    plant.script(sqlite ? QStringLiteral("DELETE FROM PLANT_SEQUENCES WHERE NAME = 'TORVA_PCP__SQ_NUMERO_CAIXA'")
                        : QStringLiteral("DROP SEQUENCE torva_pcp.sq_numero_caixa"));
    // A database error while drawing the number also ends as an empty text.
    EXPECT_EQ(job.GeraNumeroCaixaEtq(), QString());
}

TEST_P(JobTest, ZeroLabelsStillMakeOneAndTheScreenFollows) {
    QStatusBar barra;
    QStringList textos;
    // The bar also signals when it is cleared; those empty texts are left out.
    QObject::connect(&barra, &QStatusBar::messageChanged, [&](const QString& t) {
        if (!t.isEmpty()) textos << t;
    });
    QProgressBar progresso;
    QWidget painel;
    int vezesMostrado = 0;
    // Counts how often the panel is shown. It has to watch events, because by the end of the job
    // the panel is hidden again. Returning false lets the panel handle each event as usual.
    struct Filtro : QObject {
        int& n;
        explicit Filtro(int& v) : n(v) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) ++n;
            return false;
        }
    } filtro(vezesMostrado);
    painel.installEventFilter(&filtro);
    db::TQuery saldo;
    saldo.setSql(QStringLiteral("SELECT CODIGO_PRODUTO FROM TORVA_VEN.PRODUTO ORDER BY CODIGO_PRODUTO"));
    saldo.open();
    saldo.next();
    saldo.next();  // the operator looks at the third product

    TEtiqueta e = requisicao(porta(QStringLiteral("zebra.prn")));
    e.qtdEtiquetas = 0;
    e.BarraStatus = &barra;
    e.BarraProgressao = &progresso;
    e.pnlConfirmaPesagem = &painel;
    e.Q_SaldoProducao = &saldo;
    ASSERT_TRUE(termina(TGeraEtiquetaTesteira::CriarEtq(e, false)));
    // The first text still shows the 0 that was asked for; the closing one counts the label that
    // was made.
    EXPECT_EQ(textos, (QStringList{QStringLiteral("Etiquetas : 1 de 0"), QStringLiteral("Etiquetas Impressas: 1 de 1")}));
    EXPECT_EQ(progresso.maximum(), 1);
    EXPECT_EQ(progresso.value(), 1);
    EXPECT_EQ(vezesMostrado, 1);
    EXPECT_FALSE(painel.isVisible());
    EXPECT_TRUE(saldo.active());
    // The balance query is still open and on the product the operator had chosen, not back on the
    // first row.
    EXPECT_EQ(saldo.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString(), QStringLiteral("10103"));
    EXPECT_EQ(leArquivo(porta(QStringLiteral("zebra.prn"))), QByteArray("00000121001|\r\n"));
}

TEST_P(JobTest, SecondCopyIsUnmarkedWhenItsPrintFails) {
    // Notes each value written to the column, since the final 0 alone would not show that it had
    // been 1. It must be in place before the job starts.
    testing_support::RegistroDeAlteracoes marcas(plant, QStringLiteral("TORVA_PCP"), QStringLiteral("LOTE_ENTRADA"),
                                                 QStringLiteral("SEGUNDA_VIA"), QStringLiteral("NEW.SEGUNDA_VIA"));
    TEtiqueta e = requisicao(pasta.path());  // a port that cannot be opened
    e.numeroCaixa = QStringLiteral("00000120001");
    e.seta2ViaImpressa = true;
    e.idLoteEntrada = 5001;
    e.idMotivoSegundaVia = 3;
    ASSERT_TRUE(termina(TGeraEtiquetaTesteira::CriarEtq(e, false)));
    // The mark is set before printing and taken back when the port fails.
    EXPECT_EQ(marcas.valores(), (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
    // The record of the reason stays, although the copy was not printed.
    EXPECT_EQ(plant.count(QStringLiteral("TORVA_PCP.SEGUNDA_VIA"),
                          QStringLiteral("ID_LOTE_ENTRADA = 5001 AND ID_MOTIVO_SEGUNDA_VIA = 3 AND ESTACAO = 'ESTACAO01'")),
              1);
    EXPECT_EQ(mensagens.textos(),
              QStringList{QStringLiteral("Problemas ao abrir a porta ") + pasta.path() + QStringLiteral(" da impressora !")});
}

TEST_P(JobTest, StepsDecideAndAnAbortEndsTheRequest) {
    auto etapas = std::make_shared<testing_support::EtapasGravadas>();
    TEtiqueta e = requisicao(porta(QStringLiteral("zebra.prn")));
    e.validaTesteira = true;
    // The same recorder serves all four jobs and its counter keeps running. Its answers are
    // changed only after the previous job has ended.
    etapas->validar = false;
    ASSERT_TRUE(termina(TGeraEtiquetaTesteira::CriarEtq(e, false, etapas)));
    EXPECT_EQ(etapas->validacoes, 1);
    EXPECT_FALSE(QFile::exists(porta(QStringLiteral("zebra.prn"))));

    etapas->validar = true;
    e.atualizaPrateleira = true;
    etapas->prateleira = false;
    ASSERT_TRUE(termina(TGeraEtiquetaTesteira::CriarEtq(e, false, etapas)));
    EXPECT_FALSE(QFile::exists(porta(QStringLiteral("zebra.prn"))));

    // An abort while recording ends the whole request; the flag is set and the lock free.
    etapas->prateleira = true;
    etapas->abortarInsercao = true;
    e.geraLoteEntrada = true;
    e.qtdEtiquetas = 3;
    ASSERT_TRUE(termina(TGeraEtiquetaTesteira::CriarEtq(e, false, etapas)));
    // One validation from each of the three jobs so far. This one asked for three labels, so the
    // abort on the first ended the request and the other two were not tried.
    EXPECT_EQ(etapas->validacoes, 3);
    EXPECT_FALSE(QFile::exists(porta(QStringLiteral("zebra.prn"))));
    EXPECT_TRUE(lockLivre());

    // A missing layout aborts too, after its message.
    etapas->abortarInsercao = false;
    e.idLayoutImpressao = 99;
    ASSERT_TRUE(termina(TGeraEtiquetaTesteira::CriarEtq(e, false, etapas)));
    // Again only one more for a request of three labels: a missing layout ends the loop in the
    // same way.
    EXPECT_EQ(etapas->validacoes, 4);
    // The only message of the whole test: refused steps and the abort while recording end their
    // jobs silently.
    EXPECT_EQ(mensagens.textos(), QStringList{QStringLiteral("Verifique a existência do Layout Informado(99)!")});
    EXPECT_TRUE(lockLivre());
}

TEST_P(JobTest, PortJobsPrintOneAfterAnotherWhileSpoolJobsGoAlongside) {
    // Not opened for reading yet, which is what will hold the first job.
    PortaFifo bloqueada(porta(QStringLiteral("bloqueada")));
    TEtiqueta primeira = requisicao(bloqueada.caminho());
    primeira.numeroCaixa = QStringLiteral("P1");
    const auto t1 = TGeraEtiquetaTesteira::CriarEtq(primeira, false);
    // The first job holds the lock, stuck opening a port nobody reads yet.
    ASSERT_TRUE(esperaAte([] { return !lockLivre(); }));

    TEtiqueta segunda = requisicao(porta(QStringLiteral("segunda.prn")));
    segunda.numeroCaixa = QStringLiteral("P2");
    const auto t2 = TGeraEtiquetaTesteira::CriarEtq(segunda, false);
    TEtiqueta spool = requisicao(porta(QStringLiteral("spool.prn")));
    spool.numeroCaixa = QStringLiteral("S1");
    // The spool job differs from the second one in this setting, and it alone lets the job pass
    // the lock.
    spool.usaSpoolImpressora = true;
    const auto t3 = TGeraEtiquetaTesteira::CriarEtq(spool, false);

    ASSERT_TRUE(termina(t3));
    EXPECT_EQ(leArquivo(porta(QStringLiteral("spool.prn"))), QByteArray("S1|\r\n"));
    // The second job waits for the lock before it opens its port, so not even an empty file is
    // there.
    EXPECT_FALSE(QFile::exists(porta(QStringLiteral("segunda.prn"))));
    EXPECT_FALSE(t1->load());
    EXPECT_FALSE(t2->load());

    // Stamped by the same clock as the ports: the second port is written after this, however
    // late its job got to run.
    const QString marco = porta(QStringLiteral("antes_de_abrir"));
    {
        // The inner block closes the marker file before the pipe is opened, so its time comes
        // before the first job is let go.
        QFile f(marco);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // With a reader on the pipe the first job can write, end and free the lock for the second.
    bloqueada.abre();
    ASSERT_TRUE(termina(t1));
    ASSERT_TRUE(termina(t2));
    // P1, the separator and CR LF make five bytes. The flag says the job has written them, not
    // that the reader already has them.
    ASSERT_TRUE(bloqueada.esperaBytes(5));
    EXPECT_EQ(bloqueada.recebido(), QByteArray("P1|\r\n"));
    EXPECT_EQ(leArquivo(porta(QStringLiteral("segunda.prn"))), QByteArray("P2|\r\n"));
    // Equal times are allowed, as both files may be stamped within one tick of the file system's
    // clock.
    EXPECT_GE(QFileInfo(porta(QStringLiteral("segunda.prn"))).lastModified(), QFileInfo(marco).lastModified());
    EXPECT_TRUE(lockLivre());
    // Waits for the jobs still running and is true once there are none left within the time given.
    EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTodas(5000));
}

// Runs each test on both databases, which matters most for the box numbers, as their sequences
// differ.
INSTANTIATE_ON_BOTH_BACKENDS(JobTest);

}  // namespace
