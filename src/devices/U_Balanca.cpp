#include "devices/U_Balanca.h"

#include "devices/U_RotinaBalanca_Texto.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace devices {
namespace {

constexpr int kMensagemRedePadrao = 25;   // network message length when none is configured
constexpr int kLimiteBufferRede = 200;    // what the network buffer keeps at most

/// Characters from a 1-based position, as the plant's programs cut fields: a position
/// before the first character counts as the first; past the end gives nothing.
QString Copia(const QString& s, int posicao, int quantidade) {
    if (quantidade <= 0) return {};
    if (posicao < 1) posicao = 1;
    if (posicao > s.size()) return {};
    return s.mid(posicao - 1, quantidade);
}

QString SemQuebras(const QString& s) {
    QString r = s;
    r.remove(u'\r');
    r.remove(u'\n');
    return r;
}

void RemovePrimeiro(QString& s, QChar c) {
    const qsizetype i = s.indexOf(c);
    if (i >= 0) s.remove(i, 1);
}

/// Indicators that write a sign in front of the digits ("E-015.000", "-   15.0") leave
/// it outside the configured field: a "-" before the field, blanks aside, makes the
/// reading negative rather than its magnitude.
bool SinalNegativoAntes(const QString& texto, int posicaoCampo) {
    for (qsizetype i = std::min<qsizetype>(posicaoCampo - 1, texto.size()) - 1; i >= 0; --i) {
        if (texto.at(i) == u' ') continue;
        return texto.at(i) == u'-';
    }
    return false;
}

}  // namespace

double TBalanca::FatorDecimais() const { return std::pow(10.0, FCasasDecimaisPeso); }

std::optional<double> TBalanca::ExtraiPeso(const QString& mensagem) const {
    const QString texto = SemQuebras(mensagem);
    QString numero = Copia(texto, FPosicaoInicioPeso, FTamanhoPeso);
    RemovePrimeiro(numero, u',');
    RemovePrimeiro(numero, u'.');
    QString checagem = numero;
    RemovePrimeiro(checagem, u'.');
    checagem.remove(u' ');
    // Only digits, blanks and one more dot make a weight; a sign or a letter does not.
    if (SomenteNumeros(numero) != checagem) return std::nullopt;
    double valor = 0;
    if (!TextoParaNumero(numero, valor)) return std::nullopt;
    if (SinalNegativoAntes(texto, FPosicaoInicioPeso)) valor = -valor;
    const double peso = valor / FatorDecimais();
    if (!std::isfinite(peso)) return std::nullopt;
    return peso;
}

bool TBalanca::InformaEstabilidade() const {
    if (FUtilizaProtocoloPrt1) return true;
    if (FUtilizaEstabilizacaoBalanca == 1) return FPosicaoCaracterEstabilizacao > 0 && !FCaracterPesoEstavel.isEmpty();
    return FUtilizaEstabilizacaoBalanca == 0 && FQuantidadeVerificacoesPeso > 0;
}

QString TBalanca::CaracterEstabilizacao(const QString& mensagem) const {
    return Copia(SemQuebras(mensagem), FPosicaoCaracterEstabilizacao, 1);
}

void TBalanca::processarString(const QVariant& mensagem) {
    FStringProcessada = false;
    FPesoLido = false;
    FPesoSobrecarga = false;
    const QString texto = mensagem.toString();
    if (FTamanhoBuffer > 0 && texto.size() != FTamanhoBuffer) {
        FPeso = FPesoAnterior;
        FPesoEstavel = FPesoEstavelAnterior;
        return;
    }
    try {
        const std::optional<double> lido = ExtraiPeso(texto);
        FPeso = lido.value_or(FPesoAnterior);
        if (FPeso == FPesoAnterior) {
            if (QuantidadeVezesPesoVerificado < std::numeric_limits<int32_t>::max()) ++QuantidadeVezesPesoVerificado;
        } else {
            QuantidadeVezesPesoVerificado = 0;
        }
        if (FUtilizaEstabilizacaoBalanca == 1 && CaracterEstabilizacao(texto) == FCaracterPesoEstavel)
            FPesoEstavel = true;
        else if (FUtilizaEstabilizacaoBalanca != 0)
            FPesoEstavel = false;
        else
            FPesoEstavel = QuantidadeVezesPesoVerificado >= FQuantidadeVerificacoesPeso;
        if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0) FPesoEstavel = false;
        if (FUtilizaProtocoloPrt1) FPesoEstavel = true;
        FPesoAnterior = FPeso;
        FPesoEstavelAnterior = FPesoEstavel;
        FStringProcessada = true;
        FPesoLido = lido.has_value();
        // Every place of the field a nine (blanks pad a real weight, "  9.999" is one).
        QString campo = Copia(SemQuebras(texto), FPosicaoInicioPeso, FTamanhoPeso);
        campo.remove(u'.');
        campo.remove(u',');
        FPesoSobrecarga = FPesoLido && !campo.isEmpty() && campo.count(u'9') == campo.size();
    } catch (...) {
        FPeso = FPesoAnterior;
        FPesoEstavel = FPesoEstavelAnterior;
    }
}

QString TBalanca::geraStringLeitura(const QString& recebido) {
    try {
        const int tamanho = FTamanhoBuffer == 0 ? kMensagemRedePadrao : FTamanhoBuffer;
        FStringSerial += recebido;
        if (FStringSerial.size() < tamanho) return {};
        QString mensagem;
        const qsizetype inicio = FCaracterInicioString >= 0 && FCaracterInicioString <= 0xFFFF
                                     ? FStringSerial.indexOf(QChar(static_cast<char16_t>(FCaracterInicioString)))
                                     : -1;
        if (inicio >= 0) {
            const qsizetype seguem = FStringSerial.size() - inicio - 1;
            if (tamanho <= 0) {
                // A negative length (bad configuration) yields nothing and consumes as far as it reaches.
                const qsizetype consumidos = inicio + 1 + tamanho;
                if (consumidos > 0) FStringSerial.remove(0, consumidos);
            } else if (seguem < tamanho) {
                FStringSerial.remove(0, inicio);  // the start character stays first
            } else {
                mensagem = FStringSerial.mid(inicio + 1, tamanho);
                FStringSerial.remove(0, inicio + 1 + tamanho);
            }
        }
        if (FStringSerial.size() > kLimiteBufferRede) FStringSerial.remove(0, FStringSerial.size() - kLimiteBufferRede);
        return mensagem;
    } catch (...) {
        FStringSerial.clear();
        return {};
    }
}

}  // namespace devices
