#include "labels/U_GeraEtiquetaProducao.h"

#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

namespace labels {

namespace {

// Created when the program starts and never freed: a job may still hold it while
// the program's statics are destroyed.
TFixCriticalSection* const gLockImpressao = new TFixCriticalSection;

std::atomic<int> gJobsEmAndamento{0};

}  // namespace

TFixCriticalSection& LockImpressao() { return *gLockImpressao; }

// ---------------------------------------------------------------------------
// Creation

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna,
                                             std::shared_ptr<TEtapasEtiqueta> etapas)
    : etiqueta(etq),
      FprocessoTerminado(std::make_shared<TTerminoEtiqueta>()),
      etapas_(etapas ? std::move(etapas) : criaEtapasPadrao()) {
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        // One pass: the quantity reaches the label through its parameters.
        etiqueta.qtdEtiquetas = 1;
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    const QString nome = etiqueta.dataBaseName.trimmed();
    dataBaseNameThread = nome.isEmpty() ? QStringLiteral("data_base") : nome;
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() = default;

std::shared_ptr<TTerminoEtiqueta> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                                                  std::shared_ptr<TEtapasEtiqueta> etapas) {
    auto* job = new TGeraEtiquetaTesteira(etq, etqInterna, std::move(etapas));
    std::shared_ptr<TTerminoEtiqueta> terminado = job->FprocessoTerminado;
    job->freeOnTerminate = true;
    // The end-of-run handler (and the freeing) belongs to the main thread, whoever asked.
    if (QCoreApplication::instance()) job->moveToThread(QCoreApplication::instance()->thread());
    ++gJobsEmAndamento;
    job->onTerminate = [](platform::TThread&) { --gJobsEmAndamento; };
    job->Start();
    return terminado;
}

