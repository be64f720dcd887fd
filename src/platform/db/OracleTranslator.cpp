#include "platform/db/OracleTranslator.h"

#include "platform/Error.h"
#include "platform/db/SqlLexer.h"

#include <QRegularExpression>
#include <optional>

namespace db {
namespace {

using Tokens = std::vector<SqlToken>;

const QLatin1StringView kSchemas[] = {QLatin1StringView("TORVA"),     QLatin1StringView("TORVA_PCP"),
                                      QLatin1StringView("TORVA_VEN"), QLatin1StringView("TORVA_MAT"),
                                      QLatin1StringView("TORVA_PEC"), QLatin1StringView("TORVA_FIS")};

bool significant(const SqlToken& t) { return t.kind != SqlToken::Space && t.kind != SqlToken::Comment; }

qsizetype nextSignificant(const Tokens& toks, qsizetype from) {
    auto i = static_cast<size_t>(from);
    while (i < toks.size() && !significant(toks[i])) ++i;
    return static_cast<qsizetype>(i);
}

bool isPackage(const QString& name) { return name.startsWith(QLatin1StringView("PKG_"), Qt::CaseInsensitive); }

QString translateStatement(const Tokens& toks, Dialect target, QStringList& params);

bool isAnyWord(const SqlToken& t, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (t.isWord(QLatin1StringView(w))) return true;
    return false;
}

/// The ")" of each subquery in a FROM list that has no alias of its own: Oracle takes one
/// without, PostgreSQL (before 16) refuses it ("subquery in FROM must have an alias").
std::vector<bool> unnamedDerivedTables(const Tokens& toks) {
    const auto n = static_cast<qsizetype>(toks.size());
    std::vector<bool> closes(toks.size(), false);
    struct Level {
        bool inFrom = false;
        bool derived = false;
    };
    std::vector<Level> levels(1);
    qsizetype previous = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const SqlToken& t = toks[i];
        if (!significant(t)) continue;
        if (t.isWord(QLatin1StringView("FROM"))) {
            levels.back().inFrom = true;
        } else if (isAnyWord(t, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "MINUS", "INTERSECT", "EXCEPT", "CONNECT",
                                 "START", "FETCH", "FOR", "SELECT"})) {
            levels.back().inFrom = false;
        } else if (t.isSymbol(u'(')) {
            const qsizetype inside = nextSignificant(toks, i + 1);
            const bool opensQuery = inside < n && isAnyWord(toks[inside], {"SELECT", "WITH"});
            const bool tablePlace = previous >= 0 && (isAnyWord(toks[previous], {"FROM", "JOIN"}) ||
                                                      (toks[previous].isSymbol(u',') && levels.back().inFrom));
            levels.push_back({false, opensQuery && tablePlace});
        } else if (t.isSymbol(u')') && levels.size() > 1) {
            const bool derived = levels.back().derived;
            levels.pop_back();
            const qsizetype after = nextSignificant(toks, i + 1);
            const bool named = after < n && (toks[after].is(SqlToken::QuotedIdent) ||
                                             (toks[after].is(SqlToken::Word) &&
                                              !isAnyWord(toks[after], {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "MINUS",
                                                                       "INTERSECT", "EXCEPT", "JOIN", "INNER", "LEFT", "RIGHT",
                                                                       "FULL", "CROSS", "NATURAL", "ON", "USING", "CONNECT",
                                                                       "START", "FETCH", "FOR", "LIMIT", "OFFSET", "WINDOW"})));
            if (derived && !named) closes[static_cast<size_t>(i)] = true;
        }
        previous = i;
    }
    return closes;
}

/// The arguments of the call whose "(" is at `open`, split at its own commas; `close` gets
/// the index of its ")".
std::vector<Tokens> callArguments(const Tokens& toks, qsizetype open, qsizetype& close) {
    std::vector<Tokens> args(1);
    int depth = 0;
    const auto n = static_cast<qsizetype>(toks.size());
    for (close = open; close < n; ++close) {
        const SqlToken& t = toks[close];
        if (t.isSymbol(u'(') && depth++ == 0) continue;
        if (t.isSymbol(u')') && --depth == 0) return args;
        if (depth == 1 && t.isSymbol(u',')) args.emplace_back();
        else args.back().push_back(t);
    }
    throw platform::Error(QStringLiteral("Parêntese sem fechamento em DECODE"));
}

