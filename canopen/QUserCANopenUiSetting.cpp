/*
 * Carries the CANopen window's panel texts, tab pages, quick-operation rows and splitter states
 * from one run to the next. The constructor loads the quick-operation file, the splitter states
 * from the system configuration and the panel file, then calls shownMark. The destructor reads the
 * widgets again, saves the store through saveChanged, stores the dragged splitter states in one
 * held write, and saves the quick-operation rows. Each panel struct ties a text to its key through
 * fields() and to its widget through widgetsRead, so loading, storing and reading all follow the
 * same pairing.
 */
#include "canopen/QUserCANopenUiSetting.h"

#include "core/QUserFileSave.h"
#include "core/QUserSettingRange.h"

#include <limits>
#include "core/QUserSysCfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSplitter>

namespace {

// The tab keys and kFastOptKey belong to the two setting files; the splitter keys belong to the
// system configuration.
const char kRightTab[] = "windowRightTabPageIndex";
const char kLeftTab[] = "windowLeftTabPageIndex";
const char kFastOptKey[] = "fastOptMsg";
const char kEdsRoot[] = "dbcEdsSpliteRootRate";
const char kEdsLeft[] = "dbcEdsSpliteLeftFileRate";
const char kEdsRight[] = "dbcEdsSpliteRightListenRate";
const char kCanopenRoot[] = "openCanSpliteRootRate";

// A null widget leaves the text as it was loaded, so a panel that never registered its widget
// keeps the file's value.
void readEdit(QLineEdit *edit, QString &text)
{
    if (edit)
        text = edit->text();
}

void readCombo(QComboBox *combo, QString &text)
{
    if (combo)
        text = combo->currentText();
}

} // namespace

// ---------------------------------------------------------------------------

QList<QPair<QString, QString *>> QUserCia301UiSetting::fields()
{
    // The keys match the member names and are used for both loading and storing; the pointers
    // point into this struct, so the list must not outlive it.
    return {
        {QStringLiteral("Cia301NodeId"), &Cia301NodeId},
        {QStringLiteral("comBoxNmtType"), &comBoxNmtType},
        {QStringLiteral("comBoxNmtGuardType"), &comBoxNmtGuardType},
        {QStringLiteral("lineEditSyncCnt"), &lineEditSyncCnt},
        {QStringLiteral("lineEditErrCode"), &lineEditErrCode},
        {QStringLiteral("lineEditErrRegister"), &lineEditErrRegister},
        {QStringLiteral("lineEditUserErrCode"), &lineEditUserErrCode},
        {QStringLiteral("comBoxPdoType"), &comBoxPdoType},
        {QStringLiteral("lineEditPdoData"), &lineEditPdoData},
        {QStringLiteral("comBoxRemotePdoType"), &comBoxRemotePdoType},
        {QStringLiteral("lineEditSdoFastWriteIndex"), &lineEditSdoFastWriteIndex},
        {QStringLiteral("lineEditSdoFastWriteSubIndex"), &lineEditSdoFastWriteSubIndex},
        {QStringLiteral("lineEditSdoFastWriteData"), &lineEditSdoFastWriteData},
        {QStringLiteral("comBoxSdoFastWriteLen"), &comBoxSdoFastWriteLen},
        {QStringLiteral("lineEditSdoFastReadIndex"), &lineEditSdoFastReadIndex},
        {QStringLiteral("lineEditSdoFastReadSubIndex"), &lineEditSdoFastReadSubIndex},
        {QStringLiteral("dateTimeEdit"), &dateTimeEdit},
        {QStringLiteral("chkBoxUseSysTime"), &chkBoxUseSysTime},
    };
}

