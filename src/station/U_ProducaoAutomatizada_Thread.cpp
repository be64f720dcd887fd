// The reader thread's life: construction and set-up, query copies, the loop, the end.
#include "station/U_ProducaoAutomatizada_Thread.h"

#include "platform/Error.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "session/U_Datamodule_Library.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_OPC.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace station {

namespace {

using QueryTela = db::TQuery TF_ProducaoAutomatizada::*;
using QueryThread = std::unique_ptr<db::TQuery> TThreadLeitura::*;

struct CopiaQuery {
    QueryTela tela;
    QueryThread thread;
};

// The queries the thread runs on its own copies, in the order they are made.
const CopiaQuery kCopias[] = {
    {&TF_ProducaoAutomatizada::Q_Balanca, &TThreadLeitura::Q_Balanca},
    {&TF_ProducaoAutomatizada::Q_ListaBalanca, &TThreadLeitura::Q_ListaBalanca},
    {&TF_ProducaoAutomatizada::Q_DetalhesProduto, &TThreadLeitura::Q_DetalhesProduto},
    {&TF_ProducaoAutomatizada::Q_OrdemProducao, &TThreadLeitura::Q_OrdemProducao},
    {&TF_ProducaoAutomatizada::Q_Prioridade_OP, &TThreadLeitura::Q_Prioridade_OP},
    {&TF_ProducaoAutomatizada::Q_OrdemProducaoDefault, &TThreadLeitura::Q_OrdemProducaoDefault},
    {&TF_ProducaoAutomatizada::Q_InsereLoteEntrada, &TThreadLeitura::Q_InsereLoteEntrada},
    {&TF_ProducaoAutomatizada::Q_Tara, &TThreadLeitura::Q_Tara},
    {&TF_ProducaoAutomatizada::Q_Aux, &TThreadLeitura::Q_Aux},
    {&TF_ProducaoAutomatizada::Q_InsereProducao_Automatica, &TThreadLeitura::Q_InsereProducao_Automatica},
    {&TF_ProducaoAutomatizada::Q_Layout_Ordem, &TThreadLeitura::Q_Layout_Ordem},
    {&TF_ProducaoAutomatizada::Q_Layout, &TThreadLeitura::Q_Layout},
    {&TF_ProducaoAutomatizada::Q_LinhaProducao, &TThreadLeitura::Q_LinhaProducao},
    {&TF_ProducaoAutomatizada::Q_ValidarEtiqueta, &TThreadLeitura::Q_ValidarEtiqueta},
    {&TF_ProducaoAutomatizada::Q_DestinoOP, &TThreadLeitura::Q_DestinoOP},
    {&TF_ProducaoAutomatizada::Q_LoteSeparacao, &TThreadLeitura::Q_LoteSeparacao},
    {&TF_ProducaoAutomatizada::Q_PreEtiquetaQtdAmostra, &TThreadLeitura::Q_PreEtiquetaQtdAmostra},
    {&TF_ProducaoAutomatizada::Q_InsereLoteSeparacao, &TThreadLeitura::Q_InsereLoteSeparacao},
    {&TF_ProducaoAutomatizada::Q_PreEtiqueta, &TThreadLeitura::Q_PreEtiqueta},
    {&TF_ProducaoAutomatizada::Q_AlteraPreEtiqueta, &TThreadLeitura::Q_AlteraPreEtiqueta},
    {&TF_ProducaoAutomatizada::Q_BuscaOPAtiva, &TThreadLeitura::Q_BuscaOPAtiva},
};
static_assert(std::size(kCopias) == 21);

qint64 inteiroDoCampo(const db::Variant& v, const QString& campo) {
    if (v.isNull())
        throw platform::Error(QStringLiteral("Não foi possível converter o valor nulo de %1 em inteiro").arg(campo));
    return v.toInt();
}

}  // namespace

