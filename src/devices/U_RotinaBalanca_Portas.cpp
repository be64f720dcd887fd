// Opening, probing and closing the scale's and the reader's ports.
#include "devices/U_RotinaBalanca.h"

#include "platform/db/Query.h"
#include "platform/ports/ComPort.h"
#include "platform/ports/PortNames.h"
#include "platform/ports/Sockets.h"
#include "platform/ui/Dialogs.h"
#include "session/U_Datamodule_Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <algorithm>

using platform::ports::EComPort;
using platform::ports::TClientSocket;
using platform::ports::TComDataPacket;
using platform::ports::TComPort;
using platform::ports::TFlowControl;
using platform::ports::TParityBits;
using platform::ports::TServerSocket;
using platform::ports::TStopBits;
using platform::ui::Icon;
using platform::ui::messageBox;
using platform::ui::MessageRequest;

namespace devices {
namespace {

const QString kArquivoConfiguracao = QStringLiteral("PORT.INI");

void Advertencia(const QString& texto) {
    messageBox(MessageRequest{QString::fromUtf8(kCaptionAdvertencia), texto, Icon::Warning});
}

void AdvertePortaIndisponivel(const QString& porta) {
    Advertencia(QStringLiteral("Porta de Comunicação parametrizada \"") + porta +
                QStringLiteral("\" não existe ou está indisponível."));
}

TParityBits ParaParidade(TParidadePeriferico p) {
    switch (p) {
    case ppNenhum: return TParityBits::prNone;
    case ppPar: return TParityBits::prEven;
    case ppImpar: return TParityBits::prOdd;
    case ppMarca: return TParityBits::prMark;
    default: return TParityBits::prSpace;
    }
}

TFlowControl ParaFluxo(TControleFluxo f) {
    switch (f) {
    case cfHardware: return TFlowControl::fcHardware;
    case cfSoftware: return TFlowControl::fcSoftware;
    default: return TFlowControl::fcNone;
    }
}

TStopBits ParaBitsParada(double bits) {
    if (bits == 1.0) return TStopBits::sbOneStopBit;
    if (bits == 1.5) return TStopBits::sbOne5StopBits;
    return TStopBits::sbTwoStopBits;
}

/// The explicit settings shared by the scale's and the reader's ports; the baud rate
/// is applied only when it is one the device accepts.
void AplicaConfiguracao(TComPort& porta, const QString& nome, int baud, std::initializer_list<int> baudsAceitos,
                        int bitsDados, double bitsParada, TParidadePeriferico paridade, TControleFluxo fluxo) {
    porta.setPort(nome);
    if (std::find(baudsAceitos.begin(), baudsAceitos.end(), baud) != baudsAceitos.end()) porta.setBaudRate(baud);
    if (bitsDados >= 5 && bitsDados <= 8) porta.setDataBits(bitsDados);
    porta.setStopBits(ParaBitsParada(bitsParada));
    porta.setParity(ParaParidade(paridade));
    porta.setFlowControl(ParaFluxo(fluxo));
}

QString CaminhoConfiguracao(const QString& pasta, const QString& arquivo) {
    QString p = pasta.trimmed().isEmpty() ? PastaTrabalhoLocal() : pasta;
    if (!p.endsWith(u'/')) p += u'/';
    return p + arquivo;
}

void Espera(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

bool AbrePortaSerialBalanca(TComPort& porta, const TParametrizacaoPeriferico& p, const QString& pasta) {
    if (p.Parametrizado)
        AplicaConfiguracao(porta, p.PortaComunicacao, p.BitsSegundos,
                           {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200,
                            128000, 256000},
                           p.BitsDados, p.BitsParada, p.Paridade, p.ControleFluxo);
    else
        porta.LoadSettings(pasta + kArquivoConfiguracao);
    if (p.PortaComunicacao.isEmpty()) return false;
    if (!PortaSerialDisponivel(p.PortaComunicacao)) {
        AdvertePortaIndisponivel(p.PortaComunicacao);
        return false;
    }
    porta.Open();
    porta.ClearBuffer(true, true);
    return true;
}

bool AbrePortaRedeBalanca(TClientSocket& socket, const TParametrizacaoPeriferico& p) {
    try {
        socket.setActive(false);
        socket.Close();
        Espera(250);
        socket.Host = p.balancaIP;
        socket.Port = p.balancaIpPorta;
        socket.Open();
    } catch (const std::exception& e) {
        Advertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + p.balancaIP +
                    QStringLiteral(":") + QString::number(p.balancaIpPorta) + QStringLiteral("\r") +
                    platform::messageOf(e));
    }
    return false;
}

}  // namespace

bool PortaSerialDisponivel(const QString& porta) { return platform::ports::serialPortAvailable(porta); }

QString PastaTrabalhoLocal() {
    const QString temporaria = session::PastaTemporaria();
    const QString pasta = temporaria.isEmpty() ? QStringLiteral("/tmp/TORVA/") : temporaria + QStringLiteral("CORVANE/");
    QDir().mkpath(pasta);
    return pasta;
}

void GravaConfiguracaoPorta(TComPort& porta, const QString& pasta, const QString& arquivo) {
    try {
        porta.StoreSettings(CaminhoConfiguracao(pasta, arquivo));
    } catch (...) {
        // The settings file only spares typing; a port closes all the same.
    }
}

void FechaPorta(QObject* componente) {
    if (!componente) return;
    if (QThread::currentThread() != componente->thread()) {
        // The reader thread closes its devices too; they belong to the main thread.
        QMetaObject::invokeMethod(componente, [componente] { FechaPorta(componente); }, Qt::QueuedConnection);
        return;
    }
    try {
        if (auto* porta = qobject_cast<TComPort*>(componente)) {
            if (!porta->Connected()) return;
            GravaConfiguracaoPorta(*porta, QString(), kArquivoConfiguracao);
            porta->ClearBuffer(true, true);
            porta->Close();
        } else if (auto* cliente = qobject_cast<TClientSocket*>(componente)) {
            if (!cliente->Active()) return;
            cliente->setActive(false);
            cliente->Close();
        } else if (auto* servidor = qobject_cast<TServerSocket*>(componente)) {
            if (!servidor->Active()) return;
            servidor->setActive(false);
            servidor->Close();
        }
    } catch (...) {
        // Closing never stops the caller.
    }
}

bool AbrePortaBalanca(QObject* componente, const TParametrizacaoPeriferico& parametros) {
    QString pasta;
    try {
        pasta = PastaTrabalhoLocal();
        FechaPorta(componente);
        if (auto* porta = qobject_cast<TComPort*>(componente)) {
            try {
                return AbrePortaSerialBalanca(*porta, parametros, pasta);
            } catch (...) {
                return false;
            }
        }
        if (auto* socket = qobject_cast<TClientSocket*>(componente)) return AbrePortaRedeBalanca(*socket, parametros);
        Advertencia(QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
    } catch (...) {
    }
    return false;
}

bool AbrePortaLeitor(TComPort& porta, TComDataPacket& pacote, TParametrizacaoPeriferico& p) {
    try {
        const QString pasta = PastaTrabalhoLocal();
        FechaPorta(&porta);
        if (!p.Parametrizado) {
            porta.LoadSettings(pasta + kArquivoConfiguracao);
            p.PortaComunicacaoLeitor = porta.Port();
        }
        if (!PortaSerialDisponivel(p.PortaComunicacaoLeitor)) {
            AdvertePortaIndisponivel(p.PortaComunicacaoLeitor);
            return false;
        }
        if (p.Parametrizado)
            AplicaConfiguracao(porta, p.PortaComunicacaoLeitor, p.BitsSegundosLeitor,
                               {2400, 4800, 9600, 14400, 19200, 38400}, p.BitsDadosLeitor, p.BitsParadaLeitor,
                               p.ParidadeLeitor, p.ControleFluxoLeitor);
        pacote.setComPort(&porta);
        pacote.setStartString(p.StringInicioLeitor);
        pacote.setStopString(p.StringFimLeitor);
        porta.Open();
        porta.ClearBuffer(true, true);
        return true;
    } catch (...) {
        return false;
    }
}

bool AguardaConexao(TClientSocket& socket) {
    Espera(300);
    QCoreApplication::processEvents();
    Espera(300);
    QCoreApplication::processEvents();
    if (socket.Active()) return true;
    AdvertePortaIndisponivel(socket.Host + QStringLiteral(":") + QString::number(socket.Port));
    return false;
}

QString TestaPortaSerial(TComPort& porta, const QString& nomePorta) {
    porta.Close();
    porta.setPort(nomePorta);
    try {
        porta.Open();
    } catch (const EComPort&) {
        return {};
    }
    QString lido;
    for (int tentativa = 0; tentativa < 31 && lido.isEmpty(); ++tentativa) {
        Espera(4);
        lido = porta.ReadStr(1024);
    }
    return lido;
}

void DetectaPortaSerial(const TParametrizacaoPeriferico& parametros, TComPort& porta) {
    if (parametros.detectar_porta_serial != 1) return;
    QString encontrada = porta.Port();
    QString lido = TestaPortaSerial(porta, encontrada);
    for (int n = 1; n <= 20 && lido.isEmpty(); ++n) {
        encontrada = QStringLiteral("COM%1").arg(n);
        lido = TestaPortaSerial(porta, encontrada);
    }
    if (lido.isEmpty()) {
        Advertencia(QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e "
                                   "conectada na Estação de Trabalho!!"));
        return;
    }
    // Port names are compared as the plant writes them, without regard to case.
    if (encontrada.compare(parametros.PortaComunicacao, Qt::CaseInsensitive) != 0)
        GravaPortaSerialBalanca(parametros, encontrada);
}

void GravaPortaSerialBalanca(const TParametrizacaoPeriferico& parametros, const QString& porta) {
    if (porta.trimmed().isEmpty()) return;
    db::TQuery q;
    q.setSql(QStringList{
        QStringLiteral("begin"),
        QStringLiteral("  torva_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca(:p_id_parametro_balanca_item, "
                       ":p_porta);"),
        QStringLiteral("end;")});
    q.paramByName(QStringLiteral("p_id_parametro_balanca_item")).setAsFloat(parametros.id_parametro_balanca_item.toDouble());
    q.paramByName(QStringLiteral("p_porta")).setAsString(porta);
    q.execSql();
}

}  // namespace devices
