#pragma once

// The catalogue of one language installed for the scope of one test row, from the build's
// catalogues (QV_TRANSLATIONS_DIR).
#include <QCoreApplication>
#include <QString>
#include <QTranslator>

class CCatalogueScope
{
public:
    explicit CCatalogueScope(const QString &language)
    {
        m_Loaded = m_Translator.load(
            QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR));
        if (m_Loaded)
            QCoreApplication::installTranslator(&m_Translator);
    }
    ~CCatalogueScope() { QCoreApplication::removeTranslator(&m_Translator); }
    CCatalogueScope(const CCatalogueScope &) = delete;
    CCatalogueScope &operator=(const CCatalogueScope &) = delete;
    bool loaded() const { return m_Loaded; }

private:
    QTranslator m_Translator;
    bool m_Loaded = false;
};
