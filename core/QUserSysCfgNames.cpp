/*
 * Gives each settings key the label the user knows it by, in the current language. Keys that begin
 * with "dbcEncoding_" share one label, and any other key is looked up by exact match in a fixed
 * table. The table holds untranslated source texts marked with QT_TRANSLATE_NOOP under the context
 * "QUserSysCfg". Translation happens at each lookup, so a language switch takes effect on the next
 * call.
 */
#include "core/QUserSysCfgNames.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// One table row: a key and the untranslated source text that the translator looks up under
// "QUserSysCfg".
struct Name {
    // Compared byte for byte and case-sensitively, so "Language" does not match "language".
    const char *key;
    // Several keys share one label text, such as the CANopen window's layout keys, so distinct
    // keys can give the same label.
    const char *label;
};

// The labels as the windows show them (the main window's display settings,
// the DBC windows' settings, the CANopen window's settings).
const Name kNames[] = {
    {"Company", QT_TRANSLATE_NOOP("QUserSysCfg", "配置文件标识")},
    {"language", QT_TRANSLATE_NOOP("QUserSysCfg", "语言")},
    {"styleColor", QT_TRANSLATE_NOOP("QUserSysCfg", "主题")},
    {"msgCacheSize", QT_TRANSLATE_NOOP("QUserSysCfg", "报文表格的最大帧数")},
    {"idMergEnable", QT_TRANSLATE_NOOP("QUserSysCfg", "合并相同ID")},
    {"sendAllowDis", QT_TRANSLATE_NOOP("QUserSysCfg", "显示发送帧")},
    {"timeFormat", QT_TRANSLATE_NOOP("QUserSysCfg", "时间格式")},
    {"msgIdFormat", QT_TRANSLATE_NOOP("QUserSysCfg", "ID格式")},
    {"msgDataFormat", QT_TRANSLATE_NOOP("QUserSysCfg", "数据格式")},
    {"msgHardWareTimeEn", QT_TRANSLATE_NOOP("QUserSysCfg", "硬件时间")},
    {"mainWindowSpliteRate", QT_TRANSLATE_NOOP("QUserSysCfg", "主窗口的布局")},
    {"cw_msgIdFormat", QT_TRANSLATE_NOOP("QUserSysCfg", "记录文件查看窗口的ID格式")},
    {"cw_msgDataFormat", QT_TRANSLATE_NOOP("QUserSysCfg", "记录文件查看窗口的数据格式")},
    {"devCanFDSelIndex", QT_TRANSLATE_NOOP("QUserSysCfg", "上次选择的CAN设备型号")},
    {"devLinSelIndex", QT_TRANSLATE_NOOP("QUserSysCfg", "上次选择的LIN设备型号")},
    {"devRecordSelIndex", QT_TRANSLATE_NOOP("QUserSysCfg", "上次选择的记录仪型号")},
    {"dbcProcotolType", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC协议类型")},
    {"seriesType", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC波形的曲线类型")},
    {"pointsVisible", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC波形的数据点")},
    {"pointsLabelVisible", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC波形的数据点标签")},
    {"axisXMaxValue", QT_TRANSLATE_NOOP("QUserSysCfg", "X轴最大时刻")},
    {"sendDataAnalysisEnable", QT_TRANSLATE_NOOP("QUserSysCfg", "解析发送帧")},
    {"dbcSpliteRootRate", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC分析窗口的布局")},
    {"dbcSpliteRightRate", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC分析窗口的布局")},
    {"dbcMsgSrcAddr", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC发送窗口的源地址")},
    {"dbcMsgDstAddr", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC发送窗口的目标地址")},
    {"dbcFdSendProcotol", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC发送窗口的帧协议")},
    {"dbcSendSpliteRootRate", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC发送窗口的布局")},
    {"dbcSendSpliteRightRate", QT_TRANSLATE_NOOP("QUserSysCfg", "DBC发送窗口的布局")},
    {"openNodeIdFormat", QT_TRANSLATE_NOOP("QUserSysCfg", "节点显示格式")},
    {"openFliterNodeEn", QT_TRANSLATE_NOOP("QUserSysCfg", "节点过滤")},
    {"openFliterBeginNode", QT_TRANSLATE_NOOP("QUserSysCfg", "节点过滤功能的开始节点")},
    {"openFliterEndNode", QT_TRANSLATE_NOOP("QUserSysCfg", "节点过滤功能的结束节点")},
    {"openHeartBeatShow", QT_TRANSLATE_NOOP("QUserSysCfg", "显示心跳报文")},
    {"canopenPrjFilePath", QT_TRANSLATE_NOOP("QUserSysCfg", "打开的CANopen工程")},
    {"dbcEdsSpliteRootRate", QT_TRANSLATE_NOOP("QUserSysCfg", "CANopen窗口的布局")},
    {"dbcEdsSpliteLeftFileRate", QT_TRANSLATE_NOOP("QUserSysCfg", "CANopen窗口的布局")},
    {"dbcEdsSpliteRightListenRate", QT_TRANSLATE_NOOP("QUserSysCfg", "CANopen窗口的布局")},
    {"openCanSpliteRootRate", QT_TRANSLATE_NOOP("QUserSysCfg", "CANopen窗口的布局")},
};

} // namespace

QString sysCfgKeyLabel(const QString &key)
{
    // One key per DBC file whose encoding the user chose (DbcEncodingChoice).
    if (key.startsWith(QLatin1String("dbcEncoding_")))
        return QCoreApplication::translate("QUserSysCfg", "DBC文件的编码选择");
    // toLatin1 turns characters outside Latin-1 into '?'; no table key holds '?', so such a key
    // falls through and comes back unchanged.
    const QByteArray k = key.toLatin1();
    // A linear scan over a few dozen rows; the first row whose key matches gives the label.
    for (const Name &n : kNames) {
        if (std::strcmp(n.key, k.constData()) == 0)
            return QCoreApplication::translate("QUserSysCfg", n.label);
    }
    // A key with no label is returned as it is, so the caller never gets an empty text for a
    // non-empty key.
    return key;
}
