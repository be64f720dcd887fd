#include "host/HostOptions.h"

#include "opc/Configuracao.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace host {

namespace {

QString pastaPkiPadrao() {
    try {
        return QString::fromStdString(opc::ua::Pki::pastaPadrao());
    } catch (const std::exception&) {
        return QStringLiteral("nenhuma: a conta não tem pasta própria");
    }
}

}  // namespace

QString usage() {
    return QStringLiteral(
        "Uso: station-host [opções]\n"
        "  --db BANCO         banco de dados da planta: um arquivo (padrão: %1)\n"
        "                     ou o servidor da planta, postgresql://SERVIDOR/BANCO (URI ou conexão libpq);\n"
        "                     a senha vem de PGPASSWORD, ~/.pgpass ou do arquivo de serviço, nunca de --db\n"
        "  --init-demo        cria a planta com os dados de demonstração (no dia de produção atual) e sai\n"
        "  --modeless         abre a tela sem bloquear (o host espera que ela feche)\n"
        "  --headless         roda a estação sem janela\n"
        "  --line ID          linha de produção (modo sem janela)\n"
        "  --boxes N          encerra depois de N caixas (modo sem janela)\n"
        "  --language N       idioma: 1 português, 2 espanhol, 3 inglês\n"
        "  --company N        empresa padrão da sessão\n"
        "  --user NOME        usuário do banco (no servidor, o usuário é o da conexão)\n"
        "  --workstation NOME nome da estação (no lugar da variável ClientName)\n"
        "  --ports MAPA       dispositivos das portas: \"COM1=/dev/ttyUSB0;LPT1=/dev/usb/lp0\"\n"
        "  --metrics [END:]PORTA  serve /metrics e /health (padrão do endereço: 127.0.0.1)\n"
        "  --opc-endpoints \"NOME=opc.tcp://host:porta;...\"  servidor OPC de cada nome\n"
        "  --opc-endpoint URL servidor OPC de qualquer outro nome\n"
        "  --opc-timeout-ms N limite de cada troca com o servidor OPC (padrão 2000)\n"
        "  --opc-publishing-ms N  intervalo em que o servidor OPC UA avisa as mudanças (padrão 50)\n"
        "  --opc-user NOME --opc-password-file ARQUIVO   login no servidor OPC UA\n"
        "  --opc-user-certificate ARQUIVO --opc-user-key ARQUIVO  login no servidor OPC UA por\n"
        "                     certificado de usuário (a chave em PEM, legível só pela conta da estação)\n"
        "  --opc-security P[:MODO]  segurança do canal OPC UA: best (padrão: a mais forte oferecida),\n"
        "                     None, Basic256Sha256, Aes128_Sha256_RsaOaep ou Aes256_Sha256_RsaPss,\n"
        "                     com MODO Sign ou SignAndEncrypt\n"
        "  --opc-allow-none 0|1  0: nunca um canal OPC UA sem segurança (padrão 1)\n"
        "  --opc-pki PASTA    certificados OPC UA da estação (padrão: %2)\n"
        "  --opc-password-over-none 0|1  1: a senha OPC UA pode ir por canal sem segurança (PLC só com None)\n"
        "  --opc-accept-unknown-revocation 0|1  1: CA da cadeia sem lista de revogação é aceita\n"
        "  --opc-accept-host-mismatch 0|1  1: certificado confiável por si mesmo pode nomear outro host\n"
        "  --opcua-certificate  mostra o certificado OPC UA da estação (criando-o se preciso) e sai\n"
        "  --db-wait S        sem janela: espera até S segundos (padrão 60) pelo servidor da planta\n"
        "                     inalcançável ao iniciar\n"
        "  --log-max-mb N     sem janela: os logs do monitor da pasta somam até N MB (padrão 500;\n"
        "                     0 sem limite); os mais antigos saem\n"
        "  --log-days N       sem janela: logs do monitor com mais de N dias saem (padrão 30; 0 nunca)\n"
        "  --config ARQUIVO   configuração (chaves: db, line, boxes, language, company, user,\n"
        "                     workstation, ports, metrics, db-wait, log-max-mb, log-days,\n"
        "                     opc-endpoints, opc-endpoint, opc-timeout-ms, opc-publishing-ms,\n"
        "                     opc-user, opc-password-file, opc-user-certificate, opc-user-key,\n"
        "                     opc-security, opc-allow-none, opc-pki, opc-password-over-none,\n"
        "                     opc-accept-unknown-revocation, opc-accept-host-mismatch);\n"
        "                     as opções da linha de comando prevalecem\n"
        "  --render-label ARQUIVO --out PNG [--dpmm N]\n"
        "                     desenha a etiqueta ZPL do arquivo em uma imagem PNG e sai, sem banco e\n"
        "                     sem impressora (N pontos por mm: 6, 8, 12 ou 24; padrão 8)\n")
        .arg(defaultDatabasePath(), pastaPkiPadrao());
}

