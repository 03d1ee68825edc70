/*
 * Holds one CAN FD adapter's channel settings and filter rules, and reads and writes them as a
 * line-based file named after the model. The constructor uses 60 MHz defaults, and
 * modelDefaultsSet switches the clock, custom words and custom text to the model's clock. The
 * static tables give rate texts and timing words for 80 MHz and for any other clock. cfgFileLoad
 * parses BAUD, FLITER and FDSUPPORT lines, notes a damaged file, and recovers the clock and custom
 * words from the stored custom text. cfgFileSave writes the same three kinds of line in the order
 * the loader checks for.
 */
#include "devtools/QUserFd2Settings.h"

#include "core/QUserAdapterModels.h"
#include "core/QUserFileSave.h"
#include "devtools/QUserIdText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>

static QString trCustom()
{
    return QCoreApplication::translate("QUserDlgFd2Set", "自定义");
}

QUserFd2Settings::QUserFd2Settings()
{
    constructorDefaults();
}

void QUserFd2Settings::constructorDefaults()
{
    // Each setting is kept as the text that goes into the file; only the clocks and the custom
    // words are numbers.
    devIndex = "0";
    chIndex = "0";
    allChannel = "0";
    protocol = "1";
    iso = "0";
    workMode = "0";
    aBaud = "0";
    dBaud = "0";
    selfBaud = "0";
    fliterEnable = "0";
    selfBaudText = defaultSelfText(60);
    fdSupport = "1";
    modelClock = 60;
    clock = 60;
    selfArbWord = defaultSelfArbWord(60);
    selfDataWord = defaultSelfDataWord(60);
}

void QUserFd2Settings::modelDefaultsSet(const QString &name)
{
    devName = name;
    // The clock, custom words and custom text all follow the model's clock, so an 80 MHz model
    // gets the 80 MHz custom group.
    modelClock = modelClockOf(name);
    clock = modelClock;
    selfArbWord = defaultSelfArbWord(modelClock);
    selfDataWord = defaultSelfDataWord(modelClock);
    selfBaudText = defaultSelfText(modelClock);
}

int QUserFd2Settings::modelClockOf(const QString &name)
{
    return QUserAdapterModels::fdDevice(name).clockMHz;
}

QString QUserFd2Settings::defaultSelfText(int clock)
{
    // The parenthesised group holds the clock, arb word and data word that selfTextGroupParse
    // reads. The 80 MHz text yields 80, 0x00C0030E and 0x00400005, which are the same values
    // defaultSelfArbWord and defaultSelfDataWord give for 80.
    return clock == 80 ? QStringLiteral("1.0Mbps(80%),5.0Mbps(87%),(80,00C0030E,00400005)")
                       : QStringLiteral("1.0Mbps(80%),5.0Mbps(75%),(60,02C00002,00800001)");
}

uint32_t QUserFd2Settings::defaultSelfArbWord(int clock)
{
    // Any clock other than 80 gets the 60 MHz word.
    return clock == 80 ? 0x00C0030E : 0x02C00002;
}

uint32_t QUserFd2Settings::defaultSelfDataWord(int clock)
{
    return clock == 80 ? 0x00400005 : 0x00800001;
}

QStringList QUserFd2Settings::arbListTexts()
{
    // Seven named rates with the custom entry last; arbWords has seven words per clock.
    return {"1000kbps 80%", "800kbps 80%", "500kbps 80%", "250kbps 80%",
            "125kbps 80%",  "100kbps 80%", "50kbps 80%",  trCustom()};
}

QStringList QUserFd2Settings::dataListTexts(int clock)
{
    return {clock == 80 ? "5Mbps 87%" : "5Mbps 75%", "4Mbps 80%", "2Mbps 80%", "1Mbps 80%",
            "800kbps 80%", "500kbps 80%", "250kbps 80%", "125kbps 80%", "100kbps 80%",
            trCustom()};
}

QVector<uint32_t> QUserFd2Settings::arbWords(int clock)
{
    if (clock == 80)
        return {0x00C0030E, 0x0100030E, 0x01C0030E, 0x03C0030E, 0x07C0030E, 0x09C0030E, 0x13C0030E};
    return {0x01400106, 0x0100020A, 0x02C00106, 0x05C00106, 0x0BC00106, 0x0EC00106, 0x1DC00106};
}

