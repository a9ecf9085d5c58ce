// The create step's look at the database: what is recorded at the item's place, and which live
// file carries its file-system id. A group reads the looks of all its jobs in one statement and
// answers each job from those rows while the worker has written nothing since; a job on its own
// asks both in one statement.
#include "CFSJobArchiver.h"

#include "CFSJobArchiver_Group.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "jobs/CArchiveJob.h"
#include "threading/LogMessageTemplate.h"

void CFSJobArchiver::lookAtCurrentItem(SItemLook &look)
{
    look = SItemLook();
    CArchiveJob *const job = m_CurrentJob;
    if (!job)
        return;
    CDBFileSystemAPI *const db = dataBase();
    const quint32 spaceID = job->m_SpaceID;
    const QString key
        = CFSJobArchiverGroupLooks::key(job->m_TargetPath, job->m_TargetName, job->m_TargetFSID);

    CFSJobArchiverGroupLooks *const looks = m_Group ? &m_Group->looks : nullptr;
    const quint64 writes = db->dbConnection().writeCount();
    const bool fresh = looks && looks->read && looks->spaceID == spaceID && looks->writeCount == writes;
    if (fresh) {
        const auto it = looks->answers.constFind(key);
        if (it != looks->answers.constEnd()) {
            look.answered = true;
            look.answer = it.value();
            return;
        }
    }

    // This job, and the group's jobs still waiting when the rows read before no longer hold.
    QVector<CDBAPI::SItemLookRequest> items;
    QStringList keys;
    auto ask = [&](const QString &path, const QString &name, quint64 fsID) {
        const QString itemKey = CFSJobArchiverGroupLooks::key(path, name, fsID);
        if (keys.contains(itemKey))
            return;
        CDBAPI::SItemLookRequest item;
        item.path = path;
        item.name = name;
        item.fsID = fsID;
        items.append(item);
        keys.append(itemKey);
    };
    ask(job->m_TargetPath, job->m_TargetName, job->m_TargetFSID);
    if (looks && !fresh) {
        for (const CArchiveJob *waiting : qAsConst(m_Group->waiting)) {
            if (waiting && waiting->m_SpaceID == spaceID)
                ask(waiting->m_TargetPath, waiting->m_TargetName, waiting->m_TargetFSID);
        }
    }
    QVector<CDBAPI::SItemLookAnswer> answers;
    // A failed statement raises; a read that could not be put together leaves the job to the
    // single looks.
    if (!db->lookAtItems(spaceID, items, answers) || answers.size() != items.size()) {
        QV_LOG_WARNING << "the group's look could not be read, single looks for" << job->m_TargetPath
                       << job->m_TargetName;
        return;
    }
    look.answered = true;
    look.answer = answers.first();
    if (!looks)
        return;
    if (!fresh) {
        looks->answers.clear();
        looks->spaceID = spaceID;
        looks->read = true;
    }
    // Read with nothing written in between: the rows hold alike.
    looks->writeCount = writes;
    for (int i = 0; i < items.size(); ++i)
        looks->answers.insert(keys.at(i), answers.at(i));
}
