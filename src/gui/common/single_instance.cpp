#include "gui/common/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QVariant>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {
// Only letters, digits, '.', '-' and '_' go into a socket name.
QString Safe(const QString& s) {
    QString out;
    for (QChar c : s)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '-' ? c : QChar('_');
    return out;
}
}  // namespace

QString DisplayKey() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QByteArray x = qgetenv("DISPLAY");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return "none";
    if (!wayland.isEmpty() && !platform.startsWith("xcb")) return "w" + Safe(QString::fromLocal8Bit(wayland));
    if (!x.isEmpty()) {
        // host:display.screen -> host:display
        const int colon = x.lastIndexOf(':');
        const int dot = x.indexOf('.', colon < 0 ? 0 : colon);
        if (colon >= 0 && dot > colon) x.truncate(dot);
        return "x" + Safe(QString::fromLocal8Bit(x));
    }
    return "none";
}

bool DisplayAvailable(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
        std::strncmp(platform, "wayland", 7) != 0)
        return true;  // offscreen, vnc, eglfs ... need no desktop session
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

SingleInstance::SingleInstance(const QString& name, const QString& message, QObject* parent,
                               const QString& display)
    : QObject(parent),
      // Per user and display: a viewer started on another display belongs to another desktop.
      socketName_(name + "-" + QString::number(::getuid()) + "-" + Safe(display)),
      answer_(message) {
    // Beside the socket, in the same private temporary folder.
    lockPath_ = QDir::tempPath() + "/" + socketName_ + ".lock";
}

SingleInstance::~SingleInstance() {
    server_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

bool SingleInstance::NotifyRunning(const QStringList& files, int timeoutMs) {
    QLocalSocket s;
    s.connectToServer(socketName_);
    if (!s.waitForConnected(timeoutMs)) return false;
    QByteArray msg = answer_.toUtf8() + "\n";
    for (const QString& f : files) msg += f.toUtf8() + "\n";
    msg += "\n";
    s.write(msg);
    if (!s.waitForBytesWritten(timeoutMs)) return false;
    // The running instance proves itself by answering with the instance message.
    QByteArray reply;
    while (!reply.contains('\n') && s.waitForReadyRead(timeoutMs)) reply += s.readAll();
    return reply.trimmed() == answer_.toUtf8();
}

bool SingleInstance::Listen() {
    heldByAnother_ = false;
    if (lockFd_ < 0) {
        // The running instance holds an advisory lock on this file until it ends (the kernel
        // drops it when the process dies, however it dies). Whoever holds it owns the socket.
        const QByteArray path = QFile::encodeName(lockPath_);
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            heldByAnother_ = true;  // a live instance that did not answer in time
            return false;
        }
        lockFd_ = fd;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketName_)) {
        // We hold the lock, so the socket's owner is gone (it crashed): take the socket over.
        QLocalServer::removeServer(socketName_);
        if (!server_->listen(socketName_)) return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    return true;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            QByteArray all = s->property("buffer").toByteArray() + s->readAll();
            s->setProperty("buffer", all);
            if (!all.endsWith("\n\n") || all.size() > 65536) return;
            QStringList lines = QString::fromUtf8(all).split('\n', Qt::SkipEmptyParts);
            if (lines.isEmpty() || lines.front() != answer_) {
                s->disconnectFromServer();
                return;
            }
            lines.removeFirst();
            s->write(answer_.toUtf8() + "\n");
            s->flush();
            emit activateRequested(lines);
        });
    }
}

}  // namespace gui
