#include "CQV1LogLines.h"

#include "CQV2LogPage.h"
#include "threading/LogMessageTemplate.h"

#include <QSet>
#include <QString>

namespace {

// A malformed line for the log: never more than a short, escaped excerpt.
QByteArray qv1LineExcerpt(const QByteArray &line)
{
    const QByteArray shown = line.left(48).toPercentEncoding(QByteArray(), QByteArray(), '%');
    return line.size() > 48 ? shown + "... (" + QByteArray::number(line.size()) + " bytes)" : shown;
}

} // namespace

bool CQV1LogLines::isValidLine(const QByteArray &line)
{
    // One id form for both log generations: 31 upper-case hex digits and "M".
    return CQV2LogPage::isValidId(line);
}

bool CQV1LogLines::isValidGlobalId(const QString &globalId)
{
    return globalId.size() == cIdLength - 1 && isValidLine(globalId.toLatin1() + 'M');
}

QByteArray CQV1LogLines::makeLine(const QByteArray &globalId)
{
    return globalId + "M\n";
}

CQV1LogLines::Result CQV1LogLines::parse(const QByteArray &page, bool strict, bool pageClosed)
{
    Result result;
    QSet<QByteArray> seen;
    const int size = page.size();
    int pos = 0;
    int runLines = 0; // lines in the run of skipped lines being gathered
    auto endRun = [&]() {
        if (runLines > 1)
            QV_LOG_DEBUG << "Skipped" << result.items.last().consumed << "bytes in" << runLines << "lines";
        runLines = 0;
    };
    while (pos < size) {
        const int feed = page.indexOf('\n', pos);
        if (feed < 0 && !pageClosed) {
            QV_LOG_DEBUG << "Line still being written at" << pos << ": left for the next poll";
            result.end = eWaitForLine;
            break;
        }
        const int end = feed < 0 ? size : feed;
        const QByteArray line = page.mid(pos, end - pos);
        Item item;
        item.offset = pos;
        item.consumed = quint64(end - pos) + (feed < 0 ? 0 : 1);
        if (feed >= 0 && isValidLine(line)) {
            endRun();
            item.kind = seen.contains(line) ? eRepeated : eMessage;
            if (item.kind == eRepeated)
                QV_LOG_DEBUG << "Repeated line, counted once: " << line;
            seen.insert(line);
            result.items.append(item);
        } else {
            // Only the first line of a run is logged: a page of rubbish is not a flood of lines.
            if (line.isEmpty()) {
                if (runLines == 0)
                    QV_LOG_DEBUG << "Empty line at" << pos << "skipped";
            } else if (runLines == 0 || strict) {
                QV_LOG_WARNING << "Ungueltige GlobalID!" << qv1LineExcerpt(line);
            }
            if (!line.isEmpty() && strict) {
                QV_LOG_WARNING << "Strict Parsing - Abort!";
                result.end = eStrictStop;
                break;
            }
            // A run of skipped lines is one item.
            if (runLines > 0)
                result.items.last().consumed += item.consumed;
            else
                result.items.append(item);
            ++runLines;
        }
        result.consumed += item.consumed;
        pos = end + 1;
    }
    endRun();
    return result;
}
