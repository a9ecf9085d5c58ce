#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// An exclude expression, compiled once: matched against a whole name or path, ignoring case, from
// any number of threads at once.
//
// Most names and paths cannot match at all: they lack a piece of plain text that every match
// holds (the "namedfork" of a named-fork path, the "~" of a short name). Those pieces are worked
// out once from the expression and looked for first, so the expression itself runs only for the
// few candidates. Where the expression uses anything the analysis does not know, it simply runs
// every time.
class CFSFilterExpression
{
public:
    CFSFilterExpression();
    explicit CFSFilterExpression(const QString &pattern);

    bool isValid() const { return m_Expression.isValid(); }
    QString errorString() const { return m_Expression.errorString(); }
    QString pattern() const { return m_Pattern; }

    // Whether the whole subject matches. foldedSubject is subject.toCaseFolded(), handed in so that
    // callers testing several expressions fold once.
    bool matches(const QString &subject, const QString &foldedSubject) const;
    bool matches(const QString &subject) const { return matches(subject, subject.toCaseFolded()); }

    // The pieces of text (lower-case ASCII) every match must contain; empty when none are known.
    QStringList requiredLiterals() const { return m_Required; }

    // The analysis alone: false when the expression uses syntax it does not know.
    static bool requiredLiteralsOf(const QString &pattern, QStringList &required);

private:
    QString m_Pattern;
    QRegularExpression m_Expression;
    QStringList m_Required;
};
