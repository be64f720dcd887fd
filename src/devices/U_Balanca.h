#pragma once
// The scale message decoder: cuts the weight out of a scale's message, scales it by
// its implied decimals and decides whether it is stable; for network scales it also
// reassembles fixed-length messages from the received stream.
//
// One decoder belongs to one reader thread and is used only there. It never raises:
// an unreadable message leaves the previous weight in place (it still counts towards
// stability), and PesoLido tells whether the last message carried a weight of its own.
// QtCore only.
#include "platform/clock/DateTime.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace devices {

class TBalanca {
public:
    TBalanca() = default;

    /// Decodes one message (text) into Peso, PesoEstavel and StringProcessada.
    void processarString(const QVariant& mensagem);
    /// Appends received text and returns the next complete message, or an empty text.
    QString geraStringLeitura(const QString& recebido);

    int16_t PosicaoCaracterEstabilizacao() const { return FPosicaoCaracterEstabilizacao; }
    void setPosicaoCaracterEstabilizacao(int16_t v) { FPosicaoCaracterEstabilizacao = v; }
    QString CaracterPesoEstavel() const { return FCaracterPesoEstavel; }
    void setCaracterPesoEstavel(const QString& v) { FCaracterPesoEstavel = v; }
    int16_t PosicaoInicioPeso() const { return FPosicaoInicioPeso; }
    void setPosicaoInicioPeso(int16_t v) { FPosicaoInicioPeso = v; }
    int16_t TamanhoPeso() const { return FTamanhoPeso; }
    void setTamanhoPeso(int16_t v) { FTamanhoPeso = v; }
    int16_t CasasDecimaisPeso() const { return FCasasDecimaisPeso; }
    void setCasasDecimaisPeso(int16_t v) { FCasasDecimaisPeso = v; }
    int16_t UtilizaEstabilizacaoBalanca() const { return FUtilizaEstabilizacaoBalanca; }
    void setUtilizaEstabilizacaoBalanca(int16_t v) { FUtilizaEstabilizacaoBalanca = v; }
    int16_t QuantidadeVerificacoesPeso() const { return FQuantidadeVerificacoesPeso; }
    void setQuantidadeVerificacoesPeso(int16_t v) { FQuantidadeVerificacoesPeso = v; }
    double Peso() const { return FPeso; }
    /// The last message's own weight field was decoded; false when Peso is a carried-over value.
    bool PesoLido() const { return FPesoLido; }
    bool PesoEstavel() const { return FPesoEstavel; }
    /// The last message's weight field is all nines: the indicator's overload pattern.
    bool PesoSobrecarga() const { return FPesoSobrecarga; }
    /// Whether this configuration can ever call a weight stable: a stability character at a
    /// position, a count of equal readings, or a protocol whose weights are all stable.
    bool InformaEstabilidade() const;
    bool StringProcessada() const { return FStringProcessada; }
    void setStringProcessada(bool v) { FStringProcessada = v; }
    bool UtilizaProtocoloPrt1() const { return FUtilizaProtocoloPrt1; }
    void setUtilizaProtocoloPrt1(bool v) { FUtilizaProtocoloPrt1 = v; }
    int16_t ProtocoloCapturaPeso() const { return FProtocoloCapturaPeso; }
    void setProtocoloCapturaPeso(int16_t v) { FProtocoloCapturaPeso = v; }
    int32_t CaracterInicioString() const { return FCaracterInicioString; }
    void setCaracterInicioString(int32_t v) { FCaracterInicioString = v; }
    platform::DateTime UltimaLeituraBalanca() const { return FUltimaLeituraBalanca; }
    void setUltimaLeituraBalanca(platform::DateTime v) { FUltimaLeituraBalanca = v; }
    int16_t TamanhoBuffer() const { return FTamanhoBuffer; }
    void setTamanhoBuffer(int16_t v) { FTamanhoBuffer = v; }
    int16_t FormaEnvioPeso() const { return FFormaEnvioPeso; }
    void setFormaEnvioPeso(int16_t v) { FFormaEnvioPeso = v; }
    int16_t PosicaoInicioIndicadorPesagem() const { return FPosicaoInicioIndicadorPesagem; }
    void setPosicaoInicioIndicadorPesagem(int16_t v) { FPosicaoInicioIndicadorPesagem = v; }
    int16_t TamanhoIndicadorPesagem() const { return FTamanhoIndicadorPesagem; }
    void setTamanhoIndicadorPesagem(int16_t v) { FTamanhoIndicadorPesagem = v; }

    /// What the network buffer holds (never more than 200 characters after a call).
    const QString& StringSerial() const { return FStringSerial; }
    /// Forgets what the network buffer holds, so that no message is made of older bytes.
    void LimpaStringSerial() { FStringSerial.clear(); }

private:
    /// The message's weight, or nothing when its field is unreadable.
    std::optional<double> ExtraiPeso(const QString& mensagem) const;
    QString CaracterEstabilizacao(const QString& mensagem) const;
    double FatorDecimais() const;

    int16_t FPosicaoCaracterEstabilizacao = 0;
    QString FCaracterPesoEstavel;
    int16_t FPosicaoInicioPeso = 0;
    int16_t FTamanhoPeso = 0;
    int16_t FCasasDecimaisPeso = 0;
    int16_t FUtilizaEstabilizacaoBalanca = 0;
    int16_t FQuantidadeVerificacoesPeso = 0;
    double FPesoAnterior = 0;
    [[maybe_unused]] double FPesoAnteriorChecagem = 0;  // kept at 0
    double FPeso = 0;
    bool FPesoLido = false;
    bool FPesoSobrecarga = false;
    bool FPesoEstavel = false;
    bool FStringProcessada = false;
    bool FPesoEstavelAnterior = false;
    bool FUtilizaProtocoloPrt1 = false;
    int16_t FProtocoloCapturaPeso = 0;
    QString FStringSerial;
    int32_t FCaracterInicioString = 0;
    platform::DateTime FUltimaLeituraBalanca;
    int16_t FTamanhoBuffer = 0;
    int16_t FFormaEnvioPeso = 0;
    int16_t FPosicaoInicioIndicadorPesagem = 0;
    int16_t FTamanhoIndicadorPesagem = 0;

public:
    // Public as the reader thread and its tests read them.
    int32_t QuantidadeVezesPesoVerificado = 0;
    int32_t QuantidadeChecagemPeso = 0;
    double vSeqPesagemAnterior = 0;
};

}  // namespace devices
