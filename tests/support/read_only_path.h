#pragma once
// A file or folder no one may write while the object lives, whoever runs the test: its mode
// keeps only the owner's reading (and entering), and under root, who writes whatever the mode,
// it is also made immutable. held() is false when that could not be done (the test then skips).
// Declare it after the temporary folder it lies in, so that it is writable again before the
// folder is removed.
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testutil {
class ReadOnlyPath {
public:
    explicit ReadOnlyPath(QString path) : m_path(std::move(path)) {
        m_dir = QFileInfo(m_path).isDir();
        m_mode = QFile::permissions(m_path);
        QFile::setPermissions(m_path, m_dir ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : QFileDevice::ReadOwner);
        if (::geteuid() == 0)
            m_immutable = setImmutable(true);
        m_held = !writable();
    }
    ~ReadOnlyPath() {
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, m_mode);
    }
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;

    bool held() const { return m_held; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | (m_dir ? O_DIRECTORY : 0));
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    bool writable() const {
        if (!m_dir) {
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            return fd >= 0;
        }
        const QByteArray probe = QFile::encodeName(m_path + QStringLiteral("/.write-probe"));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probe.constData());
        return true;
    }

    QString m_path;
    bool m_dir = false;
    QFileDevice::Permissions m_mode;
    bool m_immutable = false;
    bool m_held = false;
};
} // namespace testutil
