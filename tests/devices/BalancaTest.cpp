// The scale message decoder: weight fields, stability, the network buffer and the
// generic reading the reader thread runs.
#include "devices/U_Balanca.h"
#include "devices/U_LeituraGenerica.h"
#include "platform/Error.h"
#include "platform/ui/Dialogs.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/RecordingResponder.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <thread>

using devices::TBalanca;
using testing_support::RecordingResponder;
using platform::ui::ScopedResponder;

namespace {

/// The plant's workstations convert numbers with a decimal comma.
class DecimalComma : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void TearDown() override { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

struct CampoPeso {
    const char* caso;
    int posicao, tamanho, decimais;
    QString mensagem;
    double esperado;  // NAN: the previous weight stays
};

class ExtraiPesoTest : public DecimalComma, public ::testing::WithParamInterface<CampoPeso> {};

TEST_P(ExtraiPesoTest, DecodesTheFieldOrKeepsThePreviousWeight) {
    const CampoPeso& c = GetParam();
    TBalanca b;
    b.setPosicaoInicioPeso(1);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.processarString(QStringLiteral("007500"));  // previous weight 7.5
    ASSERT_DOUBLE_EQ(b.Peso(), 7.5);

    b.setPosicaoInicioPeso(static_cast<int16_t>(c.posicao));
    b.setTamanhoPeso(static_cast<int16_t>(c.tamanho));
    b.setCasasDecimaisPeso(static_cast<int16_t>(c.decimais));
    b.processarString(c.mensagem);
    EXPECT_TRUE(b.StringProcessada()) << c.caso;
    EXPECT_DOUBLE_EQ(b.Peso(), std::isnan(c.esperado) ? 7.5 : c.esperado) << c.caso;
    EXPECT_EQ(b.PesoLido(), !std::isnan(c.esperado)) << c.caso << ": a carried-over weight is not a reading";
}

const double kAnterior = NAN;

INSTANTIATE_TEST_SUITE_P(
    Campos, ExtraiPesoTest,
    ::testing::Values(
        CampoPeso{"comma as decimal mark", 1, 7, 3, QStringLiteral("001,234"), 1.234},
        CampoPeso{"dot after a blank", 1, 7, 3, QStringLiteral(" 12.345"), 12.345},
        CampoPeso{"demo indicator frame", 3, 7, 3, QStringLiteral("E 021.350 kg"), 21.35},
        CampoPeso{"line breaks are ignored", 1, 6, 3, QStringLiteral("\r\n001234\r\n"), 1.234},
        CampoPeso{"short message gives a short field", 1, 6, 2, QStringLiteral("12"), 0.12},
        CampoPeso{"no decimals", 1, 5, 0, QStringLiteral("00123"), 123},
        CampoPeso{"sign just before the field", 3, 7, 3, QStringLiteral("E-015.000 kg"), -15},
        CampoPeso{"zero", 3, 7, 3, QStringLiteral("E 000.000 kg"), 0},
        CampoPeso{"sign before blanks before the field", 4, 6, 3, QStringLiteral("E- 15.000 kg"), -15},
        CampoPeso{"dash that is not next to the field", 4, 7, 3, QStringLiteral("-E 015.000 kg"), 15},
        CampoPeso{"minus sign", 1, 6, 3, QStringLiteral("-01234"), kAnterior},
        CampoPeso{"letter", 1, 6, 3, QStringLiteral("0A1234"), kAnterior},
        CampoPeso{"NUL among the digits", 3, 7, 3, QStringLiteral("E 0\u00005.350 kg"), kAnterior},
        CampoPeso{"overload mark", 1, 6, 3, QStringLiteral("OL----"), kAnterior},
        CampoPeso{"only blanks", 1, 6, 3, QStringLiteral("      "), kAnterior},
        CampoPeso{"blank inside the digits", 1, 6, 3, QStringLiteral("01 234"), kAnterior},
        CampoPeso{"two commas", 1, 7, 3, QStringLiteral("1,2,345"), kAnterior},
        CampoPeso{"dot left for a comma locale", 1, 7, 3, QStringLiteral("1.234.5"), kAnterior},
        CampoPeso{"field past the end", 20, 6, 3, QStringLiteral("001234"), kAnterior},
        CampoPeso{"absurd decimals", 1, 6, -400, QStringLiteral("001234"), kAnterior}));

TEST_F(DecimalComma, ConversionFollowsTheProcessNumberFormat) {
    TBalanca b;
    b.setPosicaoInicioPeso(1);
    b.setTamanhoPeso(7);
    b.setCasasDecimaisPeso(3);
    QLocale::setDefault(QLocale::c());
    b.processarString(QStringLiteral("1.234.5"));  // one dot left: a decimal point here
    EXPECT_DOUBLE_EQ(b.Peso(), 1.2345);
}

/// Feeds messages and collects the stability after each.
std::vector<bool> Estabilidades(TBalanca& b, const QStringList& mensagens) {
    std::vector<bool> out;
    for (const QString& m : mensagens) {
        b.processarString(m);
        out.push_back(b.PesoEstavel());
    }
    return out;
}

TEST_F(DecimalComma, RepeatedReadingsMakeAWeightStableWithoutAStabilityCharacter) {
    TBalanca b;
    b.setPosicaoInicioPeso(1);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(0);
    b.setQuantidadeVerificacoesPeso(3);
    // The fourth equal reading is the first stable one; a new weight starts over, and an
    // unreadable message (the sign) counts as a repetition of the previous weight.
    EXPECT_EQ(Estabilidades(b, {"010000", "010000", "010000", "010000", "010500", "-01050", "010500", "010500"}),
              (std::vector<bool>{false, false, false, true, false, false, false, true}));
    EXPECT_EQ(b.QuantidadeVezesPesoVerificado, 3);
}

TEST_F(DecimalComma, StabilityCharacterDecidesUnlessThePrt1ProtocolSaysStable) {
    TBalanca b;
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(7);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(1);
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel(QStringLiteral("E"));
    EXPECT_EQ(Estabilidades(b, {"E 021.350 kg", "I 021.350 kg", "I 021.350 kg", "I 021.350 kg", "E 021.350 kg"}),
              (std::vector<bool>{true, false, false, false, true}));

    b.setUtilizaProtocoloPrt1(true);
    EXPECT_EQ(Estabilidades(b, {"I 021.400 kg"}), (std::vector<bool>{true}));

    TBalanca semMetodo;  // neither a character nor repetitions: never stable
    semMetodo.setTamanhoPeso(6);
    EXPECT_EQ(Estabilidades(semMetodo, {"000100", "000100", "000100"}), (std::vector<bool>{false, false, false}));

    TBalanca outroValor;  // a stability choice other than 0 or 1 is never stable
    outroValor.setUtilizaEstabilizacaoBalanca(2);
    outroValor.setQuantidadeVerificacoesPeso(1);
    EXPECT_EQ(Estabilidades(outroValor, {"1", "1", "1"}), (std::vector<bool>{false, false, false}));
}

// Where the plant asks for stable weights only, the station refuses to start a scale
// this says can never call a weight stable.
TEST(InformaEstabilidade, OnlyAConfiguredMethodCanCallAWeightStable) {
    struct Caso {
        const char* nome;
        int utiliza, posicao, repeticoes;
        const char* caracter;
        bool prt1, informa;
    };
    const Caso casos[] = {
        {"stability character at a position", 1, 1, 0, "E", false, true},
        {"stability character without a position", 1, 0, 0, "E", false, false},
        {"stability position without a character", 1, 1, 0, "", false, false},
        {"equal readings", 0, 0, 3, "", false, true},
        {"neither method", 0, 0, 0, "", false, false},
        {"another stability choice", 2, 1, 3, "E", false, false},
        {"PRT1 protocol", 0, 0, 0, "", true, true},
    };
    for (const Caso& c : casos) {
        TBalanca b;
        b.setUtilizaEstabilizacaoBalanca(static_cast<int16_t>(c.utiliza));
        b.setPosicaoCaracterEstabilizacao(static_cast<int16_t>(c.posicao));
        b.setQuantidadeVerificacoesPeso(static_cast<int16_t>(c.repeticoes));
        b.setCaracterPesoEstavel(QString::fromLatin1(c.caracter));
        b.setUtilizaProtocoloPrt1(c.prt1);
        EXPECT_EQ(b.InformaEstabilidade(), c.informa) << c.nome;
    }
}

TEST_F(DecimalComma, AFieldOfNinesIsTheOverloadPatternAndABlankPaddedOneIsAWeight) {
    TBalanca b;
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(7);
    b.setCasasDecimaisPeso(3);
    for (const auto& [mensagem, sobrecarga] : {std::pair{"E 999.999 kg", true}, std::pair{"E 9999999 kg", true},
                                               std::pair{"E   9.999 kg", false}, std::pair{"E 099.999 kg", false},
                                               std::pair{"E 99A.999 kg", false}}) {
        b.processarString(QString::fromLatin1(mensagem));
        EXPECT_EQ(b.PesoSobrecarga(), sobrecarga) << mensagem;
    }
}

TEST_F(DecimalComma, AMessageOfTheWrongLengthIsRejectedAndChangesNothing) {
    TBalanca b;
    b.setTamanhoBuffer(12);
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(7);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(1);
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel(QStringLiteral("E"));
    b.processarString(QStringLiteral("E 021.350 kg"));
    ASSERT_TRUE(b.StringProcessada());
    const int repeticoes = b.QuantidadeVezesPesoVerificado;

    for (const QString& truncada : {QStringLiteral("E 021.3"), QStringLiteral("I 099.999 kg\r\n"), QString()}) {
        b.processarString(truncada);
        EXPECT_FALSE(b.StringProcessada());
        EXPECT_FALSE(b.PesoLido());
        EXPECT_DOUBLE_EQ(b.Peso(), 21.35);
        EXPECT_TRUE(b.PesoEstavel());
        EXPECT_EQ(b.QuantidadeVezesPesoVerificado, repeticoes);
    }
}

// --- network buffer

TBalanca Rede(int inicio, int tamanho) {
    TBalanca b;
    b.setCaracterInicioString(inicio);
    b.setTamanhoBuffer(static_cast<int16_t>(tamanho));
    return b;
}

const QString STX = QStringLiteral("\x02");
const QString ETX = QStringLiteral("\x03");

TEST(GeraStringLeitura, ReassemblesMessagesFromTheStream) {
    TBalanca b = Rede(2, 12);
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("ruído ruído") + STX + QStringLiteral("E 02")), QString());
    EXPECT_TRUE(b.StringSerial().startsWith(STX)) << "noise before the start is dropped once a start is seen";
    EXPECT_EQ(b.geraStringLeitura(QStringLiteral("1.350 kg") + ETX), QStringLiteral("E 021.350 kg"));
    EXPECT_EQ(b.StringSerial(), ETX);

