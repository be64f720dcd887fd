#pragma once
// The reader thread: built on the main thread with everything the line needs
// (query copies, the OPC items of a PLC line or the devices of the others), then
// it reads the line box after box until it is told to stop.
#include "devices/U_Balanca.h"
#include "devices/U_JanelaPesagem.h"
#include "devices/U_RotinaBalanca.h"
#include "platform/clock/DateTime.h"
#include "platform/db/Query.h"
#include "platform/thread/Mailbox.h"
#include "platform/thread/Thread.h"
#include "station/U_ProducaoAutomatizada_LogMonitor.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QLineEdit;

namespace platform::ports {
class TComPort;
class TComDataPacket;
class TClientSocket;
class TServerSocket;
}  // namespace platform::ports

namespace labels {
struct TEtiqueta;
struct TTerminoEtiqueta;
}

namespace station {

class TF_ProducaoAutomatizada;

// The reading errors of the line.
inline const QString kErro0001 = QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança");
inline const QString kErro0002 = QStringLiteral("ERROR_0002: Não leitura de peso na balança");
inline const QString kErro0004 = QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
inline const QString kErro0014 =
    QStringLiteral("ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática");
inline const QString kErro0019 =
    QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.");
inline const QString kErro0023 = QStringLiteral("ERROR_0023: Não leitura de pré-etiqueta na Aplipack");
inline const QString kErro9993 =
    QStringLiteral("ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente");
inline const QString kErro9994 = QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros");
inline const QString kErro9995 = QStringLiteral("ERROR_9995: Tag referente ao servidor divergente ou não parametrizada");
inline const QString kErro9996 =
    QStringLiteral("ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada");
/// A line-controller message refused because the reader thread is that far behind.
inline const QString kErroFilaCheia = QStringLiteral("ERROR_9999: Erro geral: fila de mensagens da linha cheia");
inline const QString kErro9997 =
    QStringLiteral("ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada");

inline const QString kAdvertencia = QStringLiteral(".:: Advertência ::.");

/// A read the OPC library could not make (the link, the server, a value not good): the
/// box, if any, stays offered on the PLC.
class FalhaLeituraOPC : public platform::Error {
public:
    using platform::Error::Error;
};

class TThreadLeitura : public platform::TThread {
    Q_OBJECT
public:
    /// Builds the thread suspended and sets the line up (main thread). Throws when the
    /// start must not go on; a failure the station log records leaves a thread that
    /// ends as soon as it runs.
    TThreadLeitura(TF_ProducaoAutomatizada& tela, QLineEdit* edit);
    ~TThreadLeitura() override;

    // Set-up.
    void CriaQueries();
    void VerificarPerifericos();
    void CriaListaBalanca();
    /// The element of FListaDeBalanca at a position; throws when there is none.
    QObject* ListaBalanca(int indice) const;
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();
    /// Stable weights asked of a scale that can never call one stable: refused at the start.
    void VerificaSomentePesoEstavel();
    /// One scale message through the thread's decoder: the weight as text, or empty.
    QString LeituraGenerica(const QString& mensagem);

    // Line reading.
    QString LeituraPLC();
    /// Rebaixada: the server offered less security than it is held to (maybe someone else in
    /// its place): refused, and waited out like an absent server.
    enum class ConexaoOPC { Feita, Recusada, Ausente, Rebaixada };
    /// Recusada is recorded as the line's configuration fault; Ausente (the server not
    /// there now) is for the caller to try again.
    ConexaoOPC ConectaOPC(const QString& servidor);
    /// Feita, Recusada when the server has no such item (recorded), Ausente when the link failed.
    ConexaoOPC AdicionaItensOPC(const QString& item, int indice);
    void EscreveItemOPC(const QString& item, int indice, const QString& valor);
    /// Whether the OPC session is up and the handshake tag holds what the station said.
    bool EnlaceOPCPronto() const { return FOpcPronto; }
    void DesconectarThread();
    static QString CompletaZerosEsquerda(const QString& texto, int tamanho);
    /// A number as the process writes it, with fifteen significant digits.
    static QString NumeroTexto(double v);

