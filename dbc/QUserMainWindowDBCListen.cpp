// The DBC analysis window: the listened messages (mirrored in the analysis
// handle), the listen list with its per-message index, the operations that
// change them, the project files, and the decoding of received frames.
#include "dbc/QUserMainWindowDBC.h"

#include "core/QUserFileSave.h"
#include "dbc/DbcLibText.h"
#include "dbc/DbcPrjFile.h"
#include "dbc/DbcRecord.h"
#include "dbc/DbcSignalPage.h"
#include "dbc/QKemsigLib.h"
#include "dbc/QUserTableModelDBC.h"
#include "widgets/QUserPrompt.h"
#include "widgets/QUserTableView.h"
#include "widgets/QUserTreeWidget.h"

#include <QDataStream>
#include <QDebug>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void logLine(const QString &text) { qDebug().noquote() << text; }

// The message name of a tree item text: the text before its first blank.
QString msgNameOf(const QString &text)
{
    const int blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

} // namespace

// ---- listened messages --------------------------------------------------------------------

void QUserMainWindowDBC::listenMsgInsert(const QUserDbcMsg &msg)
{
    // Adds a message to the listened map by name and mirrors it into the decode handle. A name
    // already present is refused, leaving the map and the handle as they are. The bindings are
    // dropped because each one caches whether its message is listened.
    logLine(QStringLiteral("Listen Msg<%1> Insert...").arg(msg.strName));
    if (listenMsgMap.contains(msg.strName)) {
        logLine(QStringLiteral("WARNING:Listen Msg Insert Fail,Already Exist..."));
        return;
    }
    listenMsgMap.insert(msg.strName, msg);
    decodeBindingsReset();
    if (!decodeHandle)
        return;
    std::unique_ptr<DbcMessage> rec(new DbcMessage);
    // The record is zeroed before DbcMessageRecord::toLib fills it, so any field toLib does not
    // set goes to the library as zero. The buffer is freed on return.
    std::memset(rec.get(), 0, sizeof(DbcMessage));
    DbcMessageRecord::toLib(msg, rec.get());
    // A return of 0 is treated as failure; the map keeps the message either way.
    if (lib->insertMessage(decodeHandle, rec.get()) == 0)
        logLine(QStringLiteral("ERROR:Listen Msg Sync DbcLib Fail,Insert Fail..."));
}

bool QUserMainWindowDBC::listenMsgDel(const QString &name)
{
    // Removes a listened message by name, and returns false for a name not in the map.
    logLine(QStringLiteral("Listen Msg<%1> Del...").arg(name));
    auto it = listenMsgMap.constFind(name);
    if (it == listenMsgMap.constEnd())
        return false;
    // The identifier is read before the entry is removed, since the iterator does not survive
    // remove().
    const quint32 id = it.value().nID;
    listenMsgMap.remove(name);
    decodeBindingsReset();
    if (decodeHandle) {
        if (lib->deleteMessage(decodeHandle, id) == 0)
            logLine(QStringLiteral("ERROR:Listen Msg Delete Fail..."));
        // kemsig removes whatever it keeps under the identifier's key, and
        // another listened message may share that key (J1939 groups of
        // different sources): bring the handle back in step with the map.
        listenMsgResync();
    }
    return true;
}

void QUserMainWindowDBC::listenMsgClear()
{
    // Empties the map and the handle together. The bindings go as well, since none of their
    // messages is listened any more.
    logLine(QStringLiteral("Listen Msg Clear..."));
    listenMsgMap.clear();
    decodeBindingsReset();
    if (decodeHandle && lib->clrMessage(decodeHandle) == 0)
        logLine(QStringLiteral("ERROR:Listen Msg Sync DbcLib Fail,Clear Fail..."));
}

void QUserMainWindowDBC::listenMsgSync()
{
    // Needs a decode handle, and then reloads the handle from the map.
    logLine(QStringLiteral("ERROR:Listen Msg Sync DbcLib..."));
    if (!decodeHandle) {
        logLine(QStringLiteral("ERROR:Kem DBC LIB is invalid..."));
        return;
    }
    listenMsgResync();
}

void QUserMainWindowDBC::listenMsgResync()
{
    // Rebuilds the handle's contents from the map: it clears the handle, then inserts each message
    // in map order.
    decodeBindingsReset();
    if (!decodeHandle)
        return;
    lib->clrMessage(decodeHandle);
    // One record is reused for every message and zeroed each time, so nothing of the previous
    // message carries into the next.
    std::unique_ptr<DbcMessage> rec(new DbcMessage);
    for (const QUserDbcMsg &msg : listenMsgMap) {
        std::memset(rec.get(), 0, sizeof(DbcMessage));
        DbcMessageRecord::toLib(msg, rec.get());
        if (lib->insertMessage(decodeHandle, rec.get()) == 0)
            logLine(QStringLiteral("ERROR:Listen Msg Insert Fail..."));
    }
}

