#pragma once
// One program per user session: a lock file in the runtime directory. flock-based,
// so a crashed holder never blocks the next start.

#include <QLockFile>
#include <QString>
#include <memory>

namespace veltra {

class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    // False when another instance holds the lock.
    bool acquired() const { return acquired_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool acquired_ = false;
};

inline const QString kInstanceName = QStringLiteral("{A3F31077923E447CB7E532595EF67D21}");

}  // namespace veltra
