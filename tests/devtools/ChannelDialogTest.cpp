// The CAN FD and classic channel dialogs and the device selection dialog,
// run offscreen the way the device classes and the main window run them:
// every modal run goes through the prompt seam and is answered by a script.

#include "tests/devtools/DialogTestUtil.h"

#include "devtools/QUserDlgDeviceSel.h"
#include "devtools/QUserDlgFd2Set.h"
#include "core/QUserSysCfg.h"
#include "devtools/uiDlgUsbcan2Cfg.h"

#include "tests/support/ReadFaults.h"
#include "tests/support/SaveFaults.h"
#include "tests/support/TempWorkDir.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Returns the file's bytes, or an empty array when the file cannot be opened, so a missing file
// and an empty file compare the same in the checks below.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folder first, because the CAN FD settings live under setting/. An open
// failure stops only this helper, since ASSERT_TRUE returns from the void function and not from
// the calling test.
void writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// 32 adapters of n channels, the ones listed open.
QVector<QVector<bool>> openTable(int channels, std::initializer_list<std::pair<int, int>> open)
{
    // Rows are adapters 0 to 31 and columns are channels, all closed at first. Each pair is
    // (adapter, channel), zero-based. For example openTable(4, {{0,0},{1,2}}) gives row 0 =
    // T,F,F,F and row 1 = F,F,T,F.
    QVector<QVector<bool>> t(32, QVector<bool>(channels, false));
    for (auto p : open)
        t[p.first][p.second] = true;
    return t;
}

// The CAN FD device class's own record defaults.
QUserFd2Cfg deviceDefaults()
{
    // Each run starts from this record, so fields the dialog leaves alone can be checked against
    // these values, as the classic test does with fdEnable.
    QUserFd2Cfg c;
    c.mode = 0;
    c.fdEnable = 1;
    c.selfBaud = 0;
    c.filterEnable = 0;
    c.clock = 60;
    c.arbTimingWord = 0x01400106;
    c.dataTimingWord = 0x00800001;
    return c;
}

// What the CAN FD device class does on open, with the user's actions in
// `user` (run on the frame instead of a modal loop). Returns the dialog's
// result; on 1 the record is filled.
int runFd(const QString &type, bool fd, const QVector<QVector<bool>> &table,
          std::function<void(QDialog *)> user, QUserFd2Cfg *cfg, QUserPromptScript &prompts,
          bool pressOk = true)
{
    // The dialog is built and filled before the script is queued. dialogExec then hands the frame
    // to the queued answer instead of entering a modal loop.
    QUserDlgFd2Set dlg;
    dlg.fdSupportSet(fd);
    dlg.dlgInit(type, type + " 配置", table);
    // The answer captures by reference. That holds because user, type and pressOk outlive the
    // dialogExec call below.
    prompts.answerExec([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), type + " 配置");
        if (user)
            user(d);
        // With pressOk false, the user callback must close the dialog itself, for example with
        // cancel.
        if (pressOk)
            kid<QPushButton>(d, "pushButton_ok")->click();
        // After the OK click, result() is 1 only if OK's own checks accepted the dialog. When OK
        // is refused it stays 0.
        return d->result();
    });
    const int r = dlg.dialogExec();
    // The record is read only on acceptance, so on 0 the caller's record keeps deviceDefaults.
    if (r == 1)
        dlg.devCfgGet(cfg);
    return r;
}

} // namespace

class FdChannelDialog : public WorkDirTest {};

TEST_F(FdChannelDialog, ListsOnlyFreeAdaptersAndChannels)
{
    QUserPromptScript prompts;
    // Adapter 0 is full and adapter 1 has channels 0 and 2 open. Adapter 3 is cleared below, so 0
    // and 3 drop out and 30 of the 32 adapters are listed, starting 1, 2, 4.
    auto table = openTable(4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 2}});
    table[3].clear(); // no channels at all
    QUserFd2Cfg cfg = deviceDefaults();
    const int r = runFd("TRNB702", true, table, [&](QDialog *d) {
        auto *dev = kid<QComboBox>(d, "comboBox_devIndex");
        auto *ch = kid<QComboBox>(d, "comboBox_chIndex");
        EXPECT_EQ(items(dev).mid(0, 3), QStringList({"1", "2", "4"}));
        EXPECT_EQ(dev->count(), 30);
        // Adapter 1 is preselected, so only its free channels 1 and 3 are offered.
        EXPECT_EQ(items(ch), QStringList({"1", "3"}));
        chooseText(dev, "2");
        // Switching to adapter 2, which has nothing open, rebuilds the channel list with all four
        // channels.
        EXPECT_EQ(items(ch), QStringList({"0", "1", "2", "3"}));
        chooseText(ch, "3");
    }, &cfg, prompts);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(cfg.devIndex, 2);
    EXPECT_EQ(cfg.channel, 3);
    // The saved line begins with the chosen adapter and channel, 2 and 3.
    EXPECT_TRUE(readAll("setting/TRNB702Set.ini").startsWith("BAUD_2_3_0_0_"));

    // Reopened with adapter 2 now fully open: the stored index is not
    // listed, so the first free adapter and its own channels are offered.
    auto table2 = openTable(4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 2},
                                {2, 0}, {2, 1}, {2, 2}, {2, 3}});
    QUserFd2Cfg cfg2 = deviceDefaults();
    runFd("TRNB702", true, table2, [&](QDialog *d) {
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_devIndex")->currentText(), "1");
        EXPECT_EQ(items(kid<QComboBox>(d, "comboBox_chIndex")), QStringList({"1", "3"}));
    }, &cfg2, prompts);
    EXPECT_EQ(cfg2.devIndex, 1);
    EXPECT_EQ(cfg2.channel, 3); // the stored channel is free on adapter 1 too
}

