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
            sdoAsk(frame, p->devId, p->adapter, p->rowsNode);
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
        // The oldest open request of the node for the object in the
        // answer's direction is the one answered: one sent once before the
        // transfer's try takes it even when the try asks the same.
        const int i = sdoAskedFind(p->devId, node, index, subIndex, !isWrite);
        const bool tryFirst = sdoTryOpen() && p->devId == curPara->devId && (i < 0 || trySeq < asked.at(i).seq);
        // An upload answer that does not fit the object being read ends its
        // transfer, and is no value of anything.
        if (tryFirst && !isWrite && sdoLengthRefuse(node, index, subIndex, len, sized)) {
            sdoNodeHeard(p->devId, node);
            return;
        }
        if (tryFirst && sdoResponseMatch(node, isWrite, index, subIndex, value, sized)) {
            sdoNodeHeard(p->devId, node);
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
            emit dictObjValueChangeNotice(index, subIndex, isWrite, value, sized ? len : 0, node, curPara,
                                          curPara->rowsNode);
            return;
        }
        if (i >= 0) {
            sdoNodeHeard(p->devId, node);
            sdoAskedAnswer(i, isWrite, value, len, sized);
            return;
        }
        // No request of ours is open for it: the late answer of one given
        // up lately, or another client's (nothing here).
        if (sdoAskedLate(sdoAskedLateFind(p->devId, node, index, subIndex, !isWrite, true)))
            sdoNodeHeard(p->devId, node);
        return;
    }
    uint32_t abortCode = 0;
    if (codec.sdoAbortParse(p->rxFrame, node, index, subIndex, abortCode)) {
        // An abort names no direction: it ends the oldest open request of
        // the node for the object, the transfer's try or one sent once.
        int i = -1;
        for (int k = 0; k < asked.size() && i < 0; ++k) {
            const Asked &a = asked.at(k);
            if (!a.expired && a.node == node && a.index == index && a.subIndex == subIndex && a.devId == p->devId)
                i = k;
        }
        const bool tryFirst = curPara && p->devId == curPara->devId && (i < 0 || trySeq < asked.at(i).seq);
        if (tryFirst && sdoAbortMatch(node, index, subIndex, abortCode)) {
            sdoNodeHeard(p->devId, node);
            return;
        }
        // The node refused a request sent once: it is over, and the node
        // turns to its next request.
        if (i >= 0) {
            sdoNodeHeard(p->devId, node);
            sdoAskedEnd(i);
            return;
        }
        if (sdoAskedLate(sdoAskedLateFind(p->devId, node, index, subIndex, true, false)))
            sdoNodeHeard(p->devId, node);
        return;
    }
    if (codec.sdoSegmentedUploadParse(p->rxFrame, node, index, subIndex)) {
        if (p->devId == (curPara ? curPara->devId : QString()) && sdoSegmentedMatch(node, index, subIndex))
            sdoNodeHeard(p->devId, node);
    }
}

void QUserCANopenThread::canMsgSentHandle(QUserCANopenReqPara *p)
{
    sdoAsk(p->rxFrame, p->devId, p->adapter, p->rowsNode);
}

