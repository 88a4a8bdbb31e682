#pragma once
// The viewer's modeless "File Transfer" dialog: the widgets of the transfer session. Every
// decision lives in transfer::TransferSession; this class shows its control values and hands the
// user's actions back.
#include <QDialog>
#include <memory>

#include "archive/upload_recorder.h"
#include "gui/common/qt_prompter.h"
#include "gui/viewer/main_frame.h"
#include "link/device_watcher.h"
#include "link/open_link.h"
#include "viewer/transfer/transfer_session.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSocketNotifier;
class QTreeWidget;
class QTreeWidgetItem;

namespace gui {

class MainFrame;

// One of the dialog's two file lists (instrument and PC): icon, name, date and time columns,
// rows selected whole, several at a time.
QTreeWidget* MakeTransferList(QWidget* parent);

class CTransferDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTransferDlg(MainFrame& frame);
    ~CTransferDlg() override;

    transfer::TransferSession& Session() { return *session_; }
    comm::LinkGlobals& Link() { return link_; }

    // Widgets by their dialog ids, for tests and keyboard wiring.
    QTreeWidget* InstrumentList() const { return instrumentList_; }
    QTreeWidget* PcList() const { return pcList_; }
    QPushButton* Button(int id) const;
    QComboBox* PortChooser() const { return port_; }
    QCheckBox* OpenAfterUpload() const { return openAfter_; }
    QLabel* Status() const { return status_; }
    // The file under way and where it goes; afterwards how many files went where.
    QLabel* Activity() const { return activity_; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void Build();
    void Sync(unsigned changed);
    void PushSelection();
    transfer::OverwriteChoice AskOverwrite(const std::string& name);

    MainFrame& frame_;
    QtPrompter prompter_;
    comm::LinkGlobals link_;
    // Uploads are recorded in the measurement archive as they land.
    std::unique_ptr<archive::UploadRecorder> archive_;
    std::unique_ptr<transfer::TransferSession> session_;
    bool opened_ = false;
    bool syncing_ = false;
    // Meters plugged in and pulled out while the dialog exists.
    std::unique_ptr<comm::DeviceWatcher> watcher_;
    QSocketNotifier* watch_ = nullptr;

    QButtonGroup* fileSet_ = nullptr;
    QComboBox* drive_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* port_ = nullptr;
    QTreeWidget* instrumentList_ = nullptr;
    QTreeWidget* pcList_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* model_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* records_ = nullptr;
    QLabel* activity_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QCheckBox* openAfter_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* upSelected_ = nullptr;
    QPushButton* upAll_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* erase_ = nullptr;
    QPushButton* doneButton_ = nullptr;
};

// Registers the dialog with the main frame's Transfer command.
MainFrame::TransferFactory TransferDialogFactory();

}  // namespace gui
