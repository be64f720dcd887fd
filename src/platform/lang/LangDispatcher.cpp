/*
 * Switches the interface language by installing a Qt translator filled from a text resource, and
 * separately serves grid texts from one section of an INI file. Both read "key=value" lines into a
 * hash and fall back to the caller's text when a key is missing. The dispatcher owns its
 * translator, while the grid texts live in one shared instance.
 */
#include "platform/lang/LangDispatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace platform::lang {
namespace {

/// Translations kept as "source=translation" lines in resource files per language.
class TableTranslator : public QTranslator {
public:
    explicit TableTranslator(const QString& resource) {
        QFile f(resource);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            const qsizetype eq = line.indexOf(u'=');
            // Only the first '=' splits, so "A=B=C" maps "A" to "B=C".
            if (eq > 0 && !line.startsWith(u'#')) table_.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    bool isEmpty() const override { return table_.isEmpty(); }
    // Context is ignored, so a source text has one translation everywhere; an unknown text returns
    // a null string, on which Qt falls back to the source.
    QString translate(const char*, const char* source, const char*, int) const override {
        return table_.value(QString::fromUtf8(source));
    }

private:
    QHash<QString, QString> table_;
};

}  // namespace

LangDispatcher::LangDispatcher() = default;

LangDispatcher::~LangDispatcher() {
    if (translator_ && QCoreApplication::instance()) QCoreApplication::removeTranslator(translator_.get());
}

void LangDispatcher::setActiveLanguage(int language) {
    if (language < 1 || language > languages_.size()) language = 1;
    active_ = language;
    // Qt keeps only a raw pointer, so the old translator is removed before it is destroyed.
    if (translator_ && QCoreApplication::instance()) QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    // Without an application object the choice is stored but nothing is installed until a later
    // call.
    if (language == 1 || !QCoreApplication::instance()) return;
    const QString file = language == 2 ? QStringLiteral(":/lang/es.txt") : QStringLiteral(":/lang/en.txt");
    translator_ = std::make_unique<TableTranslator>(file);
    QCoreApplication::installTranslator(translator_.get());
}

GridLocalizer& GridLocalizer::instance() {
    static GridLocalizer l;
    return l;
}

bool GridLocalizer::loadFile(const QString& path, int index) {
    // Clearing first means that a failed load leaves fallbacks in use, not the previous texts.
    reset();
    QFile f(path);
    if (!QFileInfo::exists(path) || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QList<QPair<QString, QHash<QString, QString>>> sections;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            sections.append({line.mid(1, line.size() - 2), {}});
        } else if (!sections.isEmpty()) {
            // Lines ahead of the first section header are ignored.
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0) sections.last().second.insert(line.left(eq).trimmed(), line.mid(eq + 1));
        }
    }
    if (sections.isEmpty()) return false;
    // With three sections, index 5 picks the last and -1 the first.
    const auto pick = static_cast<qsizetype>(std::min<qsizetype>(std::max(index, 0), sections.size() - 1));
    language_ = sections[pick].first;
    texts_ = sections[pick].second;
    active_ = true;
    return true;
}

QString GridLocalizer::text(const QString& key, const QString& fallback) const {
    return active_ ? texts_.value(key, fallback) : fallback;
}

void GridLocalizer::reset() {
    active_ = false;
    language_.clear();
    texts_.clear();
}

}  // namespace platform::lang
