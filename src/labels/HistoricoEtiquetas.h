#pragma once
// The labels a station sent lately, as the printer received them, for the operator to
// see again: a bounded memory filled by the label jobs' threads, read by the screen.
#include "platform/clock/DateTime.h"

#include <QString>
#include <deque>
#include <mutex>
#include <optional>

namespace labels {

enum class TipoEtiquetaEnviada { Caixa, Erro };

struct TEtiquetaEnviada {
    /// The text as it left for the printer (ZPL, or the field layout's lines).
    QString texto;
    TipoEtiquetaEnviada tipo = TipoEtiquetaEnviada::Caixa;
    /// The box's pre-label as the line read it (empty when it had none).
    QString preEtiqueta;
    /// The box number printed (a box's label) or what the error label carries.
    QString numeroCaixa;
    /// The station log row the label belongs to (ID_PRODUCAO_AUTOMATICA; 0: unknown).
    qint64 idProducaoAutomatica = 0;
    platform::DateTime quando;
    /// Order of arrival, from 1: tells a reader that the label it shows was replaced.
    quint64 sequencia = 0;

    /// The text holds a ZPL label ("^XA"): drawn rather than shown as text.
    bool ehZPL() const;
};

class THistoricoEtiquetas {
public:
    static constexpr int kCapacidade = 300;
    /// A text longer than this is kept cut: no label of a plant comes near it, and the
    /// memory stays bounded whatever a layout produces.
    static constexpr qsizetype kTamanhoMaximoTexto = 64 * 1024;

    explicit THistoricoEtiquetas(int capacidade = kCapacidade);

    /// Any thread. The oldest label goes when the history is full.
    void Registra(TEtiquetaEnviada etiqueta);
    /// The last label of a kind, also when newer labels of the other kind pushed it out.
    std::optional<TEtiquetaEnviada> Ultima(TipoEtiquetaEnviada tipo) const;
    /// The newest label of a station log row still held.
    std::optional<TEtiquetaEnviada> DoRegistro(qint64 idProducaoAutomatica) const;
    int Quantidade() const;
    /// The sequence of the newest label (0: none yet).
    quint64 Versao() const;

private:
    mutable std::mutex FMutex;
    const size_t FCapacidade;
    std::deque<TEtiquetaEnviada> FEtiquetas;
    std::optional<TEtiquetaEnviada> FUltimaCaixa, FUltimoErro;
    quint64 FSequencia = 0;
};

}  // namespace labels