bool QUserMainWindowDBC::listenMsgExists(const QString &name) const
{
    return listenMsgMap.contains(name);
}

bool QUserMainWindowDBC::listenMsgFind(const QString &name, QUserDbcMsg &out) const
{
    // Copies the listened message out; out is left untouched when the name is unknown.
    auto it = listenMsgMap.constFind(name);
    if (it == listenMsgMap.constEnd())
        return false;
    out = it.value();
    return true;
}

// ---- listened signals ------------------------------------------------------------------------

bool QUserMainWindowDBC::listenSignalAt(int index, QUserDbcSignal &out) const
{
    // Gives a copy of the signal at list position index, or false outside 0 to size-1.
    if (index < 0 || index >= listenSignals.size())
        return false;
    out = listenSignals.at(index);
    return true;
}

bool QUserMainWindowDBC::listenSignalFind(const QString &msgName, const QString &sigName, QUserDbcSignal &out) const
{
    // The index holds every row of the message, in list order.
    const QVector<int> rows = listenIdx.value(msgName);
    // An unknown message gives an empty vector, hence false. Rows outside the list are skipped
    // rather than read, and the first row whose name matches wins.
    for (int row : rows) {
        if (row >= 0 && row < listenSignals.size() && listenSignals.at(row).strName == sigName) {
            out = listenSignals.at(row);
            return true;
        }
    }
    return false;
}

bool QUserMainWindowDBC::listenSignalExists(const QString &msgName, const QString &sigName) const
{
    // Same lookup as listenSignalFind, but it neither copies the row vector nor fills an output.
    auto it = listenIdx.constFind(msgName);
    if (it == listenIdx.constEnd())
        return false;
    for (int row : it.value()) {
        if (row >= 0 && row < listenSignals.size() && listenSignals.at(row).strName == sigName)
            return true;
    }
    return false;
}

void QUserMainWindowDBC::listenModelSync()
{
    // Refills the table model from the whole list in list order, so model row i shows list row i.
    logLine(QStringLiteral("Listen Signal Model Sync..."));
    if (!tableModel)
        return;
    tableModel->clear();
    for (const QUserDbcSignal &s : listenSignals)
        tableModel->signalAppend(s);
}

void QUserMainWindowDBC::listenSignalColorSet(int row, const QString &color)
{
    // A row outside the list is ignored. Otherwise the colour goes to the list, then the model
    // row, then the curve.
    if (row < 0 || row >= listenSignals.size())
        return;
    QUserDbcSignal &s = listenSignals[row];
    s.color = color;
    if (tableModel)
        tableModel->signalSet(row, s);
    chartSignalColorSet(s.msgName, s.strName, color);
}

int QUserMainWindowDBC::tableRowToCacheRow(int tableRow) const
{
    // The model shows the list from windowStart() on: table row 3 with a window start of 100 is
    // list row 103. Without a model, the two rows are the same.
    return tableRow + (tableModel ? tableModel->windowStart() : 0);
}

bool QUserMainWindowDBC::dbcSignalFind(const QString &msgName, const QString &sigName, QUserDbcSignal *out) const
{
    // Looks a signal up in the loaded DBC, not in the listen list, and stamps the copy with its
    // message's identifier and name. An empty message name or a null out gives false.
    if (msgName.isEmpty() || !out)
        return false;
    const int i = loadedIndexOf(msgName); // the first message of that name
    if (i < 0)
        return false;
    const QUserDbcMsg &m = loadedMsgs.at(i);
    for (const QUserDbcSignal &s : m.vSignals) {
        if (s.strName == sigName) {
            *out = s;
            out->msgId = m.nID;
            out->msgName = m.strName;
            return true;
        }
    }
    return false;
}

int QUserMainWindowDBC::listenSignalAdd(const QString &msgName, const QString &sigName)
{
    // Returns -2 when the DBC has no such signal, -1 when the signal is listed already, and 0 once
    // it is appended to the list and the model. The DBC check comes first, so a listed signal that
    // is gone from the DBC reports -2.
    QUserDbcSignal sig;
    if (!dbcSignalFind(msgName, sigName, &sig))
        return -2;
    if (listenSignalExists(msgName, sigName))
        return -1;
    sig.msgName = msgName;
    // Each channel is 0 to 255 from rand(), stored as the text "r,g,b", e.g. "12,200,7".
    const int r = std::rand() % 256;
    const int g = std::rand() % 256;
    const int b = std::rand() % 256;
    sig.color = QStringLiteral("%1,%2,%3").arg(r).arg(g).arg(b);
    listenSignalInsert(sig);
    if (tableModel)
        tableModel->signalAppend(sig);
    return 0;
}

