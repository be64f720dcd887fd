#pragma once
// The label request and the label job: a request record copied into a thread of its
// own, which numbers, validates, records and prints each box and frees itself.
#include "platform/clock/Clock.h"
#include "platform/clock/DateTime.h"
#include "platform/db/Variant.h"
#include "platform/thread/Thread.h"

#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace db {
class TQuery;
}

namespace labels {

/// The job's weights and tares are 80-bit floats, as the plant's systems compute them.
using Extended = long double;

/// Pieces of a box that come from one slaughter lot.
class TLoteAbate {
public:
    db::Variant idLoteAbate;
    db::Variant quantidadePeca;
};

/// A string list whose items carry a slaughter-lot share (the item's text is not used).
struct TItemLoteAbate {
    QString texto;
    std::unique_ptr<TLoteAbate> objeto;
};
using TListaLoteAbate = std::vector<TItemLoteAbate>;

/// One label request. References point at the caller's objects: the job touches the
/// visual ones only on the main thread, and reads the two queries itself.
struct TEtiqueta {
    QPointer<QProgressBar> BarraProgressao;                 //  1
    QPointer<QStatusBar> BarraStatus;                       //  2
    db::TQuery* Q_Rastreabilidade = nullptr;                //  3
    db::TQuery* Q_Resumo = nullptr;                         //  4
    db::TQuery* Q_BuscaPallet = nullptr;                    //  5
    db::TQuery* Q_SaldoProducao = nullptr;                  //  6
    int iteracaoEtiquetas = 0;                              //  7 job output
    bool geraLoteEntrada = false;                           //  8
    bool geraProducaoAutomatica = false;                    //  9
    bool validaTesteira = false;                            // 10
    bool seta2ViaImpressa = false;                          // 11
    db::Variant idMotivoSegundaVia;                         // 12
    bool validaPcPrdRastreabilidade = false;                // 13
    bool atualizaPrateleira = false;                        // 14
    bool usaSpoolImpressora = false;                        // 15
    bool imprimeTesteira = false;                           // 16
    bool utilizaRendimento = false;                         // 17
    bool OrdemProducaoGenerica = false;                     // 18
    bool retornoValidacaoTesteira = false;                  // 19 job output
    int qtdEtiquetas = 0;                                   // 20
    bool validaQtdMinima = false;                           // 21
    int qtdPcMinima = 0;                                    // 22
    bool validaQtdMaxima = false;                           // 23
    int qtdPcMaxima = 0;                                    // 24
    bool validaPesoMinimoMaximo = false;                    // 25
    Extended pesoMinimo = 0;                                // 26
    Extended pesoMaximo = 0;                                // 27
    bool ImprimePallet = false;                             // 28
    double PreEtiquetaID = 0;                               // 29
    double PreEtiquetaQtdePecas = 0;                        // 30
    QString PreEtiquetasLeitura;                            // 31
    db::Variant idLoteEntradaGerado;                        // 32 job output
    QString origemProcessoLinha;                            // 33
    QString operacaoProcessoTela;                           // 34
    double sequencialProduto = 0;                           // 35
    QString codigoProduto;                                  // 36
    QString unidadeMedidaProduto;                           // 37
    QString tipoPrateleira;                                 // 38
    QString portaImpressora;                                // 39
    int qtdPC = 0;                                          // 40
    bool validaTara = false;                                // 41
    Extended tara = 0;                                      // 42
    Extended taraEmbalagem = 0;                             // 43
    Extended taraCaixa = 0;                                 // 44
    bool validaPeso = false;                                // 45
    Extended pesoLiquido = 0;                               // 46
    Extended pesoBruto = 0;                                 // 47
    platform::DateTime dataProducao;                        // 48
    platform::DateTime dataImpressa;                        // 49
    bool validarDataValidade = false;                       // 50
    platform::DateTime dataValidade;                        // 51
    db::Variant dataAbate;                                  // 52
    db::Variant dataCongelamento;                           // 53
    db::Variant sexo;                                       // 54
    int producao = 0;                                       // 55
    int reimpressao = 0;                                    // 56
    int reprocessamento = 0;                                // 57
    int reclassificacao = 0;                                // 58
    double tipoMovimento = 0;                               // 59
    QString especieMovimento;                               // 60
    QString numeroCaixa;                                    // 61 job output when generated
    QString codigoSif;                                      // 62
    double numeroLote = 0;                                  // 63
    double idParametroLote = 0;                             // 64
    db::Variant idLocalProducao;                            // 65
    db::Variant tipoEmbalagem;                              // 66
    db::Variant idOrdemVenda;                               // 67
    db::Variant idTabelaPcp;                                // 68
    db::Variant idItemTabelaPcp;                            // 69
    db::Variant idLoteAnteriorRep;                          // 70
    QString cracha;                                         // 71
    db::Variant idCarcacaPesagem;                           // 72
    db::Variant idLoteEntrada;                              // 73
    int banda = 0;                                          // 74
    Extended idLinhaProducao = 0;                           // 75
    db::Variant codigoEmpresa;                              // 76
    bool validaIdiomaProduto = false;                       // 77
    db::Variant idIdioma;                                   // 78
    double idLayoutImpressao = 0;                           // 79
    double idLayoutImpressaoSecundaria = 0;                 // 80
    bool imprimeCodigoFabricaCodBar = false;                // 81
    QString codigoFabricaCodBar;                            // 82
    QString sqlFixaImpressao;                               // 83
    db::Variant codigoCliente;                              // 84
    db::Variant codigoProdutoSimilar;                       // 85
    db::Variant sequencialProdutoSimilar;                   // 86
    db::Variant idPallet;                                   // 87
    db::Variant idGancheira;                                // 88
    qint16 atualizaLoteAbate = 0;                           // 89
    QString nomeTerminal;                                   // 90
    std::shared_ptr<TListaLoteAbate> listaLoteAbate;        // 91 handed over to the job
    double pesoPadraoReal = 0;                              // 92
    bool utilizaProcessoProducao = false;                   // 93
    double idProcesso = 0;                                  // 94
    QString agruparProcesso;                                // 95
    QPointer<QWidget> pnlConfirmaPesagem;                   // 96
    QPointer<QTimer> TimerConfirmaPesagem;                  // 97
    double qtdeVara = 0;                                    // 98
    double idRecipienteIndustrial = 0;                      // 99
    double taraTotalVara = 0;                               // 100
    double pesoRecipiente = 0;                              // 101
    db::TQuery* Q_EtiquetaInterna = nullptr;                // 102
    QString rastreabilidade;                                // 103
    db::TQuery* Q_ParametrosAdicionais = nullptr;           // 104
    bool etiquetaInterna = false;                           // 105
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;  // 106
    QString dataBaseName;                                   // 107
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;  // 108
    QString codigoBarrasEtiquetaInterna;                    // 109
    db::Variant idRecepcaoOrigem;                           // 110
    db::Variant idRastreioOrigem;                           // 111
    /// Not the plant's: told, on the job's thread, each label text that reached the
    /// printer, as it was sent (the station keeps them for the operator to see).
    std::function<void(const QString&)> aoEnviarTexto;
    /// Not the plant's: shows the operator a message and waits for the answer (main
    /// thread): its text, font size and whether the error sound plays. The requester's
    /// own screen; a request without one leaves the message in the log.
    std::function<void(const QString& texto, int tamanhoFonte, bool somErro)> mostraMensagem;
    /// Not the plant's: the clock that dates a print file whose plain name is taken (the
    /// requester's own); it must outlive the job.
    const platform::Clock* relogio = &platform::systemClock();
};

class TGeraEtiquetaTesteira;

/// What a job leaves for a caller that waits on it: the finished flag itself (set last)
/// and whether every box of the request went through with its label printed (or with
/// no label asked for). Shared, so it outlives the job that frees itself.
struct TTerminoEtiqueta : std::atomic<bool> {
    std::atomic<bool> impressa{false};
};

/// The validation and box-record steps of a job, one seam each, so that tests can
/// decide them.
class TEtapasEtiqueta {
public:
    virtual ~TEtapasEtiqueta() = default;
    /// Leaves job.validouEtq false (after showing why) when the box must not go on.
    virtual void ValidaEtiqueta(TGeraEtiquetaTesteira& job);
    /// Writes the box record with its companions as one unit. A failure is shown, the
    /// box undone ("05-") and the job aborted.
    virtual void InsereLoteEntrada(TGeraEtiquetaTesteira& job);
    /// Adds the box's pieces per slaughter lot and frees the request's list. A failure
    /// is shown, the box undone ("06-") and the job aborted.
    virtual void GravaLoteAbate(TGeraEtiquetaTesteira& job);
    /// Puts the box on the next shelf slot. False when the shelf statement failed; the
    /// box has then been undone ("01-"). A box that finds no free slot is still true.
    virtual bool OcupaPrateleira(TGeraEtiquetaTesteira& job);
    virtual void MarcaRegistroAbateImpresso(TGeraEtiquetaTesteira& job, const TEtiqueta& etq);
    /// Takes the box back (its slot, its record with everything pointing at it, the
    /// reprocessing of the box it replaced) as one unit; its log row stays, without the
    /// box. Its own failures propagate.
    virtual void DesfazLoteEntrada(TGeraEtiquetaTesteira& job, const QString& motivo);
};

/// The pieces still available to an order item from the raw material traced into its
/// order: parameters CODIGO_PRODUTO and ID_ITEM_TABELA_PCP, column QUANTIDADE_PC_RESTANTE.
const QStringList& SqlPecasRestantes();

/// The steps a job uses when its creator names none.
std::shared_ptr<TEtapasEtiqueta> criaEtapasPadrao();

/// The global print lock: jobs that print through ports run one after another. Padded
/// so that the lock shares no cache line with other data.
class TFixCriticalSection {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
    [[maybe_unused]] char FDummy[96] = {};
};
TFixCriticalSection& LockImpressao();

class TGeraEtiquetaTesteira : public platform::TThread {
    Q_OBJECT
public:
    /// Starts a job for a request; it runs at once and frees itself when done. The caller
    /// keeps the returned flag (it outlives the job), never the job.
    static std::shared_ptr<TTerminoEtiqueta> CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                                      std::shared_ptr<TEtapasEtiqueta> etapas = {});
    /// Waits on the main thread, serving the jobs' main-thread steps, until every job
    /// started by CriarEtq has ended. False when some job is still running after ms.
    static bool AguardaTodas(int ms);

