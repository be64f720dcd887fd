#pragma once
// The station screen: line and date selection, start and stop of the reader
// thread, the status line, the day's station log in a coloured grid, the monitor
// log, and the mailboxes the device handlers fill for the reader thread.
#include "labels/HistoricoEtiquetas.h"
#include "platform/clock/Clock.h"
#include "platform/db/Query.h"
#include "platform/thread/Mailbox.h"
#include "platform/ui/ThrottledAction.h"
#include "station/U_ProducaoAutomatizada_Estatisticas.h"
#include "station/U_ProducaoAutomatizada_Grade.h"
#include "station/U_ProducaoAutomatizada_Handshake.h"
#include "station/U_ProducaoAutomatizada_TabelaErros.h"

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace platform::ports {
class TComPort;
class TComDataPacket;
class TClientSocket;
class TServerSocket;
class TCustomWinSocket;
}  // namespace platform::ports

namespace station {

class TThreadLeitura;
class TMontadorMensagem;
class TPainelEtiqueta;
class TPainelEstatisticas;

/// The reader thread started by the station screen, or nothing. Cleared when the
/// thread object goes, and dropped when the screen closes.
extern QPointer<TThreadLeitura> ThreadLeitura;

class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
public:
    /// `relogio` dates everything the station stamps itself (monitor lines, log files,
    /// the weighing window, the last hour's statistics); it must outlive the screen.
    explicit TF_ProducaoAutomatizada(QWidget* owner = nullptr, const platform::Clock& relogio = platform::systemClock());
    ~TF_ProducaoAutomatizada() override;

    /// False while the line is running: the window then refuses to close.
    virtual bool podeFechar() const { return !FExecutando; }

    // Operations.
    void HabilitaBotaoInicio();
    void ControlaProcesso(int executar);
    /// Appends one time-stamped line to the monitor log while monitoring is on. Callable
    /// from any thread; the line is always appended on the main thread.
    void Monitoragem(const QString& mensagem);
    /// A fault the operator must see even with "Monitorar" off: in the monitor box and,
    /// headless, the journal (any thread).
    void AvisoOperador(const QString& mensagem);
    bool Monitorando() const { return vMonitorar.load(); }
    /// Receives every monitor-log line appended (the headless station prints them).
    std::function<void(const QString&)> EspelhoMonitor;
    /// End-of-run handler of a reader thread (main thread, thread object still alive).
    void ExecutarDepoisThread(TThreadLeitura& thread);

    // Event handlers.
    void FormShow();
    void FormClose();
    void btnInicioClick();
    void btnatualizarClick();
    /// The reader thread's refresh after a box: at once, or folded into the next refresh
    /// when the last one is less than kIntervaloAtualizacaoGradeMs old.
    void SolicitaAtualizacaoGrade();
    /// Opens the error-code table in the report preview.
    void btnTabelaErrosClick();
    void cbMonitorarClick();
    /// The "Etiqueta" and "Estatísticas" panels beside the grid, shown while checked.
    void cbPaineisClick();
    void edtprogressoChange();
    void Q_EmpresaAfterScroll();
    void TimerThreadTimer();
    // Device and socket handlers: each drops the latest message into its mailbox.
    void DataPacketLeitorPacket(const QString& pacote);
    void DataPacketBalancaPacket(const QString& pacote);
    void ssClientBalancaRead(const QString& texto);
    // The line controller's messages are queued, each taken once, in order.
    void ssClientAutomatizacaoRead(const QString& texto);
    /// `conexao`: the conveyor connection the message came from (its answer goes there).
    void ssServerAutomatizacaoClientRead(const QString& texto, platform::ports::TCustomWinSocket* conexao = nullptr);

    /// The selected line (current row of Q_Empresa): one of its columns.
    db::Variant CampoLinha(const QString& campo) const;
    /// Moves the selected line to row `linha` of Q_Empresa (what choosing it in the combo does).
    void SelecionaLinha(int linha);