int QUserMainWindowDBC::listenMessageAdd(const QString &msgName)
{
    // Adds every signal of a loaded message. Returns -2 for an empty or unknown name, and -1 only
    // when every signal was listed already. A message with no signals also gets -1, since 0 of 0
    // matches. Otherwise it returns 0: 3 signals with 2 listed gives 0 and adds the third.
    if (msgName.isEmpty())
        return -2;
    const int index = loadedIndexOf(msgName);
    if (index < 0)
        return -2;
    const QUserDbcMsg *msg = &loadedMsgs.at(index);
    int already = 0;
    const QVector<QUserDbcSignal> sigs = msg->vSignals; // the loop may not outlive a change of the list
    for (const QUserDbcSignal &s : sigs) {
        // Only -1 results are counted; a signal that listenSignalAdd cannot find is neither added
        // nor counted.
        if (listenSignalAdd(msgName, s.strName) == -1)
            ++already;
    }
    return already == sigs.size() ? -1 : 0;
}

bool QUserMainWindowDBC::listenSignalInsert(const QUserDbcSignal &sig)
{
    // Appends a signal and listens to its message if the loaded DBC has it; the method returns
    // true in every case.
    logLine(QStringLiteral("Listen Signal<%1> Insert...").arg(sig.strName));
    // The index entry takes the row the signal is about to get, which is the list size before the
    // append: with 4 signals listed, the new one is row 4.
    listenIdx[sig.msgName].append(listenSignals.size());
    listenSignals.append(sig);
    decodeBindingsReset();
    // A signal with no message name, or whose message is not in the loaded DBC, is listed without
    // a listened message.
    if (sig.msgName.isEmpty() || loadedIndexOf(sig.msgName) < 0)
        return true;
    if (listenMsgMap.contains(sig.msgName)) {
        // Listened already: stays as it is (no copy of the message needed).
        logLine(QStringLiteral("Listen Msg<%1> Insert...").arg(sig.msgName));
        logLine(QStringLiteral("WARNING:Listen Msg Insert Fail,Already Exist..."));
        return true;
    }
    listenMsgInsert(loadedMsgs.at(loadedIndexOf(sig.msgName)));
    return true;
}

void QUserMainWindowDBC::listenIndexRebuild()
{
    // Recomputes the index from the list after a removal or reorder has shifted the rows. The
    // bindings hold row numbers, so they are dropped as well.
    listenIdx.clear();
    for (int i = 0; i < listenSignals.size(); ++i)
        listenIdx[listenSignals.at(i).msgName].append(i);
    decodeBindingsReset();
}

void QUserMainWindowDBC::listenSignalDelete(int row)
{
    logLine(QStringLiteral("Listen Signal<row:%1> Delete...").arg(row));
    // Removes the curve, then the model row, then the list row, and then rebuilds the index, since
    // every row after it moves down by one.
    if (row < 0 || row >= listenSignals.size())
        return;
    logLine(QStringLiteral("删除信号:row:%1...").arg(row));
    const QString msgName = listenSignals.at(row).msgName;
    chartSignalDel(msgName, listenSignals.at(row).strName);
    if (tableModel)
        tableModel->signalRemove(row);
    listenSignals.remove(row);
    listenIndexRebuild();
    // The message stays listened while any other row still names it, so only the removal of its
    // last signal takes it out of the map and the handle.
    for (const QUserDbcSignal &s : listenSignals) {
        if (s.msgName == msgName)
            return;
    }
    listenMsgDel(msgName);
}

bool QUserMainWindowDBC::listenSignalClear()
{
    // Clears the list, the index, the listened messages, the curves and the table; always returns
    // true.
    logLine(QStringLiteral("Listen Signal Clr..."));
    listenSignals.clear();
    listenIndexRebuild();
    listenMsgClear();
    chartSeriesClearAll();
    if (tableModel)
        tableModel->clear();
    return true;
}

bool QUserMainWindowDBC::listenSignalChartEnable(int row, bool enable)
{
    // Turns a row's curve on or off. Returns false only for a row outside the list, and true
    // without doing anything when the state already matches.
    if (row < 0 || row >= listenSignals.size())
        return false;
    QUserDbcSignal &s = listenSignals[row];
    if ((s.chartEnable != 0) == enable)
        return true;
    s.chartEnable = enable ? 1 : 0;
    if (tableModel)
        tableModel->chartEnableSet(row, enable);
    if (!enable)
        chartSignalDel(s.msgName, s.strName);
    else
        chartSignalAdd(&listenSignals.at(row));
    return true;
}

