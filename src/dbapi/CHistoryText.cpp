#include "CHistoryText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <vector>

const char *const CHistoryText::cContext = "CHistoryFactory";

namespace {

// Every pattern the history factory fills; each translated in the factory's context.
const char *const cPatterns[] = {
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 : Data changed."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 : Rights changed."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 invited."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 joined."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 kicked."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 leaves."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 : New version created resolving conflict."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 : Version Meta created."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 : Version conflict ignored."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 : Version deleted."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 created."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 deleted finally."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 deleted."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 moved to %3 and renamed to %4."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 moved to %3."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 recovered to %3%4."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 renamed to %3."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 undeleted to %3%4."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2\nNew Comment:\n%3"),
    QT_TRANSLATE_NOOP("CHistoryFactory", "File Error: %1 %2"),
    QT_TRANSLATE_NOOP("CHistoryFactory", "File Error: %1"),
    QT_TRANSLATE_NOOP("CHistoryFactory", "Space Error: %1"),
    QT_TRANSLATE_NOOP("CHistoryFactory", "Synchronization Error: %1"),
};

const QRegularExpression &placeholder()
{
    static const QRegularExpression expression(QStringLiteral("%(\\d)"));
    return expression;
}

struct SPattern
{
    const char *source;
    QRegularExpression match;
    // The placeholder number of each captured group, in order.
    QVector<int> numbers;
    int literalLength = 0;
};

SPattern compile(const char *source)
{
    SPattern pattern;
    pattern.source = source;
    const QString text = QString::fromLatin1(source);
    QString expression = QStringLiteral("\\A");
    int at = 0;
    QRegularExpressionMatchIterator it = placeholder().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString literal = text.mid(at, m.capturedStart() - at);
        expression += QRegularExpression::escape(literal);
        pattern.literalLength += literal.size();
        expression += QStringLiteral("(.*?)");
        pattern.numbers.append(m.captured(1).toInt());
        at = m.capturedEnd();
    }
    const QString tail = text.mid(at);
    expression += QRegularExpression::escape(tail) + QStringLiteral("\\z");
    pattern.literalLength += tail.size();
    pattern.match = QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// The patterns with words in them, the most specific first: "moved to … and renamed to …" before
// "moved to …".
const std::vector<SPattern> &patterns()
{
    static const std::vector<SPattern> compiled = [] {
        std::vector<SPattern> list;
        for (const char *source : cPatterns) {
            SPattern pattern = compile(source);
            if (pattern.literalLength > 0)
                list.push_back(pattern);
        }
        std::stable_sort(list.begin(), list.end(),
            [](const SPattern &a, const SPattern &b) { return a.literalLength > b.literalLength; });
        return list;
    }();
    return compiled;
}

} // namespace

QString CHistoryText::translated(const QString &stored)
{
    for (const SPattern &pattern : patterns()) {
        const QRegularExpressionMatch m = pattern.match.match(stored);
        if (!m.hasMatch())
            continue;
        const QString target = QCoreApplication::translate(cContext, pattern.source);
        // One pass over the translation: a name holding "%1" is put in as it is, never filled again.
        QString out;
        int at = 0;
        QRegularExpressionMatchIterator it = placeholder().globalMatch(target);
        while (it.hasNext()) {
            const QRegularExpressionMatch p = it.next();
            out += target.mid(at, p.capturedStart() - at);
            const int group = pattern.numbers.indexOf(p.captured(1).toInt());
            out += group >= 0 ? m.captured(group + 1) : p.captured(0);
            at = p.capturedEnd();
        }
        out += target.mid(at);
        return out;
    }
    return stored;
}
