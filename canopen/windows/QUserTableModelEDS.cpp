/*
 * Holds the listen list: owned heap copies of dictionary objects in rows, a keyIndex map from each
 * object's key to its row, and heldValues. Add, remove and swap keep keyIndex in step with rows.
 * SDO answers arrive through dictObjValueUpdate, confirmed writes through dictObjWriteConfirmed,
 * and refused writes roll a row back through dictObjWriteRefused. A change at or next to the
 * visible window calls windowUpdate, which fills at most once per kRefreshMs and otherwise defers
 * to a single-shot timer. rowsFill turns each visible object into cellTexts, with filling set
 * meanwhile.
 */
#include "canopen/windows/QUserTableModelEDS.h"

#include "canopen/QUserCANopenFrame.h"
#include "core/QUserCanMsg.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QStandardItem>
#include <QTimer>

namespace {
const int kRefreshMs = 100;

// Translates in the "QUserTableModelEDS" context, so the texts share one translation context.
QString trm(const char *text)
{
    return QCoreApplication::translate("QUserTableModelEDS", text);
}
} // namespace

QUserTableModelEDS::QUserTableModelEDS() : QUserTableModel(nullptr)
{
    m_windowStart = 0;
    m_windowSize = 20;
    lastRefreshMs = getSteadyMs();
    // The timer has no parent, so the destructor stops and deletes it.
    timer = new QTimer;
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QUserTableModelEDS::windowUpdate);
}

QUserTableModelEDS::~QUserTableModelEDS()
{
    timer->stop();
    delete timer;
    timer = nullptr;
    // The model owns every object in rows, so it deletes each one here.
    for (QUserDictObj *o : rows)
        delete o;
    rows.clear();
    keyIndex.clear();
    heldValues.clear();
}

QUserDictObj *QUserTableModelEDS::dictObjAt(int row) const
{
    if (row < 0 || row >= int(rows.size()))
        return nullptr;
    return rows[size_t(row)];
}

bool QUserTableModelEDS::dictObjContains(const QUserDictObj &obj) const
{
    // Membership is by the object's key, so two objects with the same key count as one.
    return keyIndex.contains(obj.dictObjKey());
}

bool QUserTableModelEDS::rowVisible(int row) const
{
    // The range is inclusive at both ends. With start 0 and size 20, rows 0 through 20 count as
    // visible.
    return m_windowStart <= row && row <= m_windowStart + m_windowSize;
}

int QUserTableModelEDS::dictObjAdd(const QUserDictObj &obj)
{
    // An already listed key changes nothing and returns 0.
    if (dictObjContains(obj))
        return 0;
    // The new row's index is the current size. With three rows, the key maps to row 3.
    keyIndex.insert(obj.dictObjKey(), int(rows.size()));
    heldValues.insert(obj.dictObjKey(), obj.curValue);
    // A deep copy is pushed, so the caller's object stays its own.
    rows.push_back(new QUserDictObj(obj));
    windowFollow(1);
    const int row = int(rows.size()) - 1;
    if (rowVisible(row) || rowVisible(int(rows.size())))
        windowUpdate();
    if (m_scrollState) {
        windowUpdate();
        emit userRowChangeEvent(int(rows.size()));
    }
    return 1;
}

int QUserTableModelEDS::dictObjRemove(int row)
{
    if (row < 0 || row >= int(rows.size()))
        return -1;
    QUserDictObj *obj = rows[size_t(row)];
    keyIndex.remove(obj->dictObjKey());
    heldValues.remove(obj->dictObjKey());
    delete obj;
    rows.erase(rows.begin() + row);
    // Every row after the removed one moves up. Removing row 1 of four changes the keys held at
    // rows 2 and 3 to 1 and 2.
    for (auto it = keyIndex.begin(); it != keyIndex.end(); ++it)
        if (it.value() > row)
            it.value() -= 1;
    // row + 1 is checked as well, since rows below the removed one now show different objects.
    if (rowVisible(row) || rowVisible(row + 1))
        windowUpdate();
    emit userRowChangeEvent(int(rows.size()));
    return 0;
}

