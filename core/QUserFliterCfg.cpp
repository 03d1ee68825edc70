/*
 * Keeps one channel's receive filter: an on/off switch and a list of identifier ranges, read from
 * the channel's rule file when built with a device id and written back whole each time the rules
 * are replaced. isPass reads a frame's identifier text with the lenient parseId, while loading
 * reads each rule line with lineToRule and the stricter ruleIdParse. Saving turns each rule into a
 * text line with ruleToLine, and loading reads such lines back into the list.
 */
#include "core/QUserFliterCfg.h"
#include "core/HexDigit.h"

#include "core/QUserFileSave.h"
#include "core/QUserLogLine.h"

#include <QDebug>

namespace {

// Only these six ASCII white-space codes are trimmed; any other Unicode space stays in the text
// and goes to the digit check.
inline bool isBlank(ushort c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace

QUserFliterCfg::QUserFliterCfg() = default;

QUserFliterCfg::QUserFliterCfg(const QString &id) : devId(id)
{
    enabled = 0;
    rules.clear();
    // The switch stays 0 after loading, so a new object passes every frame until setEnable(true)
    // is called.
    loadFile();
}

bool QUserFliterCfg::setEnable(bool on)
{
    enabled = on ? 1 : 0;
    return true;
}

bool QUserFliterCfg::getRules(QVector<QUserFliterRule> &out) const
{
    out = rules;
    return true;
}

bool QUserFliterCfg::setRules(const QVector<QUserFliterRule> &list)
{
    rules = list;
    return saveFile();
}

QString QUserFliterCfg::getFilePath() const { return filePathOf(devId); }

QString QUserFliterCfg::filePathOf(const QString &id)
{
    // A relative path, so it resolves against the process's working directory; id "can0" gives
    // "./can0-Fliter.ini".
    return QStringLiteral("./") + id + QStringLiteral("-Fliter.ini");
}

uint32_t QUserFliterCfg::parseId(const QString &idText)
{
    const QChar *p = idText.constData();
    const QChar *end = p + idText.size();
    while (p < end && isBlank(p->unicode()))
        ++p;
    while (end > p && isBlank((end - 1)->unicode()))
        --end;
    // The prefix is looked for only after trimming, and "0x" alone leaves nothing to read, so it
    // gives 0.
    if (end - p >= 2 && p->unicode() == '0' && (p[1].unicode() == 'x' || p[1].unicode() == 'X'))
        p += 2;
    if (p == end)
        return 0;
    // A 64-bit sum lets the check below see a value past 32 bits before it is cut; "100000000"
    // reaches 0x100000000 and gives 0, while leading zeros of any count are fine.
    uint64_t v = 0;
    for (; p < end; ++p) {
        const int d = hexDigitValue(unsigned(p->unicode()));
        if (d < 0)
            return 0;
        v = (v << 4) | unsigned(d);
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    return uint32_t(v);
}

bool QUserFliterCfg::isPass(const QUserCanMsg *msg) const
{
    if (!msg)
        return false;
    if (!enabled || rules.isEmpty())
        return true;
    // An identifier text that does not parse reads as 0, so it falls into any range of its frame
    // type that starts at 0.
    const uint32_t id = parseId(msg->idText);
    const bool ext = msg->extended != 0;
    for (const QUserFliterRule &r : rules) {
        // A standard-frame range never passes an extended frame with the same number, nor the
        // other way round.
        if ((r.extended != 0) != ext)
            continue;
        // Both ends are inclusive; a rule with startId above endId matches nothing, and the first
        // rule that matches decides.
        if (r.startId <= id && id <= r.endId)
            return true;
    }
    return false;
}

QString QUserFliterCfg::ruleToLine(const QUserFliterRule &rule)
{
    // An extended rule 0x100 to 0x1FF writes "FLITER_true_0x00000100_0x000001FF"; eight digits is
    // also the most ruleIdParse takes back.
    return QString::asprintf("FLITER_%s_0x%08X_0x%08X", rule.extended ? "true" : "false", rule.startId, rule.endId);
}

bool QUserFliterCfg::lineToRule(const QString &line, QUserFliterRule &rule)
{
    // Fields after the fourth are ignored, and any second field other than exactly "true" (even
    // "TRUE") reads as a standard rule.
    const QStringList f = line.split('_');
    if (f.size() < 4 || f[0] != QLatin1String("FLITER"))
        return false;
    const bool ext = f[1] == QLatin1String("true");
    // The identifiers are checked and read by one rule: a field the check
    // let through must not read as another number (a blank or a sign once
    // passed the check and then read as 0).
    uint32_t start = 0, end = 0;
    if (!ruleIdParse(ext, f[2], &start) || !ruleIdParse(ext, f[3], &end))
        return false;
    QUserFliterRule r;
    r.extended = ext ? 1 : 0;
    r.flag = 0;
    r.startId = start;
    r.endId = end;
    rule = r;
    return true;
}

bool QUserFliterCfg::ruleIdParse(bool extended, const QString &text, uint32_t *value)
{
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    if (end - p >= 2 && p->unicode() == '0' && (p[1].unicode() == 'x' || p[1].unicode() == 'X'))
        p += 2;
    // At most eight digits after the prefix, leading zeros included, so the sum below always fits
    // in 32 bits.
    if (p == end || end - p > 8)
        return false;
    uint32_t v = 0;
    for (; p < end; ++p) {
        const int d = hexDigitValue(unsigned(p->unicode()));
        if (d < 0)
            return false;
        v = (v << 4) | uint32_t(d);
    }
    // "0x00000800" is refused for a standard rule (limit 0x7FF) but taken for an extended one
    // (limit 0x1FFFFFFF).
    if (v > (extended ? 0x1FFFFFFFu : 0x7FFu))
        return false;
    *value = v;
    return true;
}

void QUserFliterCfg::loadFile()
{
    rules.clear();
    const QString path = getFilePath();
    logLine(QStringLiteral("加载过滤器配置文件:") + path);
    QStringList lines;
    bool cut = false;
    // On a failed read the list stays empty, which isPass treats as passing everything.
    if (!QUserFileSave::readLines(path, &lines, &cut)) {
        qWarning() << ">" << (QStringLiteral("警告:") + path + QStringLiteral("加载失败..."));
        return;
    }
    // A last line without its line end is a cut save: never a rule (cut
    // "0x000001FF" reads as a valid "0x000001").
    int refused = 0;
    for (const QString &line : qAsConst(lines)) {
        QUserFliterRule r;
        if (lineToRule(line, r))
            rules.append(r);
        else if (!line.isEmpty())
            ++refused;
    }
    // A cut last line is the one note written, even when other lines were refused as well.
    if (cut)
        QUserFileSave::noteDamaged(path, QUserFileSave::damageText(QUserFileSave::Damage::LastLineCut));
    else if (refused > 0)
        QUserFileSave::noteDamaged(path, QUserFileSave::damageText(QUserFileSave::Damage::LinesRefused, refused));
    logLine(QStringLiteral("成功加载%1条过滤器规则...").arg(rules.size()));
}

bool QUserFliterCfg::saveFile()
{
    const QString path = getFilePath();
    logLine(QStringLiteral("保存过滤器配置文件:") + path);
    int count = 0;
    QByteArray data;
    // The flag byte is not written; an empty list writes an empty file in one call.
    for (const QUserFliterRule &r : rules) {
        data += ruleToLine(r).toUtf8();
        data += '\n';
        ++count;
    }
    if (!QUserFileSave::writeWhole(path, data, nullptr)) {
        logLine(QStringLiteral("过滤器配置文件保存失败:") + path);
        return false;
    }
    logLine(QStringLiteral("成功保存%1条过滤器规则...").arg(count));
    return true;
}
