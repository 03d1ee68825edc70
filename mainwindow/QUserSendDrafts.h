#pragma once
// What a person typed into a send panel and has not started, kept by the
// channel it was typed for. A panel shows one channel at a time and every
// refresh (a tab switch, a send state report, a device opened) shows the
// settings the channel's sender keeps; without this, fields typed but not
// started went back to those settings without a word.
//
// Before a refresh the panel hands its fields to leave(): when they differ
// from what the last refresh put on screen, they are the shown channel's
// draft. The refresh then shows the draft of the channel it shows, when it
// has one, in place of the stored settings. A start ends the draft (the
// settings then are the fields), and so does a way out that kept or gave up
// the channel's drafts (the channel goes).
//
// The records of the two panels' fields, as texts and indexes as the
// widgets hold them, are this family's too.

#include <QHash>
#include <QString>
#include <QStringList>

// The basic send panel's fields.
struct QUserBasicSendFields
{
    int sendType = 0;
    int protocol = 0; // shown from the channel always: a choice is stored at once
    int frameType = 0;
    int frameFormat = 0;
    QString id;
    QString len;
    QString data;
    bool idInc = false;
    QString perSend;
    QString sendCnt;
    QString period;

    bool operator==(const QUserBasicSendFields &o) const
    {
        return sendType == o.sendType && protocol == o.protocol && frameType == o.frameType
               && frameFormat == o.frameFormat && id == o.id && len == o.len && data == o.data && idInc == o.idInc
               && perSend == o.perSend && sendCnt == o.sendCnt && period == o.period;
    }
    bool operator!=(const QUserBasicSendFields &o) const { return !(*this == o); }
};

// The advanced send panel's fields beside its list (the list goes to the
// channel at every edit).
struct QUserAdvSendFields
{
    int failMode = 0;
    QString loops;
    QString period;
    QString frameInterval;

    bool operator==(const QUserAdvSendFields &o) const
    {
        return failMode == o.failMode && loops == o.loops && period == o.period && frameInterval == o.frameInterval;
    }
    bool operator!=(const QUserAdvSendFields &o) const { return !(*this == o); }
};

template <typename Fields>
class QUserSendDrafts
{
public:
    // The panel's fields before a refresh: a draft of the channel shown
    // when they are not what the last refresh showed.
    void leave(const Fields &now)
    {
        if (!shownDev.isEmpty() && now != shown)
            drafts.insert(shownDev, now);
    }
    // What the panel shows for devId: its draft, else the stored settings.
    Fields pick(const QString &devId, const Fields &stored) const { return drafts.value(devId, stored); }
    // What the refresh put on screen for devId (as the widgets hold it).
    void shownSet(const QString &devId, const Fields &onScreen)
    {
        shownDev = devId;
        shown = onScreen;
    }
    // A start on devId with the panel's fields: they are the settings now.
    void started(const QString &devId, const Fields &now)
    {
        drafts.remove(devId);
        if (devId == shownDev)
            shown = now;
    }
    // The channel's drafts are settled (kept or given up) and it goes.
    void drop(const QString &devId)
    {
        drafts.remove(devId);
        if (devId == shownDev)
            shownDev.clear();
    }
    bool has(const QString &devId) const { return drafts.contains(devId); }
    Fields draft(const QString &devId) const { return drafts.value(devId); }
    QString shownDevGet() const { return shownDev; }

private:
    QString shownDev; // the channel the panel shows (empty: none)
    Fields shown;     // what the last refresh put on screen for it
    QHash<QString, Fields> drafts;
};
