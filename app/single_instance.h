#pragma once
// One program per user: an flock on a file in the user's own runtime folder.
// Only a live holder blocks a start: the kernel drops the lock when its holder
// ends, however it ends, and what the file holds does not matter.

#include <QString>

namespace veltra {

class SingleInstance {
public:
    // Locks name + ".lock" in lockFolder().
    explicit SingleInstance(const QString& name);
    // Locks name + ".lock" in folder (which must exist).
    SingleInstance(const QString& name, const QString& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when a running program holds the lock.
    bool acquired() const { return acquired_; }
    // Why there is no lock to hold (the program then starts without one);
    // empty when the lock is held or another program holds it.
    const QString& problem() const { return problem_; }

    // XDG_RUNTIME_DIR when it is a folder of this user that no one else may
    // enter; otherwise a folder of mode 0700 in the user's cache folder
    // (XDG_CACHE_HOME or ~/.cache), made when missing. Never a shared temporary
    // folder, where another user could plant the file. Empty when neither can
    // be had (problem tells why).
    static QString lockFolder(QString* problem = nullptr);

private:
    void lock(const QString& path);

    int fd_ = -1;
    bool acquired_ = false;
    QString problem_;
};

inline const QString kInstanceName = QStringLiteral("{A3F31077923E447CB7E532595EF67D21}");

}  // namespace veltra
