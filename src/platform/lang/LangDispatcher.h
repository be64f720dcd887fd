#pragma once
// The user-interface language: Portuguese is the source language; Spanish and
// English are translations that may be incomplete (a missing text stays Portuguese).
#include <QHash>
#include <QStringList>
#include <QTranslator>
#include <memory>

namespace platform::lang {

class LangDispatcher {
public:
    LangDispatcher();
    ~LangDispatcher();
    LangDispatcher(const LangDispatcher&) = delete;
    LangDispatcher& operator=(const LangDispatcher&) = delete;

    const QStringList& languages() const { return languages_; }
    /// 1-based, in the order Portuguese, Spanish, English.
    int activeLanguage() const { return active_; }
    /// Out-of-range values select Portuguese.
    void setActiveLanguage(int language);

private:
    QStringList languages_{QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    int active_ = 1;
    std::unique_ptr<QTranslator> translator_;
};

/// The grid suite's texts, loaded from an INI file with one section per language.
class GridLocalizer {
public:
    static GridLocalizer& instance();
    /// Loads the file and selects the section at `index` (clamped to the last). False when absent.
    bool loadFile(const QString& path, int index);
    bool active() const { return active_; }
    QString selectedLanguage() const { return language_; }
    QString text(const QString& key, const QString& fallback) const;
    void reset();

private:
    bool active_ = false;
    QString language_;
    QHash<QString, QString> texts_;
};

}  // namespace platform::lang