QString defaultDatabasePath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    return dir + QStringLiteral("/producao_automatica/plant.db");
}

bool parseListenAddress(const QString& text, QHostAddress& address, quint16& port) {
    QString host;
    QString portText = text;
    if (text.startsWith(u'[')) {  // an IPv6 address
        const qsizetype close = text.indexOf(QLatin1StringView("]:"));
        if (close < 0) return false;
        host = text.mid(1, close - 1);
        portText = text.mid(close + 2);
    } else if (const qsizetype colon = text.lastIndexOf(u':'); colon >= 0) {
        host = text.left(colon);
        portText = text.mid(colon + 1);
    }
    bool ok = false;
    const uint p = portText.toUInt(&ok);
    if (!ok || p == 0 || p > 65535) return false;
    QHostAddress a(QHostAddress::LocalHost);
    if (!host.isEmpty() && !a.setAddress(host)) return false;
    address = a;
    port = static_cast<quint16>(p);
    return true;
}

namespace {

/// A configuration file as the command line it stands for, before the real one.
std::optional<QStringList> configArguments(const QString& path, QString& error) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        error = QStringLiteral("arquivo de configuração ilegível: %1").arg(path);
        return std::nullopt;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        error = QStringLiteral("arquivo de configuração inválido: %1").arg(path);
        return std::nullopt;
    }
    static const QStringList kKeys{QStringLiteral("db"),      QStringLiteral("line"), QStringLiteral("boxes"),
                                   QStringLiteral("language"), QStringLiteral("company"), QStringLiteral("user"),
                                   QStringLiteral("workstation"), QStringLiteral("ports"), QStringLiteral("metrics"),
                                   QStringLiteral("opc-endpoints"), QStringLiteral("opc-endpoint"),
                                   QStringLiteral("opc-timeout-ms"), QStringLiteral("opc-publishing-ms"),
                                   QStringLiteral("opc-user"),
                                   QStringLiteral("opc-password-file"), QStringLiteral("opc-security"),
                                   QStringLiteral("opc-allow-none"), QStringLiteral("opc-pki"),
                                   QStringLiteral("opc-user-certificate"), QStringLiteral("opc-user-key"),
                                   QStringLiteral("opc-password-over-none"), QStringLiteral("opc-accept-unknown-revocation"),
                                   QStringLiteral("opc-accept-host-mismatch"),
                                   QStringLiteral("db-wait"), QStringLiteral("log-max-mb"), QStringLiteral("log-days")};
    QStringList out;
    for (const QString& key : ini.allKeys()) {
        if (!kKeys.contains(key)) {
            error = QStringLiteral("chave desconhecida em %1: %2").arg(path, key);
            return std::nullopt;
        }
        // A list-looking value (commas) comes back split: joined as written.
        const QVariant v = ini.value(key);
        out << QStringLiteral("--") + key
            << (v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString());
    }
    return out;
}

}  // namespace

