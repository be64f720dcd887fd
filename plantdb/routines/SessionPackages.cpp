// Session-level packages: current company, NLS settings, error wording, layout
// usage stamp and the accounting inconsistency list.
#include "plantdb/routines/Routine.h"
#include "plantdb/PlantDatabase.h"
#include "platform/Error.h"

#include <QRegularExpression>

namespace plantdb {
namespace {

using db::Variant;

/// The wording the plant shows for the errors the database itself raises.
struct KnownError {
    const char* pattern;  // regular expression over the raw message
    const char* text;
};
const KnownError kKnownErrors[] = {
    {"ORA-00001|UNIQUE constraint failed", "Registro já cadastrado. Verifique os dados informados."},
    {"ORA-01400|NOT NULL constraint failed", "Campo obrigatório não informado."},
    {"ORA-02291|FOREIGN KEY constraint failed", "Registro relacionado não encontrado."},
    {"ORA-02292", "Registro possui dependentes e não pode ser excluído."},
    {"ORA-12899|too (big|long)", "Valor maior que o tamanho permitido para o campo."},
    {"ORA-01722", "Número inválido."},
    {"ORA-01858|ORA-01843|ORA-01847", "Data inválida."},
    {"ORA-03113|ORA-03114|ORA-12541|database is locked|disk I/O error",
     "Sem comunicação com o banco de dados. Tente novamente."},
    {"ORA-01017", "Usuário ou senha inválidos."},
};

/// Text of an application error ("ORA-20xxx: text"), without its code.
QString applicationErrorText(const QString& raw) {
    static const QRegularExpression re(QStringLiteral("ORA-20\\d{3}:\\s*([^\\n]*)"));
    const auto m = re.match(raw);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

}  // namespace

QString wordingOfError(const QString& raw) {
    const QString app = applicationErrorText(raw);
    if (!app.isEmpty()) return app;
    for (const KnownError& k : kKnownErrors)
        if (QRegularExpression(QString::fromUtf8(k.pattern), QRegularExpression::CaseInsensitiveOption).match(raw).hasMatch())
            return QString::fromUtf8(k.text);
    return raw;
}

void installSessionPackages(sqlite3* db, const std::shared_ptr<SessionState>& s) {
    defineRoutine(db, "SET_ROLE", 2, s, [](Call& c) {
        const QString role = c.arg(0).toString().toUpper();
        if (role != QLatin1StringView("TORVA_USER") ||
            (!c.session.rolePassword.isEmpty() && c.arg(1).toString() != c.session.rolePassword))
            throw platform::Error(QStringLiteral("ORA-01979: missing or invalid password for role '%1'").arg(role));
        if (!c.session.roles.contains(role)) c.session.roles << role;
        c.result(Variant());
    });
    defineRoutine(db, "TORVA__PKG_TORVA__GET_EMPRESA", 0, s, [](Call& c) { c.result(c.session.company); });
    defineRoutine(db, "TORVA__PKG_TORVA__SET_EMPRESA", 1, s, [](Call& c) {
        c.session.company = c.arg(0).toDouble();
        c.result(Variant());
    });
    defineRoutine(db, "TORVA__SET_NLS_PARAMETERS", 0, s, [](Call& c) {
        c.session.nlsNumericCharacters = QStringLiteral(",.");
        c.session.nlsDateFormat = QStringLiteral("DD/MM/YYYY");
        c.result(Variant());
    });
    defineRoutine(db, "TORVA__PKG_ERRO__MENSAGEM_ERRO", 1, s,
                  [](Call& c) { c.result(wordingOfError(c.arg(0).toString())); });
    defineRoutine(db, "TORVA_VEN__PKG_LAYOUT_EXP__SETAR_DATA_UTILIZACAO", 1, s, [](Call& c) {
        runSql(c.database(),
               QStringLiteral("UPDATE TORVA_VEN__LAYOUT_EXP SET DATA_UTILIZACAO = SYSDATE() WHERE ID_LAYOUT_EXP = ?1"),
               {c.arg(0)});
        c.result(Variant());
    });

    // The automatic posting leaves its inconsistencies in the session before it raises
    // CTB_ONLINE; grava_inconsistencia writes them out, zera_inconsistencia forgets them.
    defineRoutine(db, "TORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__ADICIONA_INCONSISTENCIA", -1, s, [](Call& c) {
        auto list = c.session.packageVariables.value(QStringLiteral("CTB:PENDENTES")).toString();
        QStringList rows = list.isEmpty() ? QStringList() : list.split(QChar(0x1e));
        QStringList cells;
        for (int i = 0; i < c.argc(); ++i) cells << c.arg(i).toString();
        rows << cells.join(QChar(0x1f));
        c.session.packageVariables.insert(QStringLiteral("CTB:PENDENTES"), rows.join(QChar(0x1e)));
        c.result(Variant());
    });
    defineRoutine(db, "TORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA", 0, s, [](Call& c) {
        const QString list = c.session.packageVariables.value(QStringLiteral("CTB:PENDENTES")).toString();
        if (list.isEmpty()) return c.result(Variant());
        for (const QString& row : list.split(QChar(0x1e))) {
            const QStringList f = row.split(QChar(0x1f));
            runSql(c.database(),
                   QStringLiteral("INSERT INTO TORVA_FIS__INCONSISTENCIA_CONTABILIZACAO "
                                  "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                                  "VALUES (?1, SYSDATE(), ?2, ?3, ?4, ?5)"),
                   {c.session.company, f.value(0), f.value(1), f.value(2), f.value(3)});
        }
        c.result(Variant());
    });
    defineRoutine(db, "TORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA", 0, s, [](Call& c) {
        c.session.packageVariables.remove(QStringLiteral("CTB:PENDENTES"));
        c.result(Variant());
    });
}

}  // namespace plantdb
