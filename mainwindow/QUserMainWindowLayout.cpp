#include "mainwindow/QUserMainWindowLayout.h"

#include "core/QUserSysCfg.h"

#include <QSplitter>
#include <QTabWidget>
#include <QWidget>

const char *QUserMainWindowLayout::kSplitterKey = "mainWindowSpliteRate";

QUserMainWindowLayout::~QUserMainWindowLayout()
{
    if (splitter)
        splitterSave();
    splitterState.clear();
}

void QUserMainWindowLayout::splitterRestore()
{
    if (!splitter)
        return;
    const QByteArray state = QUserSysCfg::instance()->getSplitterState(QString::fromLatin1(kSplitterKey));
    splitterPicks.watchSplitter(splitter, QString::fromLatin1(kSplitterKey));
    // Every later resize (the program places the window after building it,
    // the user resizes it) goes to the data tabs, stored state or not: the
    // send panels keep their height.
    splitter->setStretchFactor(0, kDataStretch);
    splitter->setStretchFactor(1, kSendStretch);
    // The splitter has laid the panels out once already (the window is
    // shown): hand the send panels at least the height they ask for (a
    // state stored by a smaller window, or in the other language, may give
    // them less), the data tabs whatever is left. A state the splitter
    // cannot read counts as none.
    const int want = sendPanelHeight();
    const bool restored = !state.isEmpty() && splitter->restoreState(state);
    const QList<int> sizes = splitter->sizes();
    if (want > 0 && (!restored || sizes.size() != 2 || sizes[1] < want)) {
        const int total = sizes.size() == 2 && restored ? sizes[0] + sizes[1] : splitter->height();
        splitter->setSizes({qMax(1, total - want), want});
    }
}

int QUserMainWindowLayout::sendPanelHeight() const
{
    if (!tabSend)
        return splitter && splitter->widget(1) ? splitter->widget(1)->sizeHint().height() : 0;
    // The tab widget asks for its tallest page; the page shown is the one
    // that must fit.
    int tallest = 0;
    for (int i = 0; i < tabSend->count(); ++i)
        tallest = qMax(tallest, tabSend->widget(i)->sizeHint().height());
    const QWidget *shown = tabSend->currentWidget();
    return tabSend->sizeHint().height() - tallest + (shown ? shown->sizeHint().height() : 0);
}

void QUserMainWindowLayout::splitterSave()
{
    if (!splitter)
        return;
    splitterState = splitter->saveState();
    splitterPicks.setByteArray(QString::fromLatin1(kSplitterKey), splitterState);
}
