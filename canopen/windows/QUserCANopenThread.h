#pragma once
// The CANopen window's request thread. The window posts request records into
// a blocking queue; the thread loads EDS files and projects, saves projects,
// sends paced frame lists and runs the SDO client (expedited transfers, one
// object at a time, three tries of 200 ms each) against the received frames
// the window hands it. It answers with two queued signals: progressNotice
// when a request is taken (phase 0) and when it is finished (phase 1), and
// dictObjValueChangeNotice for every SDO answer to a request of this client
// (see canMsgRecHandle).
//
// Ownership: a posted asynchronous request record belongs to the thread,
// which deletes it after its finish notice; its parameter record goes back
// to the window with that notice and the window frees it. The stop request
// carries a semaphore and lives on its poster's stack.

#include "canopen/QUserCANopenFrame.h"
#include "canopen/QUserCia402.h"
#include "canopen/QUserDictObj.h"
#include "core/QUserCanMsg.h"
#include "core/QUserFileSave.h"
#include "core/QUserMsgQueue.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <cstdint>

class QSemaphore;
class QUserCANopenPrj;
class QUserCANopenThread;
class QUserDeviceAdapter;
class QUserEdsParser;
class QUserLoadingDialog;

// The parameter record of every request but stop.
struct QUserCANopenReqPara
{
    // What the window does with the notices: the request type for 0-3, 5
    // (listen-list transfer) and 6; 7 PDO settings download, 8 PDO settings
    // upload and 9 the drive state read before a CiA 402 position move (all
    // SDO transfers, request type 5).
    int kind = 0;
    // The SDO server a transfer asks (type 5).
    uint8_t nodeId = 0;
    // The node whose values the listen rows held when the request was
    // posted (the Node-ID field's then; -1 none): an answer to the request
    // reaches the rows only when it is that node's, whatever the field
    // says by the time it comes. The thread hands it back with every answer
    // (dictObjValueChangeNotice), also for a frame sent once (type 6,
    // direction 1) or a frame list (type 0).
    int rowsNode = -1;
    QString devId;
    QUserDeviceAdapter *adapter = nullptr;   // not owned
    QVector<QUserCanMsg> frames;
    int paceMs = 0;
    QUserEdsParser *parser = nullptr;        // the window's own parser, not owned
    QString filePath;
    QString edsPath;
    QUserCANopenPrj *project = nullptr;      // owned
    QVector<QUserDictObj> *listenList = nullptr; // owned
    QVector<QUserDictObj> *rxPdoList = nullptr;  // owned
    QVector<QUserDictObj> *txPdoList = nullptr;  // owned
    QVector<QUserDictObj> *sdoList = nullptr;    // owned; uploads write their values here
    int sdoPos = 0;
    // Type 6: a copy of a frame of the channel: received (direction 0), or
    // sent by the window itself (direction 1), whose SDO request is then
    // one of the client's (see canMsgSentHandle).
    QUserCanMsg rxFrame;
    int result = 0;
    uint32_t abortCode = 0;                  // result SdoAborted: the code the node sent;
                                             // SdoLengthRefused: the code sent to the node
    QUserFileSave::Failure saveFailure;      // a failed project save: what the save path said
    QUserCia402Move cia402Move;              // kind 9: the move to start once the state is read
    QUserCANopenThread *thread = nullptr;
    QUserLoadingDialog *waitDialog = nullptr; // owned by the window while the request runs

    QUserCANopenReqPara() = default;
    // Frees what the record owns: project, the four lists and the waiting
    // dialog. The parser is never the record's.
    ~QUserCANopenReqPara();
    QUserCANopenReqPara(const QUserCANopenReqPara &) = delete;
    QUserCANopenReqPara &operator=(const QUserCANopenReqPara &) = delete;
};

struct QUserCANopenReq
{
    QSemaphore *semaphore = nullptr; // null: asynchronous, deleted by the thread
    int type = 0;
    QUserCANopenReqPara *param = nullptr;
    int result = 0;
    bool done = false;
};

