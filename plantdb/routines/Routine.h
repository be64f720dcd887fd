#pragma once
// How the database side defines its routines: C++ callables installed as SQLite
// functions. A routine raises by throwing; the message reaches the caller as the
// engine's error, like a RAISE_APPLICATION_ERROR would.
#include "platform/clock/DateTime.h"
#include "platform/db/Variant.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace plantdb {

/// The state a database session keeps between calls (package variables, NLS settings).
struct SessionState {
    QString user;
    QString rolePassword;
    QStringList roles;
    double company = 1;
    QString nlsNumericCharacters = QStringLiteral(",.");  // decimal then group separator
    QString nlsDateFormat = QStringLiteral("DD/MM/YYYY");
    // Package variables of pkg_lote_entrada and friends live here as name/value pairs.
    QHash<QString, db::Variant> packageVariables;
    /// The server's clock: SYSDATE.
    std::function<platform::DateTime()> serverClock = [] {
        return platform::DateTime::fromQDateTime(QDateTime::currentDateTime());
    };
};

class Call {
public:
    Call(sqlite3_context* ctx, int argc, sqlite3_value** argv, SessionState& s)
        : ctx_(ctx), argc_(argc), argv_(argv), session(s) {}
    int argc() const { return argc_; }
    db::Variant arg(int i) const;
    bool isNull(int i) const { return arg(i).isNull(); }
    void result(const db::Variant& v) const;
    sqlite3* database() const;

private:
    sqlite3_context* ctx_;
    int argc_;
    sqlite3_value** argv_;

public:
    SessionState& session;
};

using RoutineFn = std::function<void(Call&)>;

/// Installs a routine; nArgs -1 takes any number of arguments.
void defineRoutine(sqlite3* db, const char* name, int nArgs, std::shared_ptr<SessionState> session, RoutineFn fn,
                   bool deterministic = false);

/// Runs a statement from inside a routine (same connection, same transaction).
void runSql(sqlite3* db, const QString& sql, const std::vector<db::Variant>& args = {});
/// First column of the first row, or Null.
db::Variant querySingle(sqlite3* db, const QString& sql, const std::vector<db::Variant>& args = {});

/// An error the database itself raises and the wording the plant shows for it.
struct KnownError {
    QString pattern;  // regular expression over the raw message, without regard to case
    QString text;
};
/// In the order they are tried; the plant server holds the same list.
const std::vector<KnownError>& knownErrors();

/// The wording the plant shows for a raw database error.
QString wordingOfError(const QString& raw);

// Routine groups, each in its own file.
void installOracleBuiltins(sqlite3* db, const std::shared_ptr<SessionState>& s);
void installSessionPackages(sqlite3* db, const std::shared_ptr<SessionState>& s);
void installProductionPackages(sqlite3* db, const std::shared_ptr<SessionState>& s);
void installBalancaPackages(sqlite3* db, const std::shared_ptr<SessionState>& s);
void installLayoutPackages(sqlite3* db, const std::shared_ptr<SessionState>& s);
void installLoteEntradaPackages(sqlite3* db, const std::shared_ptr<SessionState>& s);

}  // namespace plantdb