    // Controls (the screen's published components).
    QLabel* Label1;
    QComboBox* DBLookupComboBox1;
    QLabel* Label2;
    QDateEdit* cxDateEdit1;
    QLabel* Label3;
    QLineEdit* edtestacao;
    QFrame* pnInicio;
    QPushButton* btnInicio;
    QLineEdit* edtprogresso;
    QToolButton* btnatualizar;
    QToolButton* btnTabelaErros;
    TGradeProducao* cxGrid1DBTableView1;
    TModeloProducao* MainTableModel;
    QLabel* lblTituloLegenda;
    QFrame* pnERROR_9999;
    QLabel* lbERROR_9999;
    QFrame* pnERROR_0005;
    QLabel* lbERROR_0005;
    QFrame* pnSemEtiqueta;
    QLabel* lbSemEtiqueta;
    QLabel* lblTituloAtalho;
    QLabel* Label4;
    QCheckBox* cbMonitorar;
    QCheckBox* cbReiniciaThread;
    QFrame* pnMonitorar;
    QPlainTextEdit* mmMonitorar;
    QCheckBox* cbEtiqueta;
    QCheckBox* cbEstatisticas;
    /// Beside the grid; hidden, it takes no room, and the screen is as without it.
    QWidget* pnPaineis;
    TPainelEtiqueta* pnEtiqueta;
    TPainelEstatisticas* pnEstatisticas;
    QTimer* TimerThread;
    platform::ui::ThrottledAction* AtualizacaoGrade;

    // Template devices: never opened by the screen; the reader thread creates its own,
    // owned by these, and gives them these components' event handlers.
    platform::ports::TComPort* ComPortLeitor;
    platform::ports::TComDataPacket* DataPacketLeitor;
    platform::ports::TComPort* ComPortBalanca;
    platform::ports::TComDataPacket* DataPacketBalanca;
    platform::ports::TClientSocket* ssClientBalanca;
    platform::ports::TClientSocket* ssClientAutomatizacao;
    platform::ports::TServerSocket* ssServerAutomatizacao;

    // Queries of the screen.
    db::TQuery Q_Empresa;
    db::TQuery Q_ValidaTodasLinhasAplipack;
    db::TQuery Q_Parametros;
    db::TQuery Q_Processo;
    db::TQuery MainTable;
    /// The grid's older records, a buffer at a time, as the operator scrolls to them.
    db::TQuery MainTableAnteriores;
    db::TQuery Q_ParametrosProducao;
    db::TQuery Q_ParametrosPLC;
    // Templates the reader thread clones (it never runs these objects themselves).
    db::TQuery Q_Balanca, Q_ListaBalanca, Q_DetalhesProduto, Q_OrdemProducao, Q_Prioridade_OP,
        Q_OrdemProducaoDefault, Q_InsereLoteEntrada, Q_Tara, Q_Aux, Q_InsereProducao_Automatica, Q_Layout_Ordem,
        Q_Layout, Q_LinhaProducao, Q_ValidarEtiqueta, Q_DestinoOP, Q_LoteSeparacao, Q_PreEtiquetaQtdAmostra,
        Q_InsereLoteSeparacao, Q_PreEtiqueta, Q_AlteraPreEtiqueta, Q_BuscaOPAtiva;

    // Flags shared with the reader thread.
    std::atomic<bool> vErroThread{false};
    std::atomic<bool> vReiniciaThread{false};
    /// cbReiniciaThread's state, for the reader thread (widgets stay on the main thread).
    std::atomic<bool> FReiniciaMarcado{false};

    /// How long closing the screen waits for label jobs still printing.
    static constexpr int kEsperaEtiquetasAoFechar = 10000;

