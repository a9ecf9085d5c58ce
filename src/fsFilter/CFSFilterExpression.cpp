/*
 * Matches subjects against one filter expression, running the regular expression engine only when
 * a cheaper substring search has not ruled a match out. The constructor compiles the pattern and,
 * when it is valid, has CLiteralAnalysis parse it by recursive descent for text that no match can
 * lack. matches() looks for those pieces in the folded subject first. A missed piece costs only
 * time, but a piece not truly required would make real matches vanish, so the parser must yield
 * less when in doubt.
 */
#include "CFSFilterExpression.h"

#include <QByteArray>
#include <QList>
#include <QVector>

namespace {

// Works out which pieces of plain text every match of an expression contains. Only a common
// subset of the syntax is understood: alternatives, groups "(...)" and "(?:...)", classes,
// ".", anchors, the quantifiers, escaped punctuation and the class escapes \d \w \s (and their
// negations) and the assertions \b \B \A \z \Z. Anything else ends the analysis without result,
// and the expression then runs for every subject.
//
// Pieces are plain ASCII, in lower case: the expressions ignore case, and the subject is folded
// before the search (which maps the Kelvin sign to k and the long s to s, as matching does).
class CLiteralAnalysis
{
public:
    explicit CLiteralAnalysis(const QString &pattern)
        : m_Pattern(pattern)
        , m_Size(pattern.size())
    {
    }

    // Leaves required untouched on failure. The position check catches an unpaired ")", which
    // stops the outermost sequence before the end of the pattern.
    bool run(QStringList &required)
    {
        const QStringList result = alternation();
        if (!m_Ok || m_Pos != m_Size)
            return false;
        required = result;
        return true;
    }

private:
    enum AtomKind
    {
        Literal,
        Group,
        Other
    };

    struct CAtom
    {
        AtomKind kind = Other;
        QChar literal;
        QStringList required;
    };

    // Past the end this gives 0, which is no syntax character, so lookahead needs no bounds check
    // of its own.
    ushort at(int pos) const { return pos < m_Size ? m_Pattern.at(pos).unicode() : 0; }

    void giveUp() { m_Ok = false; }

    QStringList alternation()
    {
        QList<QStringList> alternatives;
        alternatives << sequence();
        while (m_Ok && m_Pos < m_Size && at(m_Pos) == '|') {
            ++m_Pos;
            alternatives << sequence();
        }
        return intersect(alternatives);
    }

    // Collects neighbouring literals in run and closes the piece where the next character is no
    // longer certain to adjoin: "ab?c" gives "a" and "c", "ab+c" gives "ab" and "c". Stops at "|"
    // or ")" without consuming it, leaving that to the caller.
    QStringList sequence()
    {
        QStringList required;
        QString run;
        auto flush = [&] {
            if (!run.isEmpty())
                required << run;
            run.clear();
        };
        while (m_Ok && m_Pos < m_Size) {
            const ushort c = at(m_Pos);
            if (c == '|' || c == ')')
                break;
            const CAtom atom = parseAtom();
            if (!m_Ok)
                break;
            int min = 1;
            int max = 1;
            parseQuantifier(min, max);
            if (!m_Ok)
                break;
            if (atom.kind == Literal) {
                if (min == 0) {
                    flush();
                } else {
                    run += atom.literal;
                    // Repetitions beyond the first say nothing certain about what follows.
                    if (max != 1)
                        flush();
                }
            } else {
                flush();
                // A group's pieces stay apart from the text around it: "a(b)c" gives "a", "b" and
                // "c". A group that may occur zero times adds nothing.
                if (atom.kind == Group && min >= 1)
                    required << atom.required;
            }
        }
        flush();
        return required;
    }

