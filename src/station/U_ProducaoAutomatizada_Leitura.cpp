// Reading the line: the next box's line string from the PLC, the packing machine,
// the conveyor or the reader and scale; the OPC connection and the handshake.
#include "platform/Error.h"
#include "platform/ui/Dialogs.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_OPC.h"
#include "station/U_ProducaoAutomatizada_Regras.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <QLocale>
#include <QRegularExpression>
#include <chrono>
#include <cstring>

namespace station {

namespace {

/// Names travel to the OPC library as at most 100 single-byte characters.
QByteArray nomeOPC(const QString& nome) {
    QByteArray b;
    const QString t = nome.left(WT_NOME_MAX);
    b.reserve(t.size());
    for (QChar c : t) b.append(static_cast<char>(c.unicode() & 0xFF));
    return b;
}

const QLocale& formato() {
    // The plant's workstations convert numbers with a decimal comma.
    static const QLocale l = [] {
        QLocale b(QLocale::Portuguese, QLocale::Brazil);
        b.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return b;
    }();
    return l;
}

double textoParaReal(const QString& texto) {
    bool ok = false;
    const double v = formato().toDouble(texto.trimmed(), &ok);
    if (!ok) throw platform::Error(QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(texto));
    return v;
}

qint64 textoParaInteiro(const QString& texto) {
    bool ok = false;
    const qint64 v = texto.trimmed().toLongLong(&ok);
    if (!ok) throw platform::Error(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return v;
}

}  // namespace

QString TThreadLeitura::NumeroTexto(double v) {
    // Fifteen significant digits, as the plant's systems write numbers: 21.35 kg x 1000
    // is "21350", not the binary neighbour of it.
    QLocale processo;
    processo.setNumberOptions(QLocale::OmitGroupSeparator);
    QString t = processo.toString(v, 'g', 15);
    if (t.contains(u'e') || t.contains(u'E')) t = processo.toString(v, 'f', 0);
    return t;
}

QString TThreadLeitura::CompletaZerosEsquerda(const QString& texto, int tamanho) {
    return texto.size() >= tamanho ? texto : QString(tamanho - texto.size(), u'0') + texto;
}

// OPC ---------------------------------------------------------------------------

TThreadLeitura::ConexaoOPC TThreadLeitura::ConectaOPC(const QString& servidor) {
    try {
        const QByteArray nome = nomeOPC(servidor);
        const QByteArray maquina = nomeOPC(mymachinename);
        myenablebuf = -1;
        myrate = 0;
        mydeadband = 0.0f;
        mygroupname.clear();
        const auto conecta = BibliotecaWTClient::Entrada<WT_ConnectOPC>(OperacaoWT::ConnectOPC);
        const qint32 conexao = conecta(maquina.constData(), nome.constData(), myenablebuf);
        // Not there now (stopped, restarting): no fault of the line's settings.
        if (conexao == WT_INALCANCAVEL) return ConexaoOPC::Ausente;
        if (conexao == WT_REBAIXADO) return ConexaoOPC::Rebaixada;
        {
            std::lock_guard lock(FOpcMutex);
            myconnectionhandle = conexao < 0 ? -1 : conexao;
        }
        if (conexao < 0) {
            QPointer<TF_ProducaoAutomatizada> tela(&FTela);
            Queue([tela] {
                if (!tela) return;
                platform::ui::messageBox({kAdvertencia, kErro9995, platform::ui::Icon::Warning, {platform::ui::Result::Ok}});
                tela->ControlaProcesso(0);
            });
            throw platform::Error(kErro9995);
        }
        const qint32 grupo = BibliotecaWTClient::Entrada<WT_AddOPCGroup>(OperacaoWT::AddOPCGroup)(
            conexao, nomeOPC(mygroupname).constData(), &myrate, &mydeadband);
        if (grupo <= 0) throw platform::Error(QStringLiteral("AddOPCGroup recusado"));
        {
            std::lock_guard lock(FOpcMutex);
            mygrouphandle = grupo;
        }
        // The server's item names are not browsed: the line's tags are named in its
        // parameters, and browsing a large server item by item could outlast the start.
        mynamelist.clear();
        InformaSegurancaOPC(conexao);
        return ConexaoOPC::Feita;
    } catch (const std::exception& e) {
        Monitoragem(platform::messageOf(e));
        vERRO = kErro9995;
        FTela.vErroThread = true;
        FTela.vReiniciaThread = false;
        FFalhaConfiguracao = true;
        GravaProducaoAutomatica(vLinhaProducao);
        return ConexaoOPC::Recusada;
    }
}

TThreadLeitura::ConexaoOPC TThreadLeitura::AdicionaItensOPC(const QString& item, int indice) {
    try {
        ++mynumselecteditems;
        const QByteArray nome = nomeOPC(item);
        qint32 conexao = 0, grupo = 0;
        {
            std::lock_guard lock(FOpcMutex);
            conexao = myconnectionhandle;
            grupo = mygrouphandle;
        }
        const qint32 handle = BibliotecaWTClient::Entrada<WT_AddOPCItem>(OperacaoWT::AddOPCItem)(conexao, grupo, nome.constData());
        // The server could not be asked: the item may well be there.
        if (handle < 0) return ConexaoOPC::Ausente;
        if (handle == 0) throw platform::Error(QStringLiteral("Item OPC \"%1\" recusado").arg(item));
        std::lock_guard lock(FOpcMutex);
        if (indice == 98) myitemhandle98 = handle;
        else if (indice == 99) myitemhandle99 = handle;
        else myitemhandle.at(static_cast<size_t>(indice)) = handle;
        return ConexaoOPC::Feita;
    } catch (const std::exception& e) {
        Monitoragem(platform::messageOf(e));
        vERRO = kErro9996;
        FTela.vErroThread = true;
        FTela.vReiniciaThread = false;
        FFalhaConfiguracao = true;
        GravaProducaoAutomatica(vLinhaProducao);
        return ConexaoOPC::Recusada;
    }
}

TThreadLeitura::ConexaoOPC TThreadLeitura::RegistraItensOPC() {
    // The handshake items are both tried, so that the log names every missing one.
    bool recusado = false;
    for (const auto& [tag, indice] : {std::pair{TagWrite, 98}, std::pair{TagIdent, 99}}) {
        const ConexaoOPC r = AdicionaItensOPC(tag, indice);
        if (r == ConexaoOPC::Ausente) return r;
        recusado = recusado || r == ConexaoOPC::Recusada;
    }
    for (int i = 0; i <= QtdeTagLeitura; ++i) {
        const ConexaoOPC r = AdicionaItensOPC(TagRead + u'[' + QString::number(i) + u']', i);
        if (r == ConexaoOPC::Ausente) return r;
        if (r == ConexaoOPC::Recusada) {
            ErroConfiguracao(kErro9993);
            return r;
        }
    }
    return recusado ? ConexaoOPC::Recusada : ConexaoOPC::Feita;
}

bool TThreadLeitura::ConectaLinhaOPC() {
    while (!Parando()) {
        ConexaoOPC r = myconnectionhandle == -1 ? ConectaOPC(TagServer) : ConexaoOPC::Feita;
        if (r == ConexaoOPC::Feita) r = RegistraItensOPC();
        if (r == ConexaoOPC::Feita) {
            EnlaceOPCVoltou();
            return true;
        }
        if (r == ConexaoOPC::Recusada) return false;
        DesconectarThread();
        if (r == ConexaoOPC::Rebaixada) OPCRebaixado();
        else EnlaceOPCCaiu(QStringLiteral("Servidor OPC \"%1\" inalcançável").arg(TagServer));
        EsperaOPC();
    }
    return false;
}

bool TThreadLeitura::EscreveDsr(const QString& valor) {
    // Never connected (or already let go): the next connection starts the handshake afresh.
    if (myconnectionhandle == -1) return false;
    FDsrAtual = valor;
    if (FDsrPendente.isEmpty() || FDsrPendente.last() != valor) FDsrPendente << valor;
    return AcertaDsr();
}

bool TThreadLeitura::AcertaDsr() {
    while (!FDsrPendente.isEmpty()) {
        try {
            EscreveHandshake(FDsrPendente.first());
        } catch (const std::exception& e) {
            EnlaceOPCCaiu(QStringLiteral("Falha ao escrever DSR: ") + platform::messageOf(e));
            return false;
        }
        FDsrPendente.removeFirst();
    }
    return true;
}

void TThreadLeitura::EscreveHandshake(const QString& valor) {
    const bool escrito = FTela.FVezHandshake.escreve(FVezHandshake, [&] { EscreveItemOPC(TagWrite, 98, valor); });
    Monitoragem(escrito ? QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = ") + valor
                        : QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = ") + valor +
                              QStringLiteral(" não escrito: a linha já é de uma nova leitura"));
}

void TThreadLeitura::ConfereSessaoOPC() {
    const qint32 conexao = Item(98).conexao;
    // Without the library's count, only a new connection is known to be a new session.
    const WT_OPCSessionNumber numero = BibliotecaWTClient::NumeroSessao();
    const SessaoOPC agora{conexao, numero ? numero(conexao) : 0};
    const bool nova = FSessaoOPC && !(*FSessaoOPC == agora);
    FSessaoOPC = agora;
    if (!nova || FDsrAtual.isEmpty()) return;
    Monitoragem(QStringLiteral("Nova sessão com o servidor OPC: DSR ") + TagWrite + QStringLiteral(" = ") + FDsrAtual +
                QStringLiteral(" escrito de novo"));
    if (FDsrPendente.isEmpty()) FDsrPendente << FDsrAtual;
    AcertaDsr();
}

void TThreadLeitura::EnlaceOPCCaiu(const QString& motivo) {
    if (ServidorOPCRebaixado()) {
        OPCRebaixado();
        return;
    }
    FOpcPronto = false;
    if (FOpcPerdido) return;
    FOpcPerdido = true;
    Monitoragem(motivo);
    Monitoragem(QStringLiteral("Conexão com o servidor OPC perdida: nova tentativa até que volte"));
    // One row for the outage, not one per poll; no label and no box.
    const QString erro = vERRO;
    vERRO = FOpcConectou ? kErro9996 : kErro9995;
    try {
        GravaProducaoAutomatica(vLinhaProducao);
    } catch (const std::exception& e) {
        Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(e));
    }
    vERRO = erro;
    QPointer<TThreadLeitura> eu(this);
    Queue([eu] {
        if (eu) eu->Aguardando();  // says that it waits for the server
    });
}

void TThreadLeitura::OPCRebaixado() {
    // Counted as an outage too, so the line's return is told as for any other.
    const bool jaPerdido = FOpcPerdido;
    FOpcPronto = false;
    FOpcPerdido = true;
    if (FOpcRebaixado) return;
    FOpcRebaixado = true;
    Monitoragem(QStringLiteral("Servidor OPC \"%1\" ofereceu menos segurança do que a já usada com ele e foi recusado: "
                               "pode ser outro equipamento respondendo no lugar dele. Nenhuma caixa é lida; nova tentativa "
                               "até que o servidor verdadeiro responda")
                    .arg(TagServer));
    const QString erro = vERRO;
    vERRO = kErro9995;
    try {
        GravaProducaoAutomatica(vLinhaProducao);
    } catch (const std::exception& e) {
        Monitoragem(QStringLiteral("Erro: ") + platform::messageOf(e));
    }
    vERRO = erro;
    if (jaPerdido) return;
    QPointer<TThreadLeitura> eu(this);
    Queue([eu] {
        if (eu) eu->Aguardando();  // says that it waits for the server
    });
}

bool TThreadLeitura::ServidorOPCRebaixado() const {
    const WT_SecurityOPC seguranca = BibliotecaWTClient::SegurancaCanal();
    const qint32 conexao = Item(98).conexao;
    return seguranca && conexao != -1 && seguranca(conexao, nullptr, 0) == WT_REBAIXADO;
}

void TThreadLeitura::InformaSegurancaOPC(qint32 conexao) {
    const WT_SecurityOPC seguranca = BibliotecaWTClient::SegurancaCanal();
    if (!seguranca) return;
    std::array<char, 1024> aviso{};
    const qint32 modo = seguranca(conexao, aviso.data(), static_cast<qint32>(aviso.size()));
    MedidasOPC::segurancaCanal = std::max(modo, 0);
    // Said once a process: a renewed reader thread finds the same server.
    static std::atomic<bool> dito{false};
    if (aviso.front() && !dito.exchange(true))
        Monitoragem(QStringLiteral("Linha sem segurança OPC UA: o servidor oferece canais seguros, mas a estação ainda não "
                                   "confia nele. ") +
                    QString::fromUtf8(aviso.data(), static_cast<qsizetype>(::strnlen(aviso.data(), aviso.size()))));
}

void TThreadLeitura::EnlaceOPCVoltou() {
    FOpcRebaixado = false;
    FEsperaOPC = -1;
    FOpcConectou = true;
    if (!FOpcPerdido) {
        FOpcPronto = true;
        return;
    }
    FOpcPerdido = false;
    FOpcPronto = true;
    ++MedidasOPC::reconexoes;
    Monitoragem(QStringLiteral("Conexão com o servidor OPC restabelecida"));
    QPointer<TThreadLeitura> eu(this);
    Queue([eu] {
        if (eu) eu->Aguardando();
    });
}

void TThreadLeitura::EsperaOPC() {
    constexpr int kMaximaMs = 5000;
    if (FEsperaOPC < 0) FEsperaOPC = FIntervaloFalhaPLC;
    Sleep(FEsperaOPC);
    FEsperaOPC = std::min(FEsperaOPC * 2, std::max(kMaximaMs, FIntervaloFalhaPLC));
}

TThreadLeitura::ItemOPC TThreadLeitura::Item(int indice) const {
    std::lock_guard lock(FOpcMutex);
    return {myconnectionhandle, mygrouphandle, HandleItem(indice)};
}

qint32 TThreadLeitura::HandleItem(int indice) const {
    if (indice == 98) return myitemhandle98;
    if (indice == 99) return myitemhandle99;
    return myitemhandle.at(static_cast<size_t>(indice));
}

void TThreadLeitura::EscreveItemOPC(const QString& /*item*/, int indice, const QString& valor) {
    if (vEsteira != QLatin1StringView("Asuan")) return;
    const auto [conexao, grupo, handle] = Item(indice);
    WTVariant v{};
    v.vt = WT_VT_BSTR;
    const QByteArray texto = valor.toUtf8();
    std::strncpy(v.texto, texto.constData(), sizeof v.texto - 1);
    if (BibliotecaWTClient::Entrada<WT_WriteOPCItem>(OperacaoWT::WriteOPCItem)(conexao, grupo, handle, &v, 0) < 0)
        throw platform::Error(QStringLiteral("Falha na escrita do item OPC %1").arg(indice));
}

QString TThreadLeitura::LeItemOPC(int indice) {
    const auto [conexao, grupo, handle] = Item(indice);
    WTVariant valor{};
    WTFileTime instante{};
    qint32 qualidade = 0;
    const auto inicio = std::chrono::steady_clock::now();
    const qint32 lido =
        BibliotecaWTClient::Entrada<WT_ReadOPCItem>(OperacaoWT::ReadOPCItem)(conexao, grupo, handle, &valor, &instante, &qualidade);
    if (lido < 0) throw FalhaLeituraOPC(QStringLiteral("Falha na leitura do item OPC %1").arg(indice));
    MedidasOPC::idaEVoltaUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio).count();
    double data = 0.0;
    BibliotecaWTClient::Entrada<WT_ConvertFileTimeToVBDate>(OperacaoWT::ConvertFileTimeToVBDate)(&instante, &data);
    myquality = qualidade;
    mytimestamp = platform::DateTime{data};
    return valor.vt == WT_VT_BSTR ? QString::fromUtf8(valor.texto) : QString();
}

