#include "labels/zpl/Interpretador.h"

#include "labels/zpl/Gs1.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace labels::zpl {

namespace {

// Coordinates and sizes beyond any label: hostile numbers stay bounded.
constexpr int kMaiorCoordenada = 32000;
constexpr int kMaiorAltura = 8000;
constexpr qsizetype kMaisIgnorados = 200;

QList<QByteArray> partes(const QByteArray& parametros) { return parametros.split(','); }

/// The number in the `i`-th parameter, bounded; `padrao` when it is missing or no number.
int numero(const QList<QByteArray>& p, qsizetype i, int padrao, int minimo, int maximo) {
    if (i >= p.size()) return padrao;
    const QByteArray t = p[i].trimmed();
    if (t.isEmpty()) return padrao;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return padrao;
    return static_cast<int>(std::clamp(std::round(v), static_cast<double>(minimo), static_cast<double>(maximo)));
}

char letra(const QList<QByteArray>& p, qsizetype i, char padrao) {
    if (i >= p.size()) return padrao;
    const QByteArray t = p[i].trimmed().toUpper();
    return t.isEmpty() ? padrao : t[0];
}

bool sim(const QList<QByteArray>& p, qsizetype i, bool padrao) {
    const char c = letra(p, i, padrao ? 'Y' : 'N');
    return c == 'Y' ? true : c == 'N' ? false : padrao;
}

int hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/// Code page 1252, the workstation's single-byte set: Latin-1 but for 0x80 to 0x9F.
QString deCp1252(const QByteArray& b) {
    static constexpr std::array<char16_t, 32> k80 = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString s;
    s.reserve(b.size());
    for (const char c : b) {
        const auto u = static_cast<uchar>(c);
        s += (u >= 0x80 && u < 0xA0) ? QChar(k80[u - 0x80]) : QChar(u);
    }
    return s;
}

int moduloQrPadrao(int dpmm) { return dpmm <= 6 ? 1 : dpmm <= 8 ? 2 : dpmm <= 12 ? 3 : 6; }

/// ^BC's data without the printer's subset invocations (">;", ">:"...), which libzint
/// chooses itself.
QByteArray semInvocacoes(const QByteArray& d) {
    QByteArray s;
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (d[i] == '>' && i + 1 < d.size()) {
            const char c = d[i + 1];
            if ((c >= '0' && c <= '9') || c == ':' || c == ';') {
                ++i;
                continue;
            }
        }
        s += d[i];
    }
    return s;
}

/// The data without the subset invocations (">:", ">;", ">5" to ">7"), FNC1s (">8") kept.
QByteArray semSubconjuntos(const QByteArray& d) {
    QByteArray s;
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (d[i] == '>' && i + 1 < d.size() && QByteArrayView(":;567").contains(d[i + 1])) {
            ++i;
            continue;
        }
        s += d[i];
    }
    return s;
}

/// GS1 data in the FNC1 form, after the FNC1 that makes the symbol GS1-128.
QByteArray semFnc1Inicial(QByteArray d) {
    while (d.startsWith(">8")) d.remove(0, 2);
    return d;
}

QByteArray soDigitos(const QByteArray& d) {
    QByteArray s;
    for (const char c : d)
        if (c >= '0' && c <= '9') s += c;
    return s;
}

/// A font's height and width from its command's second and third parameters: a height
/// alone also sets the width, a width alone keeps the height.
void dimensiona(Fonte& f, const QList<QByteArray>& p) {
    const int altura = numero(p, 1, 0, 0, kMaiorAltura);
    const int largura = numero(p, 2, 0, 0, kMaiorAltura);
    if (altura > 0) {
        f.altura = altura;
        f.largura = largura > 0 ? largura : altura;
    } else if (largura > 0) {
        f.largura = largura;
    }
}

}  // namespace

void Interpretador::ignora(const QByteArray& nome) {
    QString n;
    for (const char c : nome) n += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
    if (!ignorados_.contains(n) && ignorados_.size() < kMaisIgnorados) ignorados_ << n;
}