int QUserTableModelEDS::dictObjSwap(int rowA, int rowB)
{
    const int n = int(rows.size());
    if (rowA < 0 || rowA >= n || rowB < 0 || rowB >= n)
        return -1;
    // Only the pointers swap, then both keys are rewritten to their new rows.
    std::swap(rows[size_t(rowA)], rows[size_t(rowB)]);
    keyIndex[rows[size_t(rowA)]->dictObjKey()] = rowA;
    keyIndex[rows[size_t(rowB)]->dictObjKey()] = rowB;
    if (rowVisible(rowA) || rowVisible(rowB) || rowVisible(rowB + 1))
        windowUpdate();
    return 0;
}

int QUserTableModelEDS::dictObjValueUpdate(unsigned index, unsigned subIndex, bool isWrite, unsigned value,
                                           int sizeIndicated)
{
    // Worked example: index 0x6041 with subIndex 0 gives key 0x60410000.
    const uint32_t key = (uint32_t(index) << 16) + uint32_t(subIndex);
    const auto it = keyIndex.constFind(key);
    // An answer about an unlisted object is ignored.
    if (it == keyIndex.constEnd())
        return 0;
    const int row = it.value();
    QUserDictObj *obj = rows[size_t(row)];
    if (!isWrite) {
        // Whatever an answer of another length holds, it is not this
        // object's value (the request thread aborts such an answer to a
        // transfer of its own; this one answered a request sent once, by
        // hand).
        if (QUserCANopenFrame::sdoUploadLengthAbort(*obj, uint32_t(sizeIndicated), sizeIndicated != 0) != 0)
            return 0;
        // An answer that left its size to the object carries four bytes, the
        // ones beyond the object's size being whatever the node had there.
        const int size = obj->dataTypeSize();
        // Worked example: for a two-byte object, value 0x12345678 is masked with 0xFFFF and
        // becomes 0x5678. Objects of four or more bytes are not masked.
        if (sizeIndicated == 0 && size >= 1 && size < 4)
            value &= (1u << (8 * size)) - 1u;
    }
    // A read gives the node's value, a confirmed write the value it wrote:
    // either is what the node holds.
    obj->curValue = value;
    // The row's new value also becomes the one a later refused write falls back to.
    heldValues.insert(key, value);
    obj->updateTimeSet();
    if (rowVisible(row) || rowVisible(row + 1))
        windowUpdate();
    return 0;
}

void QUserTableModelEDS::dictObjWriteConfirmed(unsigned index, unsigned subIndex, unsigned value)
{
    const uint32_t key = (uint32_t(index) << 16) + uint32_t(subIndex);
    // Only listed keys are recorded, so heldValues never gains keys that keyIndex lacks.
    if (keyIndex.contains(key))
        heldValues.insert(key, value);
}

bool QUserTableModelEDS::dictObjWriteRefused(unsigned index, unsigned subIndex)
{
    const uint32_t key = (uint32_t(index) << 16) + uint32_t(subIndex);
    const auto it = keyIndex.constFind(key);
    if (it == keyIndex.constEnd())
        return false;
    const int row = it.value();
    // With no held value, the row keeps its current value.
    rows[size_t(row)]->curValue = heldValues.value(key, rows[size_t(row)]->curValue);
    if (rowVisible(row) || rowVisible(row + 1))
        windowUpdate();
    return true;
}

// Deletes all owned objects and returns how many rows there were. It emits no row-count signal;
// clear adds that.
int QUserTableModelEDS::clearAll()
{
    const int before = int(rows.size());
    for (QUserDictObj *o : rows)
        delete o;
    rows.clear();
    keyIndex.clear();
    heldValues.clear();
    m_windowStart = 0;
    windowUpdate();
    return before;
}

int QUserTableModelEDS::clear()
{
    clearAll();
    emit userRowChangeEvent(0);
    windowUpdate();
    return 1;
}

// Worked example: for a 64-bit type, curValue 0xFFFFFFFF shows as "-1".
QString QUserTableModelEDS::valueDecimalText(const QUserDictObj &obj)
{
    // The value is 32 bits wide: wider types show it as a signed number.
    if (QUserDictObj::dataTypeBits(obj.DataType) > 32 || QUserDictObj::dataTypeRealBits(obj.DataType) > 32)
        return QString::number(int32_t(obj.curValue));
    return QUserDictObj::typedText(obj.DataType, QUserDictObj::typedValue(obj.DataType, obj.curValue));
}

