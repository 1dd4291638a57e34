#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>

namespace veltra {

namespace {

QString systemError(const QString& what, const QByteArray& path) {
    return what + QLatin1Char(' ') + QString::fromLocal8Bit(path) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

// A real folder (not a link) of this user that no one else may enter.
bool privateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

QString SingleInstance::lockFolder(QString* problem) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateFolder(runtime)) return QString::fromLocal8Bit(runtime);

    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (cache.isEmpty() || cache.front() != '/') {
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty()) {
            if (problem) *problem = QStringLiteral("neither XDG_RUNTIME_DIR nor HOME is usable");
            return {};
        }
        cache = home + "/.cache";
    }
    ::mkdir(cache.constData(), 0700);  // may exist already
    const QByteArray folder = cache + "/veltraconduct";
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        if (problem) *problem = systemError(QStringLiteral("cannot make"), folder);
        return {};
    }
    struct stat st {};
    if (::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0) {
        ::chmod(folder.constData(), 0700);  // ours, but too open
    }
    if (!privateFolder(folder)) {
        if (problem) {
            *problem = QString::fromLocal8Bit(folder) +
                       QStringLiteral(" is not a folder of this user closed to others");
        }
        return {};
    }
    return QString::fromLocal8Bit(folder);
}

SingleInstance::SingleInstance(const QString& name) {
    const QString folder = lockFolder(&problem_);
    if (folder.isEmpty()) {
        acquired_ = true;  // nothing to hold, and nothing anyone else could hold
        return;
    }
    lock(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
}

SingleInstance::SingleInstance(const QString& name, const QString& folder) {
    lock(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() {
    // The file stays: removing it would let a starting program lock a file
    // that a third one is about to replace.
    if (fd_ >= 0) ::close(fd_);
}

void SingleInstance::lock(const QString& path) {
    const QByteArray file = path.toLocal8Bit();
    fd_ = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0 && errno != ENOENT) {
        // Not a file we can open (a link, another owner's file): it is in our
        // own folder, so it goes.
        ::unlink(file.constData());
        fd_ = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd_ < 0) {
        problem_ = systemError(QStringLiteral("cannot open"), file);
        acquired_ = true;  // a start is never blocked by a lock nobody holds
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            acquired_ = false;
            return;
        }
        problem_ = systemError(QStringLiteral("cannot lock"), file);
        acquired_ = true;
        return;
    }
    acquired_ = true;
    // For whoever looks: the holder's process id.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd_, 0) == 0 && ::write(fd_, pid.constData(), pid.size()) < 0) {
        // Only informative.
    }
}

}  // namespace veltra
