#pragma once
// The two dialogs of a device open, answered as a user does: the next model
// of `models` in the selection dialog, then every channel with OK in the
// channel dialog.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QStringList>

namespace mwtest {

// True when `dlg` was one of the two dialogs and was answered; `result`
// then holds the dialog's result. The model taken is removed from `models`.
inline bool answerDeviceOpen(QDialog *dlg, QStringList &models, int *result)
{
    auto *combo = dlg->findChild<QComboBox *>("comboBox_model");
    auto *ok = dlg->findChild<QPushButton *>("pushButton_ok");
    if (combo && ok && !models.isEmpty() && combo->findText(models.first()) >= 0) {
        combo->setCurrentIndex(combo->findText(models.takeFirst()));
        ok->click();
        *result = dlg->result();
        return true;
    }
    if (auto *all = dlg->findChild<QCheckBox *>("checkBox_allChannel")) {
        all->setChecked(true);
        if (ok) {
            ok->click();
            *result = dlg->result();
            return true;
        }
    }
    return false;
}

} // namespace mwtest
