#include "canopen/windows/QUserCANopenThread.h"

#include "canopen/QUserCANopenPrj.h"
#include "canopen/QUserEdsParser.h"
#include "devices/QUserDeviceAdapter.h"
#include "widgets/QUserLoadingDialog.h"

#include <QDebug>
#include <QSemaphore>

#include <algorithm>

QUserCANopenReqPara::~QUserCANopenReqPara()
{
    delete project;
    delete listenList;
    delete rxPdoList;
    delete txPdoList;
    delete sdoList;
    delete waitDialog;
}

QUserCANopenThread::QUserCANopenThread(QObject *parent) : QThread(parent) {}

QUserCANopenThread::~QUserCANopenThread()
{
    stop();
    wait();
    // Nothing runs the loop any more: what it still held is freed here
    // (records only; the parameter records belong to their posters now).
    while (void *item = queue.pop(0)) {
        auto *req = static_cast<QUserCANopenReq *>(item);
        if (!req->semaphore)
            delete req;
        else
            req->semaphore->release();
    }
    for (QUserCANopenReq *req : qAsConst(inProgress)) {
        if (!req->semaphore)
            delete req;
        else
            req->semaphore->release();
    }
    // Waiting SDO lists are in the in-progress list too.
    inProgress.clear();
    sdoPending.clear();
}

bool QUserCANopenThread::reqPost(QUserCANopenReq *req)
{
    if (!req)
        return false;
    // Once pushed, an asynchronous record belongs to the thread, which may
    // already have finished and deleted it: it is not looked at again.
    QSemaphore *sem = req->semaphore;
    queue.push(req);
    if (sem)
        sem->acquire();
    return true;
}

void QUserCANopenThread::stop()
{
    if (!isRunning())
        return;
    // A long paced frame list in hand stops at its next frame.
    stopPending.store(true);
    QSemaphore sem(0);
    QUserCANopenReq req;
    req.semaphore = &sem;
    req.type = ReqStop;
    reqPost(&req);
    // The acknowledgement comes from inside the loop's turn; the loop
    // returns right after it.
    wait();
}

void QUserCANopenThread::run()
{
    for (;;) {
        reqFinishNotice();
        if (stopFlag.load()) {
            // One turn can finish several requests (an SDO transfer that
            // ends on a received frame finishes that frame's request too),
            // and the notice above gives one of them: the stop request may
            // still be among the rest. Every one is given now, the stop's
            // (the last taken) last, so that its poster is never left
            // waiting and no finished request goes without its notice.
            while (reqFinishNotice()) {
            }
            return;
        }
        sdoTransferStep();
        if (!reqProcessOne())
            QThread::usleep(100);
    }
}

bool QUserCANopenThread::reqProcessOne()
{
    auto *req = static_cast<QUserCANopenReq *>(queue.pop(0));
    if (!req)
        return false;
    inProgress.append(req);
    emit progressNotice(req->param, 0, 0);
    dispatch(req);
    return true;
}

void QUserCANopenThread::dispatch(QUserCANopenReq *req)
{
    QUserCANopenReqPara *p = req->param;
    switch (req->type) {
    case ReqMsgListSend:
        if (p)
            msgListSend(p);
        break;
    case ReqEdsFileLoad:
        if (p)
            edsFileLoad(p);
        break;
    case ReqPrjLoad:
        if (p)
            prjLoad(p);
        break;
    case ReqPrjSave:
        if (p)
            prjSave(p);
        break;
    case ReqStop:
        stopFlag.store(true);
        break;
    case ReqSdoTransfer:
        if (!p) {
            break;
        }
        if (curPara) {
            // One transfer at a time: a later list waits for its turn.
            sdoPending.append(req);
        } else {
            sdoTransferStart(req, p);
        }
        return;
    case ReqCanMsgRec:
        if (p && p->rxFrame.direction == 1)
            canMsgSentHandle(p);
        else if (p)
            canMsgRecHandle(p);
        break;
    default:
        break;
    }
    req->result = 0;
    req->done = true;
}