/// TRIM(x) written as a call, not TRIM(LEADING|TRAILING|BOTH ... FROM x), whose "(" is at `open`.
bool plainTrimCall(const Tokens& toks, qsizetype open) {
    int depth = 0;
    for (auto i = static_cast<size_t>(open); i < toks.size(); ++i) {
        const SqlToken& t = toks[i];
        if (t.isSymbol(u'(')) ++depth;
        else if (t.isSymbol(u')') && --depth == 0) return true;
        else if (depth == 1 && isAnyWord(t, {"LEADING", "TRAILING", "BOTH", "FROM"})) return false;
    }
    return false;
}

/// DECODE(subject, search, result, ..., default) as a CASE: orafce's DECODE wants every
/// search of the subject's exact type, where Oracle converts (a number column against 0).
/// Null matches Null, as in DECODE.
QString decodeAsCase(const Tokens& toks, qsizetype open, qsizetype& close, Dialect target, QStringList& params) {
    const std::vector<Tokens> args = callArguments(toks, open, close);
    if (args.size() < 3) throw platform::Error(QStringLiteral("DECODE com menos de três argumentos"));
    const QString subject = translateStatement(args[0], target, params);
    QString out = QStringLiteral("CASE");
    size_t k = 1;
    for (; k + 1 < args.size(); k += 2)
        out += QStringLiteral(" WHEN (%1) IS NOT DISTINCT FROM (%2) THEN %3")
                   .arg(subject, translateStatement(args[k], target, params), translateStatement(args[k + 1], target, params));
    if (k < args.size()) out += QStringLiteral(" ELSE ") + translateStatement(args[k], target, params);
    return out + QStringLiteral(" END");
}