    // Two messages in one chunk: one per call, the second with an empty chunk.
    const QString dois = STX + QStringLiteral("E 021.350 kg") + ETX + STX + QStringLiteral("I 021.400 kg") + ETX;
    TBalanca c = Rede(2, 12);
    EXPECT_EQ(c.geraStringLeitura(dois), QStringLiteral("E 021.350 kg"));
    EXPECT_EQ(c.geraStringLeitura(QString()), QStringLiteral("I 021.400 kg"));
    EXPECT_EQ(c.geraStringLeitura(QString()), QString());
}

TEST(GeraStringLeitura, NoiseWithoutAStartIsCappedAt200Characters) {
    TBalanca b = Rede(2, 12);
    EXPECT_EQ(b.geraStringLeitura(QString(300, u'x')), QString());
    EXPECT_EQ(b.StringSerial(), QString(200, u'x'));
    for (int i = 0; i < 50; ++i) b.geraStringLeitura(QString(97, u'y'));
    EXPECT_EQ(b.StringSerial().size(), 200);
}

TEST(GeraStringLeitura, DefaultLengthIs25AndStartCodeZeroNeedsANulInTheStream) {
    TBalanca b = Rede(2, 0);
    const QString corpo25 = QStringLiteral("0000000001234567890R10%12");
    EXPECT_EQ(b.geraStringLeitura(STX + corpo25.left(24)), QString());
    EXPECT_EQ(b.geraStringLeitura(corpo25.right(1)), corpo25);

    TBalanca semInicio = Rede(0, 12);
    EXPECT_EQ(semInicio.geraStringLeitura(STX + QStringLiteral("E 021.350 kg") + ETX), QString());
    EXPECT_EQ(semInicio.geraStringLeitura(QString(QChar(0)) + QStringLiteral("E 021.350 kg")), QStringLiteral("E 021.350 kg"));
}

