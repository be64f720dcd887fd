// The cycle's decisions, free of queries and devices.
#include "station/U_ProducaoAutomatizada_Regras.h"

#include "platform/Error.h"
#include "session/U_Peso.h"

#include <QLocale>
#include <cmath>

namespace station {

using session::PesoIgual;
using session::PesoMaior;
using session::PesoMenor;

// Decides from plain values what to do with a box: splits the line's string into fields, checks
// pieces and weight, works out tares, and settles lot changes and samples. Decodifica yields
// texts; PesoEmKg, NumeroOuZero and CodigoProdutoDaLinha convert such texts, each with its own
// answer to bad input. Nothing is stored between calls. Product and lot weight limits are compared
// through PesoIgual, PesoMaior and PesoMenor, not with plain operators.
TStringLinha TStringLinha::Decodifica(const QString& linha) {
    TStringLinha s;
    // Positions 21 and 24 are not read. A line that is too short gives empty fields, not an error.
    s.produto = linha.mid(0, 9);
    s.preEtiqueta = linha.mid(9, 10);
    s.temperatura = linha.mid(19, 1);
    s.tipoLinha = linha.mid(20, 1);
    s.pecas = linha.mid(22, 2);
    s.peso = linha.mid(25);
    // Must be tested before the "g" is removed below: "1250g" sets the flag and leaves "1250",
    // while "1250" alone does not set it.
    s.pesoEmGramas = s.peso.endsWith(u'g') && SoDigitos(s.peso.chopped(1));
    const qsizetype g = s.peso.indexOf(u'g');
    if (g >= 0) s.peso.remove(g, 1);
    return s;
}

// Only 0 to 9 count: signs, spaces and other scripts' digits fail, and so does an empty text.
bool SoDigitos(const QString& texto) {
    if (texto.isEmpty()) return false;
    for (QChar c : texto)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Drops leading zeros: "000001234" gives "1234". Anything but digits, or a number beyond 64 bits,
// gives an empty text.
QString CodigoProdutoDaLinha(const QString& posicoes) {
    const QString t = posicoes.trimmed();
    if (!SoDigitos(t)) return {};
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? QString::number(n) : QString();
}

std::optional<double> PesoEmKg(const QString& gramas) {
    bool ok = false;
    QString t = gramas.trimmed();
    const double v = t.replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v / 1000.0;
}

// Zero is also the answer for bad text, so callers cannot tell the two apart.
qint64 NumeroOuZero(const QString& texto) {
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

platform::DateTime DiaProducao(platform::DateTime servidor, const QString& horaInicioDia,
                               const QString& horaTransacao) {
    platform::DateTime dia = servidor.dateOnly();
    // The hours are compared as text, so both need the same zero-padded format. With a day
    // starting at "06:00", "05:30" belongs to the previous day.
    if (!horaInicioDia.isEmpty() && horaTransacao < horaInicioDia) dia = dia - 1.0;
    return dia;
}

std::optional<QString> OrigemDoProcesso(const QString& tipoProcesso) {
    if (tipoProcesso == QLatin1StringView("D")) return QStringLiteral("P");
    for (const char* l : {"E", "M", "I", "T"})
        if (tipoProcesso == QLatin1StringView(l)) return tipoProcesso;
    return std::nullopt;
}

// Each missing limit is replaced on its own: with both at 0, a gross weight of 10 gives 7 to 17.
TFaixaPeso FaixaPeso(double limiteMinimo, double limiteMaximo, double pesoBruto) {
    return {limiteMinimo > 0 ? limiteMinimo : pesoBruto * 0.7, limiteMaximo > 0 ? limiteMaximo : pesoBruto * 1.7};
}

QString VerificaPecas(double pecas, double minimo, double maximo) {
    if (pecas < minimo) return kErro0011;
    if (pecas > maximo) return kErro0012;
    return {};
}

TResultadoPeso VerificaPeso(double peso, const TProdutoPeso& p) {
    TResultadoPeso r;
    r.pesoGravar = peso;
    // A standard-weight product is recorded at its nominal weight: 10.2 measured against 10 with
    // 0.3 allowed records 10 and keeps 10.2 in pesoPadraoReal. Outside the range the measured
    // weight stays, with the error.
    if (p.pesoPadrao) {
        r.pesoPadraoReal = peso;
        const double minimo = p.pesoLiquido - p.variacaoMinima;
        const double maximo = p.pesoLiquido + p.variacaoMaxima;
        if (!PesoMenor(peso, minimo) && !PesoMaior(peso, maximo)) r.pesoGravar = p.pesoLiquido;
        else r.erro = kErro0015;
        return r;
    }
    if (PesoMenor(peso, p.pesoMinimo)) r.erro = kErro0008;
    else if (PesoMaior(peso, p.pesoMaximo)) r.erro = kErro0009;
    return r;
}

// Product values take precedence over plant values. With taraTotal 2.0, packaging 0.5 and plastic
// 0.2, the difference is 0.3 and pTara becomes 1.7, before carretilha and gancheira are added.
TTara CalculaTara(const TEntradaTara& e) {
    TTara t;
    double diferenca = 0;
    if (e.embalagemPlastica) {
        t.pesoEmbalagemAgregado = e.pesoEmbalagemPlastica;
        t.taraAgregada = e.pesoEmbalagem;
        diferenca = e.pesoEmbalagem - t.pesoEmbalagemAgregado;
    }
    const double base = e.taraEmbalagemPrg > 0 ? e.taraEmbalagemPrg : e.taraTotal;
    t.pTara = base - diferenca;
    if (e.classificacaoCCO) {
        t.carretilha = e.taraCarretilhaProduto > 0 ? e.taraCarretilhaProduto : e.taraCarretilhaPlanta;
        if (e.utilizaGancheira)
            t.gancheira = e.taraGancheiraProduto > 0 ? e.taraGancheiraProduto : e.taraGancheiraPlanta;
    }
    t.pTara = t.pTara + t.carretilha + t.gancheira;
    return t;
}

double Arredonda(double v, int casas) {
    const double f = std::pow(10.0, casas);
    // The nudge keeps 0.1 + 0.2 style binary error from pushing a half the wrong way.
    return std::round(v * f + (v >= 0 ? 1e-9 : -1e-9)) / f;
}

// Takes out what CalculaTara added and puts the packaging back: 1.7 - 0.2 + 0.5 gives 2.0.
// Rounding after each subtraction keeps binary error from building up.
double TaraEtiqueta(double pTara, double carretilha, double gancheira, double embalagemAgregado, double taraAgregada) {
    double t = Arredonda(Arredonda(pTara, 3) - Arredonda(carretilha, 3), 3);
    t = Arredonda(t - Arredonda(gancheira, 3), 3);
    t = Arredonda(t - Arredonda(embalagemAgregado, 3), 3);
    return t + taraAgregada;
}

double ArredondaPar(double v) { return std::nearbyint(v); }  // default rounding mode: to nearest, ties to even

QString FormataKg(double v) {
    QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l.toString(v, 'f', 2);
}

// Being over the weight limit ends the lot only once its samples are complete; too long a stop
// ends it regardless.
bool PermaneceNoLote(const TLoteAtual& lote, double pesoCaixa) {
    const double total = lote.totalPesoLiquido + pesoCaixa;
    return (!PesoMaior(total, lote.pesoLimite) || lote.totalAmostras != lote.qtdAmostras) &&
           !(lote.diasDesdeUltimaCaixa > lote.tempoParada);
}

TAmostra SelecionaAmostra(const TColeta& c, const TEntradaAmostra& e) {
    if (c.primeira && e.sequencia == 1) return TAmostra::Seleciona;
    const double previsto = e.pesoProduzido + e.media;
    if (c.ultima && (PesoIgual(previsto, e.pesoLimite) || !PesoMenor(previsto, e.quantidadeProduzir))) return TAmostra::Seleciona;
    if (!c.aleatoria) return TAmostra::NaoRealizada;
    // Counts the steps between samples: 3 random ones plus first and last give 4, so a limit of
    // 1000 makes a step of 250.
    const int n = c.qtdeCaixaColeta + (c.primeira ? 1 : 0) + (c.ultima ? 1 : 0) - 1;
    // One sample and neither first nor last box: nothing to space out, no box is chosen.
    if (n <= 0) return TAmostra::Nao;
    const double passo = ArredondaPar(e.pesoLimite / n);
    // The first box's sample is left out of the count. With only that one taken, k is 1 and the
    // next is due at 250; with two taken, at 500.
    const int k = e.amostrasAutomaticas - (c.primeira ? 1 : 0) + 1;
    const double limiar = k > 1 ? k * passo : passo;
    return ArredondaPar(e.pesoProduzido) >= limiar ? TAmostra::Seleciona : TAmostra::Nao;
}

bool UltimaEtiquetaLote(int qtdAmostras, int totalAmostras, double pesoProduzido, double media,
                        double quantidadeProduzir) {
    return qtdAmostras == totalAmostras || !PesoMenor(pesoProduzido + media, quantidadeProduzir);
}

// With "00.000", 1234 is padded to "01234" and gives "01.234". Digits beyond the pattern are kept
// in front: 12345678 gives "12345.678".
QString FormataNumero(qint64 n, const QString& formato) {
    int zeros = 0;
    for (QChar c : formato)
        if (c == u'0') ++zeros;
    QString digitos = QString::number(n);
    if (digitos.size() < zeros) digitos = QString(zeros - digitos.size(), u'0') + digitos;
    // Literal characters stay where the pattern has them; digits fill the placeholders from the right.
    QString r;
    qsizetype d = digitos.size();
    for (qsizetype i = formato.size() - 1; i >= 0; --i) {
        const QChar c = formato.at(i);
        if (c == u'0' || c == u'#') {
            if (d > 0) r.prepend(digitos.at(--d));
        } else {
            r.prepend(c);
        }
    }
    if (d > 0) r.prepend(digitos.left(d));
    return r;
}

}  // namespace station
