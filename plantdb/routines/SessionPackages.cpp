// Session-level packages: current company, NLS settings, error wording, layout
// usage stamp and the accounting inconsistency list.
#include "plantdb/routines/Routine.h"
#include "plantdb/PlantDatabase.h"
#include "platform/Error.h"

#include <QRegularExpression>

namespace plantdb {
namespace {

using db::Variant;

/// Text of an application error ("ORA-20xxx: text"), without its code.
QString applicationErrorText(const QString& raw) {
    static const QRegularExpression re(QStringLiteral("ORA-20\\d{3}:\\s*([^\\n]*)"));
    const auto m = re.match(raw);
    // An empty result covers both a message without such a code and a code with no text after it;
    // wordingOfError then goes on to the list.
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

}  // namespace

// Built on the first call and kept for the life of the process, so callers may hold the reference.
// A new entry must go before a broader one that would also match its messages, because the search
// ends at the first hit.
const std::vector<KnownError>& knownErrors() {
    // The embedded engine's, the plant server's and Oracle's own wording of each error.
    static const std::vector<KnownError> list{
        {QStringLiteral("ORA-00001|UNIQUE constraint failed|duplicate key value"),
         QStringLiteral("Registro já cadastrado. Verifique os dados informados.")},
        {QStringLiteral("ORA-01400|NOT NULL constraint failed|violates not-null constraint"),
         QStringLiteral("Campo obrigatório não informado.")},
        {QStringLiteral("ORA-02291|FOREIGN KEY constraint failed|violates foreign key constraint"),
         QStringLiteral("Registro relacionado não encontrado.")},
        {QStringLiteral("ORA-02292"), QStringLiteral("Registro possui dependentes e não pode ser excluído.")},
        {QStringLiteral("ORA-12899|too (big|long)"), QStringLiteral("Valor maior que o tamanho permitido para o campo.")},
        {QStringLiteral("ORA-01722|invalid input syntax for type numeric"), QStringLiteral("Número inválido.")},
        {QStringLiteral("ORA-01858|ORA-01843|ORA-01847"), QStringLiteral("Data inválida.")},
        {QStringLiteral("ORA-03113|ORA-03114|ORA-12541|database is locked|disk I/O error|"
                        "servidor do banco de dados perdida|server closed the connection"),
         QStringLiteral("Sem comunicação com o banco de dados. Tente novamente.")},
        {QStringLiteral("ORA-01017|password authentication failed"), QStringLiteral("Usuário ou senha inválidos.")},
    };
    return list;
}

QString wordingOfError(const QString& raw) {
    // The application's own text wins over the list, so an "ORA-20xxx" message that also quotes
    // "UNIQUE constraint failed" still shows what the routine wrote.
    const QString app = applicationErrorText(raw);
    if (!app.isEmpty()) return app;
    for (const KnownError& k : knownErrors())
        if (QRegularExpression(k.pattern, QRegularExpression::CaseInsensitiveOption).match(raw).hasMatch()) return k.text;
    // A message no pattern knows is shown as it came, so an error is never swallowed here.
    return raw;
}

void installSessionPackages(sqlite3* db, const std::shared_ptr<SessionState>& s) {
    // The role name is compared in upper case, so "torva_user" is accepted too. The checks come
    // before the session is touched: a refused call leaves its roles as they were.
    defineRoutine(db, "SET_ROLE", 2, s, [](Call& c) {
        const QString role = c.arg(0).toString().toUpper();
        if (role != QLatin1StringView("TORVA_USER") ||
            (!c.session.rolePassword.isEmpty() && c.arg(1).toString() != c.session.rolePassword))
            throw platform::Error(QStringLiteral("ORA-01979: missing or invalid password for role '%1'").arg(role));
        // Setting the same role again does not add a second entry.
        if (!c.session.roles.contains(role)) c.session.roles << role;
        c.result(Variant());
    });
    // Until SET_EMPRESA is called this returns company 1, the default in SessionState.
    // GRAVA_INCONSISTENCIA stamps its rows with the same value.
    defineRoutine(db, "TORVA__PKG_TORVA__GET_EMPRESA", 0, s, [](Call& c) { c.result(c.session.company); });
    defineRoutine(db, "TORVA__PKG_TORVA__SET_EMPRESA", 1, s, [](Call& c) {
        c.session.company = c.arg(0).toDouble();
        c.result(Variant());
    });
    // Puts both settings back to the values a new SessionState starts with, whatever the session
    // had changed in between.
    defineRoutine(db, "TORVA__SET_NLS_PARAMETERS", 0, s, [](Call& c) {
        c.session.nlsNumericCharacters = QStringLiteral(",.");
        c.session.nlsDateFormat = QStringLiteral("DD/MM/YYYY");
        c.result(Variant());
    });
    defineRoutine(db, "TORVA__PKG_ERRO__MENSAGEM_ERRO", 1, s,
                  [](Call& c) { c.result(wordingOfError(c.arg(0).toString())); });
    defineRoutine(db, "TORVA_VEN__PKG_LAYOUT_EXP__SETAR_DATA_UTILIZACAO", 1, s, [](Call& c) {
        // The statement calls SYSDATE(), so that function has to be installed on this connection
        // before the routine runs. An id with no matching layout updates no row and raises
        // nothing.
        runSql(c.database(),
               QStringLiteral("UPDATE TORVA_VEN__LAYOUT_EXP SET DATA_UTILIZACAO = SYSDATE() WHERE ID_LAYOUT_EXP = ?1"),
               {c.arg(0)});
        c.result(Variant());
    });

    // The automatic posting leaves its inconsistencies in the session before it raises
    // CTB_ONLINE; grava_inconsistencia writes them out, zera_inconsistencia forgets them.
    defineRoutine(db, "TORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__ADICIONA_INCONSISTENCIA", -1, s, [](Call& c) {
        // The pending list is a single string: 0x1e separates rows and 0x1f separates the cells of
        // a row. Calls with (K1, NF) and (K2, NF) leave K1 0x1f NF 0x1e K2 0x1f NF.
        auto list = c.session.packageVariables.value(QStringLiteral("CTB:PENDENTES")).toString();
        // Splitting an empty string would give one empty row, so the first call has to start from
        // an empty list instead.
        QStringList rows = list.isEmpty() ? QStringList() : list.split(QChar(0x1e));
        QStringList cells;
        for (int i = 0; i < c.argc(); ++i) cells << c.arg(i).toString();
        rows << cells.join(QChar(0x1f));
        c.session.packageVariables.insert(QStringLiteral("CTB:PENDENTES"), rows.join(QChar(0x1e)));
        c.result(Variant());
    });
    defineRoutine(db, "TORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA", 0, s, [](Call& c) {
        const QString list = c.session.packageVariables.value(QStringLiteral("CTB:PENDENTES")).toString();
        // Without this exit, the split below would yield one empty row and insert a blank
        // inconsistency.
        if (list.isEmpty()) return c.result(Variant());
        for (const QString& row : list.split(QChar(0x1e))) {
            const QStringList f = row.split(QChar(0x1f));
            // Company and date are those of the moment of writing, not of when the entry was
            // added. value(i) gives an empty string for a cell that was not passed, and cells
            // after the fourth are ignored. The list stays in the session afterwards, until
            // ZERA_INCONSISTENCIA removes it.
            runSql(c.database(),
                   QStringLiteral("INSERT INTO TORVA_FIS__INCONSISTENCIA_CONTABILIZACAO "
                                  "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                                  "VALUES (?1, SYSDATE(), ?2, ?3, ?4, ?5)"),
                   {c.session.company, f.value(0), f.value(1), f.value(2), f.value(3)});
        }
        c.result(Variant());
    });
    defineRoutine(db, "TORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA", 0, s, [](Call& c) {
        // The list lives in memory, so a database rollback does not clear it; this call does.
        // Removing an absent key does nothing.
        c.session.packageVariables.remove(QStringLiteral("CTB:PENDENTES"));
        c.result(Variant());
    });
}

}  // namespace plantdb