QVector<uint32_t> QUserFd2Settings::dataWords(int clock)
{
    if (clock == 80)
        return {0x00400005, 0x00400106, 0x00C00106, 0x00C0030E, 0x0100030E,
                0x01C0030E, 0x03C0030E, 0x07C0030E, 0x09C0030E, 0x13C0030E};
    return {0x00800001, 0x00800002, 0x00800106, 0x01400106, 0x0100020A,
            0x02C00106, 0x05C00106, 0x0BC00106, 0x0EC00106, 0x1DC00106};
}

bool QUserFd2Settings::selfTextGroupParse(const QString &text, int *clk, uint32_t *arb,
                                          uint32_t *data)
{
    // The last '(' is used, so rate text before the group may contain parentheses, as
    // "1.0Mbps(80%)" does.
    const int open = text.lastIndexOf('(');
    if (open < 0)
        return false;
    const int close = text.indexOf(')', open);
    if (close < 0)
        return false;
    const QStringList parts = text.mid(open + 1, close - open - 1).split(',');
    // There must be exactly three comma parts: a decimal clock in 1..2000 and two words of 1 to 8
    // hex digits each. The outputs change only when all three pass.
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int c = parts[0].trimmed().toInt(&ok, 10);
    if (!ok || c <= 0 || c > 2000)
        return false;
    uint32_t a = 0, d = 0;
    if (!devtext::hexFieldParse(parts[1], 1, 8, &a) || !devtext::hexFieldParse(parts[2], 1, 8, &d))
        return false;
    *clk = c;
    *arb = a;
    *data = d;
    return true;
}

QString QUserFd2Settings::filePath() const
{
    return QStringLiteral("setting/") + devName + QStringLiteral("Set.ini");
}

QString QUserFd2Settings::baudLine() const
{
    // Twelve fields, in the order cfgFileLoad reads them back by index; changing one side alone
    // shifts every later field.
    const QStringList f{QStringLiteral("BAUD"), devIndex, chIndex, aBaud, dBaud, selfBaudText,
                        allChannel, selfBaud, fliterEnable, protocol, iso, workMode};
    return f.join('_');
}