    CAtom parseAtom()
    {
        CAtom atom;
        const ushort c = at(m_Pos);
        switch (c) {
        case '(':
            ++m_Pos;
            // Of the "(?" forms just "(?:" is accepted. Others can mean the opposite of required
            // text: "(?!abc)" names text that must not follow.
            if (at(m_Pos) == '?') {
                if (at(m_Pos + 1) != ':') {
                    giveUp();
                    return atom;
                }
                m_Pos += 2;
            }
            atom.required = alternation();
            if (!m_Ok || at(m_Pos) != ')' || m_Pos >= m_Size) {
                giveUp();
                return atom;
            }
            ++m_Pos;
            atom.kind = Group;
            return atom;
        case '[':
            parseClass();
            return atom;
        case '.':
        case '^':
        case '$':
            ++m_Pos;
            return atom;
        case '*':
        case '+':
        case '?':
        case '{':
            giveUp();
            return atom;
        case '\\': {
            const ushort e = at(m_Pos + 1);
            if (m_Pos + 1 >= m_Size) {
                giveUp();
                return atom;
            }
            const bool alphanumeric
                = (e >= '0' && e <= '9') || (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z');
            // The accepted escapes match a varying character or just a position, so they end the
            // current piece. Other letters and digits give up, since such an escape may take more
            // of the pattern with it, as "\x41" does.
            if (alphanumeric) {
                if (!QByteArray("dDwWsSbBAzZ").contains(char(e))) {
                    giveUp();
                    return atom;
                }
                m_Pos += 2;
                return atom;
            }
            m_Pos += 2;
            return literal(e);
        }
        default:
            ++m_Pos;
            return literal(c);
        }
    }

    // Characters outside ASCII become Other and break the piece, so half of a surrogate pair never
    // ends up in one.
    static CAtom literal(ushort c)
    {
        CAtom atom;
        if (c < 128) {
            atom.kind = Literal;
            atom.literal = QChar(c >= 'A' && c <= 'Z' ? ushort(c - 'A' + 'a') : c);
        }
        return atom;
    }

    // Skips the class without using its members; what matters is finding its real end. A "]" right
    // after "[" or "[^" is a member, so "[]a]" is one class.
    void parseClass()
    {
        ++m_Pos;
        if (at(m_Pos) == '^')
            ++m_Pos;
        if (at(m_Pos) == ']')
            ++m_Pos;
        while (m_Pos < m_Size) {
            const ushort c = at(m_Pos);
            if (c == '\\') {
                m_Pos += 2;
                continue;
            }
            // The "]" that ends a form such as "[:alpha:]" must not be taken for the end of the
            // class.
            if (c == '[' && (at(m_Pos + 1) == ':' || at(m_Pos + 1) == '.' || at(m_Pos + 1) == '=')) {
                const ushort kind = at(m_Pos + 1);
                int end = m_Pos + 2;
                while (end + 1 < m_Size && !(at(end) == kind && at(end + 1) == ']'))
                    ++end;
                if (end + 1 >= m_Size) {
                    giveUp();
                    return;
                }
                m_Pos = end + 2;
                continue;
            }
            ++m_Pos;
            if (c == ']')
                return;
        }
        giveUp();
    }

    bool parseNumber(int &value)
    {
        const int start = m_Pos;
        value = 0;
        while (at(m_Pos) >= '0' && at(m_Pos) <= '9' && m_Pos < m_Size) {
            // The cap keeps value * 10 within int however many digits follow.
            value = qMin(value * 10 + int(at(m_Pos) - '0'), 1000000);
            ++m_Pos;
        }
        return m_Pos > start;
    }

    // Leaves min and max alone when no quantifier follows; a max of -1 means no upper limit. "{2}"
    // gives 2 and 2, "{2,}" gives 2 and -1, "{0,3}" gives 0 and 3.
    void parseQuantifier(int &min, int &max)
    {
        const ushort c = at(m_Pos);
        if (m_Pos >= m_Size)
            return;
        if (c == '*') {
            min = 0;
            max = -1;
        } else if (c == '+') {
            min = 1;
            max = -1;
        } else if (c == '?') {
            min = 0;
            max = 1;
        } else if (c == '{') {
            ++m_Pos;
            if (!parseNumber(min)) {
                giveUp();
                return;
            }
            max = min;
            if (at(m_Pos) == ',') {
                ++m_Pos;
                if (!parseNumber(max))
                    max = -1;
            }
            if (at(m_Pos) != '}' || m_Pos >= m_Size) {
                giveUp();
                return;
            }
        } else {
            return;
        }
        ++m_Pos;
        // Lazy and possessive forms repeat as often at least.
        if (at(m_Pos) == '?' || at(m_Pos) == '+')
            ++m_Pos;
    }

    // current[j] is the length of the common run ending at a[i - 1] and b[j - 1], so two rows
    // suffice. For "namedfork/" and "namedfork" both bestLength and bestEnd become 9.
    static QString longestCommonSubstring(const QString &a, const QString &b)
    {
        int bestLength = 0;
        int bestEnd = 0;
        QVector<int> previous(b.size() + 1, 0);
        QVector<int> current(b.size() + 1, 0);
        for (int i = 1; i <= a.size(); ++i) {
            for (int j = 1; j <= b.size(); ++j) {
                current[j] = a.at(i - 1) == b.at(j - 1) ? previous[j - 1] + 1 : 0;
                if (current[j] > bestLength) {
                    bestLength = current[j];
                    bestEnd = i;
                }
            }
            previous.swap(current);
        }
        return a.mid(bestEnd - bestLength, bestLength);
    }

    // What every alternative holds: pieces of the first alternative's pieces that each other
    // alternative holds within one of its own.
    static QStringList intersect(const QList<QStringList> &alternatives)
    {
        if (alternatives.size() == 1)
            return alternatives.first();
        // One alternative without a certain piece leaves nothing in common, as in "abc|.*".
        for (const QStringList &alternative : alternatives) {
            if (alternative.isEmpty())
                return QStringList();
        }
        QStringList result;
        // The pieces "/" and "namedfork/" against "/" and "namedfork" give "/" and "namedfork".
        // Shrinking a candidate further keeps it inside the pieces of the alternatives already
        // compared.
        for (const QString &piece : alternatives.first()) {
            QString candidate = piece;
            for (int i = 1; i < alternatives.size() && !candidate.isEmpty(); ++i) {
                QString best;
                for (const QString &other : alternatives.at(i)) {
                    const QString common = longestCommonSubstring(candidate, other);
                    if (common.size() > best.size())
                        best = common;
                }
                candidate = best;
            }
            if (!candidate.isEmpty() && !result.contains(candidate))
                result << candidate;
        }
        return result;
    }

    // A reference, so the pattern must outlive the analysis.
    const QString &m_Pattern;
    const int m_Size;
    int m_Pos = 0;
    bool m_Ok = true;
};

} // namespace

CFSFilterExpression::CFSFilterExpression() { }

CFSFilterExpression::CFSFilterExpression(const QString &pattern)
    : m_Pattern(pattern)
    // The whole subject must match, ignoring case; "." also matches a line break, as it always
    // did in these expressions, and \w, \d and \s know all of Unicode.
    , m_Expression(QRegularExpression::anchoredPattern(pattern),
          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
              | QRegularExpression::UseUnicodePropertiesOption)
{
    // An invalid pattern keeps no pieces, and matches() then refuses each subject.
    if (!m_Expression.isValid())
        return;
    m_Expression.optimize();
    QStringList required;
    if (requiredLiteralsOf(pattern, required))
        m_Required = required;
}

// True with an empty list means the pattern was understood but guarantees no text, as with ".*";
// false leaves the list empty too.
bool CFSFilterExpression::requiredLiteralsOf(const QString &pattern, QStringList &required)
{
    required.clear();
    CLiteralAnalysis analysis(pattern);
    return analysis.run(required);
}

// foldedSubject must be the case-folded form of the same subject, since the pieces are in lower
// case. Finding them all says nothing about their order or overlap, so the expression still
// decides.
bool CFSFilterExpression::matches(const QString &subject, const QString &foldedSubject) const
{
    if (!m_Expression.isValid())
        return false;
    for (const QString &piece : m_Required) {
        if (!foldedSubject.contains(piece))
            return false;
    }
    return m_Expression.match(subject).hasMatch();
}