void QUserMainWindowDBC::listenSignalChartSync()
{
    logLine(QStringLiteral("Listen Signal Chart Sync..."));
    // Resets the X axis when a chart view exists and fits the Y axis, then adds a curve for every
    // row whose chartEnable is set.
    if (chartViewWidget)
        chartAxisXReset();
    chartAxisYFit();
    for (const QUserDbcSignal &s : listenSignals) {
        if (s.chartEnable)
            chartSignalAdd(&s);
    }
}

// ---- slots of the tree, the drop and the listen table -------------------------------------------

void QUserMainWindowDBC::treeItemNames(QTreeWidgetItem *item, QString &msgName, QString &sigName) const
{
    // Top-level items are messages (also one without signals), their
    // children signals.
    if (item->parent()) {
        msgName = msgNameOf(item->parent()->text(0));
        sigName = item->text(0);
    } else {
        msgName = msgNameOf(item->text(0));
        sigName.clear();
    }
}

void QUserMainWindowDBC::signalAddResultShow(int r)
{
    // Turns a result of listenSignalAdd or listenMessageAdd into a warning: -2 means not found and
    // -1 means already listed. A 0 or any other value shows nothing.
    if (r == -2)
        QUserMessageBox::msgWarning(this, tr("提示"), tr("信号不存在!!!"));
    else if (r == -1)
        QUserMessageBox::msgWarning(this, tr("提示"), tr("信号已存在!!!"));
}

void QUserMainWindowDBC::soltTreeWidgetPopMenueActAdd()
{
    if (!treeWidget)
        return;
    if (loadedMsgs.isEmpty()) {
        logLine(QStringLiteral("ERROR:Msg List Is Empty..."));
        return;
    }
    QTreeWidgetItem *item = treeWidget->currentItem();
    if (!item)
        return;
    QString msgName, sigName;
    treeItemNames(item, msgName, sigName);
    int r;
    // A child item adds one signal. A top-level item adds all signals of its message, and a
    // message found with no signals reports -2 instead of the -1 that listenMessageAdd would give
    // it.
    if (item->parent()) {
        logLine(QStringLiteral("添加信号到监听列表..."));
        r = listenSignalAdd(msgName, sigName);
    } else {
        logLine(QStringLiteral("添加消息的所有信号到监听列表..."));
        QUserDbcMsg msg;
        // A message without signals has nothing to listen to.
        if (msgFindByName(msgName, msg) && msg.vSignals.isEmpty())
            r = -2;
        else
            r = listenMessageAdd(msgName);
    }
    signalAddResultShow(r);
}

void QUserMainWindowDBC::soltTreeWidgetPopMenueActAddAll()
{
    logLine(QStringLiteral("添加DBC文件所有信号到监听列表..."));
    // Asks first; only a reply of 1 goes on.
    if (QUserMessageBox::msgQuestionEx(this, tr("提示"), tr("是否添加所有信号?")) != 1)
        return;
    if (!treeWidget)
        return;
    if (loadedMsgs.isEmpty()) {
        logLine(QStringLiteral("ERROR:Msg List Is Empty..."));
        return;
    }
    // The loop runs over a copy of the loaded messages. Per-message results are not shown, and the
    // success tip appears once the loop ends.
    const QVector<QUserDbcMsg> msgs = loadedMsgs;
    for (const QUserDbcMsg &m : msgs)
        listenMessageAdd(m.strName);
    msgBox.tipSuccess(this, tr("操作完成!"), 500);
}

void QUserMainWindowDBC::slotTabViewDropEvent(QString parentText, QString itemText)
{
    int r;
    // A drop carries the parent's text for a signal and an empty parent for a message; both then
    // take the same path as the tree menu's add.
    if (!parentText.isEmpty()) {
        r = listenSignalAdd(msgNameOf(parentText), itemText);
    } else {
        const QString msgName = msgNameOf(itemText);
        QUserDbcMsg msg;
        if (msgFindByName(msgName, msg) && msg.vSignals.isEmpty())
            r = -2;
        else
            r = listenMessageAdd(msgName);
    }
    signalAddResultShow(r);
}

void QUserMainWindowDBC::soltTableViewSignalItemClick(const QModelIndex &index)
{
    // Reacts only to clicks in the chart column. The check state read after the click turns the
    // curve of the matching list row on or off, and a missing item counts as unchecked.
    if (index.column() != QUserTableModelDBC::ColChart || index.row() < 0 || !index.model() || !tableModel)
        return;
    QStandardItem *item = tableModel->item(index.row(), QUserTableModelDBC::ColChart);
    const int state = item ? item->data(Qt::CheckStateRole).toInt() : 0;
    listenSignalChartEnable(tableRowToCacheRow(index.row()), state == Qt::Checked);
}

