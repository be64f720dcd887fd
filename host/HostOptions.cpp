#include "host/HostOptions.h"

#include <QDir>
#include <QStandardPaths>

namespace host {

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
        "  --user NOME        usuário do banco (no servidor, o usuário é o da conexão)\n")
        .arg(defaultDatabasePath());
}

QString defaultDatabasePath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    return dir + QStringLiteral("/producao_automatica/plant.db");
}

ParseResult parseOptions(const QStringList& args) {
    HostOptions o;
    o.databasePath = defaultDatabasePath();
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
        else if (a == QLatin1StringView("--help") || a == QLatin1StringView("-h")) return {std::nullopt, {}, true};
        else return {std::nullopt, QStringLiteral("opção desconhecida: %1").arg(a), false};
        if (!ok) return {std::nullopt, QStringLiteral("valor ausente ou inválido para %1").arg(a), false};
    }
    if (o.headless && o.lineId < 0) return {std::nullopt, QStringLiteral("--headless exige --line"), false};
    return {o, {}, false};
}

}  // namespace host