void TThreadLeitura::AguardaAvisoDtr() {
    const WT_WaitOPCItem espera = BibliotecaWTClient::EsperaMudanca();
    if (!espera) {
        FAvisoDtr = false;
        return;
    }
    const auto [conexao, grupo, handle] = Item(99);
    const qint32 r = espera(conexao, grupo, handle, kEsperaAvisoMs);
    if (r == WT_SEM_AVISO) {
        FAvisoDtr = false;
        Monitoragem(QStringLiteral("O servidor OPC não aceita avisar mudanças do DTR: o DTR é lido a cada %1 ms")
                        .arg(FIntervaloLeituraPLC));
        return;
    }
    if (r < 0) throw FalhaLeituraOPC(QStringLiteral("Falha na espera de mudança do item OPC 99"));
}

void TThreadLeitura::DesconectarThread() {
    if (vEsteira == QLatin1StringView("Asuan")) {
        FOpcPronto = false;
        std::lock_guard lock(FOpcMutex);
        if (myconnectionhandle != -1) {
            // Tearing down: a failure here changes nothing for the operator.
            try {
                const auto remove = BibliotecaWTClient::Entrada<WT_RemoveOPCItem>(OperacaoWT::RemoveOPCItem);
                for (qint32 h : myitemhandle)
                    if (h > 0) remove(myconnectionhandle, mygrouphandle, h);
                for (qint32 h : {myitemhandle98, myitemhandle99})
                    if (h > 0) remove(myconnectionhandle, mygrouphandle, h);
                BibliotecaWTClient::Entrada<WT_RemoveOPCGroup>(OperacaoWT::RemoveOPCGroup)(myconnectionhandle, mygrouphandle);
                BibliotecaWTClient::Entrada<WT_DisconnectOPC>(OperacaoWT::DisconnectOPC)(myconnectionhandle);
            } catch (const std::exception&) {
            }
        }
        myitemhandle.fill(0);
        myitemhandle98 = myitemhandle99 = 0;
        mynumselecteditems = 0;
        myconnectionhandle = -1;
        return;
    }
    pesagemAtiva = false;
    FechaDispositivos();
}