void QUserMainWindowDBC::soltListenSigListPopMenue(const QPoint &pos)
{
    if (!tableView || !listenMenuPop) {
        logLine(QStringLiteral("ERROR: Listen Sig List PopMenu Not Ready..."));
        return;
    }
    // The index under the cursor is kept for the menu actions, which read menuIndex later rather
    // than the cursor.
    menuIndex = tableView->indexAt(pos);
    listenMenuPop->popup(QCursor::pos());
}

void QUserMainWindowDBC::soltListenSigListPopMenueActUp()
{
    // Moves the menu's row one place up in the list and the model together. List row 0 and lists
    // of one row are left alone, and the index is rebuilt since both rows changed place.
    if (!tableModel || tableModel->cacheCount() <= 1)
        return;
    if (menuIndex.row() < 0 || menuIndex.column() < 0 || !menuIndex.model())
        return;
    const int r = tableRowToCacheRow(menuIndex.row());
    if (r <= 0 || r >= listenSignals.size())
        return;
    std::swap(listenSignals[r - 1], listenSignals[r]);
    tableModel->signalSwap(r - 1, r);
    listenIndexRebuild();
}

void QUserMainWindowDBC::soltListenSigListPopMenueActDown()
{
    if (!tableModel || tableModel->cacheCount() <= 1)
        return;
    if (menuIndex.row() < 0 || menuIndex.column() < 0 || !menuIndex.model())
        return;
    const int r = tableRowToCacheRow(menuIndex.row());
    // The last row cannot move down: both the model cache and the list bound r + 1.
    if (r < 0 || r + 1 >= tableModel->cacheCount() || r + 1 >= listenSignals.size())
        return;
    std::swap(listenSignals[r], listenSignals[r + 1]);
    tableModel->signalSwap(r, r + 1);
    listenIndexRebuild();
}

void QUserMainWindowDBC::soltListenSigListPopMenueActDel()
{
    if (!tableModel || tableModel->cacheCount() <= 0)
        return;
    const int r = tableRowToCacheRow(menuIndex.row());
    if (menuIndex.row() < 0 || r < 0 || r >= tableModel->cacheCount())
        return;
    // The row is deleted only on a reply of 1 to the question.
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("是否删除该信号?")) != 1)
        return;
    listenSignalDelete(r);
}

void QUserMainWindowDBC::soltListenSigListPopMenueActClr()
{
    if (!tableModel || tableModel->cacheCount() <= 0)
        return;
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("是否删除所有信号?")) != 1)
        return;
    listenSignalClear();
}

// ---- project files ----------------------------------------------------------------------------

QByteArray QUserMainWindowDBC::listenState() const
{
    // The decoded values change with every frame: they are no edit.
    QByteArray state;
    // An empty list gives an empty array, which editsUnsaved never counts as unsaved.
    if (listenSignals.isEmpty())
        return state;
    QDataStream out(&state, QIODevice::WriteOnly);
    // Each row writes its message name, signal name, colour and chart flag in list order, so a
    // reorder also counts as a change.
    for (const QUserDbcSignal &sig : listenSignals)
        out << sig.msgName << sig.strName << sig.color << sig.chartEnable;
    return state;
}

bool QUserMainWindowDBC::editsUnsaved() const
{
    const QByteArray now = listenState();
    // The list counts as unsaved when it is not empty and its state differs from the one kept at
    // the last save or load.
    return !now.isEmpty() && now != savedListen;
}

void QUserMainWindowDBC::slotDbcPrjSave()
{
    const QString path =
        QUserPrompt::instance()->getSaveFileName(this, tr("保存"), QStringLiteral("../"), QStringLiteral("PRJ File(*.prj);"));
    // An empty path, as from a cancelled dialog, does nothing.
    if (path.isEmpty())
        return;
    DbcPrjFile prj;
    prj.setPrjFilePath(path);
    prj.setDbcFilePath(dbcPath);
    prj.addMessageMap(listenMsgMap);
    prj.addSignalList(listenSignals);
    if (prj.save() != DbcPrjFile::Ok) {
        // The previous file, if any, is still there (the project file
        // replaces it only when the new one is complete).
        logLine(QStringLiteral("DBC Prj File %1 Save Fail...").arg(path));
        QUserMessageBox::msgError(this, tr("错误"), QUserFileSave::failedSaveText(path, prj.saveError()));
        return;
    }
    logLine(QStringLiteral("DBC Prj File %1<msg:%2,sig:%3> Save Success...")
                .arg(path)
                .arg(listenMsgMap.size())
                .arg(listenSignals.size()));
    // Only a successful save moves the saved state and the title to the new file, so after a
    // failed save the list still counts as unsaved.
    savedListen = listenState();
    titleFile = QFileInfo(path).fileName();
    titleUpdate();
    msgBox.tipSuccess(this, tr("保存成功!"), 1000);
}

