#include "CURLValidator.h"

#include <QUrl>

CURLValidator::CURLValidator(QObject *parent)
    : QValidator(parent)
{
}

CURLValidator::~CURLValidator() = default;

QValidator::State CURLValidator::validate(QString &input, int &) const
{
    const QString host = input.trimmed();
    const QUrl url(QStringLiteral("http://") + host, QUrl::StrictMode);
    // For "host:80" the parsed host is "host", so the port makes it Intermediate.
    if (!input.isEmpty() && url.isValid() && url.host() == host)
        return Acceptable;
    return Intermediate;
}