TEST_F(FdChannelDialog, PresetsAndProtocolFillTheRecord)
{
    struct Case {
        // proto, data and iso set to -1 mean that list is left untouched, because it is hidden
        // without CAN FD support. The last five fields are the record values expected for that
        // choice.
        const char *type; bool fd; int proto, arb, data, iso, mode;
        int clock; uint32_t arbWord, dataWord; uint8_t fdFlag;
    };
    const Case cases[] = {
        // 60 MHz, CAN FD, first presets
        {"TRNB701", true, 1, 0, 0, 0, 0, 60, 0x01400106, 0x00800001, 1},
        // 80 MHz, CAN FD, 500k / 2M, ISO, listen-only
        {"TRNB702", true, 1, 2, 2, 1, 1, 80, 0x01C0030E, 0x00C00106, 1},
        // 80 MHz data position 0 is 5 Mbit/s at 87.5 %
        {"TRNB702", true, 1, 0, 0, 0, 0, 80, 0x00C0030E, 0x00400005, 1},
        // CAN: the caller's data word stays
        {"TRNB702", true, 0, 3, 1, 0, 0, 80, 0x03C0030E, 0x00800001, 0},
        // no CAN FD support: arbitration only
        {"TRNA701", false, -1, 5, -1, -1, 0, 60, 0x0EC00106, 0x00800001, 0},
        {"TRNA702", false, -1, 6, -1, -1, 1, 80, 0x13C0030E, 0x00800001, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " arb " << c.arb << " data " << c.data);
        // Each case gets its own folder, so no settings file from an earlier case is loaded.
        TempWorkDir dir;
        QUserPromptScript prompts;
        QUserFd2Cfg cfg = deviceDefaults();
        const int r = runFd(c.type, c.fd, openTable(2, {}), [&](QDialog *d) {
            auto *proto = kid<QComboBox>(d, "comboBox_workProcotol");
            EXPECT_EQ(proto->isHidden(), !c.fd);
            EXPECT_EQ(kid<QLabel>(d, "label_aBaud")->text(), c.fd ? "仲裁域波特率:" : "波特率:");
            if (c.proto >= 0)
                choose(proto, c.proto);
            // The data-rate and ISO lists show only with CAN FD support and a protocol other than
            // index 0.
            const bool dataShown = c.fd && c.proto != 0;
            EXPECT_EQ(kid<QComboBox>(d, "comboBox_dBaud")->isHidden(), !dataShown);
            EXPECT_EQ(kid<QComboBox>(d, "comboBox_iso")->isHidden(), !dataShown);
            choose(kid<QComboBox>(d, "comboBox_aBaud"), c.arb);
            if (c.data >= 0)
                choose(kid<QComboBox>(d, "comboBox_dBaud"), c.data);
            if (c.iso >= 0)
                choose(kid<QComboBox>(d, "comboBox_iso"), c.iso);
            choose(kid<QComboBox>(d, "comboBox_workMode"), c.mode);
        }, &cfg, prompts);
        ASSERT_EQ(r, 1);
        EXPECT_EQ(cfg.clock, c.clock);
        EXPECT_EQ(cfg.arbTimingWord, c.arbWord);
        EXPECT_EQ(cfg.dataTimingWord, c.dataWord);
        EXPECT_EQ(cfg.fdEnable, c.fdFlag);
        // isoStandard is 1 only when an ISO index above 0 was chosen. Both -1 (untouched) and 0
        // give 0.
        EXPECT_EQ(cfg.isoStandard, c.iso > 0 ? 1 : 0);
        EXPECT_EQ(cfg.mode, c.mode);
        EXPECT_EQ(cfg.selfBaud, 0);
        EXPECT_TRUE(cfg.selfBaudText.isEmpty());
        // Only the dialog's own exec may be recorded. Any further box is a failure, and its text
        // is printed.
        EXPECT_TRUE(prompts.records().size() == 1) << boxTexts(prompts).join(";").toStdString();
    }
}

TEST_F(FdChannelDialog, StoredSupportLineOverridesTheDeviceClass)
{
    // The stored file says FD support is on while the caller passes false below.
    writeAll("setting/TRNA701Set.ini", "BAUD_0_0_0_0_x_0_0_0_1_0_0\nFDSUPPORT_1\n");
    QUserPromptScript prompts;
    QUserFd2Cfg cfg = deviceDefaults();
    runFd("TRNA701", false, openTable(1, {}), [&](QDialog *d) {
        EXPECT_FALSE(kid<QComboBox>(d, "comboBox_workProcotol")->isHidden());
        EXPECT_FALSE(kid<QComboBox>(d, "comboBox_dBaud")->isHidden());
    }, &cfg, prompts);
    // The stored line wins: the protocol and data lists show, and the record has CAN FD enabled.
    EXPECT_EQ(cfg.fdEnable, 1);
}

