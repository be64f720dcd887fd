#pragma once
// What one weighing window makes of the scale's readings: the reading that weighs the
// box, and the figures of the window the plant keeps with the box (how many readings
// came, how many were stable, what was kept and why).
//
// Where the plant asks for stable weights only, a moving, negative, zero or overloaded
// reading never weighs a box: a window without a stable reading weighs nothing. Else
// the last reading with a weight weighs the box, stable or not.
// QtCore only; used by the reader thread alone.
#include "platform/clock/DateTime.h"

#include <QString>
#include <optional>

namespace devices {

struct TLeituraBalanca {
    QString bruto;  // the message as received
    QString texto;  // the weight as the reading wrote it (kg)
    double peso = 0;
    bool estavel = false;
    bool sobrecarga = false;
};

enum class TResultadoPesagem {
    Estavel,         // a stable reading weighs the box
    Instavel,        // a reading not known stable weighs it (stable weights not asked)
    NaoEstabilizou,  // readings with a weight came, none a stable weight
    SemLeitura,      // no reading with a weight came
};

/// The outcome as the plant's weighing table holds it.
QString CodigoResultado(TResultadoPesagem resultado);

class TJanelaPesagem {
public:
    /// `textoSobrecarga`: what the indicator sends instead of a weight when overloaded (empty: none).
    TJanelaPesagem(bool somenteEstavel, QString textoSobrecarga);

    /// One message received in the window; `leitura` without a value: it carried no weight.
    /// `repetida`: the same message decoded again, not counted as a reading of its own.
    void Leitura(const QString& bruto, std::optional<TLeituraBalanca> leitura, bool repetida = false);
    void Abre(const platform::DateTime& inicio) { FInicio = inicio; }
    void Fecha(const platform::DateTime& fim) { FFim = fim; }

    bool SomenteEstavel() const { return FSomenteEstavel; }
    int Leituras() const { return FLeituras; }
    int Estaveis() const { return FEstaveis; }
    const platform::DateTime& Inicio() const { return FInicio; }
    const platform::DateTime& Fim() const { return FFim; }
    /// The reading that weighs the box; none: the box has no weight.
    const std::optional<TLeituraBalanca>& Mantida() const { return FMantida; }
    /// The reading the plant records: the kept one, or else the last one refused.
    const std::optional<TLeituraBalanca>& Registrada() const { return FMantida ? FMantida : FRecusada; }
    TResultadoPesagem Resultado() const;
    /// For the monitor log, when no reading weighs the box: why.
    QString MotivoSemPeso() const;

private:
    bool Aceita(const TLeituraBalanca& l) const;

    bool FSomenteEstavel;
    QString FTextoSobrecarga;
    int FLeituras = 0;
    int FEstaveis = 0;
    platform::DateTime FInicio, FFim;
    std::optional<TLeituraBalanca> FMantida, FRecusada;
};

}  // namespace devices
