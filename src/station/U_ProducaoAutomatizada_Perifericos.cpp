// Devices of the lines that are not read through the PLC: the packing machine's and
// the conveyor's sockets, the barcode reader and the scales; and the reading of a
// box from the reader and the scale.
#include "devices/U_LeituraGenerica.h"
#include "devices/U_RotinaBalanca_Texto.h"
#include "platform/Error.h"
#include "platform/clock/Clock.h"
#include "platform/ports/ComPort.h"
#include "platform/ports/Sockets.h"
#include "platform/ui/Dialogs.h"
#include "session/U_Datamodule_Library.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>

namespace station {

using namespace platform::ports;

namespace {

void advertePortaComunicacao(const std::exception& e) {
    platform::ui::messageBox({kAdvertencia,
                              QStringLiteral("Não foi possível abrir a porta de comunicação \"") + platform::messageOf(e),
                              platform::ui::Icon::Warning,
                              {platform::ui::Result::Ok}});
}

QString caractere(int codigo) { return codigo == 0 ? QString() : QString(QChar(static_cast<char16_t>(codigo))); }

/// The line controller's socket a renewed thread left open for the same peer, or none;
/// every other one the template owns is closed (the line's parameters may have changed).
template <typename Socket, typename Mesmo>
Socket* socketDaRenovacao(QObject& modelo, Mesmo mesmo) {
    Socket* adotado = nullptr;
    for (Socket* s : modelo.findChildren<Socket*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!adotado && s->Active() && mesmo(*s)) adotado = s;
        else s->Close();
    }
    return adotado;
}

/// The addresses of the conveyor's host named by the line; empty names none.
QList<QHostAddress> enderecosDoHost(const QString& host) {
    if (host.isEmpty()) return {};
    const QHostAddress numerico(host);
    if (!numerico.isNull()) return {numerico};
    return QHostInfo::fromName(host).addresses();
}

QString nomeConexao(const TCustomWinSocket& c) {
    // The listener takes both IP versions: an IPv4 peer reads as itself, not as "::ffff:...".
    QHostAddress endereco = c.tcp()->peerAddress();
    bool v4 = false;
    const quint32 ipv4 = endereco.toIPv4Address(&v4);
    if (v4) endereco = QHostAddress(ipv4);
    return endereco.toString() + u':' + QString::number(c.RemotePort());
}

}  // namespace