bool QUserFd2Settings::cfgFileLoad()
{
    const QString path = filePath();
    qDebug().noquote() << QStringLiteral(">加载配置文件:") + path;
    // Rules are cleared before reading, so a failed read leaves no rules while the other settings
    // keep their prior values.
    rules.clear();
    QStringList lines;
    bool cut = false;
    if (!QUserFileSave::readLines(path, &lines, &cut)) {
        qDebug().noquote() << QStringLiteral(">警告:") + path + QStringLiteral("加载失败...");
        return false;
    }
    // Kept so the device class's FD support can be restored after a malformed BAUD line.
    const QString fdSupportGiven = fdSupport;
    bool baudTaken = false;
    bool baudSeen = false;
    bool fdSupportSeen = false;
    int refused = 0;
    // Only whole lines: a cut last line is never a rule (a cut
    // "FLITER_false_0x00000072_0x000000FF" reads as the range 0x72..0x0).
    for (const QString &line : qAsConst(lines)) {
        const QStringList f = line.split('_', Qt::KeepEmptyParts);
        const QString &key = f[0];
        if (key == QLatin1String("FLITER")) {
            // Lines that are short, empty or outside the frame type's range
            // are dropped: a rule must hold the identifiers of its own line.
            if (f.size() < 4 || f[2].isEmpty() || f[3].isEmpty()) {
                ++refused;
                continue;
            }
            QUserFliterRule r;
            // Any text other than "true" counts as a standard frame.
            r.extended = f[1] == QLatin1String("true") ? 1 : 0;
            uint32_t s = 0, e = 0;
            // The rule file's own reading of an identifier, so that a line
            // means the same range in either file.
            if (!QUserFliterCfg::ruleIdParse(r.extended, f[2], &s) ||
                !QUserFliterCfg::ruleIdParse(r.extended, f[3], &e)) {
                ++refused;
                continue;
            }
            r.startId = s;
            r.endId = e;
            rules.append(r);
        } else if (key == QLatin1String("BAUD")) {
            baudSeen = true;
            // A twelve-field BAUD line is taken as a whole; each BAUD line overrides the one
            // before, so the last one decides.
            if (f.size() == 12) {
                devIndex = f[1];
                chIndex = f[2];
                aBaud = f[3];
                dBaud = f[4];
                selfBaudText = f[5];
                allChannel = f[6];
                selfBaud = f[7];
                fliterEnable = f[8];
                protocol = f[9];
                iso = f[10];
                workMode = f[11];
                baudTaken = true;
            } else {
                qDebug().noquote() << QStringLiteral(">警告:") + path
                                              + QStringLiteral("FD配置文件波特率参数错误...");
                // Back to the defaults of this model, not of a 60 MHz one (an
                // 80 MHz adapter would be started with 60 MHz words); the FD
                // support stays what the device class gave.
                const QString name = devName;
                constructorDefaults();
                modelDefaultsSet(name);
                fdSupport = fdSupportGiven;
                baudTaken = false;
                ++refused;
            }
        } else if (key == QLatin1String("FDSUPPORT")) {
            fdSupportSeen = true;
            if (f.size() == 2)
                fdSupport = f[1];
            else
                ++refused;
        } else if (!line.isEmpty()) {
            ++refused;
        }
    }
    // Every save writes the bit-rate line first and the FD line last: a
    // file without them was cut, and is said so rather than silently giving
    // the default bit rates.
    if (cut || !baudSeen || !fdSupportSeen || refused > 0) {
        QString what;
        // Only one reason is noted, in this order: a cut last line, then a missing BAUD or
        // FDSUPPORT line, then the count of refused lines.
        if (cut)
            what = QUserFileSave::damageText(QUserFileSave::Damage::LastLineCut);
        else if (!baudSeen || !fdSupportSeen)
            what = QStringLiteral("incomplete");
        else
            what = QUserFileSave::damageText(QUserFileSave::Damage::LinesRefused, refused);
        QUserFileSave::noteDamaged(path, what);
    }

    // The stored custom text carries the clock and both words it was made
    // for; without them a reopened dialog would start the channel from the
    // model's default custom words while showing the old text.
    if (baudTaken) {
        int c = 0;
        uint32_t a = 0, d = 0;
        if (selfTextGroupParse(selfBaudText, &c, &a, &d)) {
            clock = c;
            selfArbWord = a;
            selfDataWord = d;
        }
    }
    qDebug().noquote() << QStringLiteral(">成功加载%1条过滤器规则...").arg(rules.size());
    // Returns true even for a damaged file; false only when the file could not be read.
    return true;
}

int QUserFd2Settings::cfgFileSave()
{
    const QString path = filePath();
    qDebug().noquote() << QStringLiteral("QUserDlgFd2Set>保存配置文件:") + path;
    // The folder is relative to the working directory, as is the path filePath gives.
    QDir().mkpath(QStringLiteral("setting"));
    int written = 0;
    QByteArray out = baudLine().toUtf8() + '\n';
    for (const QUserFliterRule &r : rules) {
        // Identifiers are written as eight hex digits; for example, 0x72 is written as 0x00000072.
        out += QString::asprintf("FLITER_%s_0x%08X_0x%08X\n", r.extended ? "true" : "false",
                                 unsigned(r.startId), unsigned(r.endId))
                   .toUtf8();
        ++written;
    }
    // FDSUPPORT comes last, so a load that finds it knows the file was not cut before it.
    out += QStringLiteral("FDSUPPORT_").toUtf8() + fdSupport.toUtf8() + '\n';
    lastSaveError.clear();
    if (!QUserFileSave::writeWhole(path, out, &lastSaveError)) {
        qDebug().noquote() << QStringLiteral("QUserDlgFd2Set>错误:配置文件保存失败:") + path;
        return -1;
    }
    qDebug().noquote() << QStringLiteral("QUserDlgFd2Set>成功保存%1条过滤器规则...").arg(written);
    // Returns the number of rules written, or -1 with lastSaveError holding the reason given by
    // writeWhole.
    return written;
}