Fonte Interpretador::fonte(const QByteArray& parametros) const {
    Fonte f = fontePadrao_;
    f.orientacao = orientacaoPadrao_;
    if (parametros.isEmpty()) return f;
    f.nome = parametros[0];
    const QList<QByteArray> p = partes(parametros.mid(1));
    f.orientacao = orientacaoDe(letra(p, 0, ' '), orientacaoPadrao_);
    dimensiona(f, p);
    return f;
}

void Interpretador::executa(const ComandoZpl& c) {
    const QByteArray& n = c.nome;
    const QList<QByteArray> p = partes(c.parametros);
    if (n == "^FO" || n == "^FT") {
        // A graphic needs no data: one left without ^FS is drawn before the next field.
        if (!std::holds_alternative<std::monostate>(campo_.desenho) && campo_.ancora) desenhaCampo();
        Ancoragem a;
        a.origem = home_ + QPoint(numero(p, 0, 0, 0, kMaiorCoordenada), numero(p, 1, 0, 0, kMaiorCoordenada));
        a.porBase = n == "^FT";
        a.orientacao = orientacaoPadrao_;
        campo_.ancora = a;
    } else if (n == "^FS") {
        desenhaCampo();
    } else if (n == "^FD" || n == "^FV") {
        campo_.dados = c.parametros;
    } else if (n == "^A") {
        campo_.fonte = fonte(c.parametros);
    } else if (n == "^FB") {
        Bloco b;
        b.largura = numero(p, 0, 0, 0, kMaiorCoordenada);
        b.linhas = numero(p, 1, 1, 1, 9999);
        b.espaco = numero(p, 2, 0, -9999, 9999);
        const char j = letra(p, 3, 'L');
        b.justifica = (j == 'C' || j == 'R' || j == 'J') ? j : 'L';
        b.recuo = numero(p, 4, 0, 0, 9999);
        campo_.bloco = b;
    } else if (n == "^FR") {
        campo_.reverso = true;
    } else if (n == "^FH") {
        const QByteArray t = c.parametros.trimmed();
        campo_.indicadorHexa = t.isEmpty() ? '_' : t[0];
    } else if (n == "^CI") {
        codigoCaracteres_ = numero(p, 0, 0, 0, 99);
    } else if (n == "^CF") {
        const QByteArray f = p.value(0).trimmed();
        if (!f.isEmpty()) fontePadrao_.nome = f[0];
        dimensiona(fontePadrao_, p);
    } else if (n == "^FW") {
        orientacaoPadrao_ = orientacaoDe(letra(p, 0, 'N'), orientacaoPadrao_);
    } else if (n == "^LH") {
        home_ = QPoint(numero(p, 0, 0, 0, kMaiorCoordenada), numero(p, 1, 0, 0, kMaiorCoordenada));
    } else if (n == "^BY") {
        moduloBarras_ = numero(p, 0, moduloBarras_, 1, 10);
        alturaBarras_ = numero(p, 2, alturaBarras_, 1, kMaiorAltura);
    } else if (n == "^GB") {
        Caixa g;
        g.espessura = numero(p, 2, 1, 1, kMaiorAltura);
        g.largura = numero(p, 0, g.espessura, 1, kMaiorCoordenada);
        g.altura = numero(p, 1, g.espessura, 1, kMaiorCoordenada);
        g.branca = letra(p, 3, 'B') == 'W';
        g.arredondamento = numero(p, 4, 0, 0, 8);
        campo_.desenho = g;
    } else if (n == "^GC") {
        Circulo g;
        g.diametro = numero(p, 0, 3, 3, 4095);
        g.espessura = numero(p, 1, 1, 1, 4095);
        g.branco = letra(p, 2, 'B') == 'W';
        campo_.desenho = g;
    } else if (n == "^GD") {
        Diagonal g;
        g.espessura = numero(p, 2, 1, 1, kMaiorAltura);
        g.largura = numero(p, 0, g.espessura, 1, kMaiorCoordenada);
        g.altura = numero(p, 1, g.espessura, 1, kMaiorCoordenada);
        g.branca = letra(p, 3, 'B') == 'W';
        g.paraDireita = letra(p, 4, 'R') != 'L';
        campo_.desenho = g;
    } else if (n == "^BC" || n == "^BE" || n == "^B2" || n == "^B3") {
        CodigoLinear b{};
        b.linear.orientacao = orientacaoDe(letra(p, 0, ' '), orientacaoPadrao_);
        b.linear.modulo = moduloBarras_;
        // ^B3 has its check digit before the height.
        const qsizetype d = n == "^B3" ? 1 : 0;
        b.linear.altura = numero(p, 1 + d, alturaBarras_, 1, kMaiorAltura);
        b.linear.legenda = sim(p, 2 + d, true);
        b.linear.legendaAcima = sim(p, 3 + d, false);
        if (n == "^BC") {
            b.simbologia = Simbologia::Code128;
            b.modo = letra(p, 5, 'N');
        } else if (n == "^BE") {
            b.simbologia = Simbologia::Ean13;
        } else if (n == "^B2") {
            b.simbologia = Simbologia::Interleaved2of5;
            b.digito = sim(p, 4, false);
        } else {
            b.simbologia = Simbologia::Code39;
            b.digito = sim(p, 1, false);
        }
        campo_.desenho = b;
    } else if (n == "^BQ") {
        const char correcao = letra(p, 3, 'Q');
        campo_.desenho = CodigoQr{numero(p, 2, moduloQrPadrao(dpmm_), 1, 10),
                                  QByteArray("HQML").contains(correcao) ? correcao : 'Q'};
    } else if (n == "^BX") {
        campo_.desenho = CodigoMatriz{orientacaoDe(letra(p, 0, ' '), orientacaoPadrao_),
                                      numero(p, 1, std::max(1, moduloBarras_ * 5), 1, 100)};
    } else if (n == "^PW" || n == "^LL" || n == "^FX" || n == "^PQ") {
        // The size was taken before drawing; a comment and the copy count draw nothing.
    } else {
        ignora(n);
    }
}