void TThreadLeitura::VerificarPerifericos() {
    const db::Variant idLinha = FTela.CampoLinha(QStringLiteral("id_linha_producao"));
    Q_LinhaProducao->close();
    Q_LinhaProducao->paramByName(QStringLiteral("id_linha_producao")).setValue(idLinha);
    Q_LinhaProducao->open();
    vHabilitado_UE = FTela.Q_Parametros.active() && !FTela.Q_Parametros.isEmpty() &&
                     FTela.Q_Parametros.fieldByName(QStringLiteral("Habilitado_UE")).asInteger() == 1;
    const bool todas = idLinha.toInt() == 0;
    if (todas && FTela.Q_ValidaTodasLinhasAplipack.active() && !FTela.Q_ValidaTodasLinhasAplipack.isEmpty())
        vEsteira = QStringLiteral("Aplipack");

    if (vEsteira == QLatin1StringView("Aplipack")) {
        // The station is the packing machine's client.
        const db::TQuery& linha = todas ? FTela.Q_ValidaTodasLinhasAplipack : *Q_LinhaProducao;
        const QString host = linha.fieldByName(QStringLiteral("host_automatizacao")).asString();
        const int porta = static_cast<int>(linha.fieldByName(QStringLiteral("port_automatizacao")).asInteger());
        auto* s = socketDaRenovacao<TClientSocket>(*FTela.ssClientAutomatizacao, [&](const TClientSocket& c) {
            return c.Host == host && c.Port == porta;
        });
        if (!s) s = new TClientSocket(FTela.ssClientAutomatizacao);
        s->setObjectName(QStringLiteral("ssClientAutomatizacao"));
        s->OnRead = FTela.ssClientAutomatizacao->OnRead;
        s->OnError = FTela.ssClientAutomatizacao->OnError;
        ssClientAutomatizacao = s;
        if (!s->Active()) {
            try {
                s->setActive(false);
                s->Close();
                QThread::msleep(250);
                s->Host = host;
                s->Port = porta;
                s->Open();
            } catch (const std::exception& e) {
                advertePortaComunicacao(e);
            }
        }
        devices::AguardaConexao(*s);
        return;
    }
    if (vEsteira == QLatin1StringView("Torfresma")) {
        // The conveyor connects to the station.
        const int porta = static_cast<int>(Q_LinhaProducao->fieldByName(QStringLiteral("port_automatizacao")).asInteger());
        auto* s = socketDaRenovacao<TServerSocket>(*FTela.ssServerAutomatizacao,
                                                   [&](const TServerSocket& c) { return c.Port == porta; });
        if (!s) s = new TServerSocket(FTela.ssServerAutomatizacao);
        s->setObjectName(QStringLiteral("ssServerAutomatizacao"));
        s->OnClientRead = FTela.ssServerAutomatizacao->OnClientRead;
        s->OnClientError = FTela.ssServerAutomatizacao->OnClientError;
        // Where the line names the conveyor's host, only that host may feed and be answered.
        const QString host = Q_LinhaProducao->fieldByName(QStringLiteral("host_automatizacao")).asString().trimmed();
        const QList<QHostAddress> permitidos = enderecosDoHost(host);
        if (!host.isEmpty() && permitidos.isEmpty())
            Monitoragem(QStringLiteral("Host da esteira \"%1\" não encontrado: nenhuma conexão será aceita").arg(host));
        QPointer<TF_ProducaoAutomatizada> tela(&FTela);
        s->OnClientConnect = [tela, host, permitidos](TServerSocket&, TCustomWinSocket& c) {
            const QHostAddress origem = c.tcp()->peerAddress();
            const bool aceita = host.isEmpty() || std::any_of(permitidos.begin(), permitidos.end(), [&](const QHostAddress& a) {
                                    return a.isEqual(origem, QHostAddress::TolerantConversion);
                                });
            if (!tela) return;
            if (!aceita) {
                tela->Monitoragem(QStringLiteral("Conexão recusada: %1 não é o host da esteira (%2)").arg(nomeConexao(c), host));
                c.Close();
                return;
            }
            tela->Monitoragem(QStringLiteral("Esteira conectada: ") + nomeConexao(c));
        };
        s->OnClientDisconnect = [tela](TServerSocket&, TCustomWinSocket& c) {
            if (tela) tela->Monitoragem(QStringLiteral("Esteira desconectada: ") + nomeConexao(c));
        };
        ssServerAutomatizacao = s;
        if (!s->Active()) {
            try {
                s->setActive(false);
                s->Close();
                QThread::msleep(250);
                s->Port = porta;
                s->Open();
            } catch (const std::exception& e) {
                advertePortaComunicacao(e);
            }
        }
        return;
    }

    // Barcode reader and scales.
    ComPortLeitor = new TComPort(FTela.ComPortLeitor);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    DataPacketLeitor = new TComDataPacket(FTela.DataPacketLeitor);
    DataPacketLeitor->OnPacket = FTela.DataPacketLeitor->OnPacket;

    const db::Variant empresa = FTela.CampoLinha(QStringLiteral("codigo_empresa"));
    Q_Balanca->close();
    Q_Balanca->paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(session::NomeEstacao());
    Q_Balanca->paramByName(QStringLiteral("CODIGO_EMPRESA")).setValue(empresa);
    Q_Balanca->open();
    if (Q_Balanca->isEmpty()) {
        platform::ui::messageBox({kAdvertencia,
                                  QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."),
                                  platform::ui::Icon::Warning,
                                  {platform::ui::Result::Ok}});
        throw platform::Abort();
    }

    ComPortBalanca = new TComPort(FTela.ComPortBalanca);
    ComPortBalanca->setObjectName(QStringLiteral("ComPortBalanca"));
    DataPacketBalanca = new TComDataPacket(FTela.DataPacketBalanca);
    DataPacketBalanca->OnPacket = FTela.DataPacketBalanca->OnPacket;
    ssClientBalanca = new TClientSocket(FTela.ssClientBalanca);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    ssClientBalanca->OnRead = FTela.ssClientBalanca->OnRead;
    ssClientBalanca->OnError = FTela.ssClientBalanca->OnError;

    objBalanca = std::make_unique<devices::TBalanca>();
    parametrizado = true;
    parametroPeriferico = devices::CarregaParametrosPeriferico(
        empresa.toInt(), session::NomeEstacao(), Q_Balanca->fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1StringView("G")) SetarConfiguracaoBalancaGenerica();
    // Before any port is opened: a start refused leaves nothing open.
    VerificaSomentePesoEstavel();
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

void TThreadLeitura::CriaListaBalanca() {
    if (FListaDeBalanca) return;
    FListaDeBalanca = std::make_unique<QList<QPointer<QObject>>>();
    const qint64 empresa = FTela.CampoLinha(QStringLiteral("codigo_empresa")).toInt();
    Q_ListaBalanca->close();
    Q_ListaBalanca->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(empresa);
    Q_ListaBalanca->paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(session::NomeEstacao());
    Q_ListaBalanca->open();
    for (Q_ListaBalanca->first(); !Q_ListaBalanca->eof(); Q_ListaBalanca->next()) {
        const devices::TParametrizacaoPeriferico p = devices::CarregaParametrosPeriferico(
            empresa, session::NomeEstacao(), Q_ListaBalanca->fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
        if (p.balancaComunicacao == QLatin1StringView("S")) {
            auto* porta = new TComPort(&FTela);
            porta->setObjectName(QStringLiteral("ComPortBalanca"));
            FListaDeBalanca->append(porta);
        } else if (p.balancaComunicacao == QLatin1StringView("I")) {
            FListaDeBalanca->append(new TClientSocket(&FTela));
        }
    }
}

QObject* TThreadLeitura::ListaBalanca(int indice) const {
    if (!FListaDeBalanca || indice < 0 || indice >= FListaDeBalanca->size())
        throw platform::Error(QStringLiteral("Índice da lista fora dos limites (%1)").arg(indice));
    return FListaDeBalanca->at(indice).data();
}

void TThreadLeitura::SetarConfiguracaoLeitor() {
    devices::AbrePortaLeitor(*ComPortLeitor, *DataPacketLeitor, parametroPeriferico);
}

void TThreadLeitura::SetarConfiguracaoBalancaGenerica() {
    const devices::TParametrizacaoPeriferico& p = parametroPeriferico;
    devices::TBalanca& b = *objBalanca;
    b.setPosicaoCaracterEstabilizacao(static_cast<int16_t>(p.PosicoesInicioEstab));
    b.setCaracterPesoEstavel(p.CaracterEstab);
    b.setPosicaoInicioPeso(static_cast<int16_t>(p.PosicoesInicioPeso));
    b.setTamanhoPeso(static_cast<int16_t>(p.TamanhoString));
    b.setCasasDecimaisPeso(static_cast<int16_t>(p.NumeroDecimais));
    b.setUtilizaEstabilizacaoBalanca(static_cast<int16_t>(p.UtilizaEstabilizacaoBalanca));
    b.setQuantidadeVerificacoesPeso(static_cast<int16_t>(p.QuantidadeVerificacaoPeso));
    b.setUtilizaProtocoloPrt1(p.protocoloBalancaPrix == 1);
    b.setTamanhoBuffer(static_cast<int16_t>(p.TamanhoBuffer));
    b.setCaracterInicioString(p.CaracterInicio);
}

void TThreadLeitura::VerificaSomentePesoEstavel() {
    if (parametroPeriferico.SomentePesoEstavel != 1 || objBalanca->InformaEstabilidade()) return;
    // Else every box of the line would be rejected for a weight that never settles.
    const QString texto = QStringLiteral(
        "A balança está parametrizada para aceitar somente peso estável (SOMENTE_PESO_ESTAVEL = 1), mas não tem como "
        "informar estabilidade: informe o caracter e a posição de estabilização (UTILIZA_ESTABILIZACAO_BALANCA = 1, "
        "CARACTER_ESTAB, POSICOES_ESTAB) ou a quantidade de leituras iguais (UTILIZA_ESTABILIZACAO_BALANCA = 0, "
        "QUANTIDADE_VERIFICACAO_PESO). A estação não foi iniciada.");
    Monitoragem(texto);
    platform::ui::messageBox({kAdvertencia, texto, platform::ui::Icon::Warning, {platform::ui::Result::Ok}});
    throw platform::Abort();
}

void TThreadLeitura::SetarConfiguracaoBalanca() {
    if (parametroPeriferico.balancaComunicacao == QLatin1StringView("S")) {
        devices::FechaPorta(ssClientBalanca);
        auto* porta = qobject_cast<TComPort*>(ListaBalanca(static_cast<int>(Q_Balanca->fieldByName(QStringLiteral("INDICE")).asInteger())));
        if (!porta) throw platform::Error(QStringLiteral("A balança padrão não está numa porta serial"));
        ComPortBalanca = porta;
        DataPacketBalanca->setComPort(porta);
        DataPacketBalanca->setStartString(caractere(parametroPeriferico.CaracterInicio));
        DataPacketBalanca->setStopString(caractere(parametroPeriferico.CaracterFim));
        if (porta->Connected()) porta->Close();
        devices::AbrePortaBalanca(porta, parametroPeriferico);
        parametroPeriferico.id_parametro_balanca_item = Q_Balanca->fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).value();
        devices::DetectaPortaSerial(parametroPeriferico, *porta);
    } else if (parametroPeriferico.balancaComunicacao == QLatin1StringView("I")) {
        if (ssClientBalanca->Active()) return;
        devices::FechaPorta(ComPortBalanca);
        devices::AbrePortaBalanca(ssClientBalanca, parametroPeriferico);
        devices::AguardaConexao(*ssClientBalanca);
    }
}

QString TThreadLeitura::LeituraGenerica(const QString& mensagem) {
    return devices::LeituraGenerica({*objBalanca, pesagemAtiva.load(), parametroPeriferico.TempoEspera, Peso_Gravar,
                                     [this](int ms) { Sleep(ms); }},
                                    mensagem);
}

void TThreadLeitura::FechaDispositivos() {
    if (vEsteira == QLatin1StringView("Asuan")) {
        // Busy for the PLC: no box is offered to a station that is gone.
        if (myconnectionhandle != -1) {
            try {
                EscreveHandshake(QStringLiteral("0"));
            } catch (const std::exception& e) {
                Monitoragem(QStringLiteral("Falha ao escrever DSR: ") + platform::messageOf(e));
            }
        }
        DesconectarThread();
        return;
    }
    // Hands each close to the main thread when called from this one.
    devices::FechaPorta(ComPortLeitor);
    devices::FechaPorta(ComPortBalanca);
    devices::FechaPorta(ssClientBalanca);
    // A renewal hands the line controller's connections over to the next thread.
    if (FRenovacao) return;
    devices::FechaPorta(ssClientAutomatizacao);
    devices::FechaPorta(ssServerAutomatizacao);
}

// Reading a box from the reader and the scale ------------------------------------

QString TThreadLeitura::LeituraLeitorBalanca() {
    // In every case, stop and errors included, the serial ports start the next read empty.
    struct LimpaBuffers {
        TThreadLeitura& t;
        ~LimpaBuffers() {
            for (const auto& p : {t.ComPortLeitor, t.ComPortBalanca})
                if (p && p->Connected()) p->ClearBuffer(true, true);
        }
    } limpa{*this};

    platform::MailboxSet& caixas = FTela.FCaixasPostais;
    QString codigo;
    while (!Parando()) {
        const bool chegou = caixas.waitFor(60000, [&] {
            if (Terminated()) return true;
            codigo = FTela.vRetornoComPortLeitor.textLocked().trimmed();
            return !codigo.isEmpty();
        });
        if (chegou) break;
    }
    if (codigo.isEmpty() || Parando()) return {};
    FCaixaTomada = true;

    if (codigo.size() != 25) {
        vERRO = kErro0019 + QStringLiteral(": ") + codigo;
        return QStringLiteral("00000000000000000000000000000g");
    }
    QString resultado = codigo;
    const QString preEtiqueta = codigo.mid(9, 10);
    if (preEtiqueta.isEmpty() || preEtiqueta == QLatin1StringView("0000000000")) vERRO = kErro0001;
    if (vERRO.isEmpty()) {
        bool numero = false;
        const qint64 id = preEtiqueta.toLongLong(&numero);
        // A pre-label that is not a number names no box.
        if (!numero) {
            vERRO = kErro0004;
        } else {
            Q_Aux->close();
            Q_Aux->setSql(QStringList{QStringLiteral("select id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra"),
                                      QStringLiteral("  from torva_pcp.pre_Etiqueta"),
                                      QStringLiteral(" where id_pre_etiqueta = :id_pre_etiqueta")});
            Q_Aux->paramByName(QStringLiteral("id_pre_etiqueta")).setAsInteger(id);
            Q_Aux->open();
            if (Q_Aux->isEmpty()) vERRO = kErro0004;
            else vLinhaProducao = static_cast<int>(Q_Aux->fieldByName(QStringLiteral("id_linha_producao")).asInteger());
        }
    }
    if (vERRO.isEmpty()) LinhaAtiva(vLinhaProducao, true);
    if (!vERRO.isEmpty()) return resultado;

    // The weighing window, measured as elapsed time (a window across midnight ends too).
    pesagemAtiva = true;
    const bool rede = parametroPeriferico.balancaComunicacao == QLatin1StringView("I");
    // Only what the scale says from now on weighs this box: what it said before the
    // window may be the previous box still on the platform. Emptied before the line is
    // told the box is being weighed, so that all said after that weighs it.
    if (rede) {
        FTela.vRetornossClientBalanca.clear();
        objBalanca->LimpaStringSerial();
    } else {
        FTela.vRetornoComPortBalanca.clear();
    }
    QPointer<TThreadLeitura> eu(this);
    Queue([eu] {
        if (eu) eu->Sincronizar();
    });
    const qint64 fim = platform::monotonicMs() + vLimite;
    FPesagem.emplace(parametroPeriferico.SomentePesoEstavel == 1, parametroPeriferico.TextoSobrecarga);
    devices::TJanelaPesagem& janela = *FPesagem;
    janela.Abre(FTela.Relogio().now());
    const auto pesa = [&](const QString& mensagem, bool repetida) {
        const QString lido = LeituraGenerica(mensagem);
        std::optional<devices::TLeituraBalanca> leitura;
        if (!lido.isEmpty())
            leitura = devices::TLeituraBalanca{{}, lido, Peso_Gravar, objBalanca->PesoEstavel(), objBalanca->PesoSobrecarga()};
        janela.Leitura(mensagem, std::move(leitura), repetida);
    };
    QString anterior;  // the serial mailbox's text the last turn decoded
    for (;;) {
        QString visto;
        if (rede) {
            objBalanca->setUltimaLeituraBalanca(FTela.Relogio().now());
            // Each received chunk goes to the decoder's buffer once.
            for (QString m = objBalanca->geraStringLeitura(FTela.vRetornossClientBalanca.take()); !m.isEmpty();
                 m = objBalanca->geraStringLeitura(QString()))
                pesa(m, false);
        } else {
            visto = FTela.vRetornoComPortBalanca.get().trimmed();
            // The turn the window closes on decodes the last text again, as it always did; it
            // is no new reading of the scale.
            if (!visto.isEmpty()) pesa(visto, visto == anterior);
            anterior = visto;
        }
        const qint64 resta = fim - platform::monotonicMs();
        if (resta <= 0 || InterrompeCaixa()) break;
        // Sleep until the scale says something new, the window closes or the thread stops.
        caixas.waitFor(static_cast<int>(resta), [&] {
            // Under the mailboxes' lock: the wait itself sees their stop.
            if (Terminated() && !FRenovacao) return true;
            return rede ? !FTela.vRetornossClientBalanca.textLocked().isEmpty()
                        : FTela.vRetornoComPortBalanca.textLocked().trimmed() != visto;
        });
    }
    janela.Fecha(FTela.Relogio().now());
    pesagemAtiva = false;
    if (InterrompeCaixa()) {
        FPesagem.reset();
        return {};
    }
    if (!janela.Mantida()) {
        vERRO = kErro0002;
        if (janela.SomenteEstavel()) Monitoragem(janela.MotivoSemPeso());
        return resultado;
    }
    const QString& peso = janela.Mantida()->texto;
    double kg = 0;
    if (!devices::TextoParaNumero(peso, kg))
        throw platform::Error(QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(peso));
    return resultado + NumeroTexto(kg * 1000) + QStringLiteral("g");
}

}  // namespace station