bool TGeraEtiquetaTesteira::AguardaTodas(int ms) {
    QElapsedTimer relogio;
    relogio.start();
    while (gJobsEmAndamento.load() > 0) {
        if (relogio.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The run

void TGeraEtiquetaTesteira::Execute() {
    // Port jobs print one after another; spool jobs go alongside them.
    const bool porta = !etiqueta.usaSpoolImpressora;
    if (porta) LockImpressao().lock();
    bool impressa = true;
    try {
        IniciaProcesso();
        for (int i = 1; i <= etiqueta.qtdEtiquetas; ++i) {
            if (Terminated()) {
                impressa = false;
                break;
            }
            ProcessaCaixa(i);
            impressa = impressa && validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira);
        }
    } catch (...) {
        // An abort, or any failure no step handled, ends the request without a message.
        impressa = false;
    }
    if (porta) LockImpressao().unlock();
    // A caller that waits tells its line the truth: a label that never reached the
    // printer is no printed label.
    FprocessoTerminado->impressa.store(impressa);
    // Last, so that whoever sees it may start the next job at once.
    FprocessoTerminado->store(true);
    FprocessoTerminado->notify_all();
}

void TGeraEtiquetaTesteira::IniciaProcesso() {
    FprocessoTerminado->store(false);
    etiqueta.iteracaoEtiquetas = 0;
    if (etiqueta.BarraStatus) Sincroniza(&TGeraEtiquetaTesteira::IniciaBarraStatus);
    if (etiqueta.qtdEtiquetas <= 0) etiqueta.qtdEtiquetas = 1;
    if (etiqueta.BarraProgressao) Sincroniza(&TGeraEtiquetaTesteira::IniciaBarraProgressao);
}

void TGeraEtiquetaTesteira::ProcessaCaixa(int indice) {
    ++etiqueta.iteracaoEtiquetas;
    if (etiqueta.numeroCaixa.toUpper() != QLatin1StringView("ISENTO") &&
        (etiqueta.numeroCaixa.isEmpty() || indice > 1))
        etiqueta.numeroCaixa = GeraNumeroCaixaEtq();

    validouEtq = true;
    etiqueta.retornoValidacaoTesteira = true;
    if (etiqueta.validaTesteira) ValidaEtiqueta();
    if (validouEtq && etiqueta.geraLoteEntrada) {
        etiqueta.producao = 1;
        InsereLoteEntrada();
    }
    if (etiqueta.atualizaLoteAbate == 1) GravaLoteAbate();
    if (validouEtq && etiqueta.atualizaPrateleira && !OcupaPrateleira()) validouEtq = false;

    if (validouEtq && etiqueta.imprimeTesteira) {
        if (etiqueta.seta2ViaImpressa) MarcaSegundaVia(1);
        bool impresso = ImprimeLayout(false);
        if (impresso) impresso = ImprimeLayout(true);
        if (!impresso && etiqueta.seta2ViaImpressa) MarcaSegundaVia(0);
    }
    etiqueta.retornoValidacaoTesteira = validouEtq;

    // A request that names none of the caller's screen objects (the station's) needs no
    // trip to the main thread, which may be busy drawing.
    if (temObjetosDaTela()) {
        Sincroniza(&TGeraEtiquetaTesteira::AvancaBarraProgressao);
        Sincroniza(&TGeraEtiquetaTesteira::MostraContagemEtiquetas);
        Sincroniza(&TGeraEtiquetaTesteira::AtualizaRastreabilidade);
        Sincroniza(&TGeraEtiquetaTesteira::AtualizaResumo);
        Sincroniza(&TGeraEtiquetaTesteira::AtualizaPallet);
        Sincroniza(&TGeraEtiquetaTesteira::AtualizaSaldoProducao);
    }

    if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
        // The pause is the panel's time on screen: without a panel there is nothing to see,
        // and a caller waiting for the job (the line) would lose it on every box.
        if (etiqueta.pnlConfirmaPesagem) {
            Sincroniza(&TGeraEtiquetaTesteira::MostraConfirmaPesagem);
            Sleep(800);
            Sincroniza(&TGeraEtiquetaTesteira::OcultaConfirmaPesagem);
        }
    } else {
        etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
    }
}

/// A second copy is marked before printing and unmarked when the print fails; the
/// reason row stays either way.
void TGeraEtiquetaTesteira::MarcaSegundaVia(int valor) {
    db::TQuery q(dataBaseNameThread);
    q.setSql(QStringLiteral("UPDATE /*PRG #8214*/ TORVA_PCP.lote_entrada SET segunda_via = %1 "
                            "WHERE numero_caixa = :numero_caixa")
                 .arg(valor));
    q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
    q.execSql();
    if (valor != 1) return;
    q.setSql(QStringLiteral("INSERT /*PRG #8214*/ INTO TORVA_PCP.SEGUNDA_VIA "
                            "(ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO) "
                            "VALUES (:ID_LOTE_ENTRADA, :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)"));
    q.paramByName(QStringLiteral("ID_LOTE_ENTRADA")).setDataType(db::FieldType::Float);
    q.paramByName(QStringLiteral("ID_LOTE_ENTRADA"))
        .setValue(etiqueta.idLoteEntrada.isNull() ? db::Variant() : db::Variant(etiqueta.idLoteEntrada.toDouble()));
    q.paramByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA")).setDataType(db::FieldType::Float);
    q.paramByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA"))
        .setValue(etiqueta.idMotivoSegundaVia.isNull() ? db::Variant()
                                                       : db::Variant(etiqueta.idMotivoSegundaVia.toDouble()));
    q.paramByName(QStringLiteral("ESTACAO")).setAsString(etiqueta.nomeTerminal);
    q.execSql();
}

// ---------------------------------------------------------------------------
// Main-thread steps

bool TGeraEtiquetaTesteira::temObjetosDaTela() const {
    return etiqueta.BarraProgressao || etiqueta.BarraStatus || etiqueta.Q_Rastreabilidade || etiqueta.Q_Resumo ||
           etiqueta.Q_BuscaPallet || etiqueta.Q_SaldoProducao;
}

void TGeraEtiquetaTesteira::Sincroniza(void (TGeraEtiquetaTesteira::*passo)()) {
    Synchronize([this, passo] { (this->*passo)(); });
}

void TGeraEtiquetaTesteira::Mensagem(const QString& texto, int tamanhoFonte, bool somErro) {
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    Sincroniza(&TGeraEtiquetaTesteira::MostraMensagem);
}

void TGeraEtiquetaTesteira::IniciaBarraStatus() {
    if (!etiqueta.BarraStatus) return;
    etiqueta.BarraStatus->clearMessage();
    etiqueta.BarraStatus->showMessage(QStringLiteral("Etiquetas : 1 de ") + QString::number(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::IniciaBarraProgressao() {
    if (!etiqueta.BarraProgressao) return;
    etiqueta.BarraProgressao->setMinimum(0);
    etiqueta.BarraProgressao->setMaximum(etiqueta.qtdEtiquetas);
    etiqueta.BarraProgressao->setValue(0);
}

void TGeraEtiquetaTesteira::AvancaBarraProgressao() {
    if (etiqueta.BarraProgressao) etiqueta.BarraProgressao->setValue(etiqueta.BarraProgressao->value() + 1);
}

void TGeraEtiquetaTesteira::MostraContagemEtiquetas() {
    if (!etiqueta.BarraStatus) return;
    etiqueta.BarraStatus->showMessage(QStringLiteral("Etiquetas Impressas: ") +
                                      QString::number(etiqueta.iteracaoEtiquetas) + QStringLiteral(" de ") +
                                      QString::number(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::MostraMensagem() {
    if (etiqueta.mostraMensagem) etiqueta.mostraMensagem(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
    else qWarning().noquote() << mensagemSincronizada;
}

namespace {

void reabre(db::TQuery* q) {
    if (!q) return;
    q->close();
    q->open();
}

}  // namespace

void TGeraEtiquetaTesteira::AtualizaRastreabilidade() {
    try {
        reabre(etiqueta.Q_Rastreabilidade);
    } catch (...) {
    }
}

void TGeraEtiquetaTesteira::AtualizaResumo() {
    try {
        reabre(etiqueta.Q_Resumo);
    } catch (...) {
    }
}

void TGeraEtiquetaTesteira::AtualizaPallet() {
    try {
        reabre(etiqueta.Q_BuscaPallet);
    } catch (...) {
        mensagemSincronizada = QStringLiteral("Problemas com a impressão da Etiqueta Pallet!");
        tamanhoFonteMsg = 20;
        disparaSomErro = true;
        MostraMensagem();
    }
}

void TGeraEtiquetaTesteira::AtualizaSaldoProducao() {
    db::TQuery* q = etiqueta.Q_SaldoProducao;
    if (!q) return;
    try {
        const QString campo = QStringLiteral("CODIGO_PRODUTO");
        QString codigo;
        if (q->active() && !q->isEmpty() && q->hasField(campo)) codigo = q->fieldByName(campo).asString();
        q->close();
        q->open();
        if (!codigo.isEmpty()) {
            // Back to the product the operator was looking at; the first row when it is gone.
            for (q->first(); !q->eof(); q->next())
                if (q->fieldByName(campo).asString() == codigo) break;
            if (q->eof()) q->first();
        }
        if (q->isEmpty()) q->close();
    } catch (...) {
    }
}

void TGeraEtiquetaTesteira::MostraConfirmaPesagem() {
    if (!etiqueta.pnlConfirmaPesagem) return;
    etiqueta.pnlConfirmaPesagem->setVisible(true);
    etiqueta.pnlConfirmaPesagem->repaint();
}

void TGeraEtiquetaTesteira::OcultaConfirmaPesagem() {
    if (etiqueta.pnlConfirmaPesagem) etiqueta.pnlConfirmaPesagem->hide();
}

// ---------------------------------------------------------------------------
// The steps themselves: validation in U_GeraEtiquetaProducao_Validacao.cpp, the box
// record in U_GeraEtiquetaProducao_LoteEntrada.cpp and U_GeraEtiquetaProducao_Prateleira.cpp.

std::shared_ptr<TEtapasEtiqueta> criaEtapasPadrao() { return std::make_shared<TEtapasEtiqueta>(); }

}  // namespace labels