/// Rewrites one statement's tokens into the target's text; on PostgreSQL the parameter
/// names met go into `params` in the order of their numbers.
QString translateStatement(const Tokens& toks, Dialect target, QStringList& params) {
    const bool pg = target == Dialect::PostgreSQL;
    QString out;
    const auto n = static_cast<qsizetype>(toks.size());
    const std::vector<bool> unnamed = pg ? unnamedDerivedTables(toks) : std::vector<bool>(toks.size(), false);
    int aliases = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const SqlToken& t = toks[i];
        switch (t.kind) {
        case SqlToken::Param: {
            if (!pg) {
                out += t.text;
                continue;
            }
            const QString name = t.paramName();
            qsizetype k = 0;
            while (k < params.size() && params[k].compare(name, Qt::CaseInsensitive) != 0) ++k;
            if (k == params.size()) params << name;
            out += u'$' + QString::number(k + 1);
            continue;
        }
        case SqlToken::Symbol:
            out += (t.text == QLatin1StringView("::")) ? QStringLiteral(":") : t.text;
            if (unnamed[static_cast<size_t>(i)]) out += QStringLiteral(" subconsulta_%1").arg(++aliases);
            continue;
        case SqlToken::Word:
            break;
        case SqlToken::QuotedIdent:
            // Oracle keeps an unquoted name in upper case, so "NAME" is the name written
            // unquoted; the server keeps it in lower case.
            out += pg && t.text == t.text.toUpper() ? t.text.toLower() : t.text;
            continue;
        default:
            out += t.text;
            continue;
        }

        // A dotted chain of words: a.b.c with nothing between the parts.
        QStringList parts{t.text};
        qsizetype j = i;
        while (j + 2 < n && toks[j + 1].isSymbol(u'.') && toks[j + 2].kind == SqlToken::Word) {
            parts << toks[j + 2].text;
            j += 2;
        }
        const bool afterDot = i > 0 && toks[i - 1].isSymbol(u'.');
        const qsizetype after = nextSignificant(toks, j + 1);
        const bool callFollows = after < n && toks[after].isSymbol(u'(');
        i = j;

        if (afterDot) {  // tail of a quoted or other chain we do not rewrite
            out += parts.join(u'.');
            continue;
        }
        const QString last = parts.last().toUpper();
        if (parts.size() >= 2 && (last == QLatin1StringView("NEXTVAL") || last == QLatin1StringView("CURRVAL"))) {
            QStringList seq = parts.mid(0, parts.size() - 1);
            if (pg) {
                out += last.toLower() + QStringLiteral("('") + seq.join(u'.').toLower() + QStringLiteral("')");
                continue;
            }
            QString name = OracleTranslator::isSchema(seq.first()) && seq.size() >= 2
                               ? seq[0].toUpper() + QStringLiteral("__") + seq.mid(1).join(u'.').toUpper()
                               : seq.join(u'.').toUpper();
            out += last + QStringLiteral("('") + name + QStringLiteral("')");
            continue;
        }
        if (parts.size() >= 2 && OracleTranslator::isSchema(parts[0])) {
            if (pg) {
                if (parts.size() >= 3 && isPackage(parts[1])) {
                    out += parts[0] + u'.' + parts[1] + QStringLiteral("__") + parts[2];
                    if (parts.size() > 3) out += u'.' + parts.mid(3).join(u'.');
                    else if (!callFollows) out += QStringLiteral("()");
                } else {
                    out += parts.join(u'.');
                }
                continue;
            }
            if (parts.size() >= 3 && isPackage(parts[1])) {
                out += parts[0].toUpper() + QStringLiteral("__") + parts[1].toUpper() + QStringLiteral("__") +
                       parts[2].toUpper();
                if (parts.size() > 3) out += u'.' + parts.mid(3).join(u'.');
                else if (!callFollows) out += QStringLiteral("()");
            } else {
                out += parts[0].toUpper() + QStringLiteral("__") + parts[1].toUpper();
                if (parts.size() > 2) out += u'.' + parts.mid(2).join(u'.');
            }
            continue;
        }
        if (parts.size() == 1) {
            const QString w = parts[0].toUpper();
            if (pg && callFollows && w == QLatin1StringView("DECODE")) {
                qsizetype close = 0;
                out += decodeAsCase(toks, after, close, target, params);
                i = close;
                continue;
            }
            // orafce's NVL wants both arguments of one type (not COUNT(*) and 0); COALESCE
            // takes them as Oracle does.
            if (pg && callFollows && w == QLatin1StringView("NVL")) {
                out += QStringLiteral("COALESCE");
                continue;
            }
            // Blanks trimmed to nothing are Null on Oracle; the engine's TRIM syntax would
            // call its own btrim, past the plant's.
            if (pg && callFollows && w == QLatin1StringView("TRIM") && plainTrimCall(toks, after)) {
                out += QStringLiteral("plant.trim");
                continue;
            }
            if ((w == QLatin1StringView("SYSDATE") || w == QLatin1StringView("USER")) && !callFollows) {
                // Oracle's USER is the upper-case login; the plant's user rows are keyed by it.
                out += pg && w == QLatin1StringView("USER") ? QStringLiteral("upper(session_user)") : w + QStringLiteral("()");
                continue;
            }
            if (w == QLatin1StringView("MINUS")) {
                out += QStringLiteral("EXCEPT");
                continue;
            }
            if (w == QLatin1StringView("DELETE") && !(after < n && toks[after].isWord(QLatin1StringView("FROM")))) {
                out += parts[0] + QStringLiteral(" FROM");
                continue;
            }
        }
        out += parts.join(u'.');
    }
    return out.trimmed();
}

Tokens trimTokens(const Tokens& toks) {
    auto first = toks.begin();
    auto last = toks.end();
    while (first != last && !significant(*first)) ++first;
    while (last != first && (!significant(*(last - 1)) || (last - 1)->isSymbol(u';') || (last - 1)->isSymbol(u'/')))
        --last;
    return Tokens(first, last);
}

bool startsWithWord(const Tokens& toks, std::initializer_list<const char*> words) {
    const qsizetype i = nextSignificant(toks, 0);
    if (i >= static_cast<qsizetype>(toks.size())) return false;
    for (const char* w : words)
        if (toks[i].isWord(QLatin1StringView(w))) return true;
    return false;
}