TEST_F(FdChannelDialog, CustomTimingFromTheCalculatorAndTheEmptyTextError)
{
    QUserPromptScript prompts;
    QUserFd2Cfg cfg = deviceDefaults();
    const int r = runFd("TRNB701", true, openTable(2, {}), [&](QDialog *d) {
        auto *self = kid<QCheckBox>(d, "checkBox_self");
        auto *aBaud = kid<QComboBox>(d, "comboBox_aBaud");
        auto *text = kid<QLineEdit>(d, "lineEdit_selfPara");
        auto *calBtn = kid<QPushButton>(d, "pushButton_cal");
        EXPECT_FALSE(self->isChecked());
        EXPECT_FALSE(text->isEnabled());
        EXPECT_FALSE(calBtn->isEnabled());
        // Choosing the last arbitration entry ticks the custom box. It also disables both preset
        // lists and enables the text field and the calculator button.
        choose(aBaud, aBaud->count() - 1); // "自定义"
        EXPECT_TRUE(self->isChecked());
        EXPECT_FALSE(aBaud->isEnabled());
        EXPECT_FALSE(kid<QComboBox>(d, "comboBox_dBaud")->isEnabled());
        EXPECT_TRUE(text->isEnabled());
        EXPECT_TRUE(calBtn->isEnabled());

        // Blanks only: error, the dialog stays open.
        text->setText("   ");
        // Queued for the error box that the blank text raises. The box is answered, OK is refused,
        // and the same dialog stays up for the next steps.
        prompts.answerExec(0);
        kid<QPushButton>(d, "pushButton_ok")->click();
        EXPECT_EQ(d->result(), 0);
        EXPECT_TRUE(prompts.last().text.contains("自定义波特率参数不能为空!!!"));

        // The calculator runs with the device's model and hands back its result.
        prompts.answerExec([](QDialog *c) {
            EXPECT_EQ(kid<QComboBox>(c, "comboBox_devType")->currentText(), "TRNB701");
            kid<QPushButton>(c, "pushButton_cal")->click();
            auto *td = kid<QTableWidget>(c, "tableWidget_d");
            td->setCurrentCell(4, 0);
            // setCurrentCell alone does not emit itemClicked, so the signal is sent by hand to
            // pick row 4 of the data table.
            emit td->itemClicked(td->item(4, 0));
            kid<QPushButton>(c, "pushButton_ok")->click();
            return c->result();
        });
        calBtn->click();
        // The text's parenthesized tail holds the clock and both words in hex: 60, 0080050C,
        // 00800001. These are exactly the record values checked after OK.
        EXPECT_EQ(text->text(), "1000.000Kbps(70.0%),5000.000Kbps(75.0%),(60,0080050C,00800001)");
    }, &cfg, prompts);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(cfg.selfBaud, 1);
    EXPECT_EQ(cfg.selfBaudText, "1000.000Kbps(70.0%),5000.000Kbps(75.0%),(60,0080050C,00800001)");
    EXPECT_EQ(cfg.clock, 60);
    EXPECT_EQ(cfg.arbTimingWord, 0x0080050Cu);
    EXPECT_EQ(cfg.dataTimingWord, 0x00800001u);

    // A cancelled calculator changes nothing.
    QUserFd2Cfg cfg2 = deviceDefaults();
    // Cancelling the calculator (answer 0) leaves the text that the first run saved and that this
    // run loaded.
    runFd("TRNB701", true, openTable(2, {}), [&](QDialog *d) {
        prompts.answerExec(0);
        kid<QPushButton>(d, "pushButton_cal")->click();
        EXPECT_EQ(kid<QLineEdit>(d, "lineEdit_selfPara")->text(),
                  "1000.000Kbps(70.0%),5000.000Kbps(75.0%),(60,0080050C,00800001)");
    }, &cfg2, prompts);
    // Reopened: the stored text's clock and words are in force again.
    EXPECT_EQ(cfg2.selfBaud, 1);
    EXPECT_EQ(cfg2.arbTimingWord, 0x0080050Cu);
    EXPECT_EQ(cfg2.dataTimingWord, 0x00800001u);
}

TEST_F(FdChannelDialog, ReopenedCustomTimingStartsFromTheStoredText)
{
    // The BAUD line holds a custom text for 80 MHz with its own words, and the support line is on.
    writeAll("setting/TRNB702Set.ini",
             "BAUD_0_0_0_0_500.000Kbps(80.0%),2000.000Kbps(80.0%),(80,01C0030E,00C00106)_0_1_0_1_0_0\n"
             "FDSUPPORT_1\n");
    QUserPromptScript prompts;
    QUserFd2Cfg cfg = deviceDefaults();
    runFd("TRNB702", true, openTable(2, {}), [&](QDialog *d) {
        EXPECT_TRUE(kid<QCheckBox>(d, "checkBox_self")->isChecked());
        // With custom timing stored, both preset lists open on positions 7 and 9, the entries the
        // comment below calls custom.
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_aBaud")->currentIndex(), 7);
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_dBaud")->currentIndex(), 9);
    }, &cfg, prompts);
    EXPECT_EQ(cfg.clock, 80);
    EXPECT_EQ(cfg.arbTimingWord, 0x01C0030Eu);
    EXPECT_EQ(cfg.dataTimingWord, 0x00C00106u);

    // Custom timing switched off again with the lists left on "自定义":
    // the record still carries a real preset word.
    QUserFd2Cfg cfg2 = deviceDefaults();
    runFd("TRNB702", true, openTable(2, {}), [&](QDialog *d) {
        kid<QCheckBox>(d, "checkBox_self")->setChecked(false);
    }, &cfg2, prompts);
    EXPECT_EQ(cfg2.selfBaud, 0);
    // With the box unticked, the record falls back to position 0's preset words: 0x00C0030E and
    // 0x00400005, the same as the 80 MHz position 0 case above.
    EXPECT_EQ(cfg2.arbTimingWord, 0x00C0030Eu);
    EXPECT_EQ(cfg2.dataTimingWord, 0x00400005u);
}