ParseResult parseOptions(const QStringList& commandLine) {
    HostOptions o;
    o.databasePath = defaultDatabasePath();
    QStringList args{commandLine.value(0)};
    for (qsizetype i = 1; i < commandLine.size(); ++i) {
        if (commandLine[i] != QLatin1StringView("--config")) continue;
        if (i + 1 >= commandLine.size()) return {std::nullopt, QStringLiteral("valor ausente ou inválido para --config"), false};
        o.configFile = commandLine[i + 1];
        QString error;
        const auto fromFile = configArguments(o.configFile, error);
        if (!fromFile) return {std::nullopt, error, false};
        args += *fromFile;
    }
    args += commandLine.mid(1);
    auto value = [&](qsizetype& i, QString& out) {
        if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1StringView("--"))) return false;
        out = args[++i];
        return true;
    };
    auto number = [&](qsizetype& i, int& out, int min) {
        QString text;
        if (!value(i, text)) return false;
        bool ok = false;
        out = text.toInt(&ok);
        return ok && out >= min;
    };
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1StringView("--db")) ok = value(i, o.databasePath);
        else if (a == QLatin1StringView("--init-demo")) o.initDemo = true;
        else if (a == QLatin1StringView("--modeless")) o.modal = false;
        else if (a == QLatin1StringView("--headless")) o.headless = true;
        else if (a == QLatin1StringView("--line")) ok = number(i, o.lineId, 0);
        else if (a == QLatin1StringView("--boxes")) ok = number(i, o.boxes, 1);
        else if (a == QLatin1StringView("--language")) ok = number(i, o.language, 1);
        else if (a == QLatin1StringView("--company")) ok = number(i, o.company, 0);
        else if (a == QLatin1StringView("--user")) ok = value(i, o.user);
        else if (a == QLatin1StringView("--workstation")) ok = value(i, o.workstation);
        else if (a == QLatin1StringView("--ports")) ok = value(i, o.portMap);
        else if (a == QLatin1StringView("--opc-endpoints")) ok = value(i, o.opcEndpoints);
        else if (a == QLatin1StringView("--opc-endpoint")) ok = value(i, o.opcEndpoint);
        else if (a == QLatin1StringView("--opc-timeout-ms")) ok = number(i, o.opcTimeoutMs, 1);
        else if (a == QLatin1StringView("--opc-publishing-ms")) ok = number(i, o.opcPublicacaoMs, 1);
        else if (a == QLatin1StringView("--opc-user")) ok = value(i, o.opcUser);
        else if (a == QLatin1StringView("--opc-password-file")) ok = value(i, o.opcPasswordFile);
        else if (a == QLatin1StringView("--opc-security"))
            ok = value(i, o.opcSecurity) && opc::segurancaDe(o.opcSecurity.toStdString(), {}, {}).has_value();
        else if (a == QLatin1StringView("--opc-allow-none")) ok = number(i, o.opcAllowNone, 0) && o.opcAllowNone <= 1;
        else if (a == QLatin1StringView("--opc-pki")) ok = value(i, o.opcPki);
        else if (a == QLatin1StringView("--opc-password-over-none"))
            ok = number(i, o.opcPasswordOverNone, 0) && o.opcPasswordOverNone <= 1;
        else if (a == QLatin1StringView("--opc-accept-unknown-revocation"))
            ok = number(i, o.opcAcceptUnknownRevocation, 0) && o.opcAcceptUnknownRevocation <= 1;
        else if (a == QLatin1StringView("--opc-accept-host-mismatch"))
            ok = number(i, o.opcAcceptHostMismatch, 0) && o.opcAcceptHostMismatch <= 1;
        else if (a == QLatin1StringView("--opc-user-certificate")) ok = value(i, o.opcUserCertificate);
        else if (a == QLatin1StringView("--opc-user-key")) ok = value(i, o.opcUserKey);
        else if (a == QLatin1StringView("--opcua-certificate")) o.opcuaCertificate = true;
        else if (a == QLatin1StringView("--db-wait")) ok = number(i, o.dbWaitS, 0);
        else if (a == QLatin1StringView("--log-max-mb")) ok = number(i, o.logMaxMb, 0);
        else if (a == QLatin1StringView("--log-days")) ok = number(i, o.logDias, 0);
        else if (a == QLatin1StringView("--config")) ++i;  // read above
        else if (a == QLatin1StringView("--metrics")) {
            QString text;
            ok = value(i, text) && parseListenAddress(text, o.metricsAddress, o.metricsPort);
        }
        else if (a == QLatin1StringView("--render-label")) ok = value(i, o.renderLabel);
        else if (a == QLatin1StringView("--out")) ok = value(i, o.renderOut);
        else if (a == QLatin1StringView("--dpmm"))
            ok = number(i, o.renderDpmm, 1) && QList<int>{6, 8, 12, 24}.contains(o.renderDpmm);
        else if (a == QLatin1StringView("--help") || a == QLatin1StringView("-h")) return {std::nullopt, {}, true};
        else return {std::nullopt, QStringLiteral("opção desconhecida: %1").arg(a), false};
        if (!ok) return {std::nullopt, QStringLiteral("valor ausente ou inválido para %1").arg(a), false};
    }
    const bool renderOptions = !o.renderOut.isEmpty() || args.contains(QStringLiteral("--dpmm"));
    if (!o.renderLabel.isEmpty() && o.renderOut.isEmpty()) return {std::nullopt, QStringLiteral("--render-label exige --out"), false};
    if (o.renderLabel.isEmpty() && renderOptions)
        return {std::nullopt, QStringLiteral("--out e --dpmm só valem com --render-label"), false};
    if (o.opcAllowNone == 0 && !o.opcSecurity.isEmpty() &&
        !opc::segurancaDe(o.opcSecurity.toStdString(), "0", {}))
        return {std::nullopt, QStringLiteral("--opc-security None contradiz --opc-allow-none 0"), false};
    if (o.opcUserCertificate.isEmpty() != o.opcUserKey.isEmpty())
        return {std::nullopt, QStringLiteral("--opc-user-certificate e --opc-user-key vão juntos"), false};
    if (o.headless && o.lineId < 0) return {std::nullopt, QStringLiteral("--headless exige --line"), false};
    return {o, {}, false};
}

}  // namespace host
