#pragma once
// Splits Oracle SQL text into tokens, so that parameters, literals, quoted
// identifiers and comments are told apart the way the server tells them apart.
#include <QString>
#include <QStringList>
#include <vector>

namespace db {

struct SqlToken {
    enum Kind { Space, Comment, Word, QuotedIdent, String, Number, Param, Symbol };
    Kind kind;
    QString text;  // exact source text (a Param keeps its colon)

    bool is(Kind k) const { return kind == k; }
    bool isWord(QLatin1StringView w) const {
        return kind == Word && text.compare(w, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(QChar c) const { return kind == Symbol && text.size() == 1 && text[0] == c; }
    /// A parameter's name, without the colon.
    QString paramName() const { return text.mid(1); }
};

std::vector<SqlToken> tokenize(const QString& sql);

/// The parameter names of a statement in order of first use; a name used twice
/// (compared without regard to case) is one parameter.
QStringList parameterNames(const QString& sql);

}  // namespace db
