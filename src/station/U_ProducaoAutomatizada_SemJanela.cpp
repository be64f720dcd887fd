// Headless station run: a screen that is never shown, driven as the operator would.
#include "station/U_ProducaoAutomatizada_SemJanela.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ports/Sockets.h"
#include "platform/ui/Dialogs.h"
#include "session/U_Datamodule_Library.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_OPC.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace station {

namespace {

int gSinal[2] = {-1, -1};

void aoSinal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(gSinal[1], &c, 1);
}

/// Standard output is the journal's stream (JOURNAL_STREAM names its device and inode):
/// each line then carries its level, as journald reads it, and the line it belongs to.
bool SaidaNoJournal() {
    const QList<QByteArray> id = qgetenv("JOURNAL_STREAM").split(':');
    struct stat st {};
    if (id.size() != 2 || ::fstat(STDOUT_FILENO, &st) != 0) return false;
    return id[0].toULongLong() == st.st_dev && id[1].toULongLong() == st.st_ino;
}

std::atomic<int> gLinhaJournal{-1};  // -1: not on the journal

enum class Nivel { Erro = 3, Aviso = 4, Info = 6, Detalhe = 7 };

void imprime(Nivel nivel, const QString& linha) {
    if (const int l = gLinhaJournal; l >= 0) std::fprintf(stdout, "<%d>linha %d: ", static_cast<int>(nivel), l);
    std::fputs(linha.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

/// A monitor line that reports a failure stands out from the trace of every box.
void imprimeMonitor(const QString& linha) {
    const bool falha = linha.startsWith(QLatin1StringView("Erro")) || linha.startsWith(QLatin1StringView("Falha")) ||
                       linha.contains(QLatin1StringView("ERROR_"));
    imprime(falha ? Nivel::Aviso : Nivel::Detalhe, linha);
}

/// Nobody is there to answer: messages go to the error output, the first button is taken.
class RespostaSemJanela : public platform::ui::Responder {
public:
    platform::ui::Result answerMessage(const platform::ui::MessageRequest& r) override {
        if (const int l = gLinhaJournal; l >= 0) std::fprintf(stderr, "<%d>linha %d: ", static_cast<int>(Nivel::Erro), l);
        std::fprintf(stderr, "%s: %s\n", r.caption.toLocal8Bit().constData(), r.text.toLocal8Bit().constData());
        return r.buttons.isEmpty() ? platform::ui::Result::Ok : r.buttons.first();
    }
    int answerDialog(QDialog&) override { return 0; }
};

/// Serves the station's events until `pronto` holds or `ms` pass. Events are handled as
/// they come (an answer to the line leaves at once, not after a nap); the watch timer
/// wakes the wait to look again at what other threads change without an event.
void espera(int ms, const std::function<bool()>& pronto) {
    QElapsedTimer t;
    t.start();
    QTimer vigia;
    vigia.start(20);
    while (!pronto() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

qint64 agoraMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The run's state on the application object, where the host reads it for its service
/// manager: the exports stay three and the station knows nothing of who watches.
class EstadoSemJanela {
public:
    EstadoSemJanela(TMetricasSemJanela& metricas, const db::TDatabase* base) : FMetricas(metricas), FBase(base) {}

    void Publica(bool pronta, bool leitor, bool conectada, qint64 caixaDesde, bool parando) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        FMetricas.ColheEtiquetas();
        if (const qint64 v = FMetricas.Versao(); v != FVersao || !app->property(contract::kPropriedadeMetricas).isValid()) {
            FVersao = v;
            app->setProperty(contract::kPropriedadeMetricas, FMetricas.Instantaneo());
        }
        Atualiza(*app, contract::kPropriedadePronta, pronta);
        Atualiza(*app, contract::kPropriedadeLeitor, leitor);
        Atualiza(*app, contract::kPropriedadeConectada, conectada);
        Atualiza(*app, contract::kPropriedadeCaixaDesde, caixaDesde);
        Atualiza(*app, contract::kPropriedadeParando, parando);
        Atualiza(*app, contract::kPropriedadeReconexoesOPC, MedidasOPC::reconexoes.load());
        Atualiza(*app, contract::kPropriedadeIdaVoltaOPC, MedidasOPC::idaEVoltaUs.load());
        Atualiza(*app, contract::kPropriedadeSegurancaOPC, MedidasOPC::segurancaCanal.load());
        if (FBase && FBase->connected()) {
            Atualiza(*app, contract::kPropriedadeBancoConectado, FBase->connection().sessionUp());
            Atualiza(*app, contract::kPropriedadeReconexoesBanco, static_cast<qint64>(FBase->connection().reconnects()));
        }
        if (session::MedidasRelogioServidor::lida) {
            Atualiza(*app, contract::kPropriedadeDiferencaRelogioUs, session::MedidasRelogioServidor::diferencaUs.load());
            Atualiza(*app, contract::kPropriedadeIdaVoltaBancoUs, session::MedidasRelogioServidor::idaEVoltaUs.load());
        }
    }

private:
    TMetricasSemJanela& FMetricas;
    const db::TDatabase* FBase;
    qint64 FVersao = -1;

    static void Atualiza(QObject& app, const char* nome, const QVariant& valor) {
        if (app.property(nome) != valor) app.setProperty(nome, valor);
    }
};

/// The line's devices are the reader thread's (built on the main thread with it).
bool LinhaConectada(const QString& esteira) {
    const TThreadLeitura* t = ThreadLeitura.data();
    if (!t) return false;
    if (esteira == QLatin1StringView("Torfresma"))
        return t->ssServerAutomatizacao && t->ssServerAutomatizacao->Active() && t->ssServerAutomatizacao->ActiveConnections() > 0;
    if (esteira == QLatin1StringView("Aplipack")) return t->ssClientAutomatizacao && t->ssClientAutomatizacao->Active();
    if (esteira == QLatin1StringView("Asuan")) return t->EnlaceOPCPronto();
    return true;
}

/// How the line reaches the station, as the plant's dashboards tell the lines apart.
QString Enlace(const QString& esteira) {
    if (esteira == QLatin1StringView("Asuan")) return QStringLiteral("opc");
    if (esteira == QLatin1StringView("Torfresma") || esteira == QLatin1StringView("Aplipack")) return QStringLiteral("tcp");
    return QStringLiteral("serial");
}

/// The boxes this workstation recorded in the last day whose label never printed: owed
/// from before the start. Read once, through the log's creation date index.
QList<qint64> EtiquetasDevidas(const QString& estacao) {
    db::TQuery q;
    q.setSql(QStringList{QStringLiteral("select pa.id_producao_automatica"),
                         QStringLiteral("  from torva_pcp.producao_automatica pa"),
                         QStringLiteral("  join torva_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada"),
                         QStringLiteral(" where pa.data_criacao >= :desde"),
                         QStringLiteral("   and pa.etiqueta_impressa = 0"),
                         QStringLiteral("   and le.nome_terminal = :nome_terminal")});
    q.paramByName(QStringLiteral("desde")).setAsDateTime(session::DataHoraServidor() - 1.0);
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(estacao);
    q.open();
    QList<qint64> ids;
    for (q.first(); !q.eof(); q.next()) ids << q.fieldByName(QStringLiteral("id_producao_automatica")).asInteger();
    return ids;
}

double ultimoRegistro() {
    db::TQuery q;
    q.setSql(QStringLiteral("select nvl(max(id_producao_automatica), 0) ultimo from torva_pcp.producao_automatica"));
    q.open();
    return q.fieldByName(QStringLiteral("ultimo")).asFloat();
}

}  // namespace

void TMetricasSemJanela::Caixa(const QString& resultado, double segundos, bool erroBanco, qint64 epoca) {
    std::lock_guard l(FMutex);
    ++FCaixas[resultado];
    for (size_t i = 0; i < FBaldes.size(); ++i)
        if (i == contract::kLimitesDuracao.size() || segundos <= contract::kLimitesDuracao[i]) ++FBaldes[i];
    FSoma += segundos;
    if (erroBanco) ++FErrosBanco;
    FUltima = epoca;
    ++FVersao;
}

void TMetricasSemJanela::PesagemInstavel(int linha) {
    std::lock_guard l(FMutex);
    ++FPesagensInstaveis[QString::number(linha)];
    ++FVersao;
}

void TMetricasSemJanela::FaltasGs1(int faltas) {
    if (faltas <= 0) return;
    std::lock_guard l(FMutex);
    FFaltasGs1 += faltas;
    ++FVersao;
}

void TMetricasSemJanela::Etiqueta(std::shared_ptr<labels::TTerminoEtiqueta> termino) {
    if (!termino) return;
    std::lock_guard l(FMutex);
    FEtiquetas.push_back(std::move(termino));
}

void TMetricasSemJanela::ColheEtiquetas() {
    std::lock_guard l(FMutex);
    const auto terminadas = std::partition(FEtiquetas.begin(), FEtiquetas.end(), [](const auto& t) { return !t->load(); });
    if (terminadas == FEtiquetas.end()) return;
    for (auto it = terminadas; it != FEtiquetas.end(); ++it) ++((*it)->impressa ? FImpressas : FFalhas);
    FEtiquetas.erase(terminadas, FEtiquetas.end());
    ++FVersao;
}

void TMetricasSemJanela::EtiquetaDevida(qint64 registro, bool devida) {
    std::lock_guard l(FMutex);
    const qsizetype antes = FDevidas.size();
    if (devida) FDevidas.insert(registro);
    else FDevidas.remove(registro);
    if (FDevidas.size() != antes) ++FVersao;
}

qint64 TMetricasSemJanela::Versao() const {
    std::lock_guard l(FMutex);
    return FVersao;
}

QVariantMap TMetricasSemJanela::Instantaneo() const {
    std::lock_guard l(FMutex);
    QVariantMap caixas;
    for (auto it = FCaixas.cbegin(); it != FCaixas.cend(); ++it) caixas.insert(it.key(), it.value());
    QVariantMap instaveis;
    for (auto it = FPesagensInstaveis.cbegin(); it != FPesagensInstaveis.cend(); ++it) instaveis.insert(it.key(), it.value());
    QVariantList baldes;
    for (qint64 b : FBaldes) baldes << b;
    return {{QStringLiteral("caixas"), caixas},
            {QStringLiteral("duracaoBaldes"), baldes},
            {QStringLiteral("duracaoSoma"), FSoma},
            {QStringLiteral("etiquetasImpressas"), FImpressas},
            {QStringLiteral("etiquetasFalhas"), FFalhas},
            {QStringLiteral("etiquetasDevidas"), static_cast<qint64>(FDevidas.size())},
            {QStringLiteral("errosBanco"), FErrosBanco},
            {QStringLiteral("ultimaCaixa"), FUltima},
            {QStringLiteral("pesagensInstaveis"), instaveis},
            {QStringLiteral("faltasGs1"), FFaltasGs1},
            {QStringLiteral("versao"), FVersao}};
}

QStringList ResumoSemJanela(double desde, const QString& porta, int tratadas, const TEstatisticasLinha::Quadro* ultimaHora) {
    db::TQuery q;
    q.setSql(QStringList{QStringLiteral("select substr(mensagem_erro, 1, 10) codigo, count(*) quantidade"),
                         QStringLiteral("  from torva_pcp.producao_automatica"),
                         QStringLiteral(" where id_producao_automatica > :desde"),
                         QStringLiteral(" group by substr(mensagem_erro, 1, 10)"),
                         QStringLiteral(" order by 1")});
    q.paramByName(QStringLiteral("desde")).setAsInteger(static_cast<qint64>(desde));
    q.open();
    int aceitas = 0;
    QStringList erros;
    for (q.first(); !q.eof(); q.next()) {
        const QString codigo = q.fieldByName(QStringLiteral("codigo")).asString();
        const qint64 n = q.fieldByName(QStringLiteral("quantidade")).asInteger();
        // Only a box record's row is an accepted box; a row without a message is a failure.
        if (codigo.startsWith(QLatin1StringView("ERROR_"))) erros << QStringLiteral("  %1: %2").arg(codigo).arg(n);
        else if (kGeradoLoteEntrada.startsWith(codigo) && !codigo.isEmpty()) aceitas += static_cast<int>(n);
        else erros << QStringLiteral("  %1: %2").arg(codigo.isEmpty() ? QStringLiteral("(sem mensagem)") : codigo).arg(n);
    }
    // Boxes recorded whose label did not print: a resend of each one prints it.
    db::TQuery s;
    s.setSql(QStringList{QStringLiteral("select count(*) quantidade from torva_pcp.producao_automatica"),
                         QStringLiteral(" where id_producao_automatica > :desde and etiqueta_impressa = 0")});
    s.paramByName(QStringLiteral("desde")).setAsInteger(static_cast<qint64>(desde));
    s.open();
    QStringList linhas{QStringLiteral("==== Resumo ===="), QStringLiteral("Caixas tratadas: %1").arg(tratadas),
                       QStringLiteral("Caixas aceitas (etiquetas pedidas): %1").arg(aceitas),
                       QStringLiteral("Caixas gravadas sem etiqueta impressa: %1")
                           .arg(s.fieldByName(QStringLiteral("quantidade")).asInteger()),
                       QStringLiteral("Rejeições por código:")};
    linhas += erros;
    const QFileInfo f(porta);
    linhas << QStringLiteral("Etiquetas: %1 (%2 bytes)").arg(porta).arg(f.exists() ? f.size() : 0);
    if (ultimaHora) linhas += ResumoEstatisticas(*ultimaHora);
    return linhas;
}

int ExecutaSemJanela(int idLinha, int maxCaixas) {
    gLinhaJournal = SaidaNoJournal() ? idLinha : -1;
    RespostaSemJanela resposta;
    platform::ui::ScopedResponder escopo(resposta);
    TF_ProducaoAutomatizada tela;
    // The line is up once the reader thread has shown that it waits for boxes.
    bool aguardando = false;
    QObject::connect(tela.edtprogresso, &QLineEdit::textChanged, [&aguardando](const QString& t) {
        if (t.startsWith(QLatin1StringView("ERP Dispon"))) aguardando = true;
        imprime(Nivel::Info, QStringLiteral("Status: ") + t);
    });
    tela.EspelhoMonitor = imprimeMonitor;
    std::atomic<int> tratadas{0};
    // When the box in hand began (steady ms, 0 while waiting): a cycle stuck on one box shows.
    std::atomic<qint64> caixaDesde{0};
    // Shared with the reader threads' label hooks, which may outlive this run by a box.
    const auto metricas = std::make_shared<TMetricasSemJanela>();
    // The database's round trips from the first box on: what the boxes cost beyond their own work.
    db::TDatabase* base = db::Session::findDatabase(QStringLiteral("Data_Base"));
    std::atomic<qint64> idasAntes{-1};
    tela.ProcessaCaixaThread = [&tratadas, &caixaDesde, &idasAntes, base, metricas](TThreadLeitura& t) {
        const qint64 inicio = agoraMs();
        if (idasAntes < 0 && base) idasAntes = static_cast<qint64>(base->connection().roundTrips());
        caixaDesde = inicio;
        if (!t.CriaEtiqueta)
            t.CriaEtiqueta = [metricas](const labels::TEtiqueta& etq, bool b) {
                auto termino = labels::TGeraEtiquetaTesteira::CriarEtq(etq, b);
                metricas->Etiqueta(termino);
                return termino;
            };
        if (!t.EtiquetaDevida)
            t.EtiquetaDevida = [metricas](qint64 registro, bool devida) { metricas->EtiquetaDevida(registro, devida); };
        bool erroBanco = false;
        // A box that met a fault was answered too: it counts.
        try {
            t.ProcessaCaixaPadrao();
        } catch (const std::exception& e) {
            erroBanco = dynamic_cast<const db::DatabaseError*>(&e) != nullptr;
            t.TrataFalhaCaixa(e);
        }
        // Only the code of a rejection: its text may carry the box's own values.
        const QString resultado = t.vERRO.isEmpty() ? QStringLiteral("aceita") : t.vERRO.left(10);
        if (t.FPesagem && (t.FPesagem->Resultado() == devices::TResultadoPesagem::Instavel ||
                           t.FPesagem->Resultado() == devices::TResultadoPesagem::NaoEstabilizou))
            metricas->PesagemInstavel(t.vLinhaProducao);
        metricas->FaltasGs1(t.vFaltasGs1);
        metricas->Caixa(resultado, (agoraMs() - inicio) / 1000.0, erroBanco, QDateTime::currentSecsSinceEpoch());
        caixaDesde = 0;
        ++tratadas;
    };
    EstadoSemJanela estado(*metricas, base);
    tela.FormShow();

    int linha = -1;
    int i = 0;
    for (tela.Q_Empresa.first(); !tela.Q_Empresa.eof(); tela.Q_Empresa.next(), ++i)
        if (tela.Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asInteger() == idLinha) linha = i;
    if (linha < 0) {
        std::fprintf(stderr, "linha %d não encontrada entre as linhas do usuário\n", idLinha);
        return contract::kSaidaLinhaDesconhecida;
    }
    tela.DBLookupComboBox1->setCurrentIndex(linha);
    tela.SelecionaLinha(linha);
    tela.HabilitaBotaoInicio();
    tela.cbMonitorar->setChecked(true);
    tela.cbMonitorarClick();
    const QString porta = tela.Q_ParametrosProducao.active() && !tela.Q_ParametrosProducao.isEmpty()
                              ? tela.Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString()
                              : QString();
    const double desde = ultimoRegistro();
    const QString esteira = tela.CampoLinha(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString();
    const QString estacao = tela.edtestacao->text();
    for (const qint64 registro : EtiquetasDevidas(estacao)) metricas->EtiquetaDevida(registro, true);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(contract::kPropriedadeIdentidade, QVariantMap{{QStringLiteral("linha"), idLinha},
                                                             {QStringLiteral("estacao"), estacao},
                                                             {QStringLiteral("enlace"), Enlace(esteira)}});

    std::atomic<bool> parar{false};
    std::unique_ptr<QSocketNotifier> aviso;
    if (::pipe(gSinal) == 0) {
        std::signal(SIGINT, aoSinal);
        std::signal(SIGTERM, aoSinal);
        aviso = std::make_unique<QSocketNotifier>(gSinal[0], QSocketNotifier::Read);
        QObject::connect(aviso.get(), &QSocketNotifier::activated, [&parar] { parar = true; });
    }

    tela.btnInicio->click();
    // Runs until told to stop, the box count is reached, or the line stops for good.
    QElapsedTimer semThread;  // since when the line has had no reader thread
    bool parouComErro = false;
    QTimer vigia;  // the box count and the reader thread change without an event here
    vigia.start(50);
    while (!parar && (maxCaixas <= 0 || tratadas < maxCaixas)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const bool leitor = !ThreadLeitura.isNull();
        estado.Publica(aguardando && leitor, leitor, LinhaConectada(esteira), caixaDesde, false);
        if (leitor)
            semThread.invalidate();
        else if (!semThread.isValid())
            semThread.start();
        if (semThread.isValid() && semThread.elapsed() > 2000) {
            parouComErro = true;
            break;
        }
    }
    // The last box's answer to the line is still queued for the socket: let it leave
    // before the stop closes the connection.
    estado.Publica(false, !ThreadLeitura.isNull(), false, caixaDesde, true);
    if (!parar) espera(200, [] { return false; });
    if (tela.btnInicio->text() == QLatin1StringView("Parar")) tela.btnInicio->click();
    espera(15000, [&] {
        estado.Publica(false, !ThreadLeitura.isNull(), false, caixaDesde, true);
        return ThreadLeitura.isNull();
    });
    labels::TGeraEtiquetaTesteira::AguardaTodas(10000);
    const TEstatisticasLinha::Quadro ultimaHora = tela.Estatisticas().Instantaneo();
    for (const QString& l : ResumoSemJanela(desde, porta, tratadas, &ultimaHora)) imprime(Nivel::Info, l);
    if (base && idasAntes >= 0 && base->connection().roundTrips() > 0)
        imprime(Nivel::Info, QStringLiteral("Idas e voltas ao servidor do banco desde a primeira caixa: %1")
                                 .arg(static_cast<qint64>(base->connection().roundTrips()) - idasAntes));
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return parouComErro ? contract::kSaidaParouComErro : 0;
}

}  // namespace station
