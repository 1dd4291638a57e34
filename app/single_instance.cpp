#include "app/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace veltra {

SingleInstance::SingleInstance(const QString& name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    lock_ = std::make_unique<QLockFile>(dir + QLatin1Char('/') + name + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);
    acquired_ = lock_->tryLock(100);
}

}  // namespace veltra