// --- LeituraGenerica

class LeituraGenericaTest : public DecimalComma {
protected:
    void SetUp() override {
        DecimalComma::SetUp();
        balanca.setPosicaoInicioPeso(3);
        balanca.setTamanhoPeso(7);
        balanca.setCasasDecimaisPeso(3);
    }
    TBalanca balanca;
    double Peso_Gravar = -1;
    RecordingResponder responder;
    ScopedResponder scope{responder};
};

TEST_F(LeituraGenericaTest, ReturnsTheWeightInTheProcessFormatAfterWaiting) {
    QList<int> esperas;
    const devices::TContextoLeituraGenerica thread{balanca, true, 50, Peso_Gravar, [&](int ms) { esperas << ms; }};
    EXPECT_EQ(devices::LeituraGenerica(thread, QStringLiteral("I 021.350 kg")), QStringLiteral("21,35"));
    EXPECT_DOUBLE_EQ(Peso_Gravar, 21.35);
    EXPECT_EQ(esperas, QList<int>{50});
    EXPECT_FALSE(balanca.PesoEstavel()) << "stable or not, the text is the same";

    EXPECT_EQ(devices::LeituraGenerica(thread, QStringLiteral("E 1234567 kg")), QStringLiteral("1234,567"))
        << "no thousands separators";
}