bool QUserCANopenThread::reqFinishNotice()
{
    for (int i = 0; i < inProgress.size(); ++i) {
        QUserCANopenReq *req = inProgress.at(i);
        if (!req->done)
            continue;
        req->done = false;
        inProgress.removeAt(i);
        emit progressNotice(req->param, 1, 0);
        if (req->semaphore)
            req->semaphore->release(); // the poster owns the record again
        else
            delete req;
        return true;
    }
    return false;
}

void QUserCANopenThread::msgListSend(QUserCANopenReqPara *p)
{
    for (QUserCanMsg frame : qAsConst(p->frames)) {
        if (stopPending.load())
            break;
        // An SDO request in the list is one of the client's: its answer is
        // known when it comes.
        if (p->adapter && p->adapter->devSendMsg(p->devId, frame) != 0)
            sdoAsk(frame, p->devId, p->adapter);
        if (p->paceMs > 0)
            QThread::msleep(unsigned(p->paceMs));
    }
    p->result = ResultOk;
}

void QUserCANopenThread::edsFileLoad(QUserCANopenReqPara *p)
{
    if (!p->parser) {
        p->result = ResultLoadFail;
        return;
    }
    p->result = p->parser->loadFile(p->filePath) ? ResultOk : ResultLoadFail;
}

void QUserCANopenThread::prjLoad(QUserCANopenReqPara *p)
{
    if (!p->project) {
        p->result = ResultLoadFail;
        return;
    }
    p->result = p->project->prjLoad(p->filePath) == 0 ? ResultOk : ResultLoadFail;
}

void QUserCANopenThread::prjSave(QUserCANopenReqPara *p)
{
    if (!p->project || !p->listenList || !p->rxPdoList || !p->txPdoList) {
        p->result = ResultSaveFail;
        return;
    }
    p->project->prjFilePathSet(p->filePath);
    p->project->edsFilePathSet(p->edsPath);
    p->project->listenDictObjListSet(*p->listenList);
    p->project->rxPdoDictObjListSet(*p->rxPdoList);
    p->project->txPdoDictObjListSet(*p->txPdoList);
    p->result = p->project->prjSave() == 0 ? ResultOk : ResultSaveFail;
    if (p->result == ResultSaveFail)
        p->saveFailure = QUserFileSave::lastFailureInfo();
}

// The object in flight, or null.
static const QUserDictObj *sdoObjAt(const QUserCANopenReqPara *p)
{
    if (!p || !p->sdoList || p->sdoPos < 0 || p->sdoPos >= p->sdoList->size())
        return nullptr;
    return &p->sdoList->at(p->sdoPos);
}

void QUserCANopenThread::canMsgRecHandle(QUserCANopenReqPara *p)
{
    uint8_t node = 0;
    bool isWrite = false;
    uint16_t index = 0;
    uint16_t subIndex = 0;
    uint32_t len = 0;
    uint32_t value = 0;
    bool sized = true;
    if (codec.sdoResponseParse(p->rxFrame, node, isWrite, index, subIndex, len, value, &sized)) {
        // An upload answer that does not fit the object being read ends its
        // transfer, and is no value of anything.
        if (!isWrite && sdoLengthRefuse(node, index, subIndex, len, sized))
            return;
        if (sdoResponseMatch(node, isWrite, index, subIndex, value, sized)) {
            const QUserDictObj *obj = sdoObjAt(curPara);
            const int size = obj ? obj->dataTypeSize() : 4;
            if (isWrite) {
                // The node holds what the request wrote.
                value = obj ? obj->curValue : 0;
                len = size >= 1 && size <= 4 ? uint32_t(size) : 4u;
            } else if (!sized) {
                // A matched unsized answer comes back cut to its object's
                // size, and says so.
                sized = true;
                if (size >= 1 && size < 4)
                    len = uint32_t(size);
            }
            emit dictObjValueChangeNotice(index, subIndex, isWrite, value, sized ? len : 0, node, curPara);
            return;
        }
        sdoAskedAnswer(node, isWrite, index, subIndex, value, len, sized);
        return;
    }
    uint32_t abortCode = 0;
    if (codec.sdoAbortParse(p->rxFrame, node, index, subIndex, abortCode)) {
        if (!sdoAbortMatch(node, index, subIndex, abortCode)) {
            // The node refused a request sent once: it is over.
            for (int i = 0; i < asked.size(); ++i) {
                const Asked &a = asked.at(i);
                if (a.node == node && a.index == index && a.subIndex == subIndex) {
                    sdoAskedEnd(i, true);
                    break;
                }
            }
        }
        return;
    }
    if (codec.sdoSegmentedUploadParse(p->rxFrame, node, index, subIndex))
        sdoSegmentedMatch(node, index, subIndex);
}