bool QUserCia301UiSetting::widgetsRead()
{
    readEdit(w.Cia301NodeId, Cia301NodeId);
    readCombo(w.comBoxNmtType, comBoxNmtType);
    readCombo(w.comBoxNmtGuardType, comBoxNmtGuardType);
    readEdit(w.lineEditSyncCnt, lineEditSyncCnt);
    readEdit(w.lineEditErrCode, lineEditErrCode);
    readEdit(w.lineEditErrRegister, lineEditErrRegister);
    readEdit(w.lineEditUserErrCode, lineEditUserErrCode);
    readCombo(w.comBoxPdoType, comBoxPdoType);
    readEdit(w.lineEditPdoData, lineEditPdoData);
    readCombo(w.comBoxRemotePdoType, comBoxRemotePdoType);
    readEdit(w.lineEditSdoFastWriteIndex, lineEditSdoFastWriteIndex);
    readEdit(w.lineEditSdoFastWriteSubIndex, lineEditSdoFastWriteSubIndex);
    readEdit(w.lineEditSdoFastWriteData, lineEditSdoFastWriteData);
    readCombo(w.comBoxSdoFastWriteLen, comBoxSdoFastWriteLen);
    readEdit(w.lineEditSdoFastReadIndex, lineEditSdoFastReadIndex);
    readEdit(w.lineEditSdoFastReadSubIndex, lineEditSdoFastReadSubIndex);
    if (w.dateTimeEdit)
        dateTimeEdit = QString::number(w.dateTimeEdit->dateTime().toSecsSinceEpoch());
    // A partially checked box counts as "false".
    if (w.chkBoxUseSysTime)
        chkBoxUseSysTime = w.chkBoxUseSysTime->checkState() == Qt::Checked ? QStringLiteral("true")
                                                                             : QStringLiteral("false");
    return true;
}

QList<QPair<QString, QString *>> QUserCia402UiSetting::fields()
{
    return {
        {QStringLiteral("Cia402NodeId"), &Cia402NodeId},
        {QStringLiteral("lineEditVelDstSpeed"), &lineEditVelDstSpeed},
        {QStringLiteral("lineEditVelAccSpeed"), &lineEditVelAccSpeed},
        {QStringLiteral("lineEditVelDecSpeed"), &lineEditVelDecSpeed},
        {QStringLiteral("lineEditTorDst"), &lineEditTorDst},
        {QStringLiteral("lineEditTorSlope"), &lineEditTorSlope},
        {QStringLiteral("lineEditPosAbsDst"), &lineEditPosAbsDst},
        {QStringLiteral("linEditPosRelDst"), &linEditPosRelDst},
        {QStringLiteral("linEditPosAAccSpeed"), &linEditPosAAccSpeed},
        {QStringLiteral("linEditPosAccSpeed"), &linEditPosAccSpeed},
        {QStringLiteral("linEditPosDecSpeed"), &linEditPosDecSpeed},
    };
}

bool QUserCia402UiSetting::widgetsRead()
{
    readEdit(w.Cia402NodeId, Cia402NodeId);
    readEdit(w.lineEditVelDstSpeed, lineEditVelDstSpeed);
    readEdit(w.lineEditVelAccSpeed, lineEditVelAccSpeed);
    readEdit(w.lineEditVelDecSpeed, lineEditVelDecSpeed);
    readEdit(w.lineEditTorDst, lineEditTorDst);
    readEdit(w.lineEditTorSlope, lineEditTorSlope);
    readEdit(w.lineEditPosAbsDst, lineEditPosAbsDst);
    readEdit(w.linEditPosRelDst, linEditPosRelDst);
    readEdit(w.linEditPosAAccSpeed, linEditPosAAccSpeed);
    readEdit(w.linEditPosAccSpeed, linEditPosAccSpeed);
    readEdit(w.linEditPosDecSpeed, linEditPosDecSpeed);
    return true;
}

// ---------------------------------------------------------------------------