class QUserCANopenThread : public QThread
{
    Q_OBJECT
public:
    enum ReqType {
        ReqMsgListSend = 0,
        ReqEdsFileLoad = 1,
        ReqPrjLoad = 2,
        ReqPrjSave = 3,
        ReqStop = 4,
        ReqSdoTransfer = 5,
        ReqCanMsgRec = 6,
    };
    // Kinds beyond the request types (see QUserCANopenReqPara::kind).
    enum ReqKind { KindPdoDownload = 7, KindPdoUpload = 8, KindCia402PosStart = 9 };
    enum Result {
        ResultOk = 0,
        ResultLoadFail = 2,
        ResultSaveFail = 5,
        ResultSdoTimeout = 6,
        ResultSdoAborted = 7,   // the node aborted the transfer (abortCode)
        ResultSdoRefused = 8,   // the object cannot be sent by expedited SDO
        ResultSdoLengthRefused = 9, // the answer did not fit its object; aborted with abortCode
    };
    enum SdoState { SdoIdle = 0, SdoSend = 1, SdoWait = 2 };

    static constexpr int kSdoTries = 3;
    static constexpr int kSdoTimeoutMs = 200;
    // A request sent once (by hand, or in a frame list) waits as long for
    // its answer as the client waits for an object of a transfer in all,
    // counted only while the node owes it that answer (see sdoAskedExpire).
    static constexpr int kSdoAskedTimeoutMs = kSdoTries * kSdoTimeoutMs;
    // Storing or restoring the parameters (a write of 0x1010 or 0x1011)
    // takes a drive seconds: such a write waits this long for its
    // confirmation, sent once or as a try of a transfer.
    static constexpr int kSdoStoreTimeoutMs = 5000;
    // Requests given up that are kept for a late answer, at most (the
    // oldest go first); each is kept no longer than a request sent once
    // waits (kSdoAskedTimeoutMs) from its expiry in any case (sdoLateOpen).
    static constexpr int kSdoLateKept = 64;
    // The time a request waits for its answer (counted only while the node
    // owes it, see sdoAskedExpire): a try of a transfer, or a request sent
    // once. The one place that says how long any request waits.
    static int sdoTimeoutMs(uint16_t index, bool isRead, bool sentOnce);
    // The abort a segmented upload answer gets: CiA 301 "unsupported access
    // to an object". The answer itself is valid (so not "command specifier
    // not valid or unknown"), and nothing mismatches a data type's length
    // (the 0x0607001x codes): this client carries out expedited transfers
    // only, and segments are the only access the object offers.
    static constexpr uint32_t kSegmentedAbortCode = QUserCANopenFrame::kAbortUnsupportedAccess;

    explicit QUserCANopenThread(QObject *parent = nullptr);
    // Stops the loop (as stop() does) and waits until run() has returned;
    // then frees the request records still queued or in progress (their
    // parameter records stay with whoever posted them).
    ~QUserCANopenThread() override;

    // Queues a request; one with a semaphore is waited for.
    bool reqPost(QUserCANopenReq *req);
    // Posts a stop request and waits for its acknowledgement, then for the
    // loop to end. Nothing when the thread does not run.
    void stop();

    // One take-and-dispatch pass of the loop (tests drive the thread without
    // starting it this way).
    bool reqProcessOne();
    // Gives the finish notice of the oldest finished request, if any;
    // whether there was one.
    bool reqFinishNotice();

