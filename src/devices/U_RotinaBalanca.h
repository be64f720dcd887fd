#pragma once
// The workstation's device parameters and the routines that configure, open, probe
// and close its serial ports and TCP scales.
//
// Threads: the routines that show message boxes (AbrePortaBalanca, AbrePortaLeitor,
// AguardaConexao, DetectaPortaSerial) run on the main thread, during the reader
// thread's construction. FechaPorta and TextoParaReal may also be called from the
// reader thread; FechaPorta then hands the close to the component's thread.
//
// Serial settings are remembered in "PORT.INI" in the local working folder, one
// section per port component, named after the component (objectName; give the
// station's components their names, e.g. "ComPortBalanca", "ComPortLeitor").
#include "devices/U_RotinaBalanca_Texto.h"
#include "platform/db/Variant.h"

#include <QString>
#include <cstdint>

class QObject;

namespace platform::ports {
class TComPort;
class TComDataPacket;
class TClientSocket;
}  // namespace platform::ports

namespace devices {

enum TParidadePeriferico { ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco };
enum TControleFluxo { cfNenhum, cfHardware, cfSoftware };

/// The device parameters of one workstation and one of its scale items.
struct TParametrizacaoPeriferico {
    bool Parametrizado = false;
    bool ArmazenaBuffer = false;
    QString Balanca;
    QString TipoRotinaBalanca;
    QString PortaComunicacao;
    int32_t TempoEspera = 0;
    QString CaracterEstab;
    QString CaracterOsc;
    QString MascaraStringPeso;
    int32_t UtilizaEstabilizacaoBalanca = 1;
    int32_t UtilizaEstabilizacaoBalancao = 1;
    int32_t TamanhoBuffer = 0;
    int32_t TamanhoString = 0;
    int32_t NumeroDecimais = 0;
    int32_t CaracterInicio = 0;
    int32_t CaracterFim = 0;
    int32_t PosicoesInicioPeso = 0;
    int32_t PosicoesInicioEstab = 0;
    int32_t QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    int32_t BitsSegundos = 0;
    int32_t BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = ppNenhum;
    TControleFluxo ControleFluxo = cfNenhum;
    int32_t IntervaloPeso = 0;
    /// 1: only a stable weight weighs a box (null or 0: the window's last weight).
    int32_t SomentePesoEstavel = 0;
    /// What the indicator sends when overloaded, besides a field of nines (empty: nothing).
    QString TextoSobrecarga;
    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;
    int32_t BitsSegundosLeitor = 0;
    int32_t BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = ppNenhum;
    TControleFluxo ControleFluxoLeitor = cfNenhum;
    int32_t EnviarFeedBackLeitorSerial = 0;
    int32_t FormaEnvioPeso = 0;
    int32_t PosicaoInicioIndicadorPesagem = 0;
    int32_t TamanhoIndicadorPesagem = 0;
    int32_t AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2;
    QString TipoLeitor2;
    QString StringInicioLeitor2;
    QString StringFimLeitor2;
    int32_t BitsSegundosLeitor2 = 0;
    int32_t BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = cfNenhum;
    int32_t EnviarFeedBackLeitorSerial2 = 0;
    QString PortaComunicacaoLeitorPH;
    QString TipoLeitorPH;
    int32_t BitsSegundosLeitorPH = 0;
    int32_t BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = cfNenhum;
    int32_t TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH;
    QString StringFimLeitorPH;
    int32_t TamanhoMedicaoPH = 0;
    int32_t PosicaoInicioMedicaoPH = 0;
    int32_t NumeroDecimaisMedicaoPH = 0;
    bool UsaSpoolImpressaoEtiqueta = false;
    int32_t TerminalSemPortaSerial = 0;
    int32_t utilizaRFID = 0;
    bool EquipClasConfirmacaoAuto = false;
    QString EquipClasCarcIniStr;
    QString EquipClasCarcFimStr;
    QString EquipClasPortaComunicacao;
    int32_t EquipClasBitsSegundos = 0;
    int32_t EquipClasBitsDados = 0;
    double EquipClasBitsParada = 0;
    TParidadePeriferico EquipClasParidade = ppNenhum;
    TControleFluxo EquipClasControleFluxo = cfNenhum;
    int16_t PosicaoInicialToucinho = 0;
    int16_t TamanhoToucinho = 0;
    int16_t PosicaoInicialLombo = 0;
    int16_t TamanhoLombo = 0;
    int16_t PosicaoCarneMagra = 0;
    int16_t TamanhoCarneMagra = 0;
    int16_t ComandoLeituraPrix = 0;
    int16_t protocoloBalancaPrix = 0;
    int16_t trocarProdBalancaZerada = 0;
    int16_t protocoloCapturaPeso = 0;
    QString portaImpressora1;
    QString portaImpressora2;
    QString balancaComunicacao;
    QString balancaIP;
    int32_t balancaIpPorta = 0;  // wider than a small integer: TCP ports go up to 65535
    int16_t terminalDIF = 0;
    int16_t detectar_porta_serial = 0;
    db::Variant id_parametro_balanca_item = qint64(0);
    db::Variant id_parametro_balanca = qint64(0);
};

/// Parity and flow-control texts of the parameter tables (upper-cased first).
TParidadePeriferico ParidadeDoTexto(const QString& texto);
TControleFluxo ControleFluxoDoTexto(const QString& texto);

/// The parameters of a workstation and one of its scale items (0: the default item).
/// Without a parameter row: the defaults, Parametrizado false. Database errors propagate.
TParametrizacaoPeriferico CarregaParametrosPeriferico(qint64 codigoEmpresa, const QString& nomeEstacao,
                                                      qint64 itemBalanca);

/// Opens a scale's port: a serial port (TComPort) or a network scale (TClientSocket).
/// True only when a serial port was opened. Warns the operator, never raises.
bool AbrePortaBalanca(QObject* componente, const TParametrizacaoPeriferico& parametros);
/// Opens the barcode reader's port with its packet splitter. Without a parameter row the
/// port name comes from the settings file and is written back into PortaComunicacaoLeitor.
bool AbrePortaLeitor(platform::ports::TComPort& porta, platform::ports::TComDataPacket& pacote,
                     TParametrizacaoPeriferico& parametros);
/// Closes a serial port (remembering its settings), a TCP client or a TCP server. Never raises.
void FechaPorta(QObject* componente);
/// Writes a port's settings to folder + file (blank folder: the working folder). Never raises.
void GravaConfiguracaoPorta(platform::ports::TComPort& porta, const QString& pasta, const QString& arquivo);
bool PortaSerialDisponivel(const QString& porta);
/// Gives a connecting TCP client 600 ms (processing events); warns when it is not connected.
bool AguardaConexao(platform::ports::TClientSocket& socket);
/// Reopens the port under a name and returns the first text it receives within ~124 ms.
/// A port that cannot be opened gives an empty text.
QString TestaPortaSerial(platform::ports::TComPort& porta, const QString& nomePorta);
/// Looks for the scale on the port's name, then COM1 to COM20; saves a new port found.
void DetectaPortaSerial(const TParametrizacaoPeriferico& parametros, platform::ports::TComPort& porta);
void GravaPortaSerialBalanca(const TParametrizacaoPeriferico& parametros, const QString& porta);
/// The local working folder (created when missing), ending with a separator.
QString PastaTrabalhoLocal();

/// The caption of every device warning.
inline const char* const kCaptionAdvertencia = ".:: Advertência ::.";

}  // namespace devices
