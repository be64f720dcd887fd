/*
 * Turns the description of a label field into text: a SQL select expression for a field layout, or
 * a number written by a format pattern. For layouts, the type read from a column's values selects
 * the TO_CHAR, TRIM or RPAD form, and the alias built from the record order lets a result column
 * be matched to its record by name. Patterns are split into sections, then into elements, and the
 * digits are laid out over those elements. No state is kept between calls, but reading a column's
 * type moves the cursor of the query passed in.
 */
#include "labels/U_GeraEtiquetaProducao_Composicao.h"

#include "labels/U_EtiquetaZPL.h"
#include "platform/db/Query.h"

#include <QStringList>
#include <cmath>
#include <vector>

namespace labels {

// Scans from the first row and stops at the first value that is not Null, so later rows never
// influence the answer. The dataset is left on that row, or at the end if there was none; a caller
// that goes on reading must reposition it.
TipoColuna TipoDaColuna(db::TQuery& dados, int coluna) {
    for (dados.first(); !dados.eof(); dados.next()) {
        const db::Variant& v = dados.field(coluna).value();
        switch (v.type()) {
        case db::FieldType::Unknown: continue;
        case db::FieldType::Integer:
        case db::FieldType::Float: return TipoColuna::Numero;
        case db::FieldType::DateTime: return TipoColuna::DataHora;
        case db::FieldType::String: return TipoColuna::Texto;
        default: return TipoColuna::Outro;
        }
    }
    return TipoColuna::Texto;
}

namespace {

// Doubles inner quotes so the text stays one SQL literal: D'Oeste becomes 'D''Oeste'.
QString literal(const QString& texto) {
    QString t = texto;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

// A quoted identifier is case-sensitive, so the layout's content must spell the column name
// exactly as the query returns it.
QString identificador(const QString& nome) {
    QString t = nome;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

}  // namespace

QString MontaColunaLayout(const CampoLayout& campo, TipoColuna tipoColuna) {
    // Fixes comma as decimal and point as group separator whatever the session's settings. The
    // inner quotes are already doubled, so this must not pass through literal().
    static const QString kNls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    // Numbers are written as numbers: a record order or width that is not one fails the
    // composition instead of reaching the statement's text.
    const QString n = db::numberToText(campo.ordemRegistro.toDouble());
    const QString size = campo.tamanho.isNull() ? QString() : db::numberToText(campo.tamanho.toDouble());
    const bool coluna = campo.tipo == QLatin1StringView("V") || campo.tipo == QLatin1StringView("U");
    if (!coluna) {
        const QString text = literal(campo.conteudo);
        // Trimming wins over the fixed width when both are set. The two-argument arg() substitutes
        // in one pass, so a "%2" inside the constant text is left alone.
        if (campo.eliminaEspaco) return QStringLiteral("TRIM(%1) AS X%2").arg(text, n);
        if (campo.fixo) return QStringLiteral("RPAD(%1, %2) AS X%3").arg(text, size, n);
        return QStringLiteral("%1 AS X%2").arg(text, n);
    }
    const QString col = identificador(campo.conteudo);
    const QString fmt = literal(campo.formato);
    // Type "U" only gets a marked alias, such as X3UNICODE; its value expression is the same as
    // for "V".
    const QString alias = QStringLiteral(" AS X") + n +
                          (campo.tipo == QLatin1StringView("U") ? QStringLiteral("UNICODE") : QString());
    QString valor;
    switch (tipoColuna) {
    case TipoColuna::Numero:
        valor = QStringLiteral("TO_CHAR(%1, %2, %3)").arg(col, fmt, kNls);
        if (campo.eliminaEspaco) return QStringLiteral("TRIM(") + valor + u')' + alias;
        // TO_CHAR puts blanks before a number, so they are trimmed before filling: with width 8, "
        // 12,50" becomes "12,50" followed by three blanks.
        if (campo.fixo) return QStringLiteral("RPAD(TRIM(") + valor + QStringLiteral("), ") + size + u')' + alias;
        return valor + alias;
    case TipoColuna::DataHora:
        valor = QStringLiteral("TO_CHAR(%1, %2)").arg(col, fmt);
        break;
    case TipoColuna::Texto:
        valor = col;
        break;
    case TipoColuna::Outro:
        // An empty result tells the caller that this column has no expression.
        return {};
    }
    if (campo.eliminaEspaco) return QStringLiteral("TRIM(") + valor + u')' + alias;
    if (campo.fixo) return QStringLiteral("RPAD(") + valor + QStringLiteral(", ") + size + u')' + alias;
    return valor + alias;
}

// X12_1 gives X12; a name without an underscore is returned whole.
QString RegistroDaColuna(const QString& nomeColuna) {
    const qsizetype sublinhado = nomeColuna.indexOf(u'_');
    return sublinhado < 0 ? nomeColuna : nomeColuna.left(sublinhado);
}

// ---------------------------------------------------------------------------
// Numeric format patterns

namespace {

struct Elemento {
    enum Tipo { Zero, Opcional, Ponto, Milhar, Literal } tipo;
    QString texto;
    bool digito() const { return tipo == Zero || tipo == Opcional; }
};

// Splits at semicolons outside quotes. The quotes stay in the text because elementos() still needs
// them, and the result has at least one section, even if empty.
QStringList secoes(const QString& formato) {
    QStringList out;
    QString atual;
    QChar aspas;
    for (QChar c : formato) {
        if (aspas.isNull() && (c == u'"' || c == u'\'')) aspas = c;
        else if (!aspas.isNull() && c == aspas) aspas = QChar();
        else if (aspas.isNull() && c == u';') {
            out << atual;
            atual.clear();
            continue;
        }
        atual += c;
    }
    out << atual;
    return out;
}

std::vector<Elemento> elementos(const QString& secao) {
    std::vector<Elemento> out;
    for (qsizetype i = 0; i < secao.size(); ++i) {
        const QChar c = secao[i];
        if (c == u'"' || c == u'\'') {
            // An unclosed quote takes the rest of the section as literal text.
            const qsizetype fim = secao.indexOf(c, i + 1);
            const qsizetype ate = fim < 0 ? secao.size() : fim;
            out.push_back({Elemento::Literal, secao.mid(i + 1, ate - i - 1)});
            i = ate;
        } else if (c == u'0') out.push_back({Elemento::Zero, {}});
        else if (c == u'#') out.push_back({Elemento::Opcional, {}});
        else if (c == u'.') out.push_back({Elemento::Ponto, {}});
        else if (c == u',') out.push_back({Elemento::Milhar, {}});
        else out.push_back({Elemento::Literal, QString(c)});
    }
    return out;
}

}  // namespace

QString FormatFloat(const QString& formato, double valor) {
    if (formato.isEmpty()) return TextoNumero(valor);
    const QStringList s = secoes(formato);
    QString secao = s[0];
    // The section is chosen from the unrounded value. A negative section supplies its own sign, so
    // "0;(0)" writes -5 as (5); a missing or empty section falls back to the first.
    bool sinal = valor < 0;
    if (valor < 0 && s.size() > 1 && !s[1].isEmpty()) {
        secao = s[1];
        sinal = false;
    } else if (valor == 0 && s.size() > 2 && !s[2].isEmpty()) {
        secao = s[2];
    }
    std::vector<Elemento> e = elementos(secao);
    // A point only counts once; later points are text.
    bool ponto = false, milhar = false;
    // Without a point this stays past the last element, so every digit placeholder counts as an
    // integer place.
    qsizetype posPonto = static_cast<qsizetype>(e.size());
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].tipo == Elemento::Ponto) {
            if (ponto) e[i] = {Elemento::Literal, QStringLiteral(",")};
            else {
                ponto = true;
                posPonto = static_cast<qsizetype>(i);
            }
        } else if (e[i].tipo == Elemento::Milhar) {
            milhar = true;
        }
    }
    int casas = 0, casasMinimas = 0, lugaresInteiros = 0, minimoInteiros = 0;
    bool zeroVisto = false;
    for (qsizetype i = 0; i < static_cast<qsizetype>(e.size()); ++i) {
        if (!e[i].digito()) continue;
        if (i < posPonto) {
            ++lugaresInteiros;
            if (e[i].tipo == Elemento::Zero) zeroVisto = true;
            // Every place from the leftmost "0" onward is forced, even a "#": "#0##" writes 7 as
            // 007.
            if (zeroVisto) ++minimoInteiros;
        } else {
            ++casas;
            // The last "0" after the point sets the minimum decimals: "0.0#" keeps one and allows
            // two.
            if (e[i].tipo == Elemento::Zero) casasMinimas = casas;
        }
    }

