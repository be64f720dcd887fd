// Loading a workstation's device parameters and saving a detected scale port.
#include "devices/U_RotinaBalanca.h"
#include "support/DeviceRows.h"

#include <gtest/gtest.h>

using namespace devices;
using testing_support::addBalanca;
using testing_support::addParametroBalanca;
using testing_support::addParametroBalancaItem;
using testing_support::PlantDbBothTest;

namespace {

// Runs each TEST_P on both database backends through the instantiation at the end.
class ParametrosTest : public PlantDbBothTest {};

// Values are looked for in the default item, then in the station or the linked model. The same
// column gets different values at different levels, such as port com3 against com9 and wait 50
// against 80, so a value taken from the wrong level shows up.
TEST_P(ParametrosTest, ItemValuesWinOverTheStationsAndTheModelFillsWhatTheItemLacks) {
    // The item is linked to this model through ID_BALANCA. Name and routine are written in lower
    // case to show that loading raises them.
    const qint64 modelo = addBalanca(plant, {{"NOME_MODELO_BALANCA", "toledo 9091"}, {"ROTINA", "g"},
                                             {"FORMA_ENVIO_PESO", 1}, {"POSICAO_INICIO_SEQ_PESAGEM", 14},
                                             {"TAMANHO_SEQ_PESAGEM", 4}});
    // The station's "indicador" loses to the model's name. Several values are chosen to show a
    // conversion: "Está" is longer than one character, 2.6 and 1.4 are not whole, and "ímpar" has
    // an accent in lower case.
    const qint64 estacao = addParametroBalanca(
        plant, 1, "ESTACAO01",
        {{"BALANCA", "indicador"}, {"PORTA", "com9"}, {"SLEEP", 80}, {"CARACTER_ESTAB", "Está"},
         {"CARACTER_ZERADA", "Z"}, {"TAMANHO_STRING", 6}, {"NUMERO_DECIMAIS", 2}, {"BITS_SEGUNDOS", 4800},
         {"BITS_PARADA", 1.5}, {"PARIDADE", "ímpar"}, {"CONTROLE_FLUXO", "software"},
         {"VARIACAO_VERIFICACAO_PESO", 2.6}, {"UTILIZA_ESTABILIZACAO_BALANCAO", 0},
         {"PORTA_LEITOR", "com2"}, {"STRING_FIM_LEITOR", "\r"}, {"BITS_SEGUNDOS_LEITOR", 19200},
         {"PARIDADE_LEITOR", "PAR"}, {"CONTROLE_FLUXO_LEITOR", "HARDWARE"}, {"PORTA_LEITOR_PH", "com7"},
         {"EQUIP_CLAS_PORTA", "com8"}, {"EQUIP_CLAS_BITS_PARADA", 1.4}, {"EQUIP_CLAS_PARIDADE", "MARCA"},
         {"EQUIP_CLAS_INICIO_LOMBO", 12}, {"USA_SPOOL_IMPRESSAO_ETIQUETA", 1}, {"TERMINAL_SEM_PORTA_SERIAL", 1},
         {"PORTA_IMPRESSORA_1", "/tmp/zebra.prn"}});
    // Its length of 6 for the weighing sequence must beat the model's 4, while the start position
    // is left out so that the model's 14 comes through.
    const qint64 item = addParametroBalancaItem(
        plant, estacao,
        {{"ID_BALANCA", modelo}, {"PADRAO", 1}, {"COMUNICACAO", "S"}, {"PORTA", "com3"}, {"SLEEP", 50},
         {"TAMANHO_STRING", 7}, {"NUMERO_DECIMAIS", 3}, {"INICIO_STRING", 2}, {"FIM_STRING", 3},
         {"POSICOES_PESO", 3}, {"POSICOES_ESTAB", 1}, {"TAMANHO_BUFFER", 12}, {"DETECTAR_PORTA_SERIAL", 1},
         {"PROTOCOLO_CAPTURA_PESO", 1}, {"TAMANHO_SEQ_PESAGEM", 6}, {"IP_PORTA", 50001}});

    // Item number 0 asks for the item marked PADRAO.
    const TParametrizacaoPeriferico p = CarregaParametrosPeriferico(1, "ESTACAO01", 0);
    EXPECT_TRUE(p.Parametrizado);
    // The item's own values, the station's where the item has none.
    EXPECT_EQ(p.PortaComunicacao, "COM3");
    EXPECT_EQ(p.TempoEspera, 50);
    EXPECT_EQ(p.TamanhoString, 7);
    EXPECT_EQ(p.NumeroDecimais, 3);
    EXPECT_EQ(p.CaracterInicio, 2);
    EXPECT_EQ(p.CaracterFim, 3);
    EXPECT_EQ(p.TamanhoBuffer, 12);
    // The item has no stability character, so the station's "Está" is used, cut to its first
    // letter.
    EXPECT_EQ(p.CaracterEstab, "E");
    // Filled from the station's CARACTER_ZERADA.
    EXPECT_EQ(p.CaracterOsc, "Z");
    EXPECT_EQ(p.BitsSegundos, 4800);
    EXPECT_DOUBLE_EQ(p.BitsParada, 1.5);
    EXPECT_EQ(p.Paridade, ppImpar);
    EXPECT_EQ(p.ControleFluxo, cfSoftware);
    // 2.6 is rounded to the nearest whole number, not cut to 2.
    EXPECT_DOUBLE_EQ(p.VariacaoVerificacaoPeso, 3);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1) << "unset anywhere: the default";
    // The station's 0 was set explicitly and must not be mistaken for an unset column, for which
    // the value would be 1.
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 0);
    // The model's, upper case, where the item has none; the item's own where it has.
    EXPECT_EQ(p.Balanca, "TOLEDO 9091");
    EXPECT_EQ(p.TipoRotinaBalanca, "G");
    EXPECT_EQ(p.FormaEnvioPeso, 1);
    EXPECT_EQ(p.PosicaoInicioIndicadorPesagem, 14);
    EXPECT_EQ(p.TamanhoIndicadorPesagem, 6);
    // Station-only columns.
    EXPECT_EQ(p.PortaComunicacaoLeitor, "COM2");
    // The terminator is kept as it is: trimming would remove the carriage return and leave the
    // reader without an end mark.
    EXPECT_EQ(p.StringFimLeitor, "\r");
    EXPECT_EQ(p.BitsSegundosLeitor, 19200);
    EXPECT_EQ(p.ParidadeLeitor, ppPar);
    EXPECT_EQ(p.ControleFluxoLeitor, cfHardware);
    EXPECT_EQ(p.PortaComunicacaoLeitorPH, "COM7");
    EXPECT_EQ(p.EquipClasPortaComunicacao, "COM8");
    // The station's 1.4 becomes 1, whereas the scale's 1.5 above is a real stop bit setting and
    // stays.
    EXPECT_DOUBLE_EQ(p.EquipClasBitsParada, 1);
    EXPECT_EQ(p.EquipClasParidade, ppMarca);
    EXPECT_EQ(p.ParidadeLeitor2, ppEspaco) << "a parity left empty is space parity";
    EXPECT_EQ(p.ControleFluxoLeitor2, cfNenhum);
    EXPECT_EQ(p.PosicaoInicialLombo, 12);
    EXPECT_TRUE(p.UsaSpoolImpressaoEtiqueta);
    EXPECT_EQ(p.TerminalSemPortaSerial, 1);
    EXPECT_EQ(p.portaImpressora1, "/tmp/zebra.prn");
    // Item-only columns.
    EXPECT_EQ(p.balancaComunicacao, "S");
    EXPECT_EQ(p.balancaIpPorta, 50001);
    EXPECT_EQ(p.detectar_porta_serial, 1);
    EXPECT_EQ(p.protocoloBalancaPrix, 1);
    EXPECT_EQ(p.protocoloCapturaPeso, 1);
    // Both ids come back, the item's and the station's; the item's is the one used later to save a
    // detected port.
    EXPECT_EQ(p.id_parametro_balanca_item.toInt(), item);
    EXPECT_EQ(p.id_parametro_balanca.toInt(), estacao);
}

