/*
 * Turns an SQLite script into PostgreSQL text by rewriting one statement at a time with regular
 * expressions. The script is split into statements whose string literals are swapped for numbered
 * markers; the opening words of each pick its rewrite, and the literals go back in at the end.
 * Table definitions also leave a record of their date and integer columns in the converter.
 * Inserts read the date record, so one converter has to see the schema before the data, and
 * PlantServer.cpp reads the integer record when it upgrades a plant.
 */
#include "plantdb/pg/ConversorSqlite.h"

#include "platform/db/Connection.h"

#include <QDateTime>
#include <QRegularExpression>

namespace plantdb::pg {

/// One statement with its string literals set aside, so that no rewrite reaches into the
/// text a row carries (layout SQL, ZPL): each literal is \x01n\x01 in `codigo`.
struct Comando {
    QString codigo;
    // A literal's place in this list is the number in its marker, and the text keeps its
    // surrounding quotes. A copied statement with new code must keep the same list, or its markers
    // would point at other texts.
    QStringList literais;

    QString literal(const QString& marcador) const {
        return literais.value(marcador.mid(1, marcador.size() - 2).toInt());
    }
    // Puts the literals back in a single pass over the code, so a restored text is never itself
    // searched for markers.
    QString texto() const {
        static const QRegularExpression marca(QStringLiteral("\\x01(\\d+)\\x01"));
        QString out;
        qsizetype ultimo = 0;
        for (auto it = marca.globalMatch(codigo); it.hasNext();) {
            const auto m = it.next();
            out += codigo.mid(ultimo, m.capturedStart() - ultimo) + literais.value(m.captured(1).toInt());
            ultimo = m.capturedEnd();
        }
        return out + codigo.mid(ultimo);
    }
};

namespace {

QString marcador(qsizetype n) { return QStringLiteral("\x01%1\x01").arg(n); }

/// Splits a script at the semicolons outside literals, comments dropped; a trigger runs to its END.
std::vector<Comando> comandos(const QString& script) {
    std::vector<Comando> out;
    Comando atual;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        // The comment gives way to one line break, which keeps the words before and after it
        // apart.
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n') ++i;
            atual.codigo += u'\n';
            continue;
        }
        if (c == u'\'') {
            qsizetype fim = i + 1;
            while (fim < n) {
                // A doubled quote is part of the text, so the scan steps over both characters:
                // 'a''b' is one literal of six characters. An unclosed literal runs to the end of
                // the script.
                if (script[fim] == u'\'' && !(fim + 1 < n && script[fim + 1] == u'\'')) break;
                fim += script[fim] == u'\'' ? 2 : 1;
            }
            atual.codigo += marcador(atual.literais.size());
            atual.literais << script.mid(i, fim - i + 1);
            i = fim;
            continue;
        }
        if (c == u';') {
            // Semicolons inside a trigger's body are kept as code; the statement closes only at a
            // semicolon whose preceding text ends in END.
            const QString feito = atual.codigo.trimmed().toUpper();
            if (feito.startsWith(QLatin1StringView("CREATE TRIGGER")) && !feito.endsWith(QLatin1StringView("END"))) {
                atual.codigo += c;
                continue;
            }
            if (!feito.isEmpty()) {
                atual.codigo = atual.codigo.trimmed();
                out.push_back(std::move(atual));
            }
            // A fresh statement also starts marker numbering again at 0.
            atual = {};
            continue;
        }
        atual.codigo += c;
    }
    // The last statement may lack its semicolon.
    if (!atual.codigo.trimmed().isEmpty()) out.push_back(std::move(atual));
    return out;
}

QRegularExpression re(const char* padrao) {
    return QRegularExpression(QString::fromLatin1(padrao), QRegularExpression::CaseInsensitiveOption);
}

