/*
 * Each function passes its arguments to the QUserSysCfg instance and returns that call's result
 * unchanged.
 */
#include "widgets/WidgetsSysCfg.h"

#include "core/QUserSysCfg.h"

namespace widgetscfg {

QString getString(const QString &key)
{
    return QUserSysCfg::instance()->getString(key);
}

bool setString(const QString &key, const QString &value)
{
    return QUserSysCfg::instance()->setString(key, value);
}

bool setDefault(const QString &key, const QString &value)
{
    return QUserSysCfg::instance()->setDefault(key, value);
}

} // namespace widgetscfg