// The default item is inserted second, so taking simply the first row of the station would fail.
TEST_P(ParametrosTest, ItemChoiceDefaultItemAndStationWithoutItems) {
    const qint64 estacao = addParametroBalanca(plant, 1, "ESTACAO01", {{"PORTA", "COM1"}, {"BALANCA", "Balança"}});
    const qint64 outra = addParametroBalancaItem(plant, estacao, {{"PADRAO", 0}, {"PORTA", "COM5"}});
    const qint64 padrao = addParametroBalancaItem(plant, estacao, {{"PADRAO", 1}, {"PORTA", "COM6"}});

    EXPECT_EQ(CarregaParametrosPeriferico(1, "ESTACAO01", 0).id_parametro_balanca_item.toInt(), padrao);
    // An explicit item number wins over the PADRAO mark.
    const auto escolhida = CarregaParametrosPeriferico(1, "ESTACAO01", outra);
    EXPECT_EQ(escolhida.id_parametro_balanca_item.toInt(), outra);
    EXPECT_EQ(escolhida.PortaComunicacao, "COM5");
    EXPECT_FALSE(CarregaParametrosPeriferico(2, "ESTACAO01", 0).Parametrizado) << "another company";
    // A number that matches no item doesn't fall back to the default item: nothing counts as
    // loaded.
    EXPECT_FALSE(CarregaParametrosPeriferico(1, "ESTACAO01", 999).Parametrizado) << "an item of no station";

    // A station can work without items. Its own columns are then used, raised to upper case
    // including the ç, and the item id is 0.
    addParametroBalanca(plant, 1, "ESTACAO02", {{"PORTA", "com4"}, {"BALANCA", "Balança"}});
    const auto semItens = CarregaParametrosPeriferico(1, "ESTACAO02", 0);
    EXPECT_TRUE(semItens.Parametrizado);
    EXPECT_EQ(semItens.PortaComunicacao, "COM4");
    EXPECT_EQ(semItens.Balanca, "BALANÇA");
    EXPECT_EQ(semItens.TipoRotinaBalanca, "G") << "no model: the generic decoder";
    EXPECT_EQ(semItens.id_parametro_balanca_item.toInt(), 0);
    EXPECT_EQ(semItens.Paridade, ppEspaco);
}