TThreadLeitura::TThreadLeitura(TF_ProducaoAutomatizada& tela, QLineEdit* edit)
    : FLogMonitor(session::PastaTemporaria(), tela.Relogio(), LimitesLogMonitor::DoAmbiente()), FTela(tela), FEdit(edit) {
    freeOnTerminate = true;
    QPointer<TF_ProducaoAutomatizada> pTela(&tela);
    onTerminate = [pTela](platform::TThread& t) {
        if (pTela) pTela->ExecutarDepoisThread(static_cast<TThreadLeitura&>(t));
    };
    ProcessaCaixa = tela.ProcessaCaixaThread;
    RespostaEsteira = tela.RespostaEsteiraThread;
    FNomeTerminal = tela.edtestacao->text();
    FRetorno.clear();

    vEsteira = tela.CampoLinha(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString();
    vImprimiEtiquetaErro =
        static_cast<int>(inteiroDoCampo(tela.CampoLinha(QStringLiteral("imprime_etiqueta_erro")), QStringLiteral("IMPRIME_ETIQUETA_ERRO")));
    // Rows written before the first box belong to the line being started.
    vLinhaProducao = static_cast<int>(tela.CampoLinha(QStringLiteral("id_linha_producao")).toInt());
    CriaQueries();

    if (vEsteira != QLatin1StringView("Asuan")) {
        VerificarPerifericos();
        return;
    }

    QtdeTagLeitura = 31;
    try {
        const QStringList ausentes = BibliotecaWTClient::Carrega();
        for (const QString& nome : ausentes)
            Monitoragem(QStringLiteral("Ponto de entrada \"%1\" não encontrado em \"%2\"").arg(nome, BibliotecaWTClient::NomeArquivo()));
        tela.Q_ParametrosPLC.close();
        tela.Q_ParametrosPLC.paramByName(QStringLiteral("codigo_empresa")).setValue(tela.CampoLinha(QStringLiteral("codigo_empresa")));
        tela.Q_ParametrosPLC.paramByName(QStringLiteral("estacao")).setAsString(tela.edtestacao->text());
        tela.Q_ParametrosPLC.open();
        TagServer = tela.Q_ParametrosPLC.fieldByName(QStringLiteral("PLC_TAG_SERVER")).asString();
        TagIdent = tela.Q_ParametrosPLC.fieldByName(QStringLiteral("PLC_TAG_IDENTIFICADOR")).asString();
        TagRead = tela.Q_ParametrosPLC.fieldByName(QStringLiteral("PLC_TAG_READ_ITEM1")).asString();
        TagWrite = tela.Q_ParametrosPLC.fieldByName(QStringLiteral("PLC_TAG_WRITE_ITEM1")).asString();
    } catch (const std::exception& e) {
        Monitoragem(platform::messageOf(e));
        ErroConfiguracao(kErro9994);
    }
    // The OPC server is reached from the thread itself (Execute): a slow or absent server
    // never holds the screen.
}

TThreadLeitura::~TThreadLeitura() = default;

void TThreadLeitura::CriaQueries() {
    for (const CopiaQuery& c : kCopias) {
        const db::TQuery& modelo = FTela.*(c.tela);
        auto copia = std::make_unique<db::TQuery>(modelo.databaseName);
        copia->setSql(modelo.sql());
        copia->setPortableSql(modelo.portableSql());
        this->*(c.thread) = std::move(copia);
    }
}

void TThreadLeitura::ErroConfiguracao(const QString& mensagem) {
    vERRO = mensagem;
    FTela.vErroThread = true;
    FTela.vReiniciaThread = false;
    FFalhaConfiguracao = true;
    GravaProducaoAutomatica(FTela.CampoLinha(QStringLiteral("id_linha_producao")));
}

void TThreadLeitura::GravaProducaoAutomatica(const db::Variant& idLinha) {
    Q_Aux->close();
    Q_Aux->setSql(QStringLiteral(" select torva_pcp.sq_producao_automatica.nextval id_producao_automatica from dual"));
    Q_Aux->open();
    const db::Variant id = Q_Aux->fieldByName(QStringLiteral("id_producao_automatica")).value();
    db::TQuery& q = *Q_InsereProducao_Automatica;
    for (auto& p : q.params()) p.value = db::Variant();
    q.paramByName(QStringLiteral("id_producao_automatica")).setValue(id);
    q.paramByName(QStringLiteral("id_linha_producao")).setValue(idLinha.isNull() || idLinha.toInt() == 0 ? db::Variant() : idLinha);
    q.paramByName(QStringLiteral("mensagem_erro")).setAsString(vERRO);
    q.execSql();
}

// The loop ------------------------------------------------------------------

void TThreadLeitura::Execute() {
    if (FFalhaConfiguracao) {
        // Recorded at set-up: end now, so that the screen returns to its stopped state.
        FTela.vErroThread = true;
        FTela.vReiniciaThread = false;
        return;
    }
    try {
        QPointer<TF_ProducaoAutomatizada> tela(&FTela);
        Queue([tela] {
            if (tela) tela->mmMonitorar->clear();
        });
        Monitoragem(QStringLiteral("Inicio Processo - Execute "));
        // A PLC line reaches its OPC server first; a refusal (recorded) ends the thread.
        const bool opc = vEsteira == QLatin1StringView("Asuan");
        // From here on, a thread still ending after a quick stop no longer writes the handshake.
        if (opc) FVezHandshake = FTela.FVezHandshake.assume();
        const bool pronta = !opc || ConectaLinhaOPC();
        if (opc && pronta && EscreveDsr(QStringLiteral("1"))) ConfereSessaoOPC();
        QPointer<TThreadLeitura> eu(this);
        if (pronta)
            Queue([eu] {
                if (eu) eu->Aguardando();
            });
        FStringAnterior.clear();
        Monitoragem(QStringLiteral("Inicia While Inicial"));
        bool ocioso = false;  // the last turn found no box: an idle poll logs nothing
        while (pronta && !Terminated()) {
            if (!ocioso) Monitoragem(QStringLiteral("ZeraVariaveisThread"));
            ZeraVariaveisThread();
            // A fault met by one box (the database locked past the wait, a full disk, a lost
            // server, a reading that makes no sense) belongs to that box: the line is told,
            // and the next box is read. Each turn waits for a box first, so this cannot spin.
            try {
                FRetorno = LeituraPLC();
                ocioso = FRetorno.isEmpty() && vERRO.isEmpty();
                // A box the read took still goes through; only then does a stop end the loop.
                if (ocioso) {
                    if (Terminated()) break;
                    continue;
                }
                if (ProcessaCaixa) ProcessaCaixa(*this);
                else ProcessaCaixaPadrao();
            } catch (const std::exception& e) {
                TrataFalhaCaixa(e);
            }
            // The box has its outcome, as its row and its answer tell it.
            FTela.Estatisticas().Caixa(vERRO);
        }
    } catch (const std::exception& e) {
        FTela.vErroThread = true;
        FTela.vReiniciaThread = FTela.FReiniciaMarcado.load();
        Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(e));
        try {
            GravaRegistroErro(false);
        } catch (const std::exception& e2) {
            // The database itself is what failed: the monitor log keeps the trace.
            Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(e2));
        }
        QPointer<TThreadLeitura> eu(this);
        Queue([eu] {
            if (eu) eu->ExecutaBotaoAtualizar();
        });
    }
    pesagemAtiva = false;
    FechaDispositivos();
    if (!Terminated()) Terminate();
    SalvaLogMonitor();
}

