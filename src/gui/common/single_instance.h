#pragma once
// One running viewer per user and display: the first start listens on a local socket named
// after the program's instance name, the user and the display; a later start on the same
// display connects, asks the first to come to the front (and to open the files it was given)
// and ends. A start on another display (a second seat, a remote X session) runs its own viewer.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace gui {

// The display the program's windows would go to, as a part of a file name: "x" and the X
// display without its screen number (":1" and ":1.0" are one display), "w" and the Wayland
// display, or "none" (offscreen drawing, or no display at all).
QString DisplayKey();

// Whether a window system is there to show windows on: a platform chosen by QT_QPA_PLATFORM or
// "-platform" (offscreen, vnc, ...), an X display or a Wayland display. Asked before Qt starts,
// which would otherwise abort without one.
bool DisplayAvailable(int argc, char** argv);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` is the instance name; the socket is private to the user and belongs to one display
    // (`display`, by default DisplayKey()). `message` is what a later
    // start sends and what the running instance answers with, proving it is the same program.
    SingleInstance(const QString& name, const QString& message, QObject* parent = nullptr,
                   const QString& display = DisplayKey());
    ~SingleInstance() override;

    // True when a running instance answered within `timeoutMs`: it has been asked to activate
    // its window and to open `files`.
    bool NotifyRunning(const QStringList& files, int timeoutMs = 200);
    // Becomes the running instance. False when the name cannot be taken; then HeldByAnother()
    // tells whether a live instance holds it (it may merely be slow to answer). A socket is
    // only ever replaced when its owner is gone.
    bool Listen();
    bool HeldByAnother() const { return heldByAnother_; }

    const QString& SocketName() const { return socketName_; }
    // The file whose advisory lock the running instance holds for as long as it lives.
    const QString& LockPath() const { return lockPath_; }

signals:
    // A later start asked this one to come to the front (and open these files).
    void activateRequested(const QStringList& files);

private:
    void OnConnection();

    QString socketName_;
    QString lockPath_;
    QString answer_;
    std::unique_ptr<QLocalServer> server_;
    int lockFd_ = -1;  // held (flock) while this object is the running instance
    bool heldByAnother_ = false;
};

}  // namespace gui
