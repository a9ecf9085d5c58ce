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

} // namespace

bool CXmlBounds::check(const QByteArray &frame, const TXmlLimits &limits, QString *reason)
{
    const int size = frame.size();
    const char *data = frame.constData();
    int elements = 0;
    int attributes = 0;
    int depth = 0;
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
            i = skipPast(frame, i + 2, "?>");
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
                    refused = QStringLiteral("XML refused: more than %1 attributes").arg(limits.maxAttributes);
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