QUserCANopenUiSetting::QUserCANopenUiSetting()
{
    // The quick-operation rows are loaded first and do not depend on whether CANOpenUi.ini loads.
    fastOptLoad();

    QUserSysCfg *cfg = QUserSysCfg::instance();
    edsRootSplitterState = cfg->getSplitterState(QLatin1String(kEdsRoot));
    edsLeftSplitterState = cfg->getSplitterState(QLatin1String(kEdsLeft));
    edsRightSplitterState = cfg->getSplitterState(QLatin1String(kEdsRight));
    canopenRootSplitterState = cfg->getSplitterState(QLatin1String(kCanopenRoot));

    // When the load fails, no key is read and the texts keep their default-built values; shownMark
    // still runs, so the store holds those values.
    if (!store.load(uiFilePath())) {
        shownMark();
        return;
    }
    QString value;
    // value is captured by reference and reused for every key; a missing key leaves page
    // unchanged.
    auto pageRead = [this, &value](const char *key, int &page) {
        if (!store.getValue(QLatin1String(key), value))
            return;
        // A page number that is none is the first page, told once; the
        // file keeps it until the user turns a page.
        page = settingrange::boundedInt(uiFilePath(), QLatin1String(key), value, 0,
                                        std::numeric_limits<int>::max(), 0);
    };
    pageRead(kRightTab, rightTabPageIndex);
    pageRead(kLeftTab, leftTabPageIndex);
    // A key missing from the file leaves its text unchanged.
    for (const auto &f : cia301.fields())
        if (store.getValue(f.first, value))
            *f.second = value;
    for (const auto &f : cia402.fields())
        if (store.getValue(f.first, value))
            *f.second = value;
    // No widget pointer has been set yet, so the widgetsRead calls inside change nothing, and the
    // store gets exactly the texts taken from the file.
    shownMark();
}

// The widgets are read first so that the store gets what the user sees, and every key is then set,
// changed or not.
void QUserCANopenUiSetting::fieldsToStore()
{
    cia301.widgetsRead();
    cia402.widgetsRead();
    store.setValue(QLatin1String(kRightTab), QString::number(rightTabPageIndex));
    store.setValue(QLatin1String(kLeftTab), QString::number(leftTabPageIndex));
    for (const auto &f : cia301.fields())
        store.setValue(f.first, *f.second);
    for (const auto &f : cia402.fields())
        store.setValue(f.first, *f.second);
}

void QUserCANopenUiSetting::shownMark()
{
    // The store is filled with the current texts before markShown is called on it.
    fieldsToStore();
    store.markShown();
}

QUserCANopenUiSetting::~QUserCANopenUiSetting()
{
    // Reads through the raw widget pointers, so any widget still registered must be alive when
    // this object is destroyed.
    fieldsToStore();
    // The files live under the relative "setting" directory, which is created before the store is
    // saved.
    QDir().mkpath(QStringLiteral("setting"));
    // A failed save is not returned; it is reported through noteUnsaved with the store's own
    // error.
    if (!store.saveChanged(uiFilePath()))
        QUserFileSave::noteUnsaved(uiFilePath(), store.saveError());

    // Only the splitters the user dragged, in one write of the file.
    splitterPicks.hold();
    // Each splitter whose pointer is null is skipped.
    if (canopenRootSplitter)
        splitterPicks.setByteArray(QLatin1String(kCanopenRoot), canopenRootSplitter->saveState());
    if (edsRootSplitter)
        splitterPicks.setByteArray(QLatin1String(kEdsRoot), edsRootSplitter->saveState());
    if (edsLeftSplitter)
        splitterPicks.setByteArray(QLatin1String(kEdsLeft), edsLeftSplitter->saveState());
    if (edsRightSplitter)
        splitterPicks.setByteArray(QLatin1String(kEdsRight), edsRightSplitter->saveState());
    splitterPicks.release();

    // fastOptSave returns false both when there is nothing to write and when the write fails; only
    // a failure leaves fastOptDirty true, so only a failure is reported.
    if (!fastOptSave() && fastOptDirty)
        QUserFileSave::noteUnsaved(fastOptFilePath(), QUserFileSave::lastFailure());
}

