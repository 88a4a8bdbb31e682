#pragma once
// The Archive window: every measurement the archive holds, filtered by site, kind, meter and
// date; a double click opens the file, and two measurements of one site open their comparison
// as a view that prints, previews and copies like the others.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "archive/measurement_archive.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace gui {

class MainFrame;

// File > Archive.
inline constexpr int kIdFileArchive = 32795;

class ArchiveWindow : public QDialog {
    Q_OBJECT
public:
    ArchiveWindow(MainFrame& frame, std::string archivePath, QWidget* parent = nullptr);
    ~ArchiveWindow() override;

    // Reads the archive again (after an upload, or when the window is shown).
    void Reload();
    QTreeWidget* List() const { return list_; }
    QPushButton* CompareButton() const { return compare_; }
    QLineEdit* SiteFilter() const { return site_; }
    // Opens the comparison of the two selected rows; false (and a message) when they are not two
    // measurements of one site.
    bool CompareSelected();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Build();
    void ApplyFilter();
    void UpdateButtons();
    void OpenItem(QTreeWidgetItem* item);
    void AddFiles();
    std::vector<const archive::Entry*> Selected() const;

    MainFrame& frame_;
    std::string path_;
    std::unique_ptr<archive::MeasurementArchive> archive_;
    std::vector<archive::Entry> entries_;
    QLineEdit* site_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* meter_ = nullptr;
    QLineEdit* since_ = nullptr;
    QLineEdit* until_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* compare_ = nullptr;
};

}  // namespace gui