void TThreadLeitura::TerminateRequested() {
    // Wake a wait on the mailboxes; taking the lock first means the waiter either has
    // not checked yet (and will see the request) or is already asleep (and is woken).
    { std::lock_guard lock(FTela.FCaixasPostais.mutex()); }
    FTela.FCaixasPostais.notify();
}

void TThreadLeitura::Renova() {
    FRenovacao = true;
    Terminate();
}

bool TThreadLeitura::Parando() const { return Terminated() || FTela.FCaixasPostais.stopped(); }

bool TThreadLeitura::InterrompeCaixa() const {
    return (Terminated() && !FRenovacao) || FTela.FCaixasPostais.stopped();
}

platform::DateTime TThreadLeitura::DataHoraCaixa() {
    if (!FDataHoraCaixa) FDataHoraCaixa = session::DataHoraServidor();
    return *FDataHoraCaixa;
}

void TThreadLeitura::ZeraVariaveisThread() {
    FDataHoraCaixa.reset();
    FPesagem.reset();
    FIdPesagem = 0;
    vFaltasGs1 = 0;
    vERRO.clear();
    FRetorno.clear();
    FConexaoEsteira = 0;
    FCodigoProduto.clear();
    FNumeroCaixa.clear();
    FTemperatura.clear();
    FTipoLinha.clear();
    FPecas.clear();
    FPeso.clear();
    FSequencialProduto.clear();
    layout_padrao = true;
    data_producao = data_Validade = data_abate = db::Variant();
    numero_op.clear();
    vIdLoteEntrada = 0;
    vIdProducaoAutomatica = 0;
    vPesoPadraoReal = 0;
    vIdProcesso = 0;
    FTela.vRetornoComPortLeitor.clear();
    FTela.vRetornoComPortBalanca.clear();
}

void TThreadLeitura::Monitoragem(const QString& texto) const {
    if (FTela.Monitorando())
        FLogMonitor.Escreve(FTela.Relogio().now().format(QStringLiteral("dd/MM/yyyy HH:mm:ss:zzz")) +
                            QStringLiteral(": ") + texto);
    FTela.Monitoragem(texto);
}

// Status on the main thread ---------------------------------------------------

// The handshake writes themselves are the reader thread's (EscreveDsr): an OPC call here
// would hold the screen while the link is slow or away.
void TThreadLeitura::Aguardando() {
    if (vEsteira == QLatin1StringView("Asuan")) {
        if (FEdit)
            FEdit->setText(FOpcPronto ? QStringLiteral("ERP Disponível - Aguardando Retorno...")
                                      : QStringLiteral("Aguardando o servidor OPC..."));
    } else if (vEsteira == QLatin1StringView("Aplipack")) {
        if (FEdit) FEdit->setText(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
    } else {
        if (FEdit) FEdit->setText(QStringLiteral("ERP Disponível - Aguardando..."));
    }
}

void TThreadLeitura::Sincronizar() {
    if (vEsteira == QLatin1StringView("Asuan")) {
        if (FEdit) FEdit->setText(QStringLiteral("Processando Retorno..."));
    } else if (vEsteira == QLatin1StringView("Aplipack")) {
        if (FEdit) FEdit->setText(QStringLiteral("Executando Processo..."));
    } else {
        if (FEdit) FEdit->setText(QStringLiteral("Lendo Peso..."));
    }
}

void TThreadLeitura::ExecutaBotaoAtualizar() {
    FTela.SolicitaAtualizacaoGrade();
}

}  // namespace station