    /// A job that is not started, for running its steps on the calling thread.
    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna, std::shared_ptr<TEtapasEtiqueta> etapas = {});
    ~TGeraEtiquetaTesteira() override;

    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    std::shared_ptr<TTerminoEtiqueta> FprocessoTerminado;
    TLoteAbate* loteAbate = nullptr;  // present in the record, not used by the job

    QString GeraNumeroCaixaEtq();
    /// Prints the primary layout, or the secondary one; true when printed (or no secondary).
    bool ImprimeLayout(bool secundaria);
    /// Field layouts through a port; true on failure.
    bool EnviaArquivoPorta(const QString& arquivo, const QString& porta);
    /// Field layouts through a spool job; 0 on success, else the error code.
    int EnviaArquivoSpool(const QString& arquivo, const QString& impressora);

    /// Shows a message on the main thread and waits for the operator.
    void Mensagem(const QString& texto, int tamanhoFonte, bool somErro);

    // The seams of the validation and box-record steps.
    void ValidaEtiqueta() { etapas_->ValidaEtiqueta(*this); }
    void InsereLoteEntrada() { etapas_->InsereLoteEntrada(*this); }
    void GravaLoteAbate() { etapas_->GravaLoteAbate(*this); }
    bool OcupaPrateleira() { return etapas_->OcupaPrateleira(*this); }
    void MarcaRegistroAbateImpresso(const TEtiqueta& etq) { etapas_->MarcaRegistroAbateImpresso(*this, etq); }
    void DesfazLoteEntrada(const QString& motivo) { etapas_->DesfazLoteEntrada(*this, motivo); }

    // Main-thread steps (run through Synchronize).
    void IniciaBarraStatus();
    void IniciaBarraProgressao();
    void AvancaBarraProgressao();
    void MostraContagemEtiquetas();
    void MostraMensagem();
    void AtualizaRastreabilidade();
    void AtualizaResumo();
    void AtualizaPallet();
    void AtualizaSaldoProducao();
    void MostraConfirmaPesagem();
    void OcultaConfirmaPesagem();

protected:
    void Execute() override;

private:
    void IniciaProcesso();
    void ProcessaCaixa(int indice);
    void MarcaSegundaVia(int valor);
    bool ImprimeLayoutZPL(double idLayout, const QString& sqlLayout);
    bool ImprimeLayoutCampos(double idLayout, const QString& descricao, const db::Variant& ativo,
                             const QString& sqlLayout);
    void Sincroniza(void (TGeraEtiquetaTesteira::*passo)());
    bool temObjetosDaTela() const;

    std::shared_ptr<TEtapasEtiqueta> etapas_;
};

}  // namespace labels