    void msgListSend(QUserCANopenReqPara *p);
    void edsFileLoad(QUserCANopenReqPara *p);
    void prjLoad(QUserCANopenReqPara *p);
    void prjSave(QUserCANopenReqPara *p);
    // An SDO answer is matched to the node that sent it (its COB-ID, 0x580
    // + id, on the channel it came on) and to the request of ours it
    // answers (sdoPendingPick): a request the client sent once (the panels,
    // frame lists) or any try of the transfer's object in flight. Such an
    // answer is a value, announced with its node, and its request is
    // finished. An answer that belongs to a request given up is that
    // one's late answer: never a newer request's; announced as the given-up
    // request's (the node holds what it wrote, or the value read) where no
    // newer request of the object is open. One to a try of an object
    // already answered is no news. Any other answer (another node's, another
    // object's, the other direction's, another channel's, another
    // client's) changes nothing and restarts no wait (sdoNodeHeard). A
    // node's abort ends the request of ours it belongs to.
    void canMsgRecHandle(QUserCANopenReqPara *p);
    // A frame the window sent on the channel itself (the CiA 301 panel, the
    // quick operations): an SDO upload or expedited download request in it
    // is an open request of the client until its answer, the node's abort,
    // the client's own abort of it (also sent by hand), or its time-out
    // (kSdoAskedTimeoutMs), at which the client aborts it at the node with
    // QUserCANopenFrame::kAbortTimeout. Any other frame is nothing here.
    void canMsgSentHandle(QUserCANopenReqPara *p);

    void sdoTransferStart(QUserCANopenReq *req, QUserCANopenReqPara *p);
    QUserCANopenReq *sdoTransferFinish(int result);
    // value: the answer's; an unsized upload answer leaves it cut to the
    // size of the object in flight.
    bool sdoResponseMatch(uint8_t node, bool isWrite, uint16_t index, uint16_t subIndex, uint32_t &value,
                          bool sized = true);
    bool sdoAbortMatch(uint8_t node, uint16_t index, uint16_t subIndex, uint32_t abortCode);
    // An upload answer to the read in flight whose length does not fit the
    // object (QUserCANopenFrame::sdoUploadLengthAbort): the node's transfer
    // is aborted with the code that says so, and the list ends with
    // ResultSdoLengthRefused and that code. False (nothing done) for any
    // other answer.
    bool sdoLengthRefuse(uint8_t node, uint16_t index, uint16_t subIndex, uint32_t len, bool sized);
    // A segmented upload answer to the read in flight: the node's transfer
    // is aborted (kSegmentedAbortCode) and the list ends refused (the
    // object cannot be read with an expedited transfer).
    bool sdoSegmentedMatch(uint8_t node, uint16_t index, uint16_t subIndex);
    int sdoStateUpdate();
    // Aborts, and forgets, every request sent once that waited past its
    // time-out (sdoTransferStep does this first, every turn). A node answers
    // the requests sent to it one after the other, in the order they went
    // out (a frame list sends its requests without waiting for answers, a
    // transfer's try may go out between them): a request is timed only
    // while the node owes it its answer, that is while no earlier request
    // to the node on the channel (sent once, or a transfer's try) is open,
    // and from the latest of its send, the node's last answer on the
    // channel (to a request of ours, sdoNodeHeard) and the last expiry of a
    // request to it. A node that answers in order, each
    // answer within the time-out of the one before, gets no abort; one that
    // never answers gets one abort per request, one time-out apart. The
    // same holds for the try of a transfer (sdoTransferStep). A request
    // that runs out while the node has answered nothing of ours since it
    // went out sets the open requests of its action (the frame list it
    // came in) free: they wait one time-out more, together from then, and
    // no longer hold the requests behind them, so a node that is not
    // there costs the next action one wait, not one per request. A try
    // of an object already answered (stale) is timed the same way, and
    // forgotten without an abort when it runs out.
    void sdoAskedExpire();
    void sdoStateSet(int state) { sdoState = state; }
    // One step of the SDO client: expired single requests first, then the
    // transfer in flight. A transfer whose object is never answered (all
    // its tries timed out) is aborted at the node with
    // QUserCANopenFrame::kAbortTimeout, so that a late answer finds no open
    // request.
    int sdoTransferStep();