void Interpretador::termina() {
    if (campo_.ancora && (campo_.dados || !std::holds_alternative<std::monostate>(campo_.desenho))) desenhaCampo();
}

QByteArray Interpretador::bytesDoCampo(const Campo& campo) {
    const QByteArray d = campo.dados.value_or(QByteArray());
    if (!campo.indicadorHexa) return d;
    const char indicador = *campo.indicadorHexa;
    QByteArray s;
    s.reserve(d.size());
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (d[i] == indicador && i + 2 < d.size() && hexa(d[i + 1]) >= 0 && hexa(d[i + 2]) >= 0) {
            s += static_cast<char>(hexa(d[i + 1]) * 16 + hexa(d[i + 2]));
            i += 2;
            continue;
        }
        s += d[i];
    }
    return s;
}

QString Interpretador::texto(const QByteArray& bytes) const {
    return codigoCaracteres_ == 28 ? QString::fromUtf8(bytes) : deCp1252(bytes);
}

QByteArray Interpretador::utf8(const QByteArray& bytes) const {
    return codigoCaracteres_ == 28 ? bytes : deCp1252(bytes).toUtf8();
}

void Interpretador::desenhaCampo() {
    // Every field starts anew: origin, font, block, reverse and escapes are the field's own.
    const Campo campo = std::exchange(campo_, Campo{});
    if (!campo.ancora) return;
    const Ancoragem& a = *campo.ancora;
    std::visit(
        [&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                if (!campo.dados) return;
                Fonte f = fontePadrao_;
                f.orientacao = orientacaoPadrao_;
                DesenhoTexto::desenha(tela_, a, campo.fonte.value_or(f), texto(bytesDoCampo(campo)),
                                      campo.bloco ? &*campo.bloco : nullptr, campo.reverso);
            } else if constexpr (std::is_same_v<T, Caixa>) {
                DesenhoGrafico::caixa(tela_, a, d, campo.reverso);
            } else if constexpr (std::is_same_v<T, Circulo>) {
                DesenhoGrafico::circulo(tela_, a, d, campo.reverso);
            } else if constexpr (std::is_same_v<T, Diagonal>) {
                DesenhoGrafico::diagonal(tela_, a, d, campo.reverso);
            } else if constexpr (std::is_same_v<T, CodigoLinear>) {
                if (!campo.dados) return;
                PedidoSimbolo pedido;
                pedido.simbologia = d.simbologia;
                pedido.digitoVerificador = d.digito;
                QByteArray dados = bytesDoCampo(campo);
                QByteArray dadosGs1;
                if (d.simbologia == Simbologia::Code128) {
                    // Mode N with an FNC1 first is GS1-128 as much as mode D is.
                    const QByteArray inicio = semSubconjuntos(dados);
                    if (d.modo == 'D' || (d.modo == 'N' && inicio.startsWith(">8"))) {
                        const DadosGs1 gs1 = d.modo == 'D' && inicio.contains('(') ? Gs1DeParenteses(inicio)
                                                                                    : Gs1DeFnc1(semFnc1Inicial(inicio));
                        for (const FaltaGs1& f : gs1.faltas) faltasGs1_ << f.texto();
                        pedido.simbologia = Simbologia::Gs1_128;
                        dadosGs1 = gs1.colchetes();
                    } else if (d.modo == 'N' && !dados.startsWith(">;")) {
                        // Mode N starts in subset B as the printer does, unless the data invokes C itself.
                        pedido.simbologia = Simbologia::Code128B;
                    }
                    dados = semInvocacoes(dados);
                } else if (d.simbologia == Simbologia::Ean13) {
                    // The printer computes the check digit itself.
                    dados = soDigitos(dados).left(12);
                } else if (d.simbologia == Simbologia::Interleaved2of5) {
                    dados = soDigitos(dados);
                }
                pedido.dados = pedido.simbologia == Simbologia::Gs1_128 ? dadosGs1 : dados;
                auto s = codifica(pedido);
                // Data a GS1 symbol cannot hold still prints, as plain Code 128 (its faults are told).
                if (!s && pedido.simbologia == Simbologia::Gs1_128) {
                    pedido.simbologia = Simbologia::Code128;
                    pedido.dados = dados;
                    s = codifica(pedido);
                }
                if (s) DesenhoCodigo::linear(tela_, a, *s, d.linear, campo.reverso);
            } else if constexpr (std::is_same_v<T, CodigoQr>) {
                if (!campo.dados) return;
                QByteArray dados = bytesDoCampo(campo);
                char correcao = d.correcao;
                // "QA,data": the correction level and the input mode come before the data.
                if (dados.size() >= 3 && dados[2] == ',') {
                    if (QByteArray("HQML").contains(dados[0])) correcao = dados[0];
                    const char modo = dados[1];
                    dados = dados.mid(3);
                    if (modo == 'M' && !dados.isEmpty()) dados = dados.mid(dados[0] == 'B' ? 5 : 1);
                }
                PedidoSimbolo pedido;
                pedido.simbologia = Simbologia::Qr;
                pedido.correcao = correcao;
                pedido.dados = utf8(dados);
                if (const auto s = codifica(pedido)) DesenhoCodigo::matriz(tela_, a, *s, Orientacao::Normal, d.ampliacao, campo.reverso);
            } else if constexpr (std::is_same_v<T, CodigoMatriz>) {
                if (!campo.dados) return;
                PedidoSimbolo pedido;
                pedido.simbologia = Simbologia::DataMatrix;
                pedido.dados = utf8(bytesDoCampo(campo));
                if (const auto s = codifica(pedido)) DesenhoCodigo::matriz(tela_, a, *s, d.orientacao, d.modulo, campo.reverso);
            }
        },
        campo.desenho);
}

}  // namespace labels::zpl
