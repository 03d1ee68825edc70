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
    const uint64_t action = sdoActionNew();
    for (QUserCanMsg frame : qAsConst(p->frames)) {
        if (stopPending.load())
            break;
        // An SDO request in the list is one of the client's: its answer is
        // known when it comes.
        if (p->adapter && p->adapter->devSendMsg(p->devId, frame) != 0)
            sdoAsk(frame, p->devId, p->adapter, p->rowsNode, action);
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
        const int i = sdoPendingPick(p->devId, node, index, subIndex, true, !isWrite);
        if (i < 0)
            return; // no request of ours: another client's, or long over
        const Asked a = sdoAnswered(i);
        if (a.transfer) {
            // An upload answer that does not fit the object being read ends
            // its transfer, and is no value of anything.
            if (!isWrite && sdoLengthRefuse(node, index, subIndex, len, sized))
                return;
            if (!sdoResponseMatch(node, isWrite, index, subIndex, value, sized))
                return;
            sdoTriesStale();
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
        // A request sent once is answered. The late answer to one given up
        // says what the node holds now (it did carry the request out): it
        // is announced as that request's, never as a newer one's, unless a
        // newer request of the object is open (its answer tells what the
        // node holds then). The answer to a try of an object answered
        // already is no news.
        if (a.state == AskedOpen
            || (a.state == AskedGivenUp && !sdoObjectOpen(a.devId, a.node, a.index, a.subIndex)))
            sdoAskedAnnounce(a, isWrite, value, len, sized);
        return;
    }
    uint32_t abortCode = 0;
    if (codec.sdoAbortParse(p->rxFrame, node, index, subIndex, abortCode)) {
        // The node refused the request (it is over, and the node turns to
        // its next one); a try in flight ends its transfer.
        const int i = sdoPendingPick(p->devId, node, index, subIndex, false, true);
        if (i >= 0 && sdoAnswered(i).transfer)
            sdoAbortMatch(node, index, subIndex, abortCode);
        return;
    }
    if (codec.sdoSegmentedUploadParse(p->rxFrame, node, index, subIndex)) {
        const int i = sdoPendingPick(p->devId, node, index, subIndex, true, true);
        if (i >= 0 && sdoAnswered(i).transfer)
            sdoSegmentedMatch(node, index, subIndex);
    }
}

void QUserCANopenThread::canMsgSentHandle(QUserCANopenReqPara *p)
{
    sdoAsk(p->rxFrame, p->devId, p->adapter, p->rowsNode, sdoActionNew());
}

