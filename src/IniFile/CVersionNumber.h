#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// The program's three-part version number (major.minor.build). 0.0.0 means
// "no version": it prints as empty text and a file read giving it fails.
class CVersionNumber
{
public:
    CVersionNumber();
    CVersionNumber(quint32 major, quint32 minor, quint32 build);

    // Parses version text; leading zeros are accepted (1.2.003 is 1.2.3).
    void set(const QString &text, QChar separator = QLatin1Char('.'));
    static CVersionNumber fromString(const QString &text, QChar separator = QLatin1Char('.'));

    // Reads the first line of a version file; true when the result is not 0.0.0.
    bool readFromFile(const QString &path, QChar separator = QLatin1Char('.'));

    // The build number gets at least three digits (1.2.3 prints as 1.2.003).
    QString toString(QChar separator = QLatin1Char('.')) const;
    bool writeToFile(const QString &path, QChar separator = QLatin1Char('.')) const;

    quint32 getMajor() const { return m_Major; }
    quint32 getMinor() const { return m_Minor; }
    quint32 getBuild() const { return m_Build; }
    bool isNull() const { return m_Major == 0 && m_Minor == 0 && m_Build == 0; }

    bool operator==(const CVersionNumber &other) const;
    bool operator!=(const CVersionNumber &other) const { return !(*this == other); }
    bool operator<(const CVersionNumber &other) const;
    bool operator>(const CVersionNumber &other) const { return other < *this; }
    bool operator<=(const CVersionNumber &other) const { return !(other < *this); }
    bool operator>=(const CVersionNumber &other) const { return !(*this < other); }

private:
    quint32 m_Major;
    quint32 m_Minor;
    quint32 m_Build;
};
