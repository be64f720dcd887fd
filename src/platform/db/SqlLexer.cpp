/*
 * Cuts SQL text into tokens in one pass from left to right and collects parameter names from them.
 * Each branch of tokenize() recognises a token by its first characters, moves i past it and pushes
 * the exact source text, so the tokens joined together give the input back. Because literals,
 * quoted identifiers and comments are consumed whole, a colon inside them, as in '12:30', never
 * becomes a parameter.
 */
#include "platform/db/SqlLexer.h"

namespace db {
namespace {
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }
}  // namespace

std::vector<SqlToken> tokenize(const QString& sql) {
    std::vector<SqlToken> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Takes the text from the given start up to i, so i must already stand just past the token.
    auto push = [&](SqlToken::Kind k, qsizetype from) { out.push_back({k, sql.mid(from, i - from)}); };
    while (i < n) {
        const qsizetype start = i;
        const QChar c = sql[i];
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace()) ++i;
            push(SqlToken::Space, start);
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
            // The newline is left out of the comment and starts the next Space token.
            push(SqlToken::Comment, start);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            push(SqlToken::Comment, start);
        } else if (c == u'\'') {
            ++i;
            while (i < n) {
                if (sql[i] == u'\'') {
                    // A doubled quote is an escaped one and does not end the literal: 'it''s' is a
                    // single String token.
                    if (i + 1 < n && sql[i + 1] == u'\'') { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            push(SqlToken::String, start);
        } else if (c == u'"') {
            ++i;
            while (i < n && sql[i] != u'"') ++i;
            if (i < n) ++i;
            push(SqlToken::QuotedIdent, start);
        } else if (c == u':') {
            // "::" and ":=" are not parameters; neither is a colon followed by nothing usable.
            if (i + 1 < n && sql[i + 1] == u':') {
                i += 2;
                push(SqlToken::Symbol, start);
            } else if (i + 1 < n && sql[i + 1] == u'=') {
                i += 2;
                // The first character may be a digit too, so :1 is a parameter named 1.
                push(SqlToken::Symbol, start);
            } else if (i + 1 < n && (isIdentPart(sql[i + 1]))) {
                ++i;
                while (i < n && isIdentPart(sql[i])) ++i;
                push(SqlToken::Param, start);
            } else {
                ++i;
                push(SqlToken::Symbol, start);
            }
        } else if (isIdentStart(c)) {
            while (i < n && isIdentPart(sql[i])) ++i;
            push(SqlToken::Word, start);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && (sql[i].isDigit() || sql[i] == u'.')) ++i;
            // The exponent is taken only when a digit follows, directly or after a sign. In 2.5e-3
            // i steps over "e-" and then reads the 3, while 12e gives the Number 12 and the Word
            // e.
            if (i < n && (sql[i] == u'e' || sql[i] == u'E') && i + 1 < n &&
                (sql[i + 1].isDigit() || ((sql[i + 1] == u'+' || sql[i + 1] == u'-') && i + 2 < n && sql[i + 2].isDigit()))) {
                i += 2;
                while (i < n && sql[i].isDigit()) ++i;
            }
            push(SqlToken::Number, start);
        } else if ((c == u'|' && i + 1 < n && sql[i + 1] == u'|') ||
                   ((c == u'<' || c == u'>' || c == u'!') && i + 1 < n && sql[i + 1] == u'=') ||
                   (c == u'<' && i + 1 < n && sql[i + 1] == u'>')) {
            // Two-character operators stay whole, so <= is one Symbol and isSymbol('<') does not
            // match it.
            i += 2;
            push(SqlToken::Symbol, start);
        } else {
            // Whatever is left advances by one character, so the loop always ends.
            ++i;
            push(SqlToken::Symbol, start);
        }
    }
    return out;
}

QStringList parameterNames(const QString& sql) {
    QStringList names;
    for (const SqlToken& t : tokenize(sql)) {
        if (t.kind != SqlToken::Param) continue;
        const QString name = t.paramName();
        // The first spelling is kept: :Id followed by :ID gives only Id.
        if (!names.contains(name, Qt::CaseInsensitive)) names.append(name);
    }
    return names;
}

}  // namespace db