    // Status operations, run on the main thread (queued by the reader thread).
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();

    /// Ends the thread after the box in hand for a renewal: the line controller's
    /// connections stay open for the thread that follows (main thread).
    void Renova();

    /// Per-box reset; also empties the reader's and the serial scale's mailboxes.
    void ZeraVariaveisThread();
    /// The database server's date and time of the box in hand: read at its first use and
    /// kept until the next box, so that the box's dates agree and it costs one query.
    platform::DateTime DataHoraCaixa();

    /// The box step: runs on the reader thread after each read that produced a line
    /// string or an error. Empty: ProcessaCaixaPadrao.
    std::function<void(TThreadLeitura&)> ProcessaCaixa;
    void ProcessaCaixaPadrao();
    /// A box step that failed (a database fault, anything unforeseen): its writes are
    /// already undone; the box is recorded when the database allows it and answered with
    /// its rejection, or ERROR_9999 when it had none. The line goes on with the next box.
    void TrataFalhaCaixa(const std::exception& falha);

    /// One line of the screen's monitor log (any thread).
    void Monitoragem(const QString& texto) const;
    TF_ProducaoAutomatizada& Tela() const { return FTela; }
    /// The set-up failed and was recorded: the thread ends as soon as it runs.
    bool FalhaConfiguracao() const { return FFalhaConfiguracao; }

    // Thread-owned copies of the screen's template queries.
    std::unique_ptr<db::TQuery> Q_Balanca, Q_ListaBalanca, Q_DetalhesProduto, Q_OrdemProducao, Q_Prioridade_OP,
        Q_OrdemProducaoDefault, Q_InsereLoteEntrada, Q_Tara, Q_Aux, Q_InsereProducao_Automatica, Q_Layout_Ordem,
        Q_Layout, Q_LinhaProducao, Q_ValidarEtiqueta, Q_DestinoOP, Q_LoteSeparacao, Q_PreEtiquetaQtdAmostra,
        Q_InsereLoteSeparacao, Q_PreEtiqueta, Q_AlteraPreEtiqueta, Q_BuscaOPAtiva;

    // Devices (owned by the screen's template components, which outlive the thread).
    QPointer<platform::ports::TComPort> ComPortLeitor, ComPortBalanca;
    QPointer<platform::ports::TComDataPacket> DataPacketLeitor, DataPacketBalanca;
    QPointer<platform::ports::TClientSocket> ssClientBalanca, ssClientAutomatizacao;
    QPointer<platform::ports::TServerSocket> ssServerAutomatizacao;
    devices::TParametrizacaoPeriferico parametroPeriferico;
    std::unique_ptr<devices::TBalanca> objBalanca;
    std::unique_ptr<QList<QPointer<QObject>>> FListaDeBalanca;

    // The box.
    QString FRetorno;
    std::optional<platform::DateTime> FDataHoraCaixa;
    /// The conveyor connection the box's line string came from: its answer goes there.
    quint64 FConexaoEsteira = 0;
    double Peso_Gravar = 0;
    /// The box's weighing window, when it was weighed through one.
    std::optional<devices::TJanelaPesagem> FPesagem;
    /// Its row in the plant, once written with the box's log row (0: not yet).
    double FIdPesagem = 0;
    QString vERRO;
    QString vEsteira;
    QString FStringAnterior;
    QString FCodigoProduto, FSequencialProduto, FNumeroCaixa, FTemperatura, FTipoLinha, FPecas, FPeso, FPesoUN;
    db::Variant utiliza_rendimento;
    int idioma = 0;
    int vLinhaProducao = 0;
    int vLimite = 0;
    int vImprimiEtiquetaErro = 0;
    bool vHabilitado_UE = false;
    bool parametrizado = false;
    std::atomic<bool> pesagemAtiva{false};

