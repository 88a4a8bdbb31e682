#pragma once
// The page header of printed reports: the company's name and address on the left, its logo on
// the right at a fixed height, the job's details below, and a rule that parts them from the view.
// Every printed page of every document kind carries it when the settings ask for it.
#include <QImage>
#include <QString>
#include <memory>
#include <string>

#include "viewer/shell/report_header.h"

class QPainter;
class QRect;
class QSvgRenderer;

namespace gui {

class PageHeader {
public:
    PageHeader() = default;
    // The company block only when `company.Shown()`; the job block when `job` holds a field. The
    // logo file is read here, once: a file that cannot be read leaves the logo out and says why
    // in LogoProblem(), while the rest of the header is printed.
    PageHeader(const shell::CompanyHeader& company, const shell::JobFields& job);

    bool Empty() const { return !showCompany_ && jobLines_.empty(); }
    // "" when the logo is drawn or none was asked for; otherwise one sentence for the user.
    const std::string& LogoProblem() const { return logoProblem_; }
    bool HasLogo() const { return !logo_.isNull() || svg_ != nullptr; }

    // Draws the header at the top of `page` (device pixels of the painter's device) and returns
    // its height with the gap below it; the view goes beneath.
    int Draw(QPainter& painter, const QRect& page) const;

    // The logo's height on paper; its width follows its proportions (never stretched), up to
    // kLogoMaxWidthShare of the page's width, beyond which it shrinks as a whole.
    static constexpr double kLogoHeightMm = 15.0;
    static constexpr double kLogoMaxWidthShare = 0.4;

private:
    bool showCompany_ = false;
    QString name_;
    std::vector<QString> address_;
    std::vector<std::pair<QString, QString>> jobLines_;
    QImage logo_;
    std::shared_ptr<QSvgRenderer> svg_;
    std::string logoProblem_;
};

}  // namespace gui