    // Mailboxes: one lock for all. The devices' keep only the latest text (a reading
    // replaces the one before); the line controllers' keep every message in order,
    // since each one is a box. They outlive a reader thread, so that what arrives
    // while one thread hands over to the next waits for it.
    static constexpr int kCapacidadeFila = 64;
    platform::MailboxSet FCaixasPostais;
    /// The PLC's handshake tag belongs to the newest reader thread.
    VezDoHandshake FVezHandshake;
    platform::Mailbox vRetornoComPortLeitor{FCaixasPostais};
    platform::Mailbox vRetornoComPortBalanca{FCaixasPostais};
    platform::Mailbox vRetornossClientBalanca{FCaixasPostais};
    platform::MessageQueue vRetornossClientAutomatizacao{FCaixasPostais, kCapacidadeFila};
    platform::MessageQueue vRetornossServerAutomatizacao{FCaixasPostais, kCapacidadeFila};
    /// The last line-controller text taken (written by the reader thread). A trace only:
    /// a repeated text is a box of its own, since each arrival is queued once.
    platform::Mailbox vControleValor{FCaixasPostais};

    /// The box step each new reader thread runs on a line string (see TThreadLeitura).
    std::function<void(TThreadLeitura&)> ProcessaCaixaThread;

    /// The labels sent for this screen's line lately, fed by the label jobs' threads.
    const std::shared_ptr<labels::THistoricoEtiquetas> HistoricoEtiquetas =
        std::make_shared<labels::THistoricoEtiquetas>();
    /// What a label request tells of each text it sent: into the history, with its box.
    std::function<void(const QString&)> RegistroEtiqueta(labels::TipoEtiquetaEnviada tipo, const QString& preEtiqueta,
                                                         const QString& numeroCaixa, qint64 idProducaoAutomatica) const;
    /// The line's last hour, fed by the reader thread as each box ends.
    TEstatisticasLinha& Estatisticas() { return FEstatisticas; }
    const platform::Clock& Relogio() const { return FRelogio; }
    const TEstatisticasLinha& Estatisticas() const { return FEstatisticas; }

    /// Error label of a rejected box (reader thread): true when its label job started.
    bool ImpressaoErro(int qtd, double idioma, const QString& NumeroCaixa, TThreadLeitura& thread);
    /// Answers to the conveyor's first client connection, handed to each new reader thread.
    std::function<void(const QString&)> RespostaEsteiraThread;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void done(int result) override;

private:
    // The error report lives with the screen, so its logo is read once for the screen's life.
    std::unique_ptr<TRelatorioErros> relatorioErros_;
    void MontaTela();
    void MontaDispositivos();
    /// The message assembler of one line-controller connection (made on first use).
    TMontadorMensagem& MontadorDe(platform::ports::TCustomWinSocket& socket, std::function<void(const QString&)> entrega,
                                  bool linhaString);
    void ConfiguraConsultas();
    void ConfiguraConsultasCiclo();
    void AjustaBarraTitulo(bool fechavel);
    void CorPainelInicio(const QColor& cor);
    void AcrescentaMonitor(const QString& linha);
    void AcrescentaAviso(const QString& linha);
    /// Opens one of the grid's queries on a day and a line.
    void AbreGrade(db::TQuery& consulta, const FiltroGrade& filtro);
    bool TeclaF10(QKeyEvent* event);
    void EncerraThreads();
    /// Creates a reader thread for the selected line and enters the running state.
    void IniciaThread();
    /// Closes the line controller's connections and listening socket, whichever thread opened them.
    void FechaConexoesLinha();

    const platform::Clock& FRelogio;
    TEstatisticasLinha FEstatisticas;
    bool FExecutando = false;
    /// A renewal waits for the running thread to end before it starts the next.
    bool FRenovando = false;
    bool FMostrado = false;
    bool FEncerrando = false;
    std::atomic<bool> vMonitorar{false};
    /// Every reader thread this screen created that may still exist.
    QList<QPointer<TThreadLeitura>> FThreads;
};

}  // namespace station
