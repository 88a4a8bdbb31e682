#pragma once
// The updater's single dialog ("Ostravane"): the widgets of updater::UpdaterSession. Every
// decision lives in the session; this class shows its control values and hands the user's
// actions back.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "gui/common/qt_prompter.h"
#include "link/open_link.h"
#include "updater/app/update_run.h"
#include "updater/app/update_session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QProgressBar;
class QPushButton;

namespace platform {
class EventLoop;
class Profile;
}  // namespace platform

namespace gui {

struct UpdaterContext {
    platform::EventLoop* loop = nullptr;
    platform::Profile* settings = nullptr;
    std::string programFolder;
    updater::FlashLinkFactory flashFactory;  // empty: the real flash client
    std::function<bool()> detectUsb;         // empty: the system's USB bus
};

class UpdaterDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdaterDialog(UpdaterContext ctx, QWidget* parent = nullptr);
    ~UpdaterDialog() override;

    updater::UpdaterSession& Session() { return *session_; }
    // The programming run behind UPDATE.
    updater::ProgrammingRun& Run() { return *run_; }
    QProgressBar* Progress() const { return progress_; }
    comm::LinkGlobals& Link() { return link_; }

    // Widgets, for tests and screenshots.
    QLabel* Status() const { return status_; }
    QPushButton* UpdateButton() const { return update_; }
    QPushButton* ConnectButton() const { return connect_; }
    QComboBox* PortChooser() const { return port_; }
    QCheckBox* RowCheck(int row) const { return rows_[static_cast<std::size_t>(row)].check; }
    QComboBox* RowOptions(int row) const { return rows_[static_cast<std::size_t>(row)].list; }

    void ShowAbout();
    // Asks which of several meters (named "SERIAL (MODEL) on DEVICE") is to be updated: the
    // index chosen, or -1. A list box by default; tests put their answer here.
    std::function<int(const QStringList& meters)> askMeter;

    // Exit: the session lets go of the link and any download before the dialog closes.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct RowWidgets {
        QLabel* label = nullptr;
        QLabel* option = nullptr;
        QComboBox* list = nullptr;
        QLabel* available = nullptr;
        QLabel* installed = nullptr;
        QCheckBox* check = nullptr;
    };

    void Build();
    void Sync();
    void ShowPicture(const std::string& path);
    // With several meters plugged in, the user says which one is to be updated before the first
    // connection; false when the user declined to choose.
    bool ChooseMeter();

    UpdaterContext ctx_;
    QtPrompter prompter_;
    comm::LinkGlobals link_;
    std::unique_ptr<updater::UpdaterSession> session_;
    std::unique_ptr<updater::ProgrammingRun> run_;  // after the session: it goes first
    bool started_ = false;
    bool syncing_ = false;
    std::string picturePath_;

    QLabel* model_ = nullptr;
    QLabel* module_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* hardware_ = nullptr;
    QComboBox* port_ = nullptr;
    QLabel* usb_ = nullptr;
    QLabel* picture_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* exit_ = nullptr;
    QPushButton* toBoot_ = nullptr;
    QPushButton* toMain_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::array<RowWidgets, updater::kRowCount> rows_;
};

// The about box ("Ostravane V2.40") with its flat button along the bottom that opens the web
// site setup.
class UpdaterAboutDialog : public QDialog {
    Q_OBJECT
public:
    UpdaterAboutDialog(platform::Profile& settings, QWidget* parent = nullptr);
    QPushButton* SetupButton() const { return setup_; }

private:
    QPushButton* setup_ = nullptr;
};

// "Web Site Setup": where the updates come from.
class WebSiteSetupDialog : public QDialog {
    Q_OBJECT
public:
    WebSiteSetupDialog(platform::Profile& settings, QWidget* parent = nullptr);
    ~WebSiteSetupDialog() override;
    void accept() override;

private:
    void Sync();

    std::unique_ptr<updater::WebSiteSetup> setup_;
    std::array<QRadioButton*, 3> radios_{};
    QLineEdit* address_ = nullptr;
};

}  // namespace gui