void QUserCANopenThread::canMsgSentHandle(QUserCANopenReqPara *p)
{
    sdoAsk(p->rxFrame, p->devId, p->adapter);
}

void QUserCANopenThread::sdoAsk(const QUserCanMsg &frame, const QString &devId, QUserDeviceAdapter *adapter)
{
    QUserCANopenFrame::SdoRequest req;
    if (!QUserCANopenFrame::sdoRequestParse(frame, req))
        return;
    if (req.kind == QUserCANopenFrame::SdoRequest::Abort) {
        // The client gave the transfer up itself: no answer to it is one.
        for (int i = asked.size() - 1; i >= 0; --i) {
            const Asked &a = asked.at(i);
            if (a.node == req.node && a.index == req.index && a.subIndex == req.subIndex)
                sdoAskedEnd(i, false);
        }
        return;
    }
    Asked a;
    a.node = req.node;
    a.index = req.index;
    a.subIndex = req.subIndex;
    a.read = req.kind == QUserCANopenFrame::SdoRequest::Upload;
    a.value = req.value;
    a.len = req.len;
    a.owedFromMs = getCurrentMs();
    a.devId = devId;
    a.adapter = adapter;
    asked.append(a);
    askedCount.store(asked.size());
}

bool QUserCANopenThread::sdoAskedAnswer(uint8_t node, bool isWrite, uint16_t index, uint16_t subIndex,
                                        uint32_t value, uint32_t len, bool sized)
{
    for (int i = 0; i < asked.size(); ++i) {
        const Asked a = asked.at(i);
        if (a.node != node || a.index != index || a.subIndex != subIndex || a.read == isWrite)
            continue;
        sdoAskedEnd(i, true);
        if (isWrite)
            emit dictObjValueChangeNotice(index, subIndex, true, a.value, a.len, node, nullptr);
        else
            emit dictObjValueChangeNotice(index, subIndex, false, value, sized ? len : 0, node, nullptr);
        return true;
    }
    return false;
}

void QUserCANopenThread::sdoAskedEnd(int i, bool answered)
{
    const Asked a = asked.takeAt(i);
    askedCount.store(asked.size());
    if (!answered)
        return;
    // The node turns to its next request now: that one is owed its answer
    // from here on, unless it went out later still.
    for (int j = i; j < asked.size(); ++j) {
        Asked &next = asked[j];
        if (next.node != a.node || next.devId != a.devId)
            continue;
        next.owedFromMs = std::max(next.owedFromMs, getCurrentMs());
        break;
    }
}

void QUserCANopenThread::sdoAskedExpire()
{
    for (int i = 0; i < asked.size();) {
        const Asked a = asked.at(i);
        bool owed = true;
        for (int j = 0; j < i && owed; ++j)
            owed = asked.at(j).node != a.node || asked.at(j).devId != a.devId;
        if (!owed || getElapsedMs(a.owedFromMs) <= kSdoAskedTimeoutMs) {
            ++i;
            continue;
        }
        sdoAskedEnd(i, false);
        sdoAbortSend(a.adapter, a.devId, a.node, a.index, a.subIndex, QUserCANopenFrame::kAbortTimeout,
                     a.read ? QStringLiteral("read not answered") : QStringLiteral("write not answered"));
    }
}

// ---- SDO client -----------------------------------------------------------------------

void QUserCANopenThread::sdoTransferStart(QUserCANopenReq *req, QUserCANopenReqPara *p)
{
    curReq = req;
    curPara = p;
    p->sdoPos = 0;
    responseFlag = false;
    seenState = SdoIdle;
    sdoState = SdoIdle;
}

