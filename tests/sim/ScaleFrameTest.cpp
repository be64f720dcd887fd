// The simulated scale's frame layouts, checked against the station's own decoder with
// the parameters the simulator suggests for them.
#include "devices/U_Balanca.h"
#include "sim/core/BarcodeReaderSim.h"
#include "sim/core/ScaleFrame.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

sim::ScaleFrameLayout Layout(const QString& body, int width, int decimals, bool point) {
    sim::ScaleFrameLayout l;
    l.body = body;
    l.width = width;
    l.decimals = decimals;
    l.decimalPoint = point;
    return l;
}

TEST(ScaleFrame, DefaultIsTheDemoIndicator) {
    const sim::ScaleFrameLayout l;
    EXPECT_EQ(l.frame(21.35, true), QByteArray("\x02" "E 021.350 kg\x03"));
    EXPECT_EQ(l.frame(21.35, false), QByteArray("\x02" "I 021.350 kg\x03"));
    EXPECT_EQ(l.message(-1.5, true), QStringLiteral("E -01.500 kg"));
    EXPECT_EQ(l.weightPosition(), 3);
    EXPECT_EQ(l.stabilityPosition(), 1);
    EXPECT_EQ(l.messageLength(), 12);
}

TEST(ScaleFrame, SuggestedPositionsDecodeWithTheStationDecoder) {
    const sim::ScaleFrameLayout layouts[] = {
        sim::ScaleFrameLayout{},
        Layout(QStringLiteral("{W}{S}"), 6, 3, false),
        Layout(QStringLiteral("PB:{W} {S}\r\n"), 8, 2, true),
        Layout(QStringLiteral("{S}{S}{W}"), 5, 0, false),
    };
    for (const auto& l : layouts) {
        devices::TBalanca b;
        b.setPosicaoInicioPeso(static_cast<int16_t>(l.weightPosition()));
        b.setTamanhoPeso(static_cast<int16_t>(l.width));
        b.setCasasDecimaisPeso(static_cast<int16_t>(l.decimals));
        b.setUtilizaEstabilizacaoBalanca(1);
        b.setPosicaoCaracterEstabilizacao(static_cast<int16_t>(l.stabilityPosition()));
        b.setCaracterPesoEstavel(QString(l.stableChar));
        b.processarString(l.message(12.0, true));
        EXPECT_DOUBLE_EQ(b.Peso(), 12.0) << l.body.toStdString();
        EXPECT_TRUE(b.PesoEstavel()) << l.body.toStdString();
        b.processarString(l.message(12.0, false));
        EXPECT_FALSE(b.PesoEstavel()) << l.body.toStdString();
    }
}

TEST(BarcodeReader, CodesHaveTheLineStringLayout) {
    const QString c = sim::BarcodeReaderSim::composeCode(987654321, 1234567890, 7);
    EXPECT_EQ(c, QStringLiteral("9876543211234567890R1007%"));
    EXPECT_EQ(c.size(), 25);
    EXPECT_EQ(sim::unescape(QStringLiteral("a\\r\\x05\\\\b")), QStringLiteral("a\r\x05\\b"));
}

}  // namespace