QString QUserTableModelEDS::limitText(const QUserDictObj &obj, bool high, int node)
{
    const QString &formula = high ? obj.HighLimitFormula : obj.LowLimitFormula;
    // Without a node to resolve it for, the formula is shown as written.
    if (!formula.isEmpty() && node == 0)
        return formula;
    // The formula is resolved for a node, or the limit is plain, so it is shown typed through the
    // object's limit for that node.
    return QUserDictObj::typedText(obj.DataType, high ? obj.highLimitFor(node) : obj.lowLimitFor(node));
}

// The texts follow the Column order from ColRow through ColRead. ColNote gets no text here.
QStringList QUserTableModelEDS::cellTexts(const QUserDictObj &obj, int row, int node)
{
    const bool canWrite = obj.isWritable();
    const bool canRead = obj.isReadable();
    return {
        QString::number(row),
        QString::asprintf("0x%04X", obj.index),
        QString::asprintf("0x%02X", obj.subIndex),
        obj.ParameterName,
        obj.color,
        obj.updateTime,
        valueDecimalText(obj),
        QString::asprintf("%08X", obj.curValue),
        limitText(obj, false, node),
        limitText(obj, true, node),
        canWrite ? QStringLiteral("true:") + trm("写入") : QStringLiteral("false:") + trm("不支持"),
        canRead ? QStringLiteral("true:") + trm("读取") : QStringLiteral("false:") + trm("不支持"),
    };
}

void QUserTableModelEDS::nodeIdSet(int node)
{
    // An unchanged node costs nothing. A change refills at once, without the throttle.
    if (node == nodeId)
        return;
    nodeId = node;
    rowsFill();
}

void QUserTableModelEDS::windowUpdate()
{
    // This uses the same throttle as the message log model: either an immediate fill, or one timer
    // of kRefreshMs when none is running.
    if (getElapsedMs(lastRefreshMs) < kRefreshMs) {
        if (!timer->isActive())
            timer->start(kRefreshMs);
        return;
    }
    lastRefreshMs = getSteadyMs();
    if (timer->isActive())
        timer->stop();
    rowsFill();
}

bool QUserTableModelEDS::refreshPending() const
{
    return timer && timer->isActive();
}

void QUserTableModelEDS::rowsFill()
{
    // The row count is the window size the base class asks for. Table row r shows object
    // m_windowStart + r.
    const int n = windowRowsWanted();
    if (rowCount() != n)
        setRowCount(n);
    // Cell changes made by the fill itself are not user edits.
    filling = true;
    for (int r = 0; r < n; ++r) {
        const int i = m_windowStart + r;
        const QUserDictObj *obj = dictObjAt(i);
        if (!obj)
            break;
        const QStringList cells = cellTexts(*obj, i, nodeId);
        for (int c = 0; c < cells.size(); ++c) {
            QStandardItem *it = item(r, c);
            if (!it) {
                it = new QStandardItem;
                // Only the decimal and hexadecimal value cells take edits.
                it->setEditable(c == ColValueDec || c == ColValueHex);
                setItem(r, c, it);
            }
            // The colour cell's text is written only when it holds a comma. Otherwise the cell is
            // left untouched.
            if (c == ColColor) {
                if (cells[c].split(QLatin1Char(',')).size() > 1) {
                    if (it->text() != cells[c])
                        it->setText(cells[c]);
                    it->setTextAlignment(Qt::AlignCenter);
                }
                continue;
            }
            if (it->text() != cells[c])
                it->setText(cells[c]);
        }
    }
    filling = false;
}

QStringList QUserTableModelEDS::mimeTypes() const
{
    return {QStringLiteral("application/x-qabstractitemmodeldatalist"), QStringLiteral("text/plain"),
            QStringLiteral("text/html")};
}

// Any drop carrying text or HTML is accepted, whatever the action, row or column.
bool QUserTableModelEDS::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    return data && (data->hasHtml() || data->hasText());
}

bool QUserTableModelEDS::dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &)
{
    // The view hands drops to the window; the model itself takes nothing.
    return false;
}

Qt::DropActions QUserTableModelEDS::supportedDropActions() const
{
    // Both copy and move drops are offered.
    return Qt::CopyAction | Qt::MoveAction;
}