    int queuedCount() const { return queue.size(); }
    // Requests sent once that wait for their answer (readable from any
    // thread).
    int sdoAskedCount() const { return askedCount.load(); }
    bool sdoBusy() const { return curPara != nullptr; }

signals:
    void progressNotice(void *param, int phase, int value);
    // sizeIndicated: the bytes an upload answer said it carries (1-4); 0 when
    // it left the size to the object (0x42) and was not the answer to the
    // transfer in flight (which comes cut to its object's size, with that
    // size). An answer to the read in flight whose length does not fit the
    // object is not announced, nor is any answer that answers no open
    // request. node: the node that answered. A download confirmation
    // carries the value its request wrote (value, sizeIndicated its bytes).
    // transfer: the parameter record of the transfer the answer belongs to
    // (it asked node), null for the answer to a request sent once. The
    // record is the poster's again only after its finish notice, which
    // comes after every notice of its answers.
    // rowsNode: the request's (QUserCANopenReqPara::rowsNode).
    void dictObjValueChangeNotice(quint32 index, quint32 subIndex, bool isWrite, quint32 value, quint32 sizeIndicated,
                                  quint32 node, void *transfer, int rowsNode);

protected:
    void run() override;

private:
    struct Asked;
    void dispatch(QUserCANopenReq *req);
    // The client's abort of the node's side of a transfer (CiA 301 abort
    // transfer on 0x600 + node, with code) sent on the device given, and
    // its debug line, which says why; a send the device refuses is logged
    // as well. Every abort the client sends goes out here.
    void sdoAbortSend(QUserDeviceAdapter *adapter, const QString &devId, uint8_t node, uint16_t index,
                      uint16_t subIndex, uint32_t code, const QString &why);
    // Takes an SDO request of this client sent once into the open requests
    // (an abort in it ends the open requests it names).
    // action: the user's action the frame belongs to (sdoActionNew).
    void sdoAsk(const QUserCanMsg &frame, const QString &devId, QUserDeviceAdapter *adapter, int rowsNode,
                uint64_t action);
    uint64_t sdoActionNew() { return ++actionSeq; }
    // The request of ours an answer from node on devId for the object
    // belongs to, or -1. byDirection: read says the answer's direction
    // (an upload answers a read); an abort names none. The node answers
    // in the order the requests reached it, so the answer is the oldest
    // one's that may still get it: a request open (sent once and waiting,
    // or any try of the transfer's object in flight), one given up that
    // is still within its late time, or a try of an object already
    // answered (stale). Where that oldest is one given up or stale, an
    // upload answer goes to a newer open read all the same (the value is
    // the node's either way); a confirmation or an abort is the old one's
    // late answer, and the newer request keeps waiting for its own: a
    // late answer never confirms a newer write. The one place that says
    // which request an answer answers.
    int sdoPendingPick(const QString &devId, uint8_t node, uint16_t index, uint16_t subIndex, bool byDirection,
                       bool read) const;
    // Record i is a try of the object in flight of the running transfer.
    bool sdoIsLiveTry(int i) const;
    // Record i waits for its answer: sent once and open, or a try of the
    // object in flight (whichever try).
    bool sdoIsOpen(int i) const;
    // A request of ours for the object waits for its answer.
    bool sdoObjectOpen(const QString &devId, uint8_t node, uint16_t index, uint16_t subIndex) const;
    // The node answered record i, a request of ours: the record is taken
    // out and returned (its transfer null unless it is a try of the object
    // in flight). The node answers in order, so requests to it sent before
    // that were given up or stale are over; the node is heard.
    Asked sdoAnswered(int i);
    // Every other try of the running transfer is stale now: its object is
    // done (or the transfer over); the node may still answer them.
    void sdoTriesStale();
    // The answer to a request sent once, announced.
    void sdoAskedAnnounce(const Asked &a, bool isWrite, uint32_t value, uint32_t len, bool sized);
    // Forgets open request i.
    void sdoAskedEnd(int i);
    void askedCountUpdate();
    // The transfer's try in flight ran out: it is kept as a try given up,
    // whose answer, coming late, still answers the object in flight.
    void sdoTryGivenUp();
    // The node on devId answered a request of this client (a value, a
    // confirmation, an abort, the late answer to a request given up), or a
    // request to it expired: the time of the next request it owes runs
    // from now (sdoAskedExpire). Nothing else restarts that time: the
    // node's answers to another client, its heartbeats and emergencies
    // say nothing about ours. So every request's wait ends within a bound
    // fixed at its send: its own time-out, plus, for each request to the
    // node open before it, that one's time-out and its late time.
    void sdoNodeHeard(const QString &devId, uint8_t node);
    // Whether the node on devId owes the answer to a request sent before
    // the one sent as seq (open, sent once or the transfer's try, or a
    // stale try).
    bool sdoOwesEarlier(const QString &devId, uint8_t node, uint64_t seq) const;
    // When the time of a request sent at sentMs runs from: the later of its
    // send and the node's last answer or expiry.
    int64_t sdoOwedFrom(const QString &devId, uint8_t node, int64_t sentMs) const;

