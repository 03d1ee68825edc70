#pragma once
// The receive filter's rule editor answered through the prompt seam as a
// user does: a range of standard identifiers added, then OK.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <functional>

inline std::function<int(QDialog *)> ruleStdRange(const QString &start, const QString &end)
{
    return [start, end](QDialog *d) {
        auto *mode = d->findChild<QComboBox *>("comboBox_mode");
        auto *s = d->findChild<QLineEdit *>("lineEdit_startId");
        auto *e = d->findChild<QLineEdit *>("lineEdit_endId");
        auto *add = d->findChild<QPushButton *>("pushButton_add");
        auto *ok = d->findChild<QPushButton *>("pushButton_ok");
        if (!mode || !s || !e || !add || !ok)
            return -1;
        mode->setCurrentIndex(1);
        emit mode->activated(1); // as a user's pick
        s->setText(start);
        e->setText(end);
        add->click();
        ok->click();
        return d->result();
    };
}
