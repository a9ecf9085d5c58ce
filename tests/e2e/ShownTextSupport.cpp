#include "ShownTextSupport.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>

namespace E2E {

namespace {

// Source text -> its translation's forms (one, or the plural forms of a counting text), from the
// committed catalogue; the first context's where several translate one source.
QHash<QString, QStringList> readCatalogue()
{
    QHash<QString, QStringList> texts;
    QFile file(QStringLiteral(QV_CATALOGUE_EN));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("the English catalogue cannot be read: %s", QV_CATALOGUE_EN);
        return texts;
    }
    QXmlStreamReader reader(&file);
    QString source;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("source")) {
            source = reader.readElementText();
        } else if (reader.name() == QLatin1String("translation")) {
            // A plain translation is the element's text; a plural one holds numerusform elements
            // (the white space between them is no text).
            QString plain;
            QStringList forms;
            while (!reader.atEnd()) {
                const QXmlStreamReader::TokenType token = reader.readNext();
                if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("translation"))
                    break;
                if (token == QXmlStreamReader::Characters)
                    plain += reader.text();
                else if (token == QXmlStreamReader::StartElement
                    && reader.name() == QLatin1String("numerusform"))
                    forms << reader.readElementText();
            }
            if (forms.isEmpty() && !plain.isEmpty())
                forms << plain;
            if (!source.isEmpty() && !forms.isEmpty() && !texts.contains(source))
                texts.insert(source, forms);
            source.clear();
        }
    }
    return texts;
}

} // namespace

QString shown(const char *source)
{
    return shown(source, -1);
}

QString shown(const char *source, int n)
{
    static const QHash<QString, QStringList> texts = readCatalogue();
    const QString text = QString::fromUtf8(source);
    const QStringList forms = texts.value(text);
    if (forms.isEmpty())
        return text;
    // English has two forms: the first for one, the second for every other count.
    return forms.value(forms.size() > 1 && n != 1 ? 1 : 0);
}

} // namespace E2E
