#pragma once
// The decisions of the box cycle as plain functions of their inputs: the line string,
// the production day, the weight, piece and tare rules, the separation lot and the
// sample choice. The cycle feeds them from its queries and acts on the answer.
#include "platform/clock/DateTime.h"

#include <QString>
#include <optional>

namespace station {

// The cycle's own error texts.
inline const QString kErro0005 = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
inline const QString kErro0006 = QStringLiteral("ERROR_0006: Código sem ordem de produção");
inline const QString kErro0008 = QStringLiteral("ERROR_0008: Peso abaixo do permitido");
inline const QString kErro0009 = QStringLiteral("ERROR_0009: Peso acima do permitido");
inline const QString kErro0010 = QStringLiteral("ERROR_0010: Não leitura de quantidade de peças");
inline const QString kErro0011 = QStringLiteral("ERROR_0011: Quantidade de peças abaixo do permitido");
inline const QString kErro0012 = QStringLiteral("ERROR_0012: Quantidade de peças acima do permitido");
inline const QString kErro0015 =
    QStringLiteral("ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos");
inline const QString kErro0016 = QStringLiteral("ERROR_0016: Item já concluído!");
inline const QString kErro0017 = QStringLiteral(
    "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria "
    "prima que entrou na produção!");
inline const QString kErro0018 = QStringLiteral("ERROR_0018: Coleta de amostra não realizada!");
inline const QString kErro0020 = QStringLiteral("ERROR_0020: Caixa selecionada para amostra.");
inline const QString kErro0021 =
    QStringLiteral("ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!");
inline const QString kErro9992 = QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira");
inline const QString kErro9999 = QStringLiteral("ERROR_9999: Erro geral");
inline const QString kGeradoLoteEntrada = QStringLiteral("Gerado Lote Entrada");

/// The fixed positions of a line string (counted from 1): 1-9 product, 10-19
/// pre-label, 20 temperature, 21 line type, 23-24 pieces, 26 on weight + "g".
struct TStringLinha {
    QString produto, preEtiqueta, temperatura, tipoLinha, pecas, peso;
    /// Positions 26 on are digits and a final "g": no sign, exponent, hex or decimals.
    bool pesoEmGramas = false;
    static TStringLinha Decodifica(const QString& linha);
};

/// A non-empty text of the digits 0-9 only.
bool SoDigitos(const QString& texto);

/// Positions 1-9 as a number and back to text ("000010101" -> "10101"). Blank, or
/// anything but digits (the line sent garbage), gives empty: no product read.
QString CodigoProdutoDaLinha(const QString& posicoes);

/// Grams text -> kilograms; nullopt when it is not a number.
std::optional<double> PesoEmKg(const QString& gramas);

/// A text read leniently as a whole number: anything else counts as 0.
qint64 NumeroOuZero(const QString& texto);

/// The production day: the server's date, or the day before while the clock has not
/// yet reached the plant's start of day (both "HH24:MI" texts, compared as text).
platform::DateTime DiaProducao(platform::DateTime servidor, const QString& horaInicioDia,
                               const QString& horaTransacao);

/// Origin of the line's products from its process type; nullopt leaves it unchanged.
std::optional<QString> OrigemDoProcesso(const QString& tipoProcesso);

/// The accepted net weight range of an item: its limits when set, else around the gross weight.
struct TFaixaPeso {
    double minimo = 0, maximo = 0;
};
TFaixaPeso FaixaPeso(double limiteMinimo, double limiteMaximo, double pesoBruto);

/// Piece rule: empty when the count is inside [minimo, maximo].
QString VerificaPecas(double pecas, double minimo, double maximo);

/// Weight rule on the net weight. A standard-weight product inside its band is
/// recorded with its nominal weight and keeps the weight read.
struct TProdutoPeso {
    bool pesoPadrao = false;  // permite_peso_padrao = 1 and tipo_peso_padrao = "V"
    double pesoLiquido = 0, variacaoMinima = 0, variacaoMaxima = 0;
    double pesoMinimo = 0, pesoMaximo = 0;
};
struct TResultadoPeso {
    QString erro;
    double pesoGravar = 0;
    double pesoPadraoReal = 0;
};
TResultadoPeso VerificaPeso(double pesoLiquidoLido, const TProdutoPeso& p);

/// Tare to subtract from the gross weight read.
struct TEntradaTara {
    bool embalagemPlastica = false;
    double pesoEmbalagem = 0, pesoEmbalagemPlastica = 0, taraEmbalagemPrg = 0, taraTotal = 0;
    bool classificacaoCCO = false, utilizaGancheira = false;
    double taraCarretilhaProduto = 0, taraCarretilhaPlanta = 0, taraGancheiraProduto = 0, taraGancheiraPlanta = 0;
};
struct TTara {
    double pTara = 0, pesoEmbalagemAgregado = 0, taraAgregada = 0, carretilha = 0, gancheira = 0;
};
TTara CalculaTara(const TEntradaTara& e);

/// The label's tare: trolley, hanger and plastic packing taken off, 3 decimals at each step.
double TaraEtiqueta(double pTara, double carretilha, double gancheira, double embalagemAgregado, double taraAgregada);

/// Rounds to the nearest integer, halves to the even neighbour.
double ArredondaPar(double v);
/// Rounds to `casas` decimals, halves away from zero (as the database rounds).
double Arredonda(double v, int casas);

/// "#,##0.00" with the plant's separators: 1234.5 -> "1.234,50".
QString FormataKg(double v);

/// Separation lot: does the box stay in the current lot?
struct TLoteAtual {
    double totalPesoLiquido = 0;  // net weight already in the lot
    double pesoLimite = 0;
    int totalAmostras = 0;        // samples the lot must yield
    int qtdAmostras = 0;          // samples taken so far
    double diasDesdeUltimaCaixa = 0;
    double tempoParada = 0;
};
bool PermaneceNoLote(const TLoteAtual& lote, double pesoCaixa);

/// Sample choice for one box of a lot.
struct TColeta {
    bool primeira = false, ultima = false, aleatoria = false;
    int qtdeCaixaColeta = 0;
};
enum class TAmostra { Nao, Seleciona, NaoRealizada };
struct TEntradaAmostra {
    int sequencia = 0;          // box number inside the lot
    double pesoProduzido = 0;   // P: lot weight before this box
    double pesoLimite = 0;      // L
    double media = 0;           // M: average box of the lot
    double quantidadeProduzir = 0;
    int amostrasAutomaticas = 0;
};
TAmostra SelecionaAmostra(const TColeta& c, const TEntradaAmostra& e);

/// The last box of a lot: its samples are complete or the next average box reaches the order's quantity.
bool UltimaEtiquetaLote(int qtdAmostras, int totalAmostras, double pesoProduzido, double media,
                        double quantidadeProduzir);

/// A number in a Delphi FormatFloat pattern made of '0', '#' and literal characters.
QString FormataNumero(qint64 n, const QString& formato);

}  // namespace station