TEST_F(LeituraGenericaTest, AMessageWithoutAReadableWeightOfItsOwnWeighsNothing) {
    const devices::TContextoLeituraGenerica thread{balanca, true, 0, Peso_Gravar};
    ASSERT_EQ(devices::LeituraGenerica(thread, QStringLiteral("E 015.350 kg")), QStringLiteral("15,35"));
    struct Caso {
        QString mensagem, peso;
        double kg;
    };
    for (const Caso& c : {Caso{QStringLiteral("E 01A.350 kg"), QString(), 0},
                          Caso{QStringLiteral("E 0\u00005.350 kg"), QString(), 0},
                          Caso{QStringLiteral("E -15.000 kg"), QString(), 0},  // the sign inside the field
                          Caso{QStringLiteral("E-015.000 kg"), QStringLiteral("-15"), -15},
                          Caso{QStringLiteral("E 000.000 kg"), QStringLiteral("0"), 0}}) {
        Peso_Gravar = -1;
        EXPECT_EQ(devices::LeituraGenerica(thread, c.mensagem), c.peso) << c.mensagem.toStdString();
        EXPECT_DOUBLE_EQ(Peso_Gravar, c.kg) << c.mensagem.toStdString();
    }
}

TEST_F(LeituraGenericaTest, OutsideAWeighingTheMessageIsIgnored) {
    const devices::TContextoLeituraGenerica thread{balanca, false, 0, Peso_Gravar};
    EXPECT_EQ(devices::LeituraGenerica(thread, QStringLiteral("E 021.350 kg")), QString());
    EXPECT_DOUBLE_EQ(Peso_Gravar, -1);
    EXPECT_FALSE(balanca.StringProcessada());
}

TEST_F(LeituraGenericaTest, AFailureIsShownOnTheMainThreadWhileTheReaderWaits) {
    const devices::TContextoLeituraGenerica thread{
        balanca, true, 10, Peso_Gravar, [](int) { throw platform::Error(QStringLiteral("relógio parado")); }};
    QString resultado = QStringLiteral("não chamado");
    std::atomic<bool> terminou{false};
    std::thread leitor([&] {
        resultado = devices::LeituraGenerica(thread, QStringLiteral("E 021.350 kg"));
        terminou = true;
    });
    ASSERT_TRUE(testing_support::esperaAte([&] { return terminou.load(); }));
    leitor.join();
    EXPECT_EQ(resultado, QString());
    ASSERT_EQ(responder.messages.size(), 1);
    EXPECT_EQ(responder.messages[0].text, QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:relógio parado"));
    EXPECT_EQ(responder.messages[0].icon, platform::ui::Icon::Error);
    EXPECT_EQ(responder.messages[0].buttons, QList<platform::ui::Result>{platform::ui::Result::Ok});
}

}  // namespace
