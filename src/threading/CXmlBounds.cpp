#include "CXmlBounds.h"

namespace {

bool refuse(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

// The position just past `terminator` at or after `from`; -1 when the frame ends first.
int skipPast(const QByteArray &frame, int from, const char *terminator)
{
    const int at = frame.indexOf(terminator, from);
    return at < 0 ? -1 : at + int(qstrlen(terminator));
}

// The position of the '>' that ends the markup starting at `from`, quoted values passed over;
// `size` when the frame ends first. `onChar` sees every other character and may stop the walk
// (false), which answers -1.
template <typename F> int tagEnd(const char *data, int size, int from, F onChar)
{
    char quote = 0;
    int j = from;
    for (; j < size; ++j) {
        const char c = data[j];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (!onChar(c)) {
            return -1;
        }
    }
    return j;
}

bool startsAt(const QByteArray &frame, int at, const char *text)
{
    const int n = int(qstrlen(text));
    return at + n <= frame.size() && qstrncmp(frame.constData() + at, text, uint(n)) == 0;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Where `word` starts in [from, to), compared without regard to case; -1 when it does not.
int findFolded(const char *data, int from, int to, const char *word)
{
    const int n = int(qstrlen(word));
    for (int at = from; at + n <= to; ++at) {
        int k = 0;
        while (k < n && lower(data[at + k]) == word[k])
            ++k;
        if (k == n)
            return at;
    }
    return -1;
}

bool sameFolded(const QByteArray &text, const char *word)
{
    const int n = int(qstrlen(word));
    if (text.size() != n)
        return false;
    for (int k = 0; k < n; ++k) {
        if (lower(text.at(k)) != word[k])
            return false;
    }
    return true;
}

// The encodings whose markup is the ASCII the count reads.
bool countableEncoding(const QByteArray &name)
{
    return sameFolded(name, "utf-8") || sameFolded(name, "us-ascii");
}

// Checks the encoding a processing instruction in [from, to) may declare. Qt's readers honour the
// declaration at the start of a document, and the older one takes any instruction that starts
// with "<?xml" and, after the word "encoding", whatever stands between the next two quotes; every
// such instruction is checked so, and so is a name after '=' without quotes.
bool declaredEncodingCountable(const char *data, int from, int to, QByteArray &declared)
{
    int target = from;
    while (target < to
        && (data[target] == ' ' || data[target] == '\t' || data[target] == '\r' || data[target] == '\n'))
        ++target;
    if (findFolded(data, target, qMin(to, target + 3), "xml") != target)
        return true;
    for (int at = findFolded(data, target, to, "encoding"); at >= 0;
         at = findFolded(data, at + 8, to, "encoding")) {
        int j = at + 8;
        while (j < to && data[j] != '"' && data[j] != '\'' && data[j] != '=')
            ++j;
        if (j < to && data[j] == '=') {
            ++j;
            while (j < to && (data[j] == ' ' || data[j] == '\t' || data[j] == '\r' || data[j] == '\n'))
                ++j;
        }
        QByteArray name;
        if (j < to && (data[j] == '"' || data[j] == '\'')) {
            ++j;
            while (j < to && data[j] != '"' && data[j] != '\'')
                name += data[j++];
        } else {
            while (j < to && data[j] != ' ' && data[j] != '\t' && data[j] != '\r' && data[j] != '\n'
                && data[j] != '?' && data[j] != '>')
                name += data[j++];
        }
        name = name.trimmed();
        if (!countableEncoding(name)) {
            declared = name.left(40);
            return false;
        }
    }
    return true;
}

// A name from the bytes as it may stand in a log line: printable ASCII only, cut short.
QString printable(const QByteArray &name)
{
    // Kept apart from the refusal log's helper: the parser's fuzzer builds this file alone.
    const int shown = qMin(name.size(), 32);
    QString text;
    for (int i = 0; i < shown; ++i) {
        const char c = name.at(i);
        text += (c >= 0x20 && c < 0x7F) ? QLatin1Char(c) : QLatin1Char('?');
    }
    if (name.size() > shown)
        text += QLatin1String("...");
    return text;
}

} // namespace

bool CXmlBounds::check(const QByteArray &frame, const TXmlLimits &limits, QString *reason)
{
    const int size = frame.size();
    const char *data = frame.constData();
    int elements = 0;
    int attributes = 0;
    int depth = 0;
    if (size > limits.maxBytes)
        return refuse(reason, QStringLiteral("XML refused: more than %1 bytes").arg(limits.maxBytes));
    // The count reads bytes as ASCII markup; UTF-16 and UTF-32 (the encodings with zero bytes in
    // their markup) would hide it from the count while the reader decodes them.
    if (frame.contains('\0') || frame.startsWith("\xFE\xFF") || frame.startsWith("\xFF\xFE"))
        return refuse(reason, QStringLiteral("XML refused: not an ASCII-compatible encoding"));
    int i = 0;
    while (i < size) {
        if (data[i] != '<') {
            ++i;
            continue;
        }
        if (startsAt(frame, i, "<!--")) {
            i = skipPast(frame, i + 4, "-->");
        } else if (startsAt(frame, i, "<![CDATA[")) {
            i = skipPast(frame, i + 9, "]]>");
        } else if (i + 1 < size && data[i + 1] == '?') {
            const int end = skipPast(frame, i + 2, "?>");
            // An unterminated one too: the older reader looks only as far as the first '>'.
            QByteArray declared;
            if (!declaredEncodingCountable(data, i + 2, end < 0 ? size : end - 2, declared))
                return refuse(reason,
                    QStringLiteral("XML refused: declares the encoding \"%1\"").arg(printable(declared)));
            i = end;
        } else if (i + 1 < size && data[i + 1] == '!') {
            // A declaration (the DOCTYPE): up to its end, quotes respected.
            const int j = tagEnd(data, size, i + 2, [](char c) { return c != '['; });
            if (j < 0)
                return refuse(reason, QStringLiteral("XML refused: a DOCTYPE with an internal subset"));
            i = j < size ? j + 1 : -1;
        } else if (i + 1 < size && data[i + 1] == '/') {
            depth = qMax(0, depth - 1);
            i = skipPast(frame, i + 2, ">");
        } else {
            if (++elements > limits.maxElements)
                return refuse(
                    reason, QStringLiteral("XML refused: more than %1 elements").arg(limits.maxElements));
            int own = 0;
            QString refused;
            const int j = tagEnd(data, size, i + 1, [&](char c) {
                if (c != '=')
                    return true;
                if (++own > limits.maxAttributesPerElement)
                    refused = QStringLiteral("XML refused: more than %1 attributes in one element")
                                  .arg(limits.maxAttributesPerElement);
                else if (++attributes > limits.maxAttributes)
                    refused
                        = QStringLiteral("XML refused: more than %1 attributes").arg(limits.maxAttributes);
                return refused.isEmpty();
            });
            if (j < 0)
                return refuse(reason, refused);
            // An empty element is one level deeper too, for as long as it lasts.
            if (j < size && depth + 1 > limits.maxDepth)
                return refuse(
                    reason, QStringLiteral("XML refused: nested deeper than %1").arg(limits.maxDepth));
            if (j < size && data[j - 1] != '/')
                ++depth;
            i = j < size ? j + 1 : -1;
        }
        if (i < 0)
            break;
    }
    return true;
}