    // Rounds to the number of decimal placeholders. QString::number writes a point in any locale,
    // which the split below relies on.
    const QString numero = QString::number(std::fabs(valor), 'f', casas);
    const qsizetype separador = numero.indexOf(u'.');
    QString inteiro = separador < 0 ? numero : numero.left(separador);
    QString fracao = separador < 0 ? QString() : numero.mid(separador + 1);
    while (fracao.size() > casasMinimas && fracao.endsWith(u'0')) fracao.chop(1);
    // A lone zero is dropped so that only a "0" placeholder brings it back: "#.00" writes 0.5 as
    // ",50".
    if (inteiro == QLatin1StringView("0")) inteiro.clear();
    if (inteiro.size() < minimoInteiros) inteiro = inteiro.rightJustified(minimoInteiros, u'0');
    if (milhar)
        for (qsizetype i = inteiro.size() - 3; i > 0; i -= 3) inteiro.insert(i, u'.');

    // No minus sign is written when no digits remain, as with -0.3 under "#".
    QString out = sinal && (!inteiro.isEmpty() || !fracao.isEmpty()) ? QStringLiteral("-") : QString();
    int lugar = 0;
    qsizetype proximoDigito = 0;
    qsizetype k = 0;
    for (qsizetype i = 0; i < static_cast<qsizetype>(e.size()); ++i) {
        const Elemento& el = e[i];
        if (i < posPonto) {
            if (el.tipo == Elemento::Literal) out += el.texto;
            if (!el.digito()) continue;
            ++lugar;
            if (milhar) {
                // Grouped digits go out as one block at the first placeholder.
                if (lugar == 1) out += inteiro;
                continue;
            }
            // Digits are aligned to the right of the places. For 1234 under "000" the first place
            // has sobra 1 and takes "12", then the others take "3" and "4". For 5 under "##0"
            // sobra is -2, -1 and 0, so only the last place writes.
            const qsizetype sobra = inteiro.size() - (lugaresInteiros - lugar + 1);
            if (lugar == 1 && sobra > 0) {
                out += inteiro.left(sobra + 1);
                proximoDigito = sobra + 1;
            } else if (sobra >= 0) {
                out += inteiro[proximoDigito++];
            }
        } else if (el.tipo == Elemento::Ponto) {
            // The comma goes out only if decimals remain: "0.##" writes 2 as "2" and 1.5 as "1,5".
            if (!fracao.isEmpty()) out += u',';
        } else if (el.digito()) {
            if (k < fracao.size()) out += fracao[k++];
        } else if (el.tipo == Elemento::Literal) {
            out += el.texto;
        }
    }
    return out;
}

}  // namespace labels