void QUserCANopenThread::sdoAsk(const QUserCanMsg &frame, const QString &devId, QUserDeviceAdapter *adapter,
                                int rowsNode)
{
    QUserCANopenFrame::SdoRequest req;
    if (!QUserCANopenFrame::sdoRequestParse(frame, req))
        return;
    if (req.kind == QUserCANopenFrame::SdoRequest::Abort) {
        // The client gave the transfer up itself: no answer to it is one.
        for (int i = asked.size() - 1; i >= 0; --i) {
            const Asked &a = asked.at(i);
            if (a.node == req.node && a.index == req.index && a.subIndex == req.subIndex)
                sdoAskedEnd(i);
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
    a.sentMs = getSteadyMs();
    a.seq = ++sdoSeq;
    a.rowsNode = rowsNode;
    a.devId = devId;
    a.adapter = adapter;
    asked.append(a);
    askedCount.store(asked.size());
}

int QUserCANopenThread::sdoAskedFind(const QString &devId, uint8_t node, uint16_t index, uint16_t subIndex,
                                     bool read) const
{
    for (int i = 0; i < asked.size(); ++i) {
        const Asked &a = asked.at(i);
        if (!a.expired && a.node == node && a.index == index && a.subIndex == subIndex && a.read == read
            && a.devId == devId)
            return i;
    }
    return -1;
}

void QUserCANopenThread::sdoTryGivenUp(const QUserDictObj &obj)
{
    Asked a;
    a.node = curPara->nodeId;
    a.index = uint16_t(obj.index);
    a.subIndex = uint16_t(obj.subIndex);
    a.read = obj.isRead;
    a.sentMs = sentAtMs;
    a.seq = trySeq;
    a.rowsNode = curPara->rowsNode;
    a.expired = true;
    a.expiredMs = getSteadyMs();
    a.devId = curPara->devId;
    a.adapter = curPara->adapter;
    // Oldest first, in the order of sends.
    int at = asked.size();
    while (at > 0 && asked.at(at - 1).seq > a.seq)
        --at;
    asked.insert(at, a);
}

int QUserCANopenThread::sdoAskedLateFind(const QString &devId, uint8_t node, uint16_t index, uint16_t subIndex,
                                         bool read, bool byDirection) const
{
    for (int i = 0; i < asked.size(); ++i) {
        const Asked &a = asked.at(i);
        if (a.expired && sdoLateOpen(a) && a.node == node && a.index == index && a.subIndex == subIndex
            && (!byDirection || a.read == read) && a.devId == devId)
            return i;
    }
    return -1;
}

bool QUserCANopenThread::sdoLateOpen(const Asked &a)
{
    return getElapsedMs(a.expiredMs) <= sdoTimeoutMs(a.index, a.read, true);
}

void QUserCANopenThread::sdoAskedAnswer(int i, bool isWrite, uint32_t value, uint32_t len, bool sized)
{
    const Asked a = asked.at(i);
    sdoAskedEnd(i);
    if (isWrite)
        emit dictObjValueChangeNotice(a.index, a.subIndex, true, a.value, a.len, a.node, nullptr, a.rowsNode);
    else
        emit dictObjValueChangeNotice(a.index, a.subIndex, false, value, sized ? len : 0, a.node, nullptr,
                                      a.rowsNode);
}

void QUserCANopenThread::sdoAskedEnd(int i)
{
    asked.removeAt(i);
    askedCountUpdate();
}

void QUserCANopenThread::askedCountUpdate()
{
    int n = 0;
    for (const Asked &a : qAsConst(asked))
        n += a.expired ? 0 : 1;
    askedCount.store(n);
}

bool QUserCANopenThread::sdoAskedLate(int i)
{
    if (i < 0 || !asked.at(i).expired)
        return false;
    sdoAskedEnd(i);
    return true;
}

void QUserCANopenThread::sdoNodeHeard(const QString &devId, uint8_t node)
{
    heardMs.insert(qMakePair(devId, int(node)), getSteadyMs());
}

bool QUserCANopenThread::sdoTryOpen() const
{
    return curPara && seenState == SdoWait && !responseFlag;
}

bool QUserCANopenThread::sdoOwesEarlier(const QString &devId, uint8_t node, uint64_t seq) const
{
    for (const Asked &a : asked) {
        if (a.seq >= seq)
            break;
        if (!a.expired && a.node == node && a.devId == devId)
            return true;
    }
    return sdoTryOpen() && trySeq < seq && curPara->nodeId == node && curPara->devId == devId;
}

int64_t QUserCANopenThread::sdoOwedFrom(const QString &devId, uint8_t node, int64_t sentMs) const
{
    return std::max(sentMs, heardMs.value(qMakePair(devId, int(node)), sentMs));
}

int QUserCANopenThread::sdoTimeoutMs(uint16_t index, bool isRead, bool sentOnce)
{
    if (!isRead && (index == 0x1010 || index == 0x1011))
        return kSdoStoreTimeoutMs;
    return sentOnce ? kSdoAskedTimeoutMs : kSdoTimeoutMs;
}

void QUserCANopenThread::sdoAskedExpire()
{
    int late = 0;
    for (int i = asked.size() - 1; i >= 0; --i) {
        // A request given up is kept for its late answer a while only (and
        // an absent node's not without number).
        const Asked &a = asked.at(i);
        if (a.expired && (!sdoLateOpen(a) || ++late > kSdoLateKept))
            asked.removeAt(i);
    }
    for (int i = 0; i < asked.size(); ++i) {
        const Asked a = asked.at(i);
        if (a.expired || sdoOwesEarlier(a.devId, a.node, a.seq)
            || getElapsedMs(sdoOwedFrom(a.devId, a.node, a.sentMs)) <= sdoTimeoutMs(a.index, a.read, true))
            continue;
        // The node did not answer in time: the request is given up, and the
        // requests behind it are timed from here, not from their sends.
        // The node may still carry it out and answer late: an answer of the
        // object that no newer request of ours waits for, coming within
        // the request's own time-out from here, is that late one
        // (sdoAskedLate); after that the request is over.
        asked[i].expired = true;
        asked[i].expiredMs = getSteadyMs();
        askedCountUpdate();
        sdoNodeHeard(a.devId, a.node);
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
            sentAtMs = getSteadyMs();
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
    // The object in flight is done: on to the next one, or the end.
    auto answered = [&] {
        curPara->sdoPos += 1;
        if (curPara->sdoPos >= count)
            sdoTransferFinish(ResultOk);
        else
            sdoState = SdoIdle;
    };
    switch (sdoState) {
    case SdoIdle:
        responseFlag = false;
        if (curPara->sdoPos < count)
            sdoState = SdoSend;
        else
            sdoTransferFinish(ResultOk);
        break;
    case SdoSend: {
        if (responseFlag) {
            // The answer came in the turn its try ran out, before the try
            // went out again: the node did answer it.
            answered();
            break;
        }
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
        sentAtMs = getSteadyMs();
        trySeq = ++sdoSeq;
        // The wait begins as the request goes out: the node may answer
        // before the next step, and that answer is taken from the queue in
        // this very turn of the loop.
        sdoState = SdoWait;
        seenState = SdoWait;
        break;
    }
    case SdoWait:
        if (responseFlag) {
            answered();
        } else if (const QUserDictObj *obj = sdoObjAt(curPara)) {
            // The try is timed while the node owes its answer, as a request
            // sent once is (sdoAskedExpire).
            if (!sdoOwesEarlier(curPara->devId, curPara->nodeId, trySeq)
                && getElapsedMs(sdoOwedFrom(curPara->devId, curPara->nodeId, sentAtMs))
                       > sdoTimeoutMs(obj->index, obj->isRead, false)) {
                // The try is given up: the requests behind it are timed
                // from here, and the node's late answer to it is still one
                // to a request of ours (sdoAskedLate).
                sdoNodeHeard(curPara->devId, curPara->nodeId);
                sdoTryGivenUp(*obj);
                sdoState = SdoSend;
            }
        }
        break;
    default:
        sdoState = SdoIdle;
        break;
    }
    return 0;
}
