/*
 * Runs a DBC load job on the worker's thread. slotRun() counts the job in a process-wide counter,
 * runs dbcFileLoadJob(), then clears the record's running flag and emits the end notice.
 */
#include "dbc/QUserDbcSendWork.h"

#include "core/QUserTimer.h"
#include "dbc/DbcEncodingChoice.h"
#include "dbc/DbcKemsigLoad.h"
#include "widgets/QUserProgressDlg.h"

namespace {
// Shared by every worker instance; activeJobs() reads it.
std::atomic<int> g_activeJobs{0};
} // namespace

DbcLoadJob::~DbcLoadJob()
{
    delete progressTimer;
    delete progressDlg;
}

QUserDbcSendWork::QUserDbcSendWork(QObject *parent) : QUserWork(parent) {}

QUserDbcSendWork::~QUserDbcSendWork() = default;

int QUserDbcSendWork::activeJobs() { return g_activeJobs.load(); }

void QUserDbcSendWork::slotRun(int reqType, void *param)
{
    auto *job = static_cast<DbcLoadJob *>(param);
    ++g_activeJobs;
    emit start();
    // A notice with 0 marks the job's start, and the later notice with 1 marks its end.
    emit notice(param, 0, 0);
    if (job && reqType == DbcLoadJob::ReqLoad)
        dbcFileLoadJob(job);
    finished.store(1);
    --g_activeJobs;
    // The record is the window's again from here on.
    if (job)
        job->running.store(false);
    emit notice(param, 1, 0);
    emit stop();
}

int QUserDbcSendWork::dbcFileLoadJob(DbcLoadJob *job)
{
    if (!job)
        return -1;
    job->result =
        DbcKemsigLoad::loadFile(job->dbcFilePath, job->messages, &stopRequested, job->libFileName, &job->report,
                                job->encoding);
    // The survey runs only after a successful load and when surveyDue() asks for it; both loads
    // poll the same stopRequested flag.
    if (job->result == DbcKemsigLoad::Done
        && DbcEncodingChoice::surveyDue(DbcEncodingChoice::SurveyWanted(job->surveyWanted), job->report))
        job->survey =
            DbcReadingSurvey::run(job->dbcFilePath, job->libFileName, job->messages, job->encoding, &stopRequested);
    return job->result == DbcKemsigLoad::Done ? 0 : -1;
}
