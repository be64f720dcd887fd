#include "labels/zpl/Gs1.h"

#include <memory>
#include <optional>
#include <zint.h>

namespace labels::zpl {

namespace {

struct ApagaSimbolo {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

int doisDigitos(const QByteArray& d, qsizetype i) {
    if (i + 2 > d.size() || d[i] < '0' || d[i] > '9' || d[i + 1] < '0' || d[i + 1] > '9') return -1;
    return (d[i] - '0') * 10 + (d[i + 1] - '0');
}

// Where an AI ends and its field ends need knowing before libzint can check anything:
// the FNC1 form does not mark them. Both follow from an AI's first two digits.

/// Digits of the AIs that begin so; 0 when none does.
int tamanhoDoAi(int inicio) {
    switch (inicio) {
    case 0: case 1: case 2: case 10: case 11: case 12: case 13: case 15: case 16: case 17: case 20: case 21: case 22:
    case 30: case 37:
        return 2;
    case 23: case 24: case 25: case 40: case 41: case 42: case 71:
        return 3;
    case 31: case 32: case 33: case 34: case 35: case 36: case 39: case 43: case 70: case 72: case 80: case 81: case 82:
        return 4;
    default:
        return inicio >= 90 && inicio <= 99 ? 2 : 0;
    }
}

/// The predefined length of the field of AIs that begin so (no FNC1 ends it); 0 when variable.
int tamanhoPredefinido(int inicio) {
    switch (inicio) {
    case 0: return 18;
    case 1: case 2: case 3: return 14;
    case 4: return 16;
    case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: return 6;
    case 20: return 2;
    case 31: case 32: case 33: case 34: case 35: case 36: return 6;
    case 41: return 13;
    default: return 0;
    }
}

bool variavel(const ElementoGs1& e) { return tamanhoPredefinido(doisDigitos(e.ai, 0)) == 0; }

QString motivoDoZint(const QString& texto) {
    QString proprio = texto;
    // "Error 259: ...", "Warning 261: ...": the number is libzint's, not the plant's.
    if (const qsizetype dois = proprio.indexOf(QLatin1StringView(": ")); dois >= 0 && dois < 14) proprio = proprio.mid(dois + 2);
    const auto tem = [&](const char* t) { return texto.contains(QLatin1StringView(t), Qt::CaseInsensitive); };
    QString motivo;
    if (tem("Invalid AI")) motivo = QStringLiteral("AI desconhecido");
    else if (tem("length")) motivo = QStringLiteral("tamanho do campo errado");
    else if (tem("checksum") || tem("check digit")) motivo = QStringLiteral("dígito verificador errado");
    else if (tem("month") || tem("day") || tem("year") || tem("date") || tem("hour") || tem("minute"))
        motivo = QStringLiteral("data inválida");
    else if (tem("numeric")) motivo = QStringLiteral("o campo só admite dígitos");
    else motivo = QStringLiteral("dado fora das regras GS1");
    return motivo + QStringLiteral(" (libzint: ") + proprio + u')';
}

/// What libzint says of one element string alone; nothing when it keeps every rule.
std::optional<FaltaGs1> verifica(const ElementoGs1& e) {
    const std::unique_ptr<zint_symbol, ApagaSimbolo> z(ZBarcode_Create());
    if (!z) return FaltaGs1{QString::fromLatin1(e.ai), QStringLiteral("não verificado (libzint sem memória)")};
    z->symbology = BARCODE_GS1_128;
    z->input_mode = GS1_MODE;
    const QByteArray dados = u'[' + e.ai + u']' + e.valor;
    // A warning (a check digit, a date) is a fault too: the symbol would print but not scan right.
    if (ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(dados.constData()), static_cast<int>(dados.size())) == 0)
        return std::nullopt;
    return FaltaGs1{QString::fromLatin1(e.ai), motivoDoZint(QString::fromLatin1(z->errtxt))};
}

/// The element strings of one stretch between FNC1s; false where an AI is unknown
/// (where it ends cannot be known: the rest of the stretch goes with it).
bool separa(const QByteArray& trecho, std::vector<ElementoGs1>& elementos) {
    for (qsizetype i = 0; i < trecho.size();) {
        const int inicio = doisDigitos(trecho, i);
        const int n = inicio < 0 ? 0 : tamanhoDoAi(inicio);
        if (n == 0) {
            elementos.push_back({trecho.mid(i, 2), trecho.mid(i + 2)});
            return false;
        }
        const QByteArray ai = trecho.mid(i, n);
        const int fixo = tamanhoPredefinido(inicio);
        const QByteArray valor = fixo > 0 ? trecho.mid(i + n, fixo) : trecho.mid(i + n);
        elementos.push_back({ai, valor});
        i += n + valor.size();
    }
    return true;
}

/// A variable-length field that breaks its rules but is whole with the elements after it
/// split off: the FNC1 that should end it is missing (the next AI went into its data).
bool faltaFnc1(const ElementoGs1& e) {
    for (qsizetype i = 1; i + 2 < e.valor.size(); ++i) {
        if (verifica({e.ai, e.valor.left(i)})) continue;
        std::vector<ElementoGs1> resto;
        if (!separa(e.valor.mid(i), resto) || resto.empty()) continue;
        bool inteiro = true;
        for (const ElementoGs1& r : resto) inteiro = inteiro && !verifica(r);
        if (inteiro) return true;
    }
    return false;
}

void verificaTudo(DadosGs1& d, bool comFnc1) {
    if (d.elementos.empty()) d.faltas.push_back({QString(), QStringLiteral("nenhum AI nos dados")});
    int caracteres = 0;
    bool excedido = false;
    for (size_t i = 0; i < d.elementos.size(); ++i) {
        const ElementoGs1& e = d.elementos[i];
        if (auto falta = verifica(e)) {
            if (comFnc1 && variavel(e) && tamanhoDoAi(doisDigitos(e.ai, 0)) > 0 && faltaFnc1(e))
                falta->motivo = QStringLiteral("falta o FNC1 (>8) que termina este campo de tamanho variável: o AI seguinte "
                                               "ficou dentro dele");
            d.faltas.push_back(*falta);
        }
        caracteres += static_cast<int>(e.ai.size() + e.valor.size());
        if (i + 1 < d.elementos.size() && variavel(e)) ++caracteres;  // the FNC1 that ends it
        if (!excedido && caracteres > kMaximoDadosGs1) {
            excedido = true;
            d.faltas.push_back({QString::fromLatin1(e.ai), QStringLiteral("o código passa de %1 caracteres de dados a partir "
                                                                          "deste campo")
                                                               .arg(kMaximoDadosGs1)});
        }
    }
    if (excedido)
        d.faltas.back().motivo += QStringLiteral(" (%1 no todo)").arg(caracteres);
}

}  // namespace

QString FaltaGs1::texto() const { return ai.isEmpty() ? motivo : QStringLiteral("AI (%1): %2").arg(ai, motivo); }

QByteArray DadosGs1::colchetes() const {
    QByteArray s;
    for (const ElementoGs1& e : elementos) s += '[' + e.ai + ']' + e.valor;
    return s;
}

DadosGs1 Gs1DeParenteses(const QByteArray& dados) {
    DadosGs1 d;
    QByteArray resto = dados;
    resto.replace(' ', QByteArray());
    if (!resto.startsWith('(')) {
        d.faltas.push_back({QString(), QStringLiteral("os dados não começam por um AI entre parênteses")});
        return d;
    }
    for (qsizetype i = 0; i < resto.size();) {
        const qsizetype fecha = resto.indexOf(')', i);
        if (fecha < 0) {
            d.faltas.push_back({QString::fromLatin1(resto.mid(i + 1)), QStringLiteral("AI sem o parêntese que o fecha")});
            return d;
        }
        qsizetype proximo = resto.indexOf('(', fecha);
        if (proximo < 0) proximo = resto.size();
        d.elementos.push_back({resto.mid(i + 1, fecha - i - 1), resto.mid(fecha + 1, proximo - fecha - 1)});
        i = proximo;
    }
    verificaTudo(d, false);
    return d;
}

DadosGs1 Gs1DeFnc1(const QByteArray& dados, const QByteArray& fnc1) {
    DadosGs1 d;
    qsizetype inicio = 0;
    while (inicio <= dados.size()) {
        qsizetype fim = fnc1.isEmpty() ? -1 : dados.indexOf(fnc1, inicio);
        if (fim < 0) fim = dados.size();
        if (fim > inicio) separa(dados.mid(inicio, fim - inicio), d.elementos);
        inicio = fim + (fnc1.isEmpty() ? 1 : fnc1.size());
    }
    verificaTudo(d, true);
    return d;
}

}  // namespace labels::zpl
