#include "session/U_Datamodule_Library.h"

#include "platform/Error.h"
#include "platform/clock/Clock.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostInfo>
#include <QSettings>
#include <cctype>
#include <chrono>
#include <cmath>
#include <mutex>
#include <sys/utsname.h>

namespace session {

using db::TQuery;
using db::Variant;

QStringList defaultConnectionParams() {
    return {QStringLiteral("NET PROTOCOL=TNS"),       QStringLiteral("OPEN MODE=READ/WRITE"),
            QStringLiteral("SCHEMA CACHE SIZE=8"),    QStringLiteral("LANGDRIVER=BLLT1PT0"),
            QStringLiteral("SQLQRYMODE=SERVER"),      QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
            QStringLiteral("SCHEMA CACHE TIME=-1"),   QStringLiteral("MAX ROWS=-1"),
            QStringLiteral("BATCH COUNT=200"),        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
            QStringLiteral("SCHEMA CACHE DIR="),      QStringLiteral("ENABLE BCD=FALSE"),
            QStringLiteral("ENABLE INTEGERS=FALSE"),  QStringLiteral("LIST SYNONYMS=NONE"),
            QStringLiteral("ROWSET SIZE=20"),         QStringLiteral("BLOBS TO CACHE=6144"),
            QStringLiteral("BLOB SIZE=8192"),         QStringLiteral("DEFAULT COMPANY=1")};
}

QString rolePassword() {
    const QByteArray env = qgetenv("TORVA_ROLE_PASSWORD");
    if (!env.isEmpty()) return QString::fromUtf8(env);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Torva"),
                       QStringLiteral("producao_automatica"));
    return settings.value(QStringLiteral("database/rolePassword")).toString();
}

