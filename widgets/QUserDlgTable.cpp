#include "widgets/QUserDlgTable.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

QUserDlgTable::~QUserDlgTable()
{
    tableClear();
}

void QUserDlgTable::dlgInit(const QString &title)
{
    dlgInitIcon(title, QStringLiteral(":/res/chart.png"));
}

void QUserDlgTable::dlgInitIcon(const QString &title, const QString &iconPath)
{
    frame.make(iconPath, title);
}

int QUserDlgTable::dlgExec()
{
    return frame.exec();
}

QVBoxLayout *QUserDlgTable::tableStart()
{
    tableClear();
    QVBoxLayout *layout = new QVBoxLayout;
    layouts.append(layout);
    table = new QTableWidget;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The last column takes the width the others leave, which the dialog's
    // size decides only once it is laid out: its texts wrap, and each row is
    // made as tall as its wrapped text once the column has its width.
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    QTableWidget *shown = table;
    connect(
        table->horizontalHeader(), &QHeaderView::sectionResized, shown, [shown] { shown->resizeRowsToContents(); },
        Qt::QueuedConnection);
    return layout;
}

void QUserDlgTable::tableClear()
{
    for (QLayout *l : layouts)
        delete l;
    layouts.clear();
    delete table;
    table = nullptr;
}