void QUserMainWindowDBC::slotDbcPrjLoad()
{
    // While a load is running, a project is refused with a short tip.
    if (loadBusy) {
        logLine(QStringLiteral("WARNING:DBC File Load Busy..."));
        msgBox.tipFail(this, tr("加载中..."), 1000);
        return;
    }
    const QString path =
        QUserPrompt::instance()->getOpenFileName(this, tr("打开工程"), QString(), QStringLiteral("PRJ File(*.prj)"));
    if (path.isEmpty())
        return;
    DbcPrjFile prj;
    if (prj.load(path) != DbcPrjFile::Ok) {
        QUserMessageBox::msgWarning(this, tr("打开工程"), tr("打开失败,文件解析错误!"));
        return;
    }
    // The file's messages are taken only when it has signals; a project with none leaves the map
    // empty.
    listenMsgMap.clear();
    if (!prj.signalList().isEmpty())
        prj.getMessageMap(listenMsgMap);
    listenSignals = prj.signalList();
    listenIndexRebuild(); // lookups by message use the index
    dbcPath = prj.dbcFilePath();
    // The curves of the list being replaced go with it.
    chartSeriesClearAll();

    // The DBC named by the project is loaded and the tree refilled before the listened messages go
    // to the handle.
    dbcFileLoad(dbcPath);
    msgTreeFill();
    logLine(QStringLiteral("DBC Prj File %1<msg:%2,sig:%3> Load Success...")
                .arg(path)
                .arg(listenMsgMap.size())
                .arg(listenSignals.size()));

    // With the DBC loaded, the map is pushed into the decode handle, the table model is refilled
    // and the curves of the enabled rows are added.
    listenMsgSync();
    listenIndexRebuild();
    listenModelSync();
    listenSignalChartSync();
    // The loaded state counts as saved, so a project just opened is not unsaved.
    savedListen = listenState();
    titleFile = QFileInfo(path).fileName();
    titleUpdate();
    msgBox.tipSuccess(this, tr("打开成功!"), 1000);
}

// ---- decoding ------------------------------------------------------------------------------------

void QUserMainWindowDBC::soltCanMsgRec(QString, QUserCanMsg msg)
{
    // This slot takes the registry's sendResultNotify, which carries the
    // senders' state reports (status 0 to 3, records that are no frames)
    // beside the frames that went out, and frames whose send failed: neither
    // was on the bus.
    if (msg.status >= MsgStatusBasicStart && msg.status <= MsgStatusAdvEnd)
        return;
    if (msg.sendFailed)
        return;
    frameDecode(msg);
}

void QUserMainWindowDBC::soltCanMsgRec(QString, QVector<QUserCanMsg> msgs)
{
    // Passes every frame of the batch to frameDecode, in order.
    for (const QUserCanMsg &m : msgs)
        frameDecode(m);
}