    // An SDO request of ours, sent once or as a try of a transfer, that may
    // still get its answer.
    enum AskedState {
        AskedOpen,    // waiting for its answer
        AskedGivenUp, // ran out (aborted, or a try sent again); kept a while for its late answer
        AskedStale,   // a try of an object already answered (or of a transfer ended): the node owes it
    };
    struct Asked
    {
        uint8_t node = 0;
        uint16_t index = 0;
        uint16_t subIndex = 0;
        bool read = true;
        uint32_t value = 0; // a download's value
        uint32_t len = 0;   // and its bytes
        int64_t sentMs = 0; // steady clock (getSteadyMs)
        uint64_t seq = 0;   // order of sends (sdoSeq)
        int rowsNode = -1;  // see QUserCANopenReqPara::rowsNode
        int state = AskedOpen;
        int64_t expiredMs = 0; // steady clock: given up then
        // A try of a transfer: its parameter record and the object's place
        // in the list; null once the object is done (the try is stale or
        // given up, no longer the transfer's).
        const QUserCANopenReqPara *transfer = nullptr;
        int pos = -1;
        uint64_t action = 0; // the user's action it came in (sdoActionNew)
        // Another request of its action ran out while the node answered
        // nothing: timed from then (sentMs), holding nothing behind it.
        bool released = false;
        QString devId;
        QUserDeviceAdapter *adapter = nullptr;
    };
    // A request given up may still get its late answer (no more than a
    // request sent once waits has passed since its expiry).
    static bool sdoLateOpen(const Asked &a);

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> stopPending{false}; // stop() was called: frame lists end early
    QUserMsgQueue queue;
    QList<QUserCANopenReq *> inProgress;
    QList<QUserCANopenReq *> sdoPending; // SDO lists waiting for the running one (also in inProgress)
    QUserCANopenReq *curReq = nullptr;
    QUserCANopenReqPara *curPara = nullptr;
    bool responseFlag = false;
    int seenState = SdoIdle;
    int sdoState = SdoIdle;
    int triesLeft = 0;
    int64_t sentAtMs = 0; // the transfer's try, on the steady clock
    uint64_t trySeq = 0;  // and its place in the order of sends
    uint64_t sdoSeq = 0;  // the last request sent (once or a try)
    // Per channel and node: the steady time of its last answer, or of the
    // last expiry of a request to it, whichever is later.
    QHash<QPair<QString, int>, int64_t> heardMs;
    // Per channel and node: the steady time of its last answer to a request
    // of ours (a late one too).
    QHash<QPair<QString, int>, int64_t> answeredMs;
    // Per channel and node: the request of ours it answered last (sdoSeq).
    QHash<QPair<QString, int>, uint64_t> lastAnsweredSeq;
    uint64_t actionSeq = 0;
    bool tryHeld = false; // the try in flight went out while the node owed earlier answers
    QList<Asked> asked; // oldest first
    std::atomic<int> askedCount{0};
    QUserCANopenFrame codec;
};