TDataModule_Library::TDataModule_Library(QObject* owner) : QObject(owner), Database1(QStringLiteral("Data_Base")) {
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1.driverName = QStringLiteral("ORACLE");
    Database1.params = defaultConnectionParams();
    Database1.afterConnect = [this](db::TDatabase& d) { Database1AfterConnect(d); };
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library() {
    Database1.closeDataSets();
    platform::lang::GridLocalizer::instance().reset();
}

QString TDataModule_Library::hostFolder() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

void TDataModule_Library::DataModuleCreate() {
    // The second language section of the file is the one the plant's grids use.
    platform::lang::GridLocalizer::instance().loadFile(hostFolder() + QStringLiteral("/traducaodevexpress.ini"), 1);
}

void TDataModule_Library::Database1AfterConnect(db::TDatabase& database) {
    db::Connection& conn = database.connection();
    // The password is bound, never part of the text a server may write to its log; an error
    // about it reports the engine's message only. The session's role, formats and company
    // are set again on every new session the connection opens.
    conn.executeOnEverySession(QStringLiteral("SET ROLE TORVA_USER IDENTIFIED BY :senha"),
                               {{QStringLiteral("senha"), db::FieldType::String, rolePassword()}});
    conn.executeOnEverySession(QStringLiteral("BEGIN TORVA.SET_NLS_PARAMETERS; END;"), {});
    double empresa = 1;
    bool ok = false;
    const double parsed = QLocale().toDouble(database.paramValue(QStringLiteral("DEFAULT COMPANY")).trimmed(), &ok);
    if (ok) empresa = parsed;
    SetEmpresa(conn, empresa);
}

void TDataModule_Library::SetEmpresa(db::Connection& conn, double empresa) {
    conn.executeOnEverySession(QStringLiteral("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;"),
                               {{QStringLiteral("empresa"), db::FieldType::Float, empresa}});
}

void TDataModule_Library::SetEmpresa(double empresa) { SetEmpresa(Database1.connection(), empresa); }

QString NomeEmpresa(double empresa) {
    if (empresa <= 0) return QStringLiteral("<Todas>");
    TQuery q;
    q.setSql(QStringLiteral("select RAZAO_SOCIAL NOME from TORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.open();
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("NOME")).asString().toUpper();
}

std::optional<QImage> LogotipoEmpresa() {
    try {
        TQuery q;
        q.setSql(QStringList{QStringLiteral("SELECT LOGOTIPO FROM TORVA_FIS.EMPRESA"),
                             QStringLiteral(" WHERE CODIGO_EMPRESA = TORVA.PKG_TORVA.GET_EMPRESA")});
        q.open();
        if (q.isEmpty() || q.fieldByName(QStringLiteral("LOGOTIPO")).isNull()) return std::nullopt;
        QImage image;
        if (!image.loadFromData(q.fieldByName(QStringLiteral("LOGOTIPO")).asBytes())) return std::nullopt;
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

QString UsuarioBanco() {
    TQuery q;
    q.setSql(QStringLiteral("select user \"USER\" from dual"));
    q.open();
    return q.fieldByName(QStringLiteral("USER")).asString();
}

Variant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave, const QString& condicao,
                   const Variant& valorChave) {
    TQuery q;
    // Table, field, key and condition come from the callers' own constants, never from operator text.
    QStringList sql{QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ") +
                    campoChave + QStringLiteral(" = :1")};
    if (!condicao.isEmpty()) sql << QStringLiteral("AND (") + condicao + QStringLiteral(")");
    q.setSql(sql);
    q.paramByName(QStringLiteral("1")).setAsString(valorChave.toString());
    q.open();
    return q.isEmpty() ? Variant() : q.field(0).value();
}

Variant BuscaConfiguracao(const QString& coluna) {
    TQuery q;
    q.setSql(QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM TORVA.CONFIG_TORVA"));
    q.open();
    return q.isEmpty() ? Variant() : q.fieldByName(coluna).value();
}

Variant EmpresaAtual() {
    TQuery q;
    q.setSql(QStringLiteral("select TORVA.PKG_TORVA.Get_Empresa EMPRESA from dual"));
    q.open();
    return Variant(static_cast<qint64>(static_cast<qint32>(q.fieldByName(QStringLiteral("EMPRESA")).asInteger())));
}

double ProximoSequencial(const QString& sequencia) {
    const QString nome = sequencia.trimmed();
    try {
        TQuery q;
        q.setSql(QStringLiteral("SELECT ") + nome + QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
        q.open();
        return q.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const std::exception&) {
        throw platform::Error(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    }
}

namespace {

platform::DateTime HoraLida(const TQuery& q) { return q.fieldByName(QStringLiteral("Data")).asDateTime(); }

/// The station's clock at `local` minus the server's, for the service's metrics.
void AnotaDiferenca(platform::DateTime local, platform::DateTime servidor, qint64 correcaoUs) {
    MedidasRelogioServidor::diferencaUs = std::llround((local.days - servidor.days) * 86400e6) + correcaoUs;
    MedidasRelogioServidor::lida = true;
}

}  // namespace

platform::DateTime DataHoraServidor() {
    TQuery q;
    PreparaDataHoraServidor(q);
    // Timed inside the connection's lock: a wait for another thread's transaction is
    // neither the server's round trip nor a moment the server's clock was read at.
    db::TDatabase* base = db::Session::findDatabase(q.databaseName);
    std::unique_lock<std::recursive_mutex> vez;
    if (base && base->connected()) vez = std::unique_lock(base->connection().mutex());
    const auto inicio = std::chrono::steady_clock::now();
    const platform::DateTime local = platform::systemClock().now();
    q.open();
    const qint64 idaEVolta =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio).count();
    if (vez.owns_lock()) vez.unlock();
    const platform::DateTime servidor = HoraLida(q);
    MedidasRelogioServidor::idaEVoltaUs = idaEVolta;
    AnotaDiferenca(local, servidor, idaEVolta / 2);
    return servidor;
}

void PreparaDataHoraServidor(TQuery& q) { q.setSql(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")); }

platform::DateTime DataHoraServidor(const TQuery& lida) {
    // Read with other statements: the answer came within the group's round trip, so the
    // offset is taken as the moment it is decoded, off by at most that round trip.
    const platform::DateTime servidor = HoraLida(lida);
    AnotaDiferenca(platform::systemClock().now(), servidor, 0);
    return servidor;
}

void LimpaClausulaIn(int chave) {
    TQuery q;
    PreparaLimpaClausulaIn(q, chave);
    q.execSql();
}

void PreparaLimpaClausulaIn(TQuery& q, int chave) {
    q.setSql(QStringLiteral("DELETE TORVA.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.paramByName(QStringLiteral("Chave")).setAsInteger(chave);
}

void InsereClausulaIn(int chave, const Variant& valor) {
    TQuery q;
    PreparaInsereClausulaIn(q, chave, valor);
    q.execSql();
}

void PreparaInsereClausulaIn(TQuery& q, int chave, const Variant& valor) {
    QString coluna;
    switch (valor.type()) {
    case db::FieldType::Integer:
    case db::FieldType::Float: coluna = QStringLiteral("NUMERO ) "); break;
    case db::FieldType::DateTime: coluna = QStringLiteral("DATA )"); break;
    case db::FieldType::String: coluna = QStringLiteral("CARACTER ) "); break;
    default: throw platform::Error(QStringLiteral("Tipo de dado inválido!"));
    }
    q.setSql(QStringList{QStringLiteral("INSERT INTO TORVA.CLAUSULA_IN ( CHAVE , "), coluna,
                         QStringLiteral("VALUES ( :CHAVE , :DADOS )")});
    q.paramByName(QStringLiteral("CHAVE")).setAsInteger(chave);
    // Bound with its own type: a text form would depend on the workstation's decimal separator.
    q.paramByName(QStringLiteral("DADOS")).setValue(valor);
}

QString NomeEstacao() {
    const QString raw = qEnvironmentVariable("ClientName");
    const QString name = raw.trimmed();
    const bool unusable = name.isEmpty() || name == QLatin1StringView("Console") ||
                          name == QLatin1StringView("MS Sans Serif") || name.size() < 4 ||
                          raw.contains(u'?') || raw.contains(QChar(0x00FF));
    if (!unusable) return name.toUpper();
    // The computer name as the plant's workstations report it: at most fifteen characters
    // (a buffer of sixteen with its terminator). The system's name is read whole and then
    // cut, since a buffer that is too small makes the call fail, not shorten the name.
    utsname sistema{};
    if (uname(&sistema) != 0) return {};
    return QString::fromLocal8Bit(sistema.nodename).left(15).toUpper();
}

QString PastaTemporaria() {
    QString path = QDir::tempPath();
    if (!path.endsWith(u'/')) path += u'/';
    return path.left(260);
}

void SetarDataUtilizacaoLayout(const QString& databaseName, double idLayout) {
    TQuery q(databaseName);
    q.setSql(QStringList{QStringLiteral(" begin "),
                         QStringLiteral("   torva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); "),
                         QStringLiteral(" end; ")});
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    q.execSql();
}

QString HexParaTexto(const QByteArray& hex) {
    const qsizetype byteCount = hex.size() / 2;
    QByteArray bytes(byteCount, '\0');
    for (qsizetype i = 0; i < byteCount; ++i) {
        bool ok = false;
        const int b = hex.mid(i * 2, 2).toInt(&ok, 16);
        const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        if (!ok || !isHex(hex[i * 2]) || !isHex(hex[i * 2 + 1])) break;
        bytes[i] = static_cast<char>(b);
    }
    const qsizetype chars = byteCount / 2;
    QString out;
    out.reserve(chars);
    for (qsizetype i = 0; i < chars; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[i * 2]);
        const auto hi = static_cast<unsigned char>(bytes[i * 2 + 1]);
        out.append(QChar(static_cast<char16_t>(lo | (hi << 8))));
    }
    return out;
}

QString ParametrosSessaoBDE() {
    TQuery q;
    q.setSql(QStringLiteral("select * from torva.torva_session where name like '*BDE*%' order by n_value"));
    q.open();
    QString text;
    for (q.first(); !q.eof(); q.next()) {
        QString name = q.fieldByName(QStringLiteral("name")).asString();
        name.remove(QStringLiteral("*BDE*"));
        text += name + u'=' + q.fieldByName(QStringLiteral("c_value")).asString() + QStringLiteral("\r\n");
    }
    q.setSql(QStringLiteral("delete torva.torva_session where name like '*BDE*%'"));
    q.execSql();
    return text;
}

}  // namespace session