void QUserCANopenThread::sdoAsk(const QUserCanMsg &frame, const QString &devId, QUserDeviceAdapter *adapter,
                                int rowsNode, uint64_t action)
{
    QUserCANopenFrame::SdoRequest req;
    if (!QUserCANopenFrame::sdoRequestParse(frame, req))
        return;
    if (req.kind == QUserCANopenFrame::SdoRequest::Abort) {
        // The client gave the transfer up itself: no answer to it is one.
        for (int i = asked.size() - 1; i >= 0; --i) {
            const Asked &a = asked.at(i);
            if (!a.transfer && a.node == req.node && a.index == req.index && a.subIndex == req.subIndex)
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
    a.action = action;
    asked.append(a);
    askedCountUpdate();
}

bool QUserCANopenThread::sdoIsLiveTry(int i) const
{
    const Asked &a = asked.at(i);
    return a.transfer && a.transfer == curPara && curPara && a.pos == curPara->sdoPos && !responseFlag;
}

bool QUserCANopenThread::sdoIsOpen(int i) const
{
    const Asked &a = asked.at(i);
    return (a.state == AskedOpen && !a.transfer) || sdoIsLiveTry(i);
}

bool QUserCANopenThread::sdoObjectOpen(const QString &devId, uint8_t node, uint16_t index, uint16_t subIndex) const
{
    for (int i = 0; i < asked.size(); ++i) {
        const Asked &a = asked.at(i);
        if (a.devId == devId && a.node == node && a.index == index && a.subIndex == subIndex && sdoIsOpen(i))
            return true;
    }
    return false;
}

int QUserCANopenThread::sdoPendingPick(const QString &devId, uint8_t node, uint16_t index, uint16_t subIndex,
                                       bool byDirection, bool read) const
{
    // The node answers in order: a request sent after the one it answered
    // last is the likelier one (an earlier one of the object still open
    // was lost on its way); only where none is, an earlier one.
    const uint64_t after = lastAnsweredSeq.value(qMakePair(devId, int(node)), 0);
    int oldest = -1;
    int oldestOpen = -1;
    for (int pass = 0; pass < 2 && oldest < 0; ++pass) {
        for (int i = 0; i < asked.size(); ++i) {
            const Asked &a = asked.at(i);
            if (a.devId != devId || a.node != node || a.index != index || a.subIndex != subIndex
                || (byDirection && a.read != read) || (pass == 0 && a.seq <= after))
                continue;
            const bool open = sdoIsOpen(i);
            if (!open && a.state == AskedGivenUp && !sdoLateOpen(a))
                continue;
            if (oldest < 0)
                oldest = i;
            if (open && oldestOpen < 0)
                oldestOpen = i;
        }
    }
    if (oldest < 0 || oldest == oldestOpen || oldestOpen < 0)
        return oldest;
    // The oldest is over for us (given up or stale); a newer open read
    // takes an upload answer all the same: it carries the node's value
    // whichever of the two it answers. A confirmation or an abort never
    // says which write it is: it stays the old one's.
    if (asked.at(oldest).read && asked.at(oldestOpen).read && byDirection)
        return oldestOpen;
    return oldest;
}

QUserCANopenThread::Asked QUserCANopenThread::sdoAnswered(int i)
{
    Asked a = asked.at(i);
    if (!sdoIsLiveTry(i))
        a.transfer = nullptr;
    asked.removeAt(i);
    for (int k = asked.size() - 1; k >= 0; --k) {
        const Asked &b = asked.at(k);
        if (b.seq < a.seq && b.node == a.node && b.devId == a.devId && !b.transfer && b.state != AskedOpen)
            asked.removeAt(k);
    }
    askedCountUpdate();
    answeredMs.insert(qMakePair(a.devId, int(a.node)), getSteadyMs());
    lastAnsweredSeq.insert(qMakePair(a.devId, int(a.node)), a.seq);
    sdoNodeHeard(a.devId, a.node);
    return a;
}

void QUserCANopenThread::sdoTriesStale()
{
    for (Asked &a : asked) {
        if (!a.transfer || a.transfer != curPara)
            continue;
        a.transfer = nullptr;
        a.state = AskedStale;
    }
}

void QUserCANopenThread::sdoTryGivenUp()
{
    for (Asked &a : asked)
        if (a.transfer == curPara && a.seq == trySeq) {
            a.state = AskedGivenUp;
            a.expiredMs = getSteadyMs();
        }
}

bool QUserCANopenThread::sdoLateOpen(const Asked &a)
{
    return getElapsedMs(a.expiredMs) <= kSdoAskedTimeoutMs;
}

void QUserCANopenThread::sdoAskedAnnounce(const Asked &a, bool isWrite, uint32_t value, uint32_t len, bool sized)
{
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
        n += a.state == AskedOpen && !a.transfer ? 1 : 0;
    askedCount.store(n);
}

void QUserCANopenThread::sdoNodeHeard(const QString &devId, uint8_t node)
{
    heardMs.insert(qMakePair(devId, int(node)), getSteadyMs());
}

bool QUserCANopenThread::sdoOwesEarlier(const QString &devId, uint8_t node, uint64_t seq) const
{
    for (const Asked &a : asked) {
        if (a.seq >= seq)
            break;
        if (a.state != AskedGivenUp && !a.released && a.node == node && a.devId == devId)
            return true;
    }
    return false;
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
        if (a.state == AskedGivenUp && !a.transfer && (!sdoLateOpen(a) || ++late > kSdoLateKept))
            asked.removeAt(i);
    }
    for (int i = 0; i < asked.size(); ++i) {
        const Asked a = asked.at(i);
        // The transfer times its own tries (sdoTransferStep).
        if (a.state == AskedGivenUp || a.transfer)
            continue;
        if (a.released ? getElapsedMs(a.sentMs) <= sdoTimeoutMs(a.index, a.read, true)
                       : sdoOwesEarlier(a.devId, a.node, a.seq)
                             || getElapsedMs(sdoOwedFrom(a.devId, a.node, a.sentMs))
                                    <= sdoTimeoutMs(a.index, a.read, true))
            continue;
        // The requests behind are timed from here; a request set free held
        // none of them.
        if (!a.released)
            sdoNodeHeard(a.devId, a.node);
        if (a.state == AskedStale) {
            // The node dropped that try (it was busy): nothing to tell.
            asked.removeAt(i--);
            continue;
        }
        // The node did not answer in time: the request is given up, and the
        // requests behind it are timed from here, not from their sends.
        // The node may still carry it out and answer late: an answer of the
        // object coming within the request's own time-out from here is
        // that late one (sdoPendingPick); after that the request is over.
        asked[i].state = AskedGivenUp;
        asked[i].expiredMs = getSteadyMs();
        sdoAbortSend(a.adapter, a.devId, a.node, a.index, a.subIndex, QUserCANopenFrame::kAbortTimeout,
                     a.read ? QStringLiteral("read not answered") : QStringLiteral("write not answered"));
        // A node that has answered nothing of ours since the request went
        // out may not be there at all: the rest of the action then waits
        // once more, all of it together from here, and holds nothing
        // behind it (the next action's requests are timed at once).
        const bool silent = answeredMs.value(qMakePair(a.devId, int(a.node)), a.sentMs - 1) < a.sentMs;
        if (!a.released && silent) {
            for (Asked &b : asked) {
                if (b.state == AskedOpen && !b.transfer && !b.released && b.action == a.action
                    && b.node == a.node && b.devId == a.devId) {
                    b.released = true;
                    b.sentMs = getSteadyMs();
                }
            }
        }
        askedCountUpdate();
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
    // Its tries are no longer a transfer's: those given up keep their late
    // time, the rest are stale (the node may still answer them).
    for (Asked &a : asked) {
        if (!a.transfer || a.transfer != curPara)
            continue;
        a.transfer = nullptr;
        if (a.state == AskedOpen)
            a.state = AskedStale;
    }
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
    if (!curPara || sdoState == SdoIdle || responseFlag || node != curPara->nodeId)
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
    if (!curPara || sdoState == SdoIdle || responseFlag || node != curPara->nodeId)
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
    if (!curPara || sdoState == SdoIdle || node != curPara->nodeId)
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
    if (!curPara || sdoState == SdoIdle || node != curPara->nodeId)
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
        {
            // Every try is kept: an answer to any of them answers the object.
            Asked a;
            a.node = curPara->nodeId;
            a.index = uint16_t(obj->index);
            a.subIndex = uint16_t(obj->subIndex);
            a.read = obj->isRead;
            a.value = obj->curValue;
            a.len = uint32_t(obj->dataTypeSize());
            a.sentMs = sentAtMs;
            a.seq = trySeq;
            a.rowsNode = curPara->rowsNode;
            a.devId = curPara->devId;
            a.adapter = curPara->adapter;
            a.transfer = curPara;
            a.pos = curPara->sdoPos;
            asked.append(a);
        }
        // The node owes earlier answers: it may be busy, and a node without
        // a queue drops what comes meanwhile.
        tryHeld = sdoOwesEarlier(curPara->devId, curPara->nodeId, trySeq);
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
                // from here, and the node's late answer to it still answers
                // the object (sdoPendingPick). A try that went out while
                // the node was busy with earlier requests, and answered
                // one of them since, may have been dropped unseen: it is
                // sent again without counting.
                if (tryHeld
                    && answeredMs.value(qMakePair(curPara->devId, int(curPara->nodeId)), sentAtMs) > sentAtMs)
                    ++triesLeft;
                tryHeld = false;
                sdoNodeHeard(curPara->devId, curPara->nodeId);
                sdoTryGivenUp();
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