    // The box cycle, order resolution, lots and label (reader thread).
    /// How the line numbers its boxes, from the row read under the item's lock. Throws when the
    /// line cannot number a box, before any number is drawn for it.
    struct TFormatoNumeroCaixa {
        QString formato;
        qint64 fabrica = 0;
        bool imprimeEmpresa = false;
    };
    TFormatoNumeroCaixa FormatoNumeroCaixa();
    /// A sample box back from its collection: its lot's weight set right, its place kept.
    bool AmostraDeVolta();
    /// Takes a pre-label the line sends again out of the lot an earlier reading placed it in.
    void RetiraDoLote();
    /// Under the order item's row lock: the item still open and its pieces still enough. The
    /// order's destination and the line's box-number format are read in the same round trip.
    void ReverificaItemSobTrava();
    /// The box's pieces within the raw material left for its order item (ERROR_0017).
    void VerificaPecasRestantes();
    /// The query of the remaining pieces with its parameters set, when the box is checked for them.
    db::TQuery* PreparaPecasRestantes();
    void AvaliaPecasRestantes();
    /// Whether the box whose log row has this key is in the plant (after a commit whose
    /// answer was lost); throws when the server cannot tell.
    bool CaixaGravada(double idProducaoAutomatica);
    /// Inside the box's transaction: the pre-label read free before is still free (no other
    /// station boxed it or took it as a sample meanwhile). Sets vERRO when it is not.
    void ReivindicaPreEtiqueta();
    /// The box record and its log row; the box number.
    QString GravaCaixa();
    /// The count of the order item's boxes, to run after the box record; the item is closed
    /// once its quantity is reached.
    db::TQuery* PreparaQuantidadeProduzida();
    void FechaItemProduzido(const db::TQuery& produzido);
    void BuscaProduto(const QString& codigo);
    void BuscaOrdemProducao(const QString& codigo);
    void BuscaPrioridadeOP();
    void CalculaDataProducao();
    /// The tare query with its parameters set (none without a product row), and the tares
    /// from its answer.
    db::TQuery* PreparaTara();
    void AvaliaTara();
    /// Lot separation and sample selection of an export box.
    void SeparaLoteAmostra();
    void ImprimeEtiqueta(int qtd, const QString& numeroCaixa);
    /// A box label as it reached the printer: each GS1-128 fault into the monitor log (job's thread).
    void VerificaGs1Enviado(const QString& numeroCaixa, const QString& texto);
    /// GS1-128 faults of the box's label (set by its job, read once it ended).
    std::atomic<int> vFaltasGs1{0};
    /// A box recorded earlier whose label never printed (its log row says so): its label
    /// again, from the box record. Sets vERRO when it cannot be printed.
    void ReimprimeEtiquetaPendente(double idRegistro, double idLoteEntrada);
    double BuscaLayoutEtiqueta();
    /// Stop: devices closed, monitor log saved; returns the file written (empty on failure).
    QString SalvaLogMonitor();

    /// Starts a label job and returns its finished flag. Empty: the real label job.
    std::function<std::shared_ptr<labels::TTerminoEtiqueta>(const labels::TEtiqueta&, bool)> CriaEtiqueta;
    /// Sends a text to the conveyor's first client connection. Empty: the screen's server socket.
    std::function<void(const QString&)> RespostaEsteira;
    /// Told as a recorded box's log row comes to owe its label (true) and stops owing it
    /// (false: printed, or the box taken back). Empty: nobody counts.
    std::function<void(qint64 registro, bool devida)> EtiquetaDevida;