QUserCANopenReq *QUserCANopenThread::sdoTransferFinish(int result)
{
    QUserCANopenReq *req = curReq;
    if (curPara)
        curPara->result = result;
    if (req)
        req->done = true;
    curReq = nullptr;
    curPara = nullptr;
    sdoState = SdoIdle;
    seenState = SdoIdle;
    if (!sdoPending.isEmpty()) {
        QUserCANopenReq *next = sdoPending.takeFirst();
        sdoTransferStart(next, next->param);
    }
    return req;
}

bool QUserCANopenThread::sdoResponseMatch(uint8_t node, bool isWrite, uint16_t index, uint16_t subIndex,
                                          uint32_t &value, bool sized)
{
    // One answer per request: a second one (the node answered two tries)
    // is no answer any more.
    if (!curPara || seenState != SdoWait || responseFlag || node != curPara->nodeId)
        return false;
    const QUserDictObj *obj = sdoObjAt(curPara);
    if (!obj || obj->index != index || obj->subIndex != subIndex)
        return false;
    // Only the answer of the request's own direction ends it: a download
    // confirmation carries no value for a read, and an upload answer (a late
    // one to an earlier read of the same object, say) does not say that a
    // write was done. Either is left unmatched; the request goes on waiting
    // and is sent again at its time-out.
    if (isWrite == obj->isRead)
        return false;
    responseFlag = true;
    if (!isWrite) {
        // An answer without size indication carries four bytes; the
        // object's own size says how many of them are the value.
        const int size = obj->dataTypeSize();
        if (!sized && size >= 1 && size < 4)
            value &= (1u << (8 * size)) - 1u;
        (*curPara->sdoList)[curPara->sdoPos].curValue = value;
    }
    return true;
}

bool QUserCANopenThread::sdoLengthRefuse(uint8_t node, uint16_t index, uint16_t subIndex, uint32_t len, bool sized)
{
    if (!curPara || seenState != SdoWait || responseFlag || node != curPara->nodeId)
        return false;
    const QUserDictObj *obj = sdoObjAt(curPara);
    if (!obj || !obj->isRead || obj->index != index || obj->subIndex != subIndex)
        return false;
    const uint32_t code = QUserCANopenFrame::sdoUploadLengthAbort(*obj, len, sized);
    if (code == 0)
        return false;
    // The node answered with a value of another length than the object's:
    // whatever it holds, this is not the object's value, and asking again
    // gets the same answer. The client aborts the transfer, as CiA 301 has
    // it, with the code that says how the length is wrong.
    sdoAbortSend(curPara->adapter, curPara->devId, node, index, subIndex, code,
                 QStringLiteral("read answered %1").arg(sized ? QStringLiteral("%1 bytes").arg(len)
                                                              : QStringLiteral("unsized")));
    curPara->abortCode = code;
    sdoTransferFinish(ResultSdoLengthRefused);
    return true;
}

void QUserCANopenThread::sdoAbortSend(QUserDeviceAdapter *adapter, const QString &devId, uint8_t node,
                                      uint16_t index, uint16_t subIndex, uint32_t code, const QString &why)
{
    QUserCanMsg abort;
    if (codec.sdoAbortMsgCreat(abort, int(node), index, subIndex, code)
        && (!adapter || adapter->devSendMsg(devId, abort) == 0))
        qDebug() << ">" << "SDO Abort Send Fail...";
    qDebug() << ">" << QStringLiteral("SDO [%1,%2] of node %3 %4, aborted with 0x%5...")
                           .arg(index, 4, 16, QLatin1Char('0'))
                           .arg(subIndex, 2, 16, QLatin1Char('0'))
                           .arg(node)
                           .arg(why)
                           .arg(code, 8, 16, QLatin1Char('0'));
}