void QUserMainWindowDBC::frameDecode(const QUserCanMsg &msg)
{
    // Decodes one frame through the library into decodeOut and updates the listen rows of its
    // message. Nothing happens without a decode handle, and a frame with direction 1 is decoded
    // only when send analysis is enabled.
    if (!decodeHandle)
        return;
    if (msg.direction == 1 && !chart.sendDataAnalysisEnable)
        return;
    int r;
    quint32 frameId = 0;
    quint32 dataLen = 0;
    quint8 data[8] = {};
    // Protocol 0 goes to the library as a classic frame (mode 0), and any other protocol as an FD
    // frame (mode 1). The length is capped at 8 or 64 bytes. Only the first 8 data bytes are
    // copied, for the announcement check below.
    if (msg.protocol == 0) {
        KCAN_CAN_OBJ obj;
        msgToCanObj(msg, obj);
        frameId = obj.ID;
        dataLen = std::min<quint32>(obj.DataLen, 8);
        std::memcpy(data, obj.Data, sizeof data);
        r = lib->decode(decodeHandle, &obj, 0, decodeOut.get());
    } else {
        KCAN_CANFD_OBJ obj;
        msgToCanFdObj(msg, obj);
        frameId = obj.ID;
        dataLen = std::min<quint32>(obj.DataLen, 64);
        std::memcpy(data, obj.Data, sizeof data);
        r = lib->decode(decodeHandle, &obj, 1, decodeOut.get());
    }
    // A remote frame asks for data and carries none: its length code is
    // the length asked for, and its zero bytes are no signal's value.
    if (msg.remote)
        dataLen = 0;
    // Takes bits 16 to 24 of the identifier, shifted down by 8: 0x18ECFF00 gives 0xEC00, and
    // 0x18EBFF00 gives 0xEB00.
    const quint32 j1939Key = (frameId & 0x1FF0000u) >> 8;
    // An announcement is read for the bytes the frame has: one shorter than
    // eight bytes is refused by kemsig too, and its key then has no size.
    if (dbcProtocolType == 1 && j1939Key == 0xEC00 && dataLen >= 1 && (data[0] == 16 || data[0] == 32)) {
        // The announced size is bytes 1 and 2, low byte first, kept under the identifier's low 16
        // bits: bytes 0x0A, 0x00 on 0x18ECFF00 store 10 under 0xFF00. A short announcement removes
        // that key's entry instead.
        if (dataLen >= 8)
            j1939Announced.insert(quint16(frameId & 0xFFFF), quint32(data[1]) | (quint32(data[2]) << 8));
        else
            j1939Announced.remove(quint16(frameId & 0xFFFF));
    }
    // The announcement map is updated before this check, so the update holds even when the library
    // rejects the frame. A transport data frame then takes as its length the size announced under
    // its low 16 bits: 10 in the example above, or 0 without an announcement, in which case no
    // field fits.
    if (r < 0)
        return;
    // A J1939 transport data frame completes a group of up to 1792 bytes:
    // the decoded data is the group's, as many bytes as its announcement
    // gave, which may be fewer than its DBC message has.
    if (dbcProtocolType == 1 && j1939Key == 0xEB00)
        dataLen = std::min<quint32>(j1939Announced.value(quint16(frameId & 0xFFFF), 0), KDBC_J1939_MAX_BYTES);
    // Looks up, or builds on first use, the binding of the decoded message name, which maps its
    // listened rows to slots of decodeOut.
    DecodeBinding *b = decodeBindingFor(*decodeOut);
    if (!b)
        return;
    // One time stamp serves every row of this frame.
    const qint64 now = getCurrentMs();
    // Only a listened message keeps the frame; the frame-info dialog shows it.
    if (b->listened) {
        auto it = listenMsgMap.find(b->msgName);
        if (it != listenMsgMap.end())
            it.value().setFrame(msg.hostTime, msg.idText, msg.extended != 0, msg.dataText);
    }
    // The library's count is capped at KDBC_MAX_SIGNALS, so slots past the array are never read.
    const quint32 n = std::min<quint32>(decodeOut->nSignalCount, KDBC_MAX_SIGNALS);
    // The frame carries the plain signals, the switch and the page its
    // switch value selects; a field past the frame's data is not in it, nor
    // is any page where the message has no switch (its line was lost) or
    // the frame does not hold it. Rows of signals it does not carry keep
    // their last value and time.
    const int sw = DbcSignalPage::switchSlot(*decodeOut);
    const bool haveSwitch = sw >= 0 && quint32(sw) < n && DbcSignalPage::fieldFits(decodeOut->sSignals[sw], dataLen);
    // The page is the switch's raw value when the switch slot is in range and fits the frame's
    // data; otherwise there is no switch and the page is 0.
    const quint64 page = haveSwitch ? decodeOut->sSignals[sw].nRawValue : 0;
    for (const DecodeRow &row : b->rows) {
        // Rows are skipped when their slot is beyond this frame's count, when the data does not
        // reach their field, or when they are multiplexed signals off the current page.
        if (quint32(row.slot) >= n)
            continue;
        const DbcSignal &d = decodeOut->sSignals[row.slot];
        if (!DbcSignalPage::fieldFits(d, dataLen))
            continue;
        if (d.multiplexerType == KDBC_MUX_MULTIPLEXED
            && (!haveSwitch || !DbcSignalPage::onPage(d.multiplexerType, quint32(d.multiplexerValue), page)))
            continue;
        rowValueUpdate(row, now, d.nRawValue);
    }
}