// Differs from a row with empty columns: without a row, parity stays at none, while a row with no
// parity text gives space parity. Both stability choices start at 1.
TEST_P(ParametrosTest, WithoutARowTheDefaultsHold) {
    const TParametrizacaoPeriferico p = CarregaParametrosPeriferico(1, "NINGUEM", 0);
    EXPECT_FALSE(p.Parametrizado);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(p.id_parametro_balanca_item.toInt(), 0);
    EXPECT_EQ(p.id_parametro_balanca.toInt(), 0);
    EXPECT_TRUE(p.PortaComunicacao.isEmpty());
    EXPECT_EQ(p.Paridade, ppNenhum);
}

TEST(TextoParaEnumeracao, ParityAndFlowControlTexts) {
    // Case doesn't matter but the accent does: "ímpar" and "ÍMPAR" are odd parity, whereas "IMPAR"
    // is an unknown text and ends as space, like the empty one.
    const std::pair<const char*, TParidadePeriferico> paridades[] = {
        {"NENHUM", ppNenhum}, {"nenhum", ppNenhum}, {"PAR", ppPar}, {"ímpar", ppImpar}, {"ÍMPAR", ppImpar},
        {"MARCA", ppMarca}, {"ESPAÇO", ppEspaco}, {"IMPAR", ppEspaco}, {"", ppEspaco}, {"xyz", ppEspaco}};
    // The texts are decoded as UTF-8 so that í is one character and can be raised to Í.
    for (const auto& [texto, esperado] : paridades) EXPECT_EQ(ParidadeDoTexto(QString::fromUtf8(texto)), esperado) << texto;
    // Unknown or empty flow control means none, unlike parity, where it means space.
    const std::pair<const char*, TControleFluxo> fluxos[] = {
        {"NENHUM", cfNenhum}, {"hardware", cfHardware}, {"SOFTWARE", cfSoftware}, {"RTS", cfNenhum}, {"", cfNenhum}};
    for (const auto& [texto, esperado] : fluxos) EXPECT_EQ(ControleFluxoDoTexto(QString::fromUtf8(texto)), esperado) << texto;
}

