#pragma once
// The reading of the DBC file a window shows, in its status bar, as a text
// editor shows its encoding: "编码:UTF-8(自动识别)", "编码:GBK(您选择的)",
// with the load's doubt when it told one. A click opens the readings to
// read the file again in, at any time: kemsig's own rule, UTF-8, GBK and
// code page 1252, the one in use checked. Disabled while no file is loaded.

#include <QToolButton>

#include "kemsig/include/kemsig.h"

class QAction;
class QMenu;

class DbcEncodingStatus : public QToolButton
{
    Q_OBJECT
public:
    explicit DbcEncodingStatus(QWidget *parent = nullptr);

    // After a load: the encoding it was read in (the report's), the reading
    // asked for (-1 kemsig's rule), whether the user kept the rule's reading.
    void setReading(const DbcLoadReport &r, int used, bool kept);
    // No file loaded.
    void clearReading();

    // The readings offered, in order: the rule's (-1), UTF-8, GBK, CP1252.
    QMenu *readingMenu() const { return menu; }
    QAction *readingAction(int encoding) const;
    int usedReading() const { return used; }

signals:
    // A reading picked from the menu (-1 kemsig's rule).
    void readingPicked(int encoding);

private:
    QMenu *menu = nullptr;
    int used = -1;
};