QUserMainWindowDBC::DecodeBinding *QUserMainWindowDBC::decodeBindingFor(const DbcMessage &decoded)
{
    // Builds and caches, per decoded message name, the listened rows and the slot each reads in
    // the decoded record. The name is taken up to its first NUL or the end of the array, whichever
    // comes first.
    const size_t nameLen = strnlen(decoded.strName, sizeof decoded.strName);
    // fromRawData points into decoded without copying, so this key serves only the lookup; the key
    // stored at the insert below is a deep copy.
    const QByteArray key = QByteArray::fromRawData(decoded.strName, int(nameLen));
    auto it = decodeBindings.constFind(key);
    if (it != decodeBindings.constEnd())
        return it.value();

    DecodeBinding *b = new DecodeBinding;
    b->msgName = QString::fromUtf8(decoded.strName, int(nameLen));
    b->listened = listenMsgMap.contains(b->msgName);
    const QVector<int> rows = listenIdx.value(b->msgName);
    const quint32 n = std::min<quint32>(decoded.nSignalCount, KDBC_MAX_SIGNALS);
    for (int row : rows) {
        if (row < 0 || row >= listenSignals.size())
            continue;
        const QUserDbcSignal &ls = listenSignals.at(row);
        // The listen name is turned into the library's key form before the comparison, which is
        // bounded by the size of the name array.
        const QByteArray name = DbcLibText::signalNameKey(ls.strName);
        for (quint32 i = 0; i < n; ++i) {
            if (std::strncmp(decoded.sSignals[i].strName, name.constData(), sizeof decoded.sSignals[i].strName) != 0)
                continue;
            // A row gets one entry for every slot with its name. Each entry holds a zeroed library
            // definition filled from the listen row, which is used for the physical value, and the
            // row's chart entry as found at build time.
            DecodeRow r;
            r.row = row;
            r.slot = int(i);
            r.libSig = new DbcSignal;
            std::memset(r.libSig, 0, sizeof(DbcSignal));
            DbcSignalRecord::toLib(ls, r.libSig);
            r.chartEntry = chartEntryFind(ls.msgName, ls.strName);
            b->rows.append(r);
        }
    }
    decodeBindings.insert(QByteArray(decoded.strName, int(nameLen)), b);
    return b;
}

void QUserMainWindowDBC::decodeBindingsReset()
{
    // Deletes the cached bindings. Every change of the list, the index or the listened map calls
    // this, since the rows, slots and chart entries would otherwise be stale.
    qDeleteAll(decodeBindings);
    decodeBindings.clear();
}

void QUserMainWindowDBC::rowValueUpdate(const DecodeRow &r, qint64 timeMs, quint64 bits)
{
    // Writes one decoded value into row r: the time, the raw value converted by the row's sign and
    // length, and the physical value from the cached definition. It then updates the table, and
    // the curve if the row has one.
    QUserDbcSignal &ls = listenSignals[r.row];
    ls.nChartTime = timeMs;
    ls.nRawValue = DbcSignalRecord::rawFromLib(ls.isSigned != 0, ls.nLen, bits);
    ls.nPhysicalValue = lib->calcPhysicalValue(r.libSig, bits);
    if (tableModel)
        tableModel->valuesSet(r.row, timeMs, ls.nRawValue, ls.nPhysicalValue);
    if (r.chartEntry)
        chartEntryUpdate(r.chartEntry, timeMs, ls.nPhysicalValue);
}

void QUserMainWindowDBC::signalValueUpdate(QUserDbcMsg &decoded)
{
    // Copies values from a decoded QUserDbcMsg into each listened row of that message whose name
    // matches a signal the frame carries, then updates the table and the chart.
    auto idx = listenIdx.constFind(decoded.strName);
    if (idx == listenIdx.constEnd())
        return;
    const QVector<int> rows = idx.value();
    // Only what the message's frame carries: the plain signals, the switch
    // and the signals of the page it selects.
    const QVector<int> carried = DbcSignalPage::carried(decoded);
    for (int row : rows) {
        if (row < 0 || row >= listenSignals.size())
            continue;
        for (int i : carried) {
            const QUserDbcSignal &s = decoded.vSignals.at(i);
            QUserDbcSignal &ls = listenSignals[row];
            if (s.strName != ls.strName)
                continue;
            ls.nChartTime = s.nChartTime;
            if (tableModel)
                tableModel->timeSet(row, ls.nChartTime);
            ls.nRawValue = s.nRawValue;
            // The definition is built from the listen row after its raw value is set, so the
            // physical value uses this row's scaling; without a lib it is 0.0.
            DbcSignal def;
            std::memset(&def, 0, sizeof def);
            DbcSignalRecord::toLib(ls, &def);
            ls.nPhysicalValue = lib ? lib->calcPhysicalValue(&def, def.nRawValue) : 0.0;
            if (tableModel) {
                tableModel->rawValueSet(row, ls.nRawValue);
                tableModel->physicalValueSet(row, ls.nPhysicalValue);
            }
            chartSeriesUpdate(ls.msgName, ls.strName, ls.nChartTime, ls.nPhysicalValue);
        }
    }
}