TEST_F(FdChannelDialog, FilterEditAndCancelKeepsTheSavedRules)
{
    QUserPromptScript prompts;
    QUserFd2Cfg cfg = deviceDefaults();
    const int r = runFd("TRNB701", true, openTable(2, {}), [&](QDialog *d) {
        auto *count = kid<QLineEdit>(d, "lineEdit_fliterNum");
        EXPECT_EQ(count->text(), "当前过滤器规则数量:0");
        EXPECT_TRUE(count->isReadOnly());
        // The filter dialog is scripted to add one range, 100 to 1FF in hex, in mode 1, and then
        // press OK.
        prompts.answerExec([](QDialog *f) {
            EXPECT_EQ(f->windowTitle(), "滤波设置");
            choose(kid<QComboBox>(f, "comboBox_mode"), 1);
            kid<QLineEdit>(f, "lineEdit_startId")->setText("100");
            kid<QLineEdit>(f, "lineEdit_endId")->setText("1FF");
            kid<QPushButton>(f, "pushButton_add")->click();
            kid<QPushButton>(f, "pushButton_ok")->click();
            return f->result();
        });
        kid<QPushButton>(d, "pushButton_fliterSet")->click();
        // The count text updates as soon as the filter dialog returns.
        EXPECT_EQ(count->text(), "当前过滤器规则数量:1");
        kid<QCheckBox>(d, "checkBox_filterEnable")->setChecked(true);
        // Cancel on the channel dialog happens after the filter rules were already saved, so those
        // rules stay in the file.
        kid<QPushButton>(d, "pushButton_cancel")->click();
    }, &cfg, prompts, false);
    EXPECT_EQ(r, 0);
    const QByteArray file = readAll("setting/TRNB701Set.ini");
    // The rule is written as a FLITER line with both ids in eight-digit hex.
    EXPECT_TRUE(file.contains("\nFLITER_false_0x00000100_0x000001FF\n")) << file.toStdString();
    EXPECT_TRUE(file.startsWith("BAUD_0_0_0_0_")); // the filter box was ticked after the save

    QUserFd2Cfg cfg2 = deviceDefaults();
    ASSERT_EQ(runFd("TRNB701", true, openTable(2, {}), [&](QDialog *d) {
        kid<QCheckBox>(d, "checkBox_filterEnable")->setChecked(true);
    }, &cfg2, prompts), 1);
    EXPECT_EQ(cfg2.filterEnable, 1);
    // The second open reads the rule back from the file, so the record carries it without the
    // filter dialog running again.
    ASSERT_EQ(cfg2.rules.size(), 1);
    EXPECT_EQ(cfg2.rules[0].startId, 0x100u);
    EXPECT_EQ(cfg2.rules[0].endId, 0x1FFu);
}

TEST_F(FdChannelDialog, NoFreeChannelRefusesOk)
{
    QUserPromptScript prompts;
    // Both a table with every channel open and an empty table leave nothing to pick.
    QVector<QVector<bool>> allOpen(32, QVector<bool>(2, true));
    for (const auto &table : {allOpen, QVector<QVector<bool>>()}) {
        QUserFd2Cfg cfg = deviceDefaults();
        const int r = runFd("TRNB701", true, table, [&](QDialog *d) {
            EXPECT_EQ(kid<QComboBox>(d, "comboBox_devIndex")->count(), 0);
            EXPECT_EQ(kid<QComboBox>(d, "comboBox_chIndex")->count(), 0);
            // Queued for the error box that OK raises.
            prompts.answerExec(0);
        }, &cfg, prompts);
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(hasBox(prompts, "错误", "没有可打开的通道!!!"));
        // A refused OK writes no settings file.
        EXPECT_FALSE(QFile::exists("setting/TRNB701Set.ini"));
    }
}

// ---------------------------------------------------------------------------

namespace {

QVector<QByteArray> usage(int channels, std::initializer_list<std::pair<int, int>> open)
{
    // This is the classic dialog's form of openTable: one byte per channel, where nonzero means
    // open.
    QVector<QByteArray> t(32, QByteArray(channels, '\0'));
    for (auto p : open)
        t[p.first][p.second] = 1;
    return t;
}

// The classic device class's open: defaults, dialog, record.
int runClassic(const QVector<QByteArray> &table, std::function<void(QDialog *)> user, QUserFd2Cfg *cfg,
               QUserPromptScript &prompts, bool pressOk = true)
{
    // The classic dialog keeps its settings in USBCAN2Set.ini in the working folder, not under
    // setting/.
    Usbcan2CfgDialog dlg("USBCAN2 配置");
    dlg.cfgSet("USBCAN2", table);
    prompts.answerExec([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "USBCAN2 配置");
        if (user)
            user(d);
        if (pressOk)
            kid<QPushButton>(d, "pushButton_ok")->click();
        return d->result();
    });
    const int r = dlg.dialogExec();
    if (r == 1)
        dlg.cfgGet(cfg);
    return r;
}

} // namespace

class ClassicChannelDialog : public WorkDirTest {};

TEST_F(ClassicChannelDialog, FirstOpenShowsTheDefaultsAndWritesTheDefaultLine)
{
    QUserPromptScript prompts;
    QUserFd2Cfg cfg = deviceDefaults();
    // Adapter 1 is full, so it is not listed. On adapter 0 only channel 1 is free.
    const int r = runClassic(usage(2, {{0, 0}, {1, 0}, {1, 1}}), [](QDialog *d) {
        auto *dev = kid<QComboBox>(d, "comboBox_devIndex");
        EXPECT_EQ(dev->currentText(), "0");
        EXPECT_FALSE(items(dev).contains("1"));
        EXPECT_EQ(items(kid<QComboBox>(d, "comboBox_chIndex")), QStringList({"1"}));
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_baud")->currentText(), "500kbps");
        EXPECT_EQ(kid<QLineEdit>(d, "lineEdit_btr0")->text(), "00");
        EXPECT_EQ(kid<QLineEdit>(d, "lineEdit_btr1")->text(), "1C");
        EXPECT_FALSE(kid<QLineEdit>(d, "lineEdit_btr0")->isEnabled());
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_fliterMode")->currentIndex(), 1);
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_workMode")->currentIndex(), 0);
    }, &cfg, prompts);
    ASSERT_EQ(r, 1);
    // A first open with no file writes one line of eleven comma-separated fields from the defaults
    // shown.
    EXPECT_EQ(readAll("USBCAN2Set.ini"), "0,1,2,00,1C,0,0,1,0,00000000,FFFFFFFF\n");
    EXPECT_EQ(cfg.devIndex, 0);
    EXPECT_EQ(cfg.channel, 1);
    EXPECT_EQ(cfg.timing0, 0x00);
    EXPECT_EQ(cfg.timing1, 0x1C);
    EXPECT_EQ(cfg.filter, 1);
    EXPECT_EQ(cfg.accCode, 0u);
    EXPECT_EQ(cfg.accMask, 0xFFFFFFFFu);
    EXPECT_EQ(cfg.mode, 0);
    EXPECT_EQ(cfg.clock, 16);
    // cfgGet sets the classic fields, clock 16 among them, while fdEnable keeps the value from
    // deviceDefaults.
    EXPECT_EQ(cfg.fdEnable, 1); // CAN FD fields are the device class's

    // Cancel leaves the file alone.
    writeAll("USBCAN2Set.ini", "keep\n");
    QUserFd2Cfg cfg2 = deviceDefaults();
    EXPECT_EQ(runClassic(usage(2, {}), [](QDialog *d) { kid<QPushButton>(d, "pushButton_cancel")->click(); },
                         &cfg2, prompts, false),
              0);
    EXPECT_EQ(readAll("USBCAN2Set.ini"), "keep\n");
}