[[noreturn]] void untranslatable(const QString& what) {
    throw platform::Error(
        QStringLiteral("Bloco PL/SQL sem variante portátil (%1) não pode ser executado neste banco").arg(what));
}

/// A block made of calls, assignments of calls and plain statements.
Translation translateBlock(const Tokens& toks, Dialect target) {
    static const char* const kControl[] = {"IF",     "LOOP",    "CURSOR", "EXCEPTION", "DECLARE", "WHILE",
                                           "FOR",    "RETURNING", "RAISE", "GOTO",     "CASE",    "EXIT"};
    Translation result;
    // Body between the leading BEGIN and the trailing END.
    qsizetype begin = nextSignificant(toks, 0) + 1;
    qsizetype end = static_cast<qsizetype>(toks.size());
    while (end > begin && !toks[end - 1].isWord(QLatin1StringView("END"))) --end;
    if (end <= begin) untranslatable(QStringLiteral("sem END"));
    --end;

    Tokens piece;
    int depth = 0;
    auto flush = [&] {
        Tokens stmt = trimTokens(piece);
        piece.clear();
        if (stmt.empty()) return;
        if (stmt.size() == 1 && stmt[0].isWord(QLatin1StringView("NULL"))) return;
        for (const SqlToken& t : stmt)
            for (const char* w : kControl)
                if (t.isWord(QLatin1StringView(w))) untranslatable(QString::fromLatin1(w));
        if (stmt.front().isWord(QLatin1StringView("BEGIN"))) untranslatable(QStringLiteral("BEGIN"));
        TranslatedStatement out;
        if (startsWithWord(stmt, {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"})) {
            out.sql = translateStatement(stmt, target, out.params);
            result.statements.push_back(std::move(out));
            return;
        }
        // "target := expression"
        qsizetype assign = -1;
        for (size_t k = 0; k < stmt.size(); ++k)
            if (stmt[k].kind == SqlToken::Symbol && stmt[k].text == QLatin1StringView(":=")) {
                assign = static_cast<qsizetype>(k);
                break;
            }
        if (assign >= 0) {
            const Tokens assigned = trimTokens(Tokens(stmt.begin(), stmt.begin() + assign));
            if (assigned.size() != 1 || assigned[0].kind != SqlToken::Param)
                untranslatable(QStringLiteral("atribuição a variável local"));
            const Tokens expr = trimTokens(Tokens(stmt.begin() + assign + 1, stmt.end()));
            out.sql = QStringLiteral("SELECT ") + translateStatement(expr, target, out.params);
            out.assignTo = assigned[0].paramName();
            result.statements.push_back(std::move(out));
            return;
        }
        // A call of a routine without arguments is written without parentheses in a block.
        QString call = translateStatement(stmt, target, out.params);
        if (!call.endsWith(u')')) call += QStringLiteral("()");
        out.sql = QStringLiteral("SELECT ") + call;
        result.statements.push_back(std::move(out));
    };
    for (qsizetype k = begin; k < end; ++k) {
        const SqlToken& t = toks[k];
        if (t.isSymbol(u'(')) ++depth;
        if (t.isSymbol(u')')) --depth;
        if (depth == 0 && t.isSymbol(u';')) {
            flush();
            continue;
        }
        piece.push_back(t);
    }
    flush();
    return result;
}

/// "SET ROLE r IDENTIFIED BY p": the role and its password become arguments of a
/// routine, the password quoted as a literal so no character of it can alter the statement.
/// A password given as a parameter (":senha") stays one, so it is never in the text a
/// server may write to its log.
std::optional<QString> translateSetRole(const Tokens& toks) {
    std::vector<size_t> words;
    for (size_t i = 0; i < toks.size(); ++i)
        if (significant(toks[i])) words.push_back(i);
    auto wordIs = [&](size_t k, const char* w) { return k < words.size() && toks[words[k]].isWord(QLatin1StringView(w)); };
    if (!wordIs(0, "SET") || !wordIs(1, "ROLE")) return std::nullopt;
    if (words.size() < 6 || !wordIs(3, "IDENTIFIED") || !wordIs(4, "BY"))
        throw platform::Error(QStringLiteral("ORA-01979: missing or invalid password for role"));
    QString password;
    for (size_t i = words[5]; i < toks.size(); ++i) password += toks[i].text;
    password = password.trimmed();
    auto literal = [](QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; };
    static const QRegularExpression parameter(QStringLiteral("^:[A-Za-z_][A-Za-z0-9_]*$"));
    return QStringLiteral("SELECT SET_ROLE(") + literal(toks[words[2]].text.toUpper()) + QStringLiteral(", ") +
           (parameter.match(password).hasMatch() ? password : literal(password)) + u')';
}

/// The row lock clause that ends a query ("FOR UPDATE [OF ...] [NOWAIT | WAIT n | SKIP LOCKED]").
qsizetype forUpdateClause(const Tokens& toks) {
    for (size_t i = 0; i < toks.size(); ++i)
        if (toks[i].isWord(QLatin1StringView("FOR"))) {
            const qsizetype next = nextSignificant(toks, static_cast<qsizetype>(i) + 1);
            if (next < static_cast<qsizetype>(toks.size()) && toks[next].isWord(QLatin1StringView("UPDATE")))
                return static_cast<qsizetype>(i);
        }
    return -1;
}

/// Oracle's row limit "FETCH FIRST|NEXT n ROW|ROWS ONLY" as SQLite's "LIMIT n"; the server
/// takes Oracle's form as it stands.
Tokens fetchFirstAsLimit(Tokens toks) {
    for (qsizetype i = 0; i < static_cast<qsizetype>(toks.size()); ++i) {
        const auto n = static_cast<qsizetype>(toks.size());
        if (!toks[i].isWord(QLatin1StringView("FETCH"))) continue;
        qsizetype k[4];
        k[0] = nextSignificant(toks, i + 1);
        for (int j = 1; j < 4; ++j) k[j] = k[j - 1] < n ? nextSignificant(toks, k[j - 1] + 1) : n;
        if (k[3] >= n || !isAnyWord(toks[k[0]], {"FIRST", "NEXT"}) ||
            !(toks[k[1]].is(SqlToken::Number) || toks[k[1]].is(SqlToken::Param)) || !isAnyWord(toks[k[2]], {"ROW", "ROWS"}) ||
            !toks[k[3]].isWord(QLatin1StringView("ONLY")))
            continue;
        const SqlToken limite = toks[k[1]];
        toks.erase(toks.begin() + i, toks.begin() + k[3] + 1);
        toks.insert(toks.begin() + i, {{SqlToken::Word, QStringLiteral("LIMIT")}, {SqlToken::Space, QStringLiteral(" ")}, limite});
    }
    return toks;
}

}  // namespace

bool OracleTranslator::isSchema(const QString& name) {
    for (auto s : kSchemas)
        if (name.compare(s, Qt::CaseInsensitive) == 0) return true;
    return false;
}

Translation OracleTranslator::translate(const QString& oracleSql, Dialect target) {
    if (target == Dialect::Oracle) return {{{oracleSql, {}, {}}}};
    Tokens toks = trimTokens(tokenize(oracleSql));
    if (auto role = translateSetRole(toks)) {
        TranslatedStatement out;
        out.sql = translateStatement(trimTokens(tokenize(*role)), target, out.params);
        return {{std::move(out)}};
    }
    if (startsWithWord(toks, {"DECLARE"})) untranslatable(QStringLiteral("DECLARE"));
    if (startsWithWord(toks, {"BEGIN"})) return translateBlock(toks, target);
    if (target == Dialect::SQLite) {
        // One file has one writer at a time: the transaction that got to write (BEGIN
        // IMMEDIATE) already holds every row and table that a lock would claim.
        if (startsWithWord(toks, {"LOCK"})) return {};
        if (const qsizetype f = forUpdateClause(toks); f >= 0) toks = trimTokens(Tokens(toks.begin(), toks.begin() + f));
        toks = fetchFirstAsLimit(std::move(toks));
    }
    TranslatedStatement out;
    out.sql = translateStatement(toks, target, out.params);
    return {{std::move(out)}};
}

}  // namespace db