TEST_P(ParametrosTest, SavingADetectedPortUpdatesOnlyThatItem) {
    const qint64 estacao = addParametroBalanca(plant, 1, "ESTACAO01");
    const qint64 item = addParametroBalancaItem(plant, estacao, {{"PADRAO", 1}, {"PORTA", "COM3"}});
    // Has the same station and the same port as the first item, so an update that picked its row
    // by either of them would change this one too.
    const qint64 outro = addParametroBalancaItem(plant, estacao, {{"PORTA", "COM3"}});
    TParametrizacaoPeriferico p;
    // Nothing but the item id is filled in; it alone selects the row to update.
    p.id_parametro_balanca_item = item;

    GravaPortaSerialBalanca(p, "COM7");
    EXPECT_EQ(plant.scalar("SELECT PORTA FROM TORVA_PCP.PARAMETRO_BALANCA_ITEM WHERE ID_PARAMETRO_BALANCA_ITEM = :1",
                           {item}).toString(), "COM7");
    EXPECT_EQ(plant.scalar("SELECT PORTA FROM TORVA_PCP.PARAMETRO_BALANCA_ITEM WHERE ID_PARAMETRO_BALANCA_ITEM = :1",
                           {outro}).toString(), "COM3");

    // Three blanks are not an empty string, so the name has to be judged without its blanks. COM7
    // from the call before must remain.
    GravaPortaSerialBalanca(p, "   ");  // a blank name is never saved
    EXPECT_EQ(plant.scalar("SELECT PORTA FROM TORVA_PCP.PARAMETRO_BALANCA_ITEM WHERE ID_PARAMETRO_BALANCA_ITEM = :1",
                           {item}).toString(), "COM7");
}

TEST(TextoParaReal, DotsAreThousandsUnderADecimalComma) {
    // Keeps the default from before the change. This test has no fixture to restore it, so the
    // last line does; the EXPECT checks in between don't end the test when they fail.
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The dot is dropped as a thousands mark and the comma read as the decimal mark. The second
    // argument, -1, is what comes back for a text that is no number, as with "abc" and the empty
    // text.
    EXPECT_DOUBLE_EQ(TextoParaReal("1.234,5", -1), 1234.5);
    EXPECT_DOUBLE_EQ(TextoParaReal(" 00000042 ", -1), 42);
    EXPECT_DOUBLE_EQ(TextoParaReal("abc", -1), -1);
    EXPECT_DOUBLE_EQ(TextoParaReal("", -1), -1);
    // With the C format the dot is the decimal mark, so "1234.5" is read as it stands and
    // "1.234,5" is no number any more.
    QLocale::setDefault(QLocale::c());
    EXPECT_DOUBLE_EQ(TextoParaReal("1234.5", -1), 1234.5);
    EXPECT_DOUBLE_EQ(TextoParaReal("1.234,5", -1), -1);
    QLocale::setDefault(anterior);
}

// TEST_P bodies run only through an instantiation. The two text conversion tests are plain TESTs
// without a database and run once.
INSTANTIATE_ON_BOTH_BACKENDS(ParametrosTest);

}  // namespace