// The channel list belongs to the adapter that is selected, not to the
// first listed one.
TEST_F(ClassicChannelDialog, StoredAdapterGetsItsOwnChannelList)
{
    // The stored line names adapter 2, channel 0 and a second register of 14.
    writeAll("USBCAN2Set.ini", "2,0,0,00,14,0,0,1,0,00000000,FFFFFFFF\n");
    QUserPromptScript prompts;
    QUserFd2Cfg cfg = deviceDefaults();
    ASSERT_EQ(runClassic(usage(2, {{0, 0}}), [](QDialog *d) {
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_devIndex")->currentText(), "2");
        // Adapter 2 has both channels free, although adapter 0, the first listed, has only channel
        // 1 free.
        EXPECT_EQ(items(kid<QComboBox>(d, "comboBox_chIndex")), QStringList({"0", "1"}));
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_chIndex")->currentText(), "0");
    }, &cfg, prompts), 1);
    EXPECT_EQ(cfg.devIndex, 2);
    EXPECT_EQ(cfg.channel, 0);
    EXPECT_EQ(cfg.timing1, 0x14);

    // Picking an adapter by hand rebuilds its channels too.
    QUserFd2Cfg cfg2 = deviceDefaults();
    // Adapter 3 has channel 1 open, so choosing it leaves only channel 0.
    runClassic(usage(2, {{0, 0}, {3, 1}}), [](QDialog *d) {
        chooseText(kid<QComboBox>(d, "comboBox_devIndex"), "3");
        EXPECT_EQ(items(kid<QComboBox>(d, "comboBox_chIndex")), QStringList({"0"}));
    }, &cfg2, prompts);
    EXPECT_EQ(cfg2.devIndex, 3);
    EXPECT_EQ(cfg2.channel, 0);
}

TEST_F(ClassicChannelDialog, RegisterFieldsMustBeHexadecimal)
{
    struct Case { const char *btr0, *btr1, *code, *mask; const char *error; };
    // The error cases are a non-hex character, three digits for an 8-bit register, an empty field,
    // a comma, nine digits for a 32-bit code, and a non-hex mask. The last case shows that blanks
    // and lower case are accepted.
    const Case cases[] = {
        {"G1", "1C", "0", "FFFFFFFF", "定时器0(TIME0)参数错误"},
        {"123", "1C", "0", "FFFFFFFF", "定时器0(TIME0)参数错误"},
        {"00", "", "0", "FFFFFFFF", "定时器1(TIME1)参数错误"},
        {"00", "1C", "12,34", "FFFFFFFF", "验收码参数错误"},
        {"00", "1C", "123456789", "FFFFFFFF", "验收码参数错误"},
        {"00", "1C", "0", "xyz", "屏蔽码参数错误"},
        {" 3", "1c", " 1234abcd ", "0000ffff", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error ? c.error : "valid");
        TempWorkDir dir;
        QUserPromptScript prompts;
        QUserFd2Cfg cfg = deviceDefaults();
        const int r = runClassic(usage(2, {}), [&](QDialog *d) {
            // Ticking the custom-rate box is what enables the register fields.
            kid<QCheckBox>(d, "checkBox_selfBaud")->setChecked(true);
            EXPECT_TRUE(kid<QLineEdit>(d, "lineEdit_btr0")->isEnabled());
            kid<QLineEdit>(d, "lineEdit_btr0")->setText(c.btr0);
            kid<QLineEdit>(d, "lineEdit_btr1")->setText(c.btr1);
            kid<QLineEdit>(d, "lineEdit_accCode")->setText(c.code);
            kid<QLineEdit>(d, "lineEdit_maskCode")->setText(c.mask);
            // Queued for the error box of that case.
            if (c.error)
                prompts.answerExec(0);
        }, &cfg, prompts);
        if (c.error) {
            EXPECT_EQ(r, 0);
            EXPECT_TRUE(hasBox(prompts, "错误", QString::fromUtf8(c.error))) << boxTexts(prompts).join(";").toStdString();
            EXPECT_FALSE(QFile::exists("USBCAN2Set.ini"));
        } else {
            ASSERT_EQ(r, 1);
            EXPECT_EQ(cfg.timing0, 0x03);
            EXPECT_EQ(cfg.timing1, 0x1C);
            EXPECT_EQ(cfg.accCode, 0x1234ABCDu);
            EXPECT_EQ(cfg.accMask, 0x0000FFFFu);
            // The file keeps the typed texts as typed, blanks and case included, while the record
            // above holds the parsed values.
            EXPECT_EQ(readAll("USBCAN2Set.ini"), "0,0,2, 3,1c,0,1,1,0,1234abcd,0000ffff\n");
        }
    }
}