// first is the right-hand page and second the left-hand page, stored without any range check.
void QUserCANopenUiSetting::tabPageIndexSet(int first, int second)
{
    rightTabPageIndex = first;
    leftTabPageIndex = second;
}

void QUserCANopenUiSetting::tabPageIndexGet(int &first, int &second) const
{
    first = rightTabPageIndex;
    second = leftTabPageIndex;
}

// Replaces every row and clears fastOptDirty, since the rows now match the file.
void QUserCANopenUiSetting::fastOptLoad()
{
    fastOptList.clear();
    fastOptDirty = false;
    FileKeyValue multi;
    multi.loadMulti(fastOptFilePath());
    QStringList values;
    multi.getMultiValue(QLatin1String(kFastOptKey), values);
    for (const QString &value : values) {
        // The frame text is the first four fields; the description is the
        // rest of the line after the fourth comma, commas and all.
        int comma = -1;
        // For "1,2,3,4,desc,more" the fourth comma is at index 7, giving msgText "1,2,3,4" and
        // descText "desc,more". A line with fewer than four commas is dropped.
        for (int i = 0; i < 4; ++i) {
            comma = value.indexOf(QLatin1Char(','), comma + 1);
            if (comma < 0)
                break;
        }
        if (comma < 0)
            continue;
        QUserCANopenFastOpt row;
        row.msgText = value.left(comma);
        row.descText = value.mid(comma + 1);
        fastOptList.append(row);
    }
    // The rows beyond kFastOptRowsMax are logged and dropped; fastOptDirty stays false, so the
    // file is not rewritten unless something else changes.
    if (fastOptList.size() > kFastOptRowsMax) {
        settingrange::refusedLog(QFileInfo(fastOptFilePath()).fileName(), QLatin1String(kFastOptKey),
                                 QStringLiteral("%1行").arg(fastOptList.size()),
                                 QStringLiteral("[0,%1]行").arg(kFastOptRowsMax),
                                 QStringLiteral("前%1行").arg(kFastOptRowsMax));
        fastOptList.erase(fastOptList.begin() + kFastOptRowsMax, fastOptList.end());
    }
}

bool QUserCANopenUiSetting::fastOptSave()
{
    bool changed = fastOptDirty;
    // Every row is checked, even after a change is found, so all edited texts reach their rows
    // before the write.
    for (QUserCANopenFastOpt &row : fastOptList) {
        if (row.msgEdit && row.msgEdit->text() != row.msgText) {
            row.msgText = row.msgEdit->text();
            changed = true;
        }
        if (row.descEdit && row.descEdit->text() != row.descText) {
            row.descText = row.descEdit->text();
            changed = true;
        }
    }
    // Nothing to write: fastOptDirty is already false here.
    if (!changed)
        return false;
    FileKeyValue multi;
    for (const QUserCANopenFastOpt &row : fastOptList)
        multi.addMultiValue(QLatin1String(kFastOptKey), row.msgText + QLatin1Char(',') + row.descText);
    QDir().mkpath(QStringLiteral("setting"));
    if (!multi.saveMulti(fastOptFilePath())) {
        // Kept owed: the next save tries again, and the last one (at exit)
        // has the failure told.
        fastOptDirty = true;
        return false;
    }
    fastOptDirty = false;
    return true;
}

void QUserCANopenUiSetting::fastOptCountSet(int n)
{
    // A negative n is ignored, and an unchanged count leaves fastOptDirty as it was; n is not
    // bounded here.
    if (n < 0 || n == fastOptList.size())
        return;
    while (fastOptList.size() > n)
        fastOptList.removeLast();
    while (fastOptList.size() < n) {
        QUserCANopenFastOpt row;
        row.msgText = QUserCANopenFastOpt::defaultMsgText();
        row.descText = QUserCANopenFastOpt::defaultDescText();
        fastOptList.append(row);
    }
    // Marks the rows dirty so that the next fastOptSave writes them even when no text changed.
    fastOptDirty = true;
}
