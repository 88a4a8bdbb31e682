/*
 * Builds two small dialogs: a fixed-size about box with the window icon and rich-text credits, and
 * the question asked when an uploaded file already exists. AskOverwrite runs the second dialog
 * modally and folds its three buttons and any other way of closing it into two return codes plus
 * an "overwrite all" flag that the caller can carry from one file to the next.
 */
#include "gui/viewer/about_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace gui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About Lumatrace"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    auto* text = new QLabel(tr("<b>Lumatrace</b> Version 1.0<br><br>"
                               "Viewer and transfer program for the signal-level meters.<br>"
                               "Copyright \u00A9 the Lumatrace developers"),
                            this);
    text->setTextFormat(Qt::RichText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* col = new QVBoxLayout(this);
    col->addLayout(row);
    col->addWidget(buttons);
    // Called after every widget and layout is in place, so the dialog is locked to the size its
    // finished layout asks for and cannot be resized.
    setFixedSize(sizeHint());
}

OverwriteDlg::OverwriteDlg(const QString& fileName, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Note"));
    auto* top = new QLabel(tr("File already exists in destination folder."), this);
    auto* name = new QLabel(fileName, this);
    name->setObjectName("fileName");
    name->setAlignment(Qt::AlignCenter);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* bottom = new QLabel(tr("Overwrite this file?"), this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Only the clicked lambdas below pick the result; nothing listens to the box's accepted
    // signal, so the AcceptRole of this button and of OK has no effect of its own.
    QPushButton* all = buttons->addButton(tr("Overwrite All"), QDialogButtonBox::AcceptRole);
    all->setObjectName("overwriteAll");
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(2); });
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(all, &QPushButton::clicked, this, [this] {
        // Set before done(1) so that OverwriteAll() can still be read after exec() returns.
        overwriteAll_ = true;
        done(1);
    });
    auto* col = new QVBoxLayout(this);
    col->addWidget(top);
    col->addWidget(name);
    col->addWidget(bottom);
    col->addWidget(buttons);
}

int AskOverwrite(const std::string& fileName, QWidget* parent, bool* overwriteAll) {
    OverwriteDlg dlg(QString::fromStdString(fileName), parent);
    int r = dlg.exec();
    // The flag is only ever raised, never cleared, so a true left from an earlier file stays; a
    // null pointer is skipped.
    if (overwriteAll && dlg.OverwriteAll()) *overwriteAll = true;
    // Any result but 1 becomes 2: Cancel's 2, and also the 0 that QDialog::reject gives for Escape
    // or the close box.
    return r == 1 ? 1 : 2;
}

}  // namespace gui