TEST_F(ClassicChannelDialog, NamedRateOverwritesTypedRegistersAndNoFreeChannelRefusesOk)
{
    QUserPromptScript prompts;
    QUserFd2Cfg cfg = deviceDefaults();
    runClassic(usage(1, {}), [](QDialog *d) {
        auto *self = kid<QCheckBox>(d, "checkBox_selfBaud");
        auto *b0 = kid<QLineEdit>(d, "lineEdit_btr0");
        self->setChecked(true);
        b0->setText("07");
        chooseText(kid<QComboBox>(d, "comboBox_baud"), "125kbps");
        // Choosing a named rate overwrites the typed 07 with that rate's 03 and disables the
        // field, although the custom box stays ticked.
        EXPECT_EQ(b0->text(), "03");
        EXPECT_FALSE(b0->isEnabled());
        EXPECT_TRUE(self->isChecked());
        self->setChecked(false);
        // Only toggling the box off and on again re-enables the register field.
        self->setChecked(true);
        EXPECT_TRUE(b0->isEnabled());
    }, &cfg, prompts);
    EXPECT_EQ(cfg.timing0, 0x03);
    EXPECT_EQ(cfg.timing1, 0x1C);

    QUserFd2Cfg cfg2 = deviceDefaults();
    // All 32 adapters have both channels open.
    QVector<QByteArray> allOpen(32, QByteArray(2, 1));
    const int r = runClassic(allOpen, [&](QDialog *d) {
        EXPECT_EQ(kid<QComboBox>(d, "comboBox_devIndex")->count(), 0);
        prompts.answerExec(0);
    }, &cfg2, prompts);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(hasBox(prompts, "错误", "没有可打开的通道!!!"));
}

// ---------------------------------------------------------------------------

class DeviceSelection : public WorkDirTest
{
protected:
    void SetUp() override
    {
        // The store is process-wide: start each test as if no key were set.
        for (const char *k : {"devCanFDSelIndex", "devLinSelIndex", "devRecordSelIndex"})
            QUserSysCfg::instance()->setInt(k, -1);
    }
    // Reads the stored position for one class's key through the process-wide store.
    static int key(const char *k) { return QUserSysCfg::instance()->getInt(k); }
};

TEST_F(DeviceSelection, ModelListsPerClassAndWhatOkAndCancelHandBack)
{
    QUserPromptScript prompts;
    {
        QUserDlgDeviceSel dlg;
        // Class 3 is rejected with -1, and class 0 is accepted with 0.
        EXPECT_EQ(dlg.devTypeSet(3), -1);
        EXPECT_EQ(dlg.devTypeSet(0), 0);
        EXPECT_EQ(items(dlg.typeCombo()), QStringList({"CAN/FD适配器"}));
        EXPECT_FALSE(dlg.typeCombo()->isEnabled());
        EXPECT_EQ(items(dlg.modelCombo()),
                  QStringList({"USBCAN1-A", "USBCAN1-B", "USBCAN2-A", "USBCAN2-B", "VARIRORODadi", "VURIVUVU1",
                               "USBCANFD2", "TRNA701", "TRNB701", "TRNA702", "TRNB702"}));
        EXPECT_EQ(dlg.modelCombo()->currentIndex(), 0);
        prompts.answerExec([](QDialog *d) {
            EXPECT_EQ(d->windowTitle(), "选择设备");
            auto *model = kid<QComboBox>(d, "comboBox_model");
            // Index 9 of the 11-entry list is TRNA702, counting USBCAN1-A as 0.
            model->setCurrentIndex(9);
            kid<QPushButton>(d, "pushButton_ok")->click();
            return d->result();
        });
        EXPECT_EQ(dlg.dialogExec(), 1);
        EXPECT_EQ(dlg.devModelGet(), "TRNA702");
    }
    // OK stored the chosen position under the CAN FD key only.
    EXPECT_EQ(key("devCanFDSelIndex"), 9);
    // The classes the user did not pick from keep what the file holds.
    EXPECT_EQ(key("devLinSelIndex"), -1);
    EXPECT_EQ(key("devRecordSelIndex"), -1);

    struct Case { int cls; const char *type; const char *model; const char *key; };
    for (const Case &c : {Case{1, "CAN/FD记录仪", "TRND702", "devRecordSelIndex"},
                          Case{2, "LIN适配器", "TRNC701", "devLinSelIndex"}}) {
        QUserDlgDeviceSel dlg;
        dlg.devTypeSet(uint8_t(c.cls));
        EXPECT_EQ(items(dlg.typeCombo()), QStringList({c.type}));
        EXPECT_EQ(items(dlg.modelCombo()), QStringList({c.model}));
        prompts.answerExec([](QDialog *d) {
            kid<QPushButton>(d, "pushButton_cancel")->click();
            return d->result();
        });
        EXPECT_EQ(dlg.dialogExec(), 0);
        EXPECT_EQ(dlg.devModelGet(), "");
    }
    // Cancelling the other classes did not disturb the CAN FD position.
    EXPECT_EQ(key("devCanFDSelIndex"), 9);

    // The remembered position comes back; switching class refills the lists.
    QUserDlgDeviceSel again;
    again.devTypeSet(2);
    // Going through class 2 and back to 0 refills the list with all 11 models and restores stored
    // position 9.
    again.devTypeSet(0);
    EXPECT_EQ(again.modelCombo()->currentText(), "TRNA702");
    EXPECT_EQ(again.modelCombo()->count(), 11);
}

