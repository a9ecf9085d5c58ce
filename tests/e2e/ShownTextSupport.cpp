#include "ShownTextSupport.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace E2E {

namespace {

// Source text -> translation, from the committed catalogue; the first context's where several
// translate one source.
QHash<QString, QString> readCatalogue()
{
    QHash<QString, QString> texts;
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
            const QString translation = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!source.isEmpty() && !translation.isEmpty() && !texts.contains(source))
                texts.insert(source, translation);
            source.clear();
        }
    }
    return texts;
}

} // namespace

QString shown(const char *source)
{
    static const QHash<QString, QString> texts = readCatalogue();
    const QString text = QString::fromUtf8(source);
    return texts.value(text, text);
}

} // namespace E2E
