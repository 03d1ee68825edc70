#pragma once
// The scroll area a send panel's page sits in. It never asks for less room
// than the page needs: the splitter leaves the panel that much, and the
// window's least size grows by it, so at any size the window allows the
// panel shows whole, its rows, buttons and texts, in either language. (The
// page is laid out by its own rows: a window smaller than those cannot be
// made, where it used to hide the panel's last row behind a scroll bar.)

#include <QScrollArea>

class QLineEdit;

class QUserSendPanelScroll : public QScrollArea
{
    Q_OBJECT

public:
    // Takes the page (owned from now on).
    explicit QUserSendPanelScroll(QWidget *page, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
};

// A send panel's field for numbers: never narrower than `digits` digits.
void sendPanelFieldFit(QLineEdit *edit, int digits = 8);