TEST_F(DeviceSelection, PositionMovedBeforeCancelAndPositionsPastTheList)
{
    QUserPromptScript prompts;
    {
        QUserDlgDeviceSel dlg;
        dlg.devTypeSet(0);
        prompts.answerExec([](QDialog *d) {
            kid<QComboBox>(d, "comboBox_model")->setCurrentIndex(4);
            kid<QPushButton>(d, "pushButton_cancel")->click();
            return d->result();
        });
        EXPECT_EQ(dlg.dialogExec(), 0);
        EXPECT_EQ(dlg.devModelGet(), "");
    }
    // Moving the list to 4 before cancelling still left 4 stored.
    EXPECT_EQ(key("devCanFDSelIndex"), 4);

    // A stored position of 5 lies past the one-entry LIN list.
    QUserSysCfg::instance()->setInt("devLinSelIndex", 5);
    {
        QUserDlgDeviceSel dlg;
        dlg.devTypeSet(2);
        // No model is shown, and OK returns 1 with an empty model.
        EXPECT_EQ(dlg.modelCombo()->currentIndex(), -1);
        prompts.answerExec([](QDialog *d) {
            kid<QPushButton>(d, "pushButton_ok")->click();
            return d->result();
        });
        EXPECT_EQ(dlg.dialogExec(), 1);
        EXPECT_EQ(dlg.devModelGet(), "");
    }
    // OK on the empty list picked nothing: the stored position stays, and
    // the next dialog again shows no model until the user picks one.
    EXPECT_EQ(key("devLinSelIndex"), 5);
    {
        QUserDlgDeviceSel next;
        next.devTypeSet(2);
        EXPECT_EQ(next.modelCombo()->currentIndex(), -1);
        prompts.answerExec([](QDialog *d) {
            auto *model = kid<QComboBox>(d, "comboBox_model");
            model->setCurrentIndex(0);
            // The pick is signalled as a user activation, after which OK stores position 0 and
            // hands back that model.
            emit model->activated(0);
            kid<QPushButton>(d, "pushButton_ok")->click();
            return d->result();
        });
        EXPECT_EQ(next.dialogExec(), 1);
        EXPECT_EQ(next.devModelGet(), "TRNC701");
    }
    EXPECT_EQ(key("devLinSelIndex"), 0);
}

// The model shown picked again is the user's choice: OK stores it, also over
// another position another instance stored meanwhile. OK with the list
// untouched keeps that instance's position.
TEST_F(DeviceSelection, ThePickOfTheModelShownIsStoredAndAnUntouchedListIsNot)
{
    QUserPromptScript prompts;
    // Binds the store to this test's folder, so the separate instance below writes the same file.
    QUserSysCfg::instance()->reload(); // this test's folder: the other instance's file is this one
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "the model shown picked" : "the list untouched");
        // The dialog is built at position 3, USBCAN2-B, and then another instance stores 5 behind
        // it.
        QUserSysCfg::instance()->setInt("devCanFDSelIndex", 3);
        {
            QUserDlgDeviceSel dlg;
            dlg.devTypeSet(0);
            {
                QUserSysCfg other;
                ASSERT_TRUE(other.setInt("devCanFDSelIndex", 5));
            }
            prompts.answerExec([pick](QDialog *d) {
                auto *model = kid<QComboBox>(d, "comboBox_model");
                if (pick)
                    emit model->activated(model->currentIndex());
                kid<QPushButton>(d, "pushButton_ok")->click();
                return d->result();
            });
            EXPECT_EQ(dlg.dialogExec(), 1);
            EXPECT_EQ(dlg.devModelGet(), "USBCAN2-B");
        }
        // A fresh instance reads the file. An untouched list leaves the other instance's 5, while
        // a pick of the shown model writes 3 over it.
        EXPECT_EQ(QUserSysCfg().getInt("devCanFDSelIndex"), pick ? 3 : 5);
    }
}

// ---------------------------------------------------------------------------
// The canned answers that device-layer tests queue for the channel dialogs.

#include "tests/support/QUserChannelDlgAnswer.h"

class ChannelDialogAnswers : public WorkDirTest {};

TEST_F(ChannelDialogAnswers, PickAdapterChannelAllAndCancel)
{
    QUserPromptScript prompts;
    {
        QUserDlgFd2Set dlg;
        dlg.fdSupportSet(true);
        dlg.dlgInit("TRNB701", "TRNB701 配置", openTable(2, {{0, 0}}));
        // Adapter 3 and channel 1 are accepted, with every row past 0 free.
        prompts.answerExec(devdlg::channelAnswer({"3", "1"}));
        ASSERT_EQ(dlg.dialogExec(), 1);
        QUserFd2Cfg cfg;
        dlg.devCfgGet(&cfg);
        EXPECT_EQ(cfg.devIndex, 3);
        EXPECT_EQ(cfg.channel, 1);
        EXPECT_EQ(cfg.allChannels, 0);
    }
    {
        QUserDlgFd2Set dlg;
        dlg.dlgInit("TRNB701", "TRNB701 配置", openTable(2, {}));
        // This answer ends the run with 0.
        prompts.answerExec(devdlg::channelAnswer({"0", "0", false, false}));
        EXPECT_EQ(dlg.dialogExec(), 0);
    }
    {
        Usbcan2CfgDialog dlg("USBCAN1 配置");
        dlg.cfgSet("USBCAN1", usage(1, {{0, 0}}));
        // With the third argument true, the record marks all channels and sets channel 0 despite
        // the empty channel text.
        prompts.answerExec(devdlg::channelAnswer({"5", "", true}));
        ASSERT_EQ(dlg.dialogExec(), 1);
        QUserFd2Cfg cfg;
        dlg.cfgGet(&cfg);
        EXPECT_EQ(cfg.devIndex, 5);
        EXPECT_EQ(cfg.channel, 0);
        EXPECT_EQ(cfg.allChannels, 1);
        EXPECT_EQ(cfg.clock, 16);
    }
    // Every queued answer was used, and no prompt went without one.
    EXPECT_EQ(prompts.unanswered(), 0);
    EXPECT_EQ(prompts.pending(), 0);
}