// The line string -------------------------------------------------------------

QString TThreadLeitura::LeituraPLC() {
    vERRO.clear();
    FCaixaTomada = false;
    QString resultado;
    if (vEsteira == QLatin1StringView("Asuan")) resultado = LeituraAsuan();
    else if (vEsteira == QLatin1StringView("Aplipack")) resultado = LeituraAplipack();
    else if (vEsteira == QLatin1StringView("Torfresma")) resultado = LeituraTorfresma();
    else resultado = LeituraLeitorBalanca();
    // A box already taken from the line (a message off its queue, a code whose weighing
    // ran to its end) goes through the cycle even when the stop came meanwhile, so that
    // it is recorded and answered.
    if (Parando() && !(FCaixaTomada && !resultado.isEmpty())) {
        // A read cut short by the stop is no box and no error.
        vERRO.clear();
        return {};
    }
    return resultado;
}

QString TThreadLeitura::LeituraAsuan() {
    // The link first: a line started while its server was away, or a handshake the PLC
    // has not got yet. Nothing is read before.
    if (myconnectionhandle == -1 && !ConectaLinhaOPC()) {
        if (FFalhaConfiguracao) Terminate();  // refused, and recorded: the line stops
        return {};
    }
    if (Parando()) return {};
    if (!AcertaDsr()) {
        EsperaOPC();
        return {};
    }
    QString resultado;
    // Said once per wait for a box, not on every poll: an idle line writes nothing.
    const bool novaEspera = !FAguardandoDtr;
    if (novaEspera) {
        FAguardandoDtr = true;
        Monitoragem(QStringLiteral("Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""));
    }
    const QString dtrAntes = myitemdata99;
    try {
        // Nothing offered: the wait ends when the server tells of a change of data-ready, or
        // after a keep-alive, and data-ready is read either way. The server samples the PLC
        // and misses a drop and rise quicker than its sampling: its word is a hint, and the
        // read per keep-alive bounds how long an offered box waits. The first look of a wait
        // reads at once (the PLC often has the next box ready), and so does one while a box
        // is offered, whose tags may change under it.
        if (FAvisoDtr && !novaEspera && !FOpcPerdido && myitemdata99 != QLatin1StringView("1")) AguardaAvisoDtr();
        myitemdata99 = LeItemOPC(99);
    } catch (const std::exception& e) {
        EnlaceOPCCaiu(platform::messageOf(e));
        EsperaOPC();
        return {};
    }
    EnlaceOPCVoltou();
    ConfereSessaoOPC();
    if (novaEspera || myitemdata99 != dtrAntes) Monitoragem(QStringLiteral("Valor DTR = ") + myitemdata99);
    if (myitemdata99 == QLatin1StringView("1")) {
        Monitoragem(QStringLiteral("Try Balança DATA"));
        try {
            const QString lida = LeDadosOPC(true);
            Monitoragem(QStringLiteral("String Lida = ") + lida);
            Monitoragem(QStringLiteral("FStringAnterior = ") + FStringAnterior);
            resultado = lida == FStringAnterior ? QString() : lida;
            // The PLC may put the next box into the tags while they are being read (its
            // handshake runs on another thread): a second pass that differs means a torn
            // read, which would mix two boxes. Nothing is taken then; the next poll retries.
            if (!resultado.isEmpty() && !Parando() && LeDadosOPC(false) != lida) {
                Monitoragem(QStringLiteral("Tags alteradas durante a leitura: leitura repetida"));
                resultado.clear();
            }
            Monitoragem(QStringLiteral("Valor Retorno Balanca: ") + resultado);
        } catch (const FalhaLeituraOPC& e) {
            // The link went in the middle: the box stays offered and is read once it is back.
            EnlaceOPCCaiu(e.message());
            EsperaOPC();
            return {};
        } catch (const std::exception& e) {
            Monitoragem(platform::messageOf(e));
            vERRO = kErro9997;
            resultado.clear();
        }
        if (!resultado.isEmpty()) FAguardandoDtr = false;
    }
    // Polled, the PLC is left a moment (longer after a failure) instead of turned straight
    // round, so the idle station costs next to nothing; told of changes, the next look waits.
    const bool avisara = FAvisoDtr && vERRO.isEmpty() && myitemdata99 != QLatin1StringView("1");
    if (resultado.isEmpty() && !Parando() && !avisara) Sleep(vERRO.isEmpty() ? FIntervaloLeituraPLC : FIntervaloFalhaPLC);
    return resultado;
}

QStringList TThreadLeitura::LeItensOPC(int ultimo) {
    QStringList textos;
    const WT_ReadOPCItems lote = BibliotecaWTClient::LeituraEmLote();
    if (!lote || ultimo + 1 > WT_LOTE_MAX) {
        for (int i = 0; i <= ultimo && !Parando(); ++i) textos << LeItemOPC(i);
        return textos;
    }
    const int n = ultimo + 1;
    std::array<qint32, WT_LOTE_MAX> itens{};
    std::array<WTVariant, WT_LOTE_MAX> valores{};
    std::array<WTFileTime, WT_LOTE_MAX> instantes{};
    std::array<qint32, WT_LOTE_MAX> qualidades{};
    qint32 conexao = 0, grupo = 0;
    {
        std::lock_guard lock(FOpcMutex);
        conexao = myconnectionhandle;
        grupo = mygrouphandle;
        for (int i = 0; i < n; ++i) itens.at(static_cast<size_t>(i)) = HandleItem(i);
    }
    const auto inicio = std::chrono::steady_clock::now();
    if (lote(conexao, grupo, n, itens.data(), valores.data(), instantes.data(), qualidades.data()) < 0)
        throw FalhaLeituraOPC(QStringLiteral("Falha na leitura dos itens OPC 0 a %1").arg(ultimo));
    MedidasOPC::idaEVoltaUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio).count();
    for (int i = 0; i < n; ++i) {
        const WTVariant& v = valores.at(static_cast<size_t>(i));
        textos << (v.vt == WT_VT_BSTR ? QString::fromUtf8(v.texto, static_cast<qsizetype>(::strnlen(v.texto, sizeof v.texto)))
                                       : QString());
    }
    double data = 0.0;
    BibliotecaWTClient::Entrada<WT_ConvertFileTimeToVBDate>(OperacaoWT::ConvertFileTimeToVBDate)(&instantes.at(static_cast<size_t>(ultimo)), &data);
    myquality = qualidades.at(static_cast<size_t>(ultimo));
    mytimestamp = platform::DateTime{data};
    return textos;
}

QString TThreadLeitura::LeDadosOPC(bool registra) {
    QString lida;
    // One request for the box's characters where the library offers it.
    const QStringList textos = LeItensOPC(QtdeTagLeitura);
    for (int i = 0; i < textos.size() && !Parando(); ++i) {
        const QString& texto = textos.at(i);
        if (registra) myitemdata.at(static_cast<size_t>(i)) = texto;
        if (!texto.isEmpty()) {
            const qint64 codigo = textoParaInteiro(texto);
            if (codigo < 0 || codigo > 255) throw platform::Error(QStringLiteral("'%1' não é um código de caractere").arg(texto));
            lida += QChar(static_cast<char16_t>(codigo));
        }
        if (registra) Monitoragem(QStringLiteral("\"GetValue myitemdata%1\" : valor retornado %2").arg(i).arg(texto));
    }
    return lida;
}

std::optional<platform::MessageQueue::Message> TThreadLeitura::EsperaMensagemControlador(platform::MessageQueue& fila) {
    std::optional<platform::MessageQueue::Message> m;
    while (!m && !Parando()) {
        FTela.FCaixasPostais.waitFor(60000, [&] {
            // The wait asks again after waking: a message already taken is kept, not replaced.
            if (m || Terminated()) return true;
            while ((m = fila.takeLocked())) {
                m->text = m->text.trimmed();
                if (!m->text.isEmpty()) return true;
            }
            return false;
        });
    }
    if (m) {
        FCaixaTomada = true;
        FTela.vControleValor.put(m->text);
    }
    return m;
}

QString TThreadLeitura::LeituraAplipack() {
    const auto mensagem = EsperaMensagemControlador(FTela.vRetornossClientAutomatizacao);
    if (!mensagem) return {};
    const QString& m = mensagem->text;
    if (m.contains(QLatin1StringView("NO LEIDO"))) vERRO = kErro0023;
    QString resultado = m;
    if (!vERRO.isEmpty()) return resultado;

    // The message's fixed positions (counted from 1): 3-9 pre-label, 11-16 product,
    // 17-19 piece count, 21-25 weight in kilograms. A field the line garbled rejects
    // the box like a field it left empty.
    const QString alfa = m.mid(2, 7);
    const QString produto = m.mid(10, 6).trimmed();
    const QString peso = m.mid(20, 5);
    static const QRegularExpression kPesoKg(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
    if (alfa.isEmpty() || alfa == QLatin1StringView("000000") || !SoDigitos(produto)) vERRO = kErro0001;
    else if (peso.isEmpty() || peso == QLatin1StringView("00000") || peso == QLatin1StringView("000000") ||
             !kPesoKg.match(peso).hasMatch())
        vERRO = kErro0002;
    QString idPreEtiqueta;
    if (vERRO.isEmpty()) {
        Q_Aux->close();
        Q_Aux->setSql(QStringList{QStringLiteral("select id_pre_etiqueta, id_linha_producao"),
                                  QStringLiteral("  from torva_pcp.pre_Etiqueta"),
                                  QStringLiteral(" where id_alfa = :id_alfa")});
        Q_Aux->paramByName(QStringLiteral("id_alfa")).setAsString(alfa.isEmpty() ? QStringLiteral("0") : alfa);
        Q_Aux->open();
        if (Q_Aux->isEmpty()) {
            vERRO = kErro0004;
        } else {
            idPreEtiqueta = Q_Aux->fieldByName(QStringLiteral("id_pre_etiqueta")).asString();
            vLinhaProducao = static_cast<int>(Q_Aux->fieldByName(QStringLiteral("id_linha_producao")).asInteger());
            LinhaAtiva(vLinhaProducao, false);
        }
    }
    if (vERRO.isEmpty()) {
        const QString gramas = NumeroTexto(textoParaReal(QString(peso).replace(u'.', u',')) * 1000);
        resultado = CompletaZerosEsquerda(QString::number(textoParaInteiro(produto)), 9) +
                    CompletaZerosEsquerda(idPreEtiqueta, 10) + QStringLiteral("R") + QStringLiteral("1") + m.mid(16, 3) +
                    QStringLiteral("%") + gramas + QStringLiteral("g");
    }
    return resultado;
}

QString TThreadLeitura::LeituraTorfresma() {
    const auto m = EsperaMensagemControlador(FTela.vRetornossServerAutomatizacao);
    if (!m) return {};
    FConexaoEsteira = m->origin;
    return m->text;
}

bool TThreadLeitura::LinhaAtiva(int idLinha, bool comLimite) {
    Q_LinhaProducao->close();
    Q_LinhaProducao->paramByName(QStringLiteral("id_linha_producao")).setAsInteger(idLinha);
    Q_LinhaProducao->open();
    if (Q_LinhaProducao->isEmpty()) {
        vERRO = kErro0014;
        return false;
    }
    if (comLimite) vLimite = static_cast<int>(Q_LinhaProducao->fieldByName(QStringLiteral("timeout_pesagem")).asInteger());
    vImprimiEtiquetaErro = static_cast<int>(Q_LinhaProducao->fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger());
    return true;
}

}  // namespace station