/// TORVA_PCP__LOTE_ENTRADA -> torva_pcp.lote_entrada; a session table's rows live in plant.
QString nomeTabela(const QString& sqlite) {
    // Only the first double underscore separates owner from name; a later one stays in the name.
    // Lower case matches how PostgreSQL stores unquoted names, which the upgrade compares with its
    // catalogue.
    const qsizetype sep = sqlite.indexOf(QLatin1StringView("__"));
    return (sqlite.left(sep) + u'.' + sqlite.mid(sep + 2)).toLower();
}

// Here the double underscore stays: TORVA__CLAUSULA_IN has its rows in plant.torva__clausula_in,
// while torva.clausula_in is the view over them.
QString linhasDaSessao(const QString& sqlite) { return QStringLiteral("plant.") + sqlite.toLower(); }

bool daSessao(const QString& sqlite) { return tabelasDaSessao().contains(sqlite, Qt::CaseInsensitive); }

QString nomeSequencia(const QString& literal) { return nomeTabela(literal.mid(1, literal.size() - 2)); }

/// Every OWNER__NAME outside literals becomes owner.name.
QString trocaNomes(QString codigo) {
    static const QRegularExpression nome = re("\\b(TORVA(?:_[A-Z]+)?__\\w+)\\b");
    QString out;
    qsizetype ultimo = 0;
    for (auto it = nome.globalMatch(codigo); it.hasNext();) {
        const auto m = it.next();
        out += codigo.mid(ultimo, m.capturedStart() - ultimo) + nomeTabela(m.captured(1));
        ultimo = m.capturedEnd();
    }
    return out + codigo.mid(ultimo);
}

/// julianday('2026-12-15 06:00'[, 'n days']) - 2415018.5: the day number of a moment.
QString trocaDatas(const Comando& c) {
    // Example: julianday('2026-12-15 06:00', '-2 days') - 2415018.5 becomes TIMESTAMP '2026-12-13
    // 06:00:00'. The subtraction is part of the match and goes away with it, because the result is
    // a moment and no longer a number.
    static const QRegularExpression dia =
        re("julianday\\(\\s*(\\x01\\d+\\x01)\\s*(?:,\\s*(\\x01\\d+\\x01)\\s*)?\\)\\s*-\\s*2415018\\.5");
    QString out;
    qsizetype ultimo = 0;
    for (auto it = dia.globalMatch(c.codigo); it.hasNext();) {
        const auto m = it.next();
        const QString texto = c.literal(m.captured(1)).mid(1).chopped(1);
        QDateTime momento;
        // Each format has to fit the whole text, so they are tried from the longest down; a date
        // alone means midnight.
        for (const char* formato : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
            momento = QDateTime::fromString(texto, QString::fromLatin1(formato));
            if (momento.isValid()) break;
        }
        if (!momento.isValid()) throw db::DatabaseError(QStringLiteral("data inválida no script da planta: ") + texto);
        // The number before the first space of the second literal is added as days.
        if (!m.captured(2).isEmpty()) momento = momento.addDays(c.literal(m.captured(2)).mid(1).section(u' ', 0, 0).toInt());
        out += c.codigo.mid(ultimo, m.capturedStart() - ultimo) +
               QStringLiteral("TIMESTAMP '%1'").arg(momento.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        ultimo = m.capturedEnd();
    }
    return out + c.codigo.mid(ultimo);
}

}  // namespace