// A channel's settings that cannot be written: the channel still opens with
// what the dialog shows, the old file stays whole, and a box names the file
// and the reason (the save once went unchecked and the next open silently
// found the old or default settings).
TEST_F(FdChannelDialog, AFailedSettingsSaveIsSaidAndKeepsTheOldFile)
{
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "CAN FD");
        const QString file = classic ? "USBCAN2Set.ini" : "setting/TRNB701Set.ini";
        writeAll(file, classic ? "0,0,2,00,1C,0,0,1,0,00000000,FFFFFFFF\n"
                               : "BAUD_0_0_0_0_1.0Mbps(80%),5.0Mbps(75%),(60,02C00002,00800001)_0_0_0_1_0_0\nFDSUPPORT_1\n");
        const QByteArray old = readAll(file);
        QUserPromptScript prompts;
        QUserFd2Cfg cfg = deviceDefaults();
        int r = 0;
        {
            // The store fails at its first write only for this block's duration.
            savefault::Scope full(savefault::Fault::FullAtFirstWrite);
            r = classic ? runClassic(usage(2, {}), {}, &cfg, prompts) : runFd("TRNB701", true, openTable(4, {}), {}, &cfg, prompts);
        }
        EXPECT_EQ(r, 1);
        // The failed save leaves the old bytes in place, and the run still returns 1.
        EXPECT_EQ(readAll(file), old);
        EXPECT_TRUE(hasBox(prompts, "错误", "保存失败!")) << boxTexts(prompts).join(";").toStdString();
        EXPECT_TRUE(hasBox(prompts, "错误", QFileInfo(file).fileName())) << boxTexts(prompts).join(";").toStdString();
        // The whole name, and the reason in the user's words, not the C
        // library's English.
        EXPECT_TRUE(hasBox(prompts, "错误", QFileInfo(file).absoluteFilePath())) << boxTexts(prompts).join(";").toStdString();
        // The reason is shown in the dialog's own wording.
        EXPECT_TRUE(hasBox(prompts, "错误", "磁盘空间不足")) << boxTexts(prompts).join(";").toStdString();
        EXPECT_FALSE(hasBox(prompts, "错误", "No space left on device")) << boxTexts(prompts).join(";").toStdString();
    }
}

// A channel's settings file its load could not read whole (an I/O error at
// the read, or a cut last line): OK asks first, in a box that names the
// file and says it was not read whole; only a yes replaces it. A no keeps
// it byte for byte, says no success and no failure, and the channel opens
// with what the dialog shows.
TEST_F(FdChannelDialog, AFileNotReadWholeIsReplacedOnlyOnTheYesOfItsBox)
{
    // The content is a BAUD line, twenty filter ranges from 0x100–0x1FF up to 0x113–0x212, and the
    // support line.
    const QByteArray fdRules = [] {
        QByteArray b = "BAUD_0_0_0_0_1.0Mbps(80%),5.0Mbps(75%),(60,02C00002,00800001)_0_0_0_1_0_0\n";
        for (int i = 0; i < 20; ++i)
            b += QString::asprintf("FLITER_false_0x%08X_0x%08X\n", 0x100 + i, 0x1FF + i).toUtf8();
        return b + "FDSUPPORT_1\n";
    }();
    for (const bool classic : {false, true}) {
        for (const bool cut : {false, true}) {
            for (const bool yes : {false, true}) {
                SCOPED_TRACE(std::string(classic ? "classic" : "CAN FD") + (cut ? ", cut" : ", I/O error") +
                             (yes ? ", yes" : ", no"));
                TempWorkDir here;
                const QString file = classic ? "USBCAN2Set.ini" : "setting/TRNB701Set.ini";
                const QByteArray whole = classic ? QByteArray("0,0,2,00,1C,0,0,0,0,00000123,FFFFF000\n") : fdRules;
                // Cutting five bytes ends the FD file partway through its last line and the
                // classic line at FFFF, with no final newline.
                const QByteArray old = cut ? whole.left(whole.size() - 5) : whole;
                writeAll(file, old);
                QUserPromptScript prompts;
                QUserFd2Cfg cfg = deviceDefaults();
                int r = 0;
                {
                    // The cut case injects no read fault, by naming no real file, so only the
                    // truncation counts. The other case injects one I/O error on this file's read.
                    ReadFaults faults(cut ? QByteArray("<none>") : QFile::encodeName(QFileInfo(file).fileName()));
                    // Queued for the warning box that OK raises before any replacement.
                    const auto user = [&](QDialog *) { prompts.answerExec(yes ? 1 : 0); };
                    r = classic ? runClassic(usage(2, {}), user, &cfg, prompts)
                                : runFd("TRNB701", true, openTable(4, {}), user, &cfg, prompts);
                    // Exactly one read fault fired in the I/O case.
                    EXPECT_EQ(faults.hits, cut ? 0 : 1);
                }
                EXPECT_EQ(r, 1);
                EXPECT_TRUE(hasBox(prompts, "警告", QFileInfo(file).absoluteFilePath())) << boxTexts(prompts).join(";").toStdString();
                EXPECT_TRUE(hasBox(prompts, "警告", "未能完整读取")) << boxTexts(prompts).join(";").toStdString();
                // Neither answer may show a save failure.
                EXPECT_FALSE(hasBox(prompts, "错误", "保存失败")) << boxTexts(prompts).join(";").toStdString();
                if (yes) {
                    EXPECT_NE(readAll(file), old);
                    // Yes writes a fresh file ending in a newline, replacing the cut or faulted
                    // content.
                    EXPECT_TRUE(readAll(file).endsWith('\n'));
                } else {
                    EXPECT_EQ(readAll(file), old) << "replaced without the user's word";
                }
                EXPECT_EQ(prompts.unanswered(), 0);
                EXPECT_EQ(prompts.pending(), 0);
            }
        }
    }
}
