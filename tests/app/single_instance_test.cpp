// The single-instance lock: only a running program blocks a start, and the lock
// lives in a folder of the user's own.

#include "app/single_instance.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace veltra;

namespace {

// Sets environment variables for one test and puts them back after it.
class EnvironmentScope {
public:
    // Saves the variable's prior value and whether it existed before changing it. A null value
    // unsets the variable rather than setting it empty. Setting one name twice saves two entries.
    void set(const char* name, const QByteArray& value) {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    // Restores in reverse order, so when a name was set more than once the oldest saved state is
    // written last and wins.
    ~EnvironmentScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet) {
                qputenv(it->name, it->value);
            } else {
                qunsetenv(it->name);
            }
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved_;
};

// Gives the permission bits of the path itself, not of a link target, because lstat does not
// follow links. Returns -1 when the path cannot be examined. For a folder made with mode 0700 the
// result is 0700, which is 448 in decimal.
int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : -1;
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    // Each row is written to a file at the lock's path before any instance starts. None of them
    // may stop the first instance: not even a record naming a process id not expected to exist, or
    // one naming process 1.
    void leftoverLockFilesNeverBlockAStart_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("foreign bytes") << QByteArray("\x01\x02not a lock\xff", 14);
        QTest::newRow("a dead holder's record") << QByteArray("999999\nveltraconduct\nhost\n");
        QTest::newRow("a live process that holds nothing") << QByteArray("1\n");
    }
    void leftoverLockFilesNeverBlockAStart() {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("app.lock")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        // The first instance must acquire with no problem reported and the second must be refused.
        // This shows the leftover file gave way to a working lock rather than being ignored.
        SingleInstance first(QStringLiteral("app"), dir.path());
        QVERIFY(first.acquired());
        QVERIFY2(first.problem().isEmpty(), qPrintable(first.problem()));
        SingleInstance second(QStringLiteral("app"), dir.path());
        QVERIFY(!second.acquired());
    }

    void aPlantedLinkIsReplacedNotFollowed() {
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        // A symbolic link is put at the lock's path, pointing at an ordinary file that holds
        // "keep".
        QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral("app.lock"))));

        SingleInstance instance(QStringLiteral("app"), dir.path());
        QVERIFY(instance.acquired());
        QVERIFY(instance.problem().isEmpty());
        // After acquiring, the lock path is no longer a link and the target still reads "keep", so
        // nothing was written through the link.
        QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("app.lock"))).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

    void theLockLivesInAFolderOfTheUsersOwn() {
        QTemporaryDir home;
        QTemporaryDir runtime;
        // Owner-only permissions make this folder one that lockFolder accepts as private.
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        EnvironmentScope env;
        env.set("HOME", QFile::encodeName(home.path()));
        // A null value unsets XDG_CACHE_HOME, so the fallback is expected under HOME's .cache
        // folder.
        env.set("XDG_CACHE_HOME", QByteArray());

        // A private runtime folder is used as it is.
        env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QCOMPARE(SingleInstance::lockFolder(), runtime.path());

        // A shared or missing one is not: a folder of mode 0700 in the cache.
        const QString own = home.filePath(QStringLiteral(".cache/veltraconduct"));
        // "/tmp", a path that does not exist and an unset variable all lead to the same owner-only
        // folder in the cache, with no problem reported.
        for (const QByteArray& shared :
             {QByteArray("/tmp"), QByteArray("/nonexistent"), QByteArray()}) {
            env.set("XDG_RUNTIME_DIR", shared);
            QString problem;
            QCOMPARE(SingleInstance::lockFolder(&problem), own);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(modeOf(own), 0700);
        }

        // Made too open by someone: closed again.
        QVERIFY(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther |
                                               QFile::WriteOther));
        // Asking for the folder again after others were given access brings its mode back to 0700.
        QCOMPARE(SingleInstance::lockFolder(), own);
        QCOMPARE(modeOf(own), 0700);

        // With no folder argument the instance uses lockFolder's answer. Its lock file therefore
        // appears in the cache folder, and a second instance is refused there.
        SingleInstance first(QStringLiteral("app"));
        QVERIFY(first.acquired());
        QVERIFY(QFile::exists(own + QStringLiteral("/app.lock")));
        SingleInstance second(QStringLiteral("app"));
        QVERIFY(!second.acquired());
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
