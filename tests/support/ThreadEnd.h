#pragma once
// Whether a thread has ended, taken as it ends: its finished signal, the
// last thing it gives on its own thread, sets the flag there. A test can
// then tell that a thread had ended at a given point (a window's close
// returning, say), also after its object is gone.

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace testsupport {

inline std::shared_ptr<std::atomic<bool>> threadEnd(QThread *t)
{
    auto ended = std::make_shared<std::atomic<bool>>(false);
    if (t)
        QObject::connect(t, &QThread::finished, t, [ended] { ended->store(true); }, Qt::DirectConnection);
    return ended;
}

} // namespace testsupport