bool QUserCANopenThread::sdoAbortMatch(uint8_t node, uint16_t index, uint16_t subIndex, uint32_t abortCode)
{
    if (!curPara || seenState != SdoWait || node != curPara->nodeId)
        return false;
    const QUserDictObj *obj = sdoObjAt(curPara);
    if (!obj || obj->index != index || obj->subIndex != subIndex)
        return false;
    // The node refused this object: no retry can change that.
    qDebug() << ">" << QStringLiteral("SDO Abort [%1,%2] code 0x%3...")
                           .arg(index, 4, 16, QLatin1Char('0'))
                           .arg(subIndex, 2, 16, QLatin1Char('0'))
                           .arg(abortCode, 8, 16, QLatin1Char('0'));
    curPara->abortCode = abortCode;
    sdoTransferFinish(ResultSdoAborted);
    return true;
}

bool QUserCANopenThread::sdoSegmentedMatch(uint8_t node, uint16_t index, uint16_t subIndex)
{
    if (!curPara || seenState != SdoWait || node != curPara->nodeId)
        return false;
    const QUserDictObj *obj = sdoObjAt(curPara);
    if (!obj || !obj->isRead || obj->index != index || obj->subIndex != subIndex)
        return false;
    // The node opened a segmented upload: it answered, and asking again
    // gets the same answer. Its transfer is closed with an abort, so that it
    // does not wait for segment requests; the code says that this access
    // (the only one the object has, a segmented transfer) is not supported
    // here.
    sdoAbortSend(curPara->adapter, curPara->devId, node, index, subIndex, kSegmentedAbortCode,
                 QStringLiteral("read answered segmented"));
    sdoTransferFinish(ResultSdoRefused);
    return true;
}

int QUserCANopenThread::sdoStateUpdate()
{
    if (sdoState != seenState) {
        if (sdoState == SdoSend && seenState == SdoIdle) {
            sentAtMs = getCurrentMs();
            triesLeft = kSdoTries;
        }
        seenState = sdoState;
    }
    return sdoState;
}

int QUserCANopenThread::sdoTransferStep()
{
    sdoAskedExpire();
    if (!curPara)
        return -1;
    sdoStateUpdate();
    const int count = curPara->sdoList ? curPara->sdoList->size() : 0;
    switch (sdoState) {
    case SdoIdle:
        if (curPara->sdoPos < count)
            sdoState = SdoSend;
        else
            sdoTransferFinish(ResultOk);
        break;
    case SdoSend: {
        if (triesLeft <= 0) {
            qDebug() << ">" << "SDO Send Fail,timeout...";
            // The client gives the transfer up, and tells the node so: the
            // node closes its side, and whatever it still sends about this
            // request finds none open.
            if (const QUserDictObj *obj = sdoObjAt(curPara))
                sdoAbortSend(curPara->adapter, curPara->devId, curPara->nodeId, obj->index, obj->subIndex,
                             QUserCANopenFrame::kAbortTimeout,
                             obj->isRead ? QStringLiteral("read not answered") : QStringLiteral("write not answered"));
            sdoTransferFinish(ResultSdoTimeout);
            return 0;
        }
        --triesLeft;
        QUserCanMsg frame;
        const QUserDictObj *obj = sdoObjAt(curPara);
        if (!obj || !codec.sdoDictObjMsgCreat(frame, int(curPara->nodeId), *obj)) {
            // Not a request an expedited transfer can carry (node id out of
            // range, or a value that is not 1-4 bytes): no try can help.
            sdoTransferFinish(ResultSdoRefused);
            return 0;
        }
        if (!curPara->adapter || curPara->adapter->devSendMsg(curPara->devId, frame) == 0)
            qDebug() << ">" << "SDO Send Fail...";
        responseFlag = false;
        sentAtMs = getCurrentMs();
        // The wait begins as the request goes out: the node may answer
        // before the next step, and that answer is taken from the queue in
        // this very turn of the loop.
        sdoState = SdoWait;
        seenState = SdoWait;
        break;
    }
    case SdoWait:
        if (getElapsedMs(sentAtMs) > kSdoTimeoutMs) {
            sdoState = SdoSend;
        } else if (responseFlag) {
            curPara->sdoPos += 1;
            if (curPara->sdoPos >= count)
                sdoTransferFinish(ResultOk);
            else
                sdoState = SdoIdle;
        }
        break;
    default:
        sdoState = SdoIdle;
        break;
    }
    return 0;
}