QString ConversorSqlite::converteTabela(const Comando& original) {
    Comando c = original;
    static const QRegularExpression cabeca = re("^CREATE\\s+(TEMP\\s+)?TABLE\\s+IF\\s+NOT\\s+EXISTS\\s+(\\w+)");
    const auto m = cabeca.match(c.codigo);
    const QString nome = m.captured(2);
    QString corpo = c.codigo.mid(m.capturedEnd());
    static const QRegularExpression colunaInteira = re("(?:^|[(,])\\s*(\\w+)\\s+INTEGER\\b");
    const QString real = daSessao(nome) ? linhasDaSessao(nome) : nomeTabela(nome);
    // This has to run before INTEGER is replaced below, or no column would match. The key is the
    // table that holds the rows, since that is the one the upgrade alters.
    for (auto it = colunaInteira.globalMatch(corpo); it.hasNext();) inteiras_[real] << it.next().captured(1).toLower();
    corpo.replace(re("\\bVARCHAR2\\s*\\("), QStringLiteral("varchar("));
    // SQLite numbers a row whose INTEGER PRIMARY KEY is left out; an identity does it here.
    corpo.replace(re("\\bINTEGER\\s+PRIMARY\\s+KEY\\b"), QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    // Keys and the columns that refer to them have one type, so that every look-up by key
    // is served by the key's index (a bigint compared with a numeric is not).
    corpo.replace(re("\\bINTEGER\\b"), QStringLiteral("bigint"));
    // PostgreSQL's own real has only four bytes and would lose digits that SQLite's eight-byte
    // REAL keeps.
    corpo.replace(re("\\bREAL\\b"), QStringLiteral("numeric"));
    static const QRegularExpression colunaData = re("(?:^|[(,])\\s*(\\w+)\\s+DATE\\b");
    // Recorded while the type still reads DATE, under the upper-case SQLite name that
    // converteInsert looks up.
    for (auto it = colunaData.globalMatch(corpo); it.hasNext();) datas_[nome.toUpper()] << it.next().captured(1).toUpper();
    // A PostgreSQL date has no time of day, which these columns can carry.
    corpo.replace(re("\\bDATE\\b"), QStringLiteral("timestamp"));
    corpo.replace(re("\\bBLOB\\b"), QStringLiteral("bytea"));
    // PostgreSQL has no built-in collation of this name and would refuse the clause.
    corpo.replace(re("\\s*COLLATE\\s+NOCASE"), QString());
    if (!daSessao(nome)) {
        c.codigo = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + trocaNomes(nome) + corpo;
        return c.texto();
    }
    // The rows live in one table under the session's server process; the owner's name is
    // a view that shows the session its own rows and takes its inserts and deletes.
    static const QRegularExpression coluna = re("^\\s*(\\w+)\\s");
    QStringList colunas;
    const QString lista = corpo.mid(corpo.indexOf(u'(') + 1, corpo.lastIndexOf(u')') - corpo.indexOf(u'(') - 1);
    // Splitting at every comma also cuts a type such as numeric(10,2), but the leftover "2)" has
    // no space after its first word and is passed over. Each definition in a session table must
    // begin with a column name, because that first word goes into the view.
    for (const QString& def : lista.split(u','))
        if (const auto col = coluna.match(def); col.hasMatch()) colunas << col.captured(1).toLower();
    const qsizetype fecha = corpo.lastIndexOf(u')');
    // Added after the column names were collected, so the view does not show it and an insert
    // through the view gets the default, the session's own process id.
    corpo.insert(fecha, QStringLiteral(",\n    sessao integer NOT NULL DEFAULT pg_backend_pid()"));
    // An unlogged table skips the write-ahead log and is emptied after a server crash, which suits
    // rows that mean nothing once their session is gone.
    c.codigo = QStringLiteral("CREATE UNLOGGED TABLE IF NOT EXISTS ") + linhasDaSessao(nome) + corpo +
               QStringLiteral(";\nCREATE INDEX IF NOT EXISTS %1_sessao ON %2 (sessao);\n"
                              "CREATE OR REPLACE VIEW %3 AS SELECT %4 FROM %2 WHERE sessao = pg_backend_pid()")
                   .arg(nome.toLower(), linhasDaSessao(nome), nomeTabela(nome), colunas.join(QStringLiteral(", ")));
    return c.texto();
}

namespace {

QString converteIndice(Comando c) {
    static const QRegularExpression indice =
        re("^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+IF\\s+NOT\\s+EXISTS\\s+(?:temp\\.)?(\\w+)\\s+ON\\s+(\\w+)");
    const auto m = indice.match(c.codigo);
    // The index of a session table goes on the table with the rows, as a view cannot carry one.
    const QString tabela = daSessao(m.captured(3)) ? linhasDaSessao(m.captured(3)) : trocaNomes(m.captured(3));
    // An index takes its table's schema; its SQLite name is unique as it stands.
    c.codigo = QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3").arg(m.captured(1).toUpper(), m.captured(2).toLower(), tabela) +
               c.codigo.mid(m.capturedEnd());
    return c.texto();
}

/// The demo's sequence positions: each sequence continues after the demo rows.
QString converteSequencias(const Comando& c) {
    static const QRegularExpression linha = re("\\(\\s*(\\x01\\d+\\x01)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)");
    QStringList out;
    for (auto it = linha.globalMatch(c.codigo); it.hasNext();) {
        const auto m = it.next();
        // A PostgreSQL sequence starts at 1 by default and setval refuses a lower value, so a
        // position of 0 leaves the new sequence untouched.
        if (m.captured(2).toLongLong() < 1) continue;
        const QString seq = nomeSequencia(c.literal(m.captured(1)));
        // The sequence never moves back: with position 500 and a last value of 620 it stays at
        // 620; with a last value of 1 it goes to 500 and next gives 501.
        out << QStringLiteral("SELECT setval('%1', greatest(%2, (SELECT last_value FROM %1)))").arg(seq, m.captured(2));
    }
    return out.join(QStringLiteral(";\n"));
}

/// Splits at the commas outside parentheses.
QStringList partes(const QString& lista) {
    // "(1, 2), (3, 4)" gives two parts, one for each row. Commas within string literals do not
    // count, since the callers pass code that holds markers in their place.
    QStringList out(1);
    int nivel = 0;
    for (const QChar ch : lista) {
        if (ch == u'(') ++nivel;
        if (ch == u')') --nivel;
        if (ch == u',' && nivel == 0) out << QString();
        else out.last() += ch;
    }
    return out;
}

}  // namespace

QString ConversorSqlite::converteInsert(const Comando& c) const {
    static const QRegularExpression cabeca = re("^INSERT\\s+(?:OR\\s+\\w+\\s+)?INTO\\s+(\\w+)\\s*\\(([^)]*)\\)\\s*VALUES\\s*");
    Comando d = c;
    // Dates go first, while the markers still match the statement's literals. Table names go last,
    // because the date columns are filed under the SQLite name.
    d.codigo = trocaDatas(c);
    const auto m = cabeca.match(d.codigo);
    // An insert without a column list and VALUES, or into a table with no known date column, gives
    // an empty set and skips the rewrite by column.
    const QSet<QString> datas = m.hasMatch() ? datas_.value(m.captured(1).toUpper()) : QSet<QString>();
    if (!datas.isEmpty()) {
        // A day number in a date column is the moment that many days after 1899-12-30.
        QStringList colunas;
        for (const QString& col : m.captured(2).split(u',')) colunas << col.trimmed().toUpper();
        QString valores;
        for (const QString& tupla : partes(d.codigo.mid(m.capturedEnd()))) {
            const qsizetype abre = tupla.indexOf(u'('), fecha = tupla.lastIndexOf(u')');
            QStringList campos = partes(tupla.mid(abre + 1, fecha - abre - 1));
            // Values and columns are paired by position.
            for (qsizetype k = 0; k < campos.size() && k < colunas.size(); ++k) {
                const QString v = campos[k].trimmed();
                // NULL stays as it is, and so does a value trocaDatas already made a TIMESTAMP. A
                // value of 5.0 / 24 becomes 05:00 on 1899-12-30.
                if (datas.contains(colunas[k]) && v.compare(QLatin1StringView("NULL"), Qt::CaseInsensitive) != 0 &&
                    !v.startsWith(QLatin1StringView("TIMESTAMP")))
                    campos[k] = QStringLiteral(" (TIMESTAMP '1899-12-30' + (%1) * interval '1 day')").arg(v);
            }
            valores += (valores.isEmpty() ? QString() : QStringLiteral(",")) + tupla.left(abre + 1) + campos.join(u',') +
                       tupla.mid(fecha);
        }
        d.codigo = d.codigo.left(m.capturedEnd()) + valores;
    }
    // A new plant's rows are written once; the SQLite script's OR REPLACE makes it re-runnable.
    d.codigo.replace(re("^INSERT\\s+OR\\s+(REPLACE|IGNORE)\\s+INTO"), QStringLiteral("INSERT INTO"));
    // In PostgreSQL char( begins a type name; the function that makes a character from its code is
    // chr.
    d.codigo.replace(re("\\bchar\\s*\\("), QStringLiteral("chr("));
    d.codigo = trocaNomes(d.codigo);
    return d.texto();
}

QString ConversorSqlite::converte(const QString& sqlite) {
    QString out;
    for (const Comando& c : comandos(sqlite)) {
        // Runs of spaces and line breaks in the opening words are folded, so the script's layout
        // does not affect the choice below.
        const QString cabeca = c.codigo.left(80).simplified().toUpper();
        auto comeca = [&](const char* s) { return cabeca.startsWith(QLatin1StringView(s)); };
        QString pg;
        // The special cases have to come before the general CREATE TABLE and INSERT tests, which
        // would also match them.
        if (comeca("CREATE TRIGGER") || comeca("CREATE TABLE IF NOT EXISTS DUAL") || comeca("INSERT INTO DUAL") ||
            comeca("CREATE TABLE IF NOT EXISTS PLANT_SEQUENCES") || comeca("CREATE TABLE IF NOT EXISTS PLANT_META") ||
            comeca("INSERT OR REPLACE INTO PLANT_META")) {
            continue;
        } else if (comeca("INSERT OR IGNORE INTO PLANT_SEQUENCES")) {
            // One sequence is made per statement, from the first name after VALUES; its start and
            // step are PostgreSQL's defaults.
            static const QRegularExpression valor = re("VALUES\\s*\\(\\s*(\\x01\\d+\\x01)");
            pg = QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + nomeSequencia(c.literal(valor.match(c.codigo).captured(1)));
        } else if (comeca("INSERT INTO PLANT_SEQUENCES")) {
            pg = converteSequencias(c);
        } else if (comeca("CREATE TABLE") || comeca("CREATE TEMP TABLE")) {
            pg = converteTabela(c);
        } else if (comeca("CREATE INDEX") || comeca("CREATE UNIQUE INDEX")) {
            pg = converteIndice(c);
        } else if (comeca("INSERT")) {
            pg = converteInsert(c);
        } else if (comeca("DELETE") || comeca("UPDATE")) {
            Comando d = c;
            // Only the julianday form is converted here; a bare day number is left as written,
            // since the date columns are consulted for inserts alone.
            d.codigo = trocaNomes(trocaDatas(c));
            pg = d.texto();
        } else {
            // An unknown statement stops the whole conversion instead of being dropped unnoticed.
            throw db::DatabaseError(QStringLiteral("comando do script da planta sem forma no servidor: ") + c.codigo.left(60));
        }
        // A sequence statement with no position above 0 yields nothing, and a lone semicolon is
        // not written for it.
        if (!pg.isEmpty()) out += pg + QStringLiteral(";\n");
    }
    return out;
}

QStringList tabelasDaSessao() {
    // These names also drive the view rebuild and the clean-up of old rows in PlantServer.cpp.
    // Adding one calls for a higher kSchemaVersion there, or openServer would delete from a table
    // that an existing plant does not have.
    return {QStringLiteral("TORVA__TORVA_SESSION"), QStringLiteral("TORVA__CLAUSULA_IN")};
}

}  // namespace plantdb::pg