    double p_tara = 0;
    double peso_minimo = 0, peso_maximo = 0, peca_minima = 0, peca_maxima = 0;
    double pesopadraoMinimo = 0, pesopadraoMaximo = 0;
    QString Operacao, v_origem, Origem;
    db::Variant codigo_almoxarifado;
    bool producao = false, reprocessa = false, reimpressao = false, reclassifica = false;
    bool utilizaControlePC = false, layout_padrao = true, validaPesoMinimoMaximo = false;
    QString v_especieMovimento, v_especieReprocessamento, v_especieReclassificacao;
    /// A movement type's species, read once per run: the plant's movement types do not
    /// change under a running line, and a new run (a new thread) reads them again.
    QHash<QString, QString> FEspeciePorTipo;
    int idioma_padrao = 0;
    double parametro_lote = 0;
    QString operacao_lote, numero_lote;
    double tara_embalagem = 0, peso_embalagem_externa = 0, peso_embalagem_agregado = 0, taraAgregada = 0;
    double p_pesoCarretilha = 0, p_pesoGancheira = 0, vUtilizaEmbalagemPlastica = 0;
    db::Variant data_producao, data_Validade, data_abate, data_impressa;
    platform::DateTime p_data;
    QString sexo;
    QString numero_op;
    double tipo_movimento = 0, generica = 0;
    double vIdLoteEntrada = 0, vPesoPadraoReal = 0, vIdProcesso = 0;
    /// The log row of the box recorded by this turn (0: none); marked once its label printed.
    double vIdProducaoAutomatica = 0;
    double layout_impressao = 0, id_lote_anterior = 0;
    db::Variant vCodigoEmpresaCaixa;
    std::shared_ptr<labels::TTerminoEtiqueta> v_gera_etiqueta;
    /// Monitor-log lines of this run, in their file as they come; named at the stop.
    mutable TLogMonitor FLogMonitor;
    /// The station name shown on the screen when the thread was built.
    QString FNomeTerminal;

    // Line controller tag names.
    QString TagServer, TagIdent, TagRead, TagWrite;
    int QtdeTagLeitura = 0;

    // OPC connection state (guarded by FOpcMutex: a test or the stop may look at it from
    // the main thread while this thread uses it).
    qint32 myconnectionhandle = -1;
    qint32 mygrouphandle = 0;
    qint16 mynumselecteditems = 0;
    std::array<qint32, 32> myitemhandle{};
    qint32 myitemhandle98 = 0;
    qint32 myitemhandle99 = 0;
    std::array<QString, 32> myitemdata{};
    QString myitemdata99 = QStringLiteral("0");
    qint32 myquality = 0;
    platform::DateTime mytimestamp;
    QStringList mynamelist;
    qint32 myrate = 0;
    float mydeadband = 0.0f;
    QString mygroupname, mymachinename;
    qint32 myenablebuf = -1;

    /// Pause of an idle PLC poll, and after a failed one (ms).
    int FIntervaloLeituraPLC = 50;
    int FIntervaloFalhaPLC = 1000;
    /// Longest wait for the server to tell of a change of the data-ready tag (ms): a stop
    /// is seen within it, and so is a box offered whatever the server's sampling missed.
    static constexpr int kEsperaAvisoMs = 500;

protected:
    void Execute() override;
    void TerminateRequested() override;

private:
    void ErroConfiguracao(const QString& mensagem);
    void GravaProducaoAutomatica(const db::Variant& idLinha);
    /// A station log row for the box as it stands (rejection, label failure, abort).
    double GravaRegistroErro(bool semPreEtiquetaSeErro0004);
    /// The box's weighing, with the log row it belongs to (in that row's transaction).
    void GravaPesagem(const db::Variant& idProducaoAutomatica);
    void ProcessaErro();
    void RespondeEsteira(const QString& texto);
    void AguardaEAtualiza();
    void CarregaEtiqueta(labels::TEtiqueta& etq, int qtd, const QString& numeroCaixa);
    /// One query of the cycle on Q_Aux.
    db::TQuery& Consulta(const QStringList& sql);
    /// A second one, to go with Consulta's in one round trip.
    db::TQuery& ConsultaJunto(const QStringList& sql);
    db::TQuery Q_AuxJunto;
    /// The line's box-number format row (GeraNumeroCaixa), read ahead with the item's lock.
    db::TQuery Q_FormatoNumeroCaixa;
    QString LeituraLeitorBalanca();
    QString LeituraAsuan();
    QString LeituraAplipack();
    QString LeituraTorfresma();
    /// Takes the next line-controller message that is not blank; none when told to stop.
    std::optional<platform::MessageQueue::Message> EsperaMensagemControlador(platform::MessageQueue& fila);
    /// Connects and registers the line's items, waiting for a server that is not there yet;
    /// false when refused (recorded) or told to stop.
    bool ConectaLinhaOPC();
    ConexaoOPC RegistraItensOPC();
    /// One ERROR_9995 row and monitor line for a refused downgrade while it lasts.
    void OPCRebaixado();
    /// Whether the library cannot take the lost link up again for a downgrade it refused.
    bool ServidorOPCRebaixado() const;
    /// The channel's security into the metrics; on an uncommissioned server, said once.
    void InformaSegurancaOPC(qint32 conexao);
    /// The handshake tag to `valor` from this thread; writes that fail are kept and made, in
    /// their order, before the next read: the PLC sees its "0" even when the "1" follows.
    bool EscreveDsr(const QString& valor);
    bool AcertaDsr();
    /// One write of the handshake tag, made only while this thread holds the line (a newer
    /// thread's value is never overwritten); throws when the write fails.
    void EscreveHandshake(const QString& valor);
    /// A new session with the OPC server (a restarted server or a new connection) holds the
    /// handshake tag at its initial value: the station's value is written again.
    void ConfereSessaoOPC();
    /// An outage of the OPC link is one event: said once when lost, once when back. A
    /// server never reached yet is the connection's failure (ERROR_9995), one lost later
    /// the reading's (ERROR_9996).
    void EnlaceOPCCaiu(const QString& motivo);
    void EnlaceOPCVoltou();
    /// The pause after a failure, doubling up to a bound while the outage lasts.
    void EsperaOPC();
    QString LeItemOPC(int indice);
    /// Waits at most about kEsperaAvisoMs for the server to tell of a change of the
    /// data-ready tag; clears FAvisoDtr where the library or the server cannot tell.
    void AguardaAvisoDtr();
    /// Items 0 to `ultimo`, in one request where the library can.
    QStringList LeItensOPC(int ultimo);
    /// The character tags as one text; `registra`: keep each value and log it.
    QString LeDadosOPC(bool registra);
    qint32 HandleItem(int indice) const;
    struct ItemOPC {
        qint32 conexao = 0, grupo = 0, handle = 0;
    };
    /// The connection, group and handle of an item as they stand now, read under their lock.
    ItemOPC Item(int indice) const;
    bool LinhaAtiva(int idLinha, bool comLimite);
    void FechaDispositivos();
    bool Parando() const;
    /// A stop that abandons the box in hand: any but a renewal's, which lets it finish.
    bool InterrompeCaixa() const;

    TF_ProducaoAutomatizada& FTela;
    QPointer<QLineEdit> FEdit;
    bool FFalhaConfiguracao = false;
    std::atomic<bool> FRenovacao{false};
    /// This read has taken a box off the line: a stop no longer drops it.
    bool FCaixaTomada = false;
    mutable std::mutex FOpcMutex;
    std::atomic<bool> FOpcPronto{false};
    bool FOpcPerdido = false;
    bool FOpcRebaixado = false;  // the refusal of a downgrade is written once while it lasts
    int FEsperaOPC = -1;  // the next pause after a failure; -1: none yet
    QStringList FDsrPendente;
    QString FDsrAtual;  // what the station means the PLC to see, written or still pending
    uint64_t FVezHandshake = 0;
    struct SessaoOPC {
        qint32 conexao = -1, numero = 0;
        bool operator==(const SessaoOPC&) const = default;
    };
    std::optional<SessaoOPC> FSessaoOPC;  // the session the handshake was last written on
    bool FOpcConectou = false;            // reached at least once since the start
    bool FAguardandoDtr = false;  // the wait for the next box has been logged
    bool FAvisoDtr = true;        // the server tells of data-ready changes: idle, no polls
};

}  // namespace station
