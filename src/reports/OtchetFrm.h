#pragma once

#include "core/AppFolder.h"
#include "core/BackgroundJob.h"
#include "reports/ReportJob.h"
#include "reports/ReportPage.h"
#include "reports/ReportSettings.h"
#include "reports/ReportTable.h"
#include "store/Database.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace virel {

class ResultGrid;

class Platform;
class ReportPreview;
class ReportTableModel;

// The report window: the period, the report kind and the chosen users at the left,
// the report grid DG beside them, and the preview panel over everything once a page
// is drawn. It opens a connection of its own to base.mdb when it is made and closes
// it, with otchet.ini written, when it closes; it then deletes itself.
//
// A report is built by a job on a thread and a connection of its own, so the window
// keeps painting while a month of millions of records is summed; the report's
// parameters and the print button are disabled until the report is in the grid.
class OtchetFrm : public QWidget {
    Q_OBJECT
public:
    // What builds a report: runReportJob, which tests wrap to hold a report mid-run.
    using ReportWork = std::function<ReportTable(
        const StoreLocation& store, const ReportParameters& parameters, JobControl& control)>;

    // Reads otchet.ini, opens the connection and fills UserList before it is shown.
    // Without otchet.ini the period is the clock's month so far.
    OtchetFrm(AppFolder folder, Platform& platform, const Clock& clock = Clock::system(),
        QWidget* parent = nullptr);
    ~OtchetFrm() override;

    // Shows the window maximized, or again in front when it is open already.
    void showWindow();

    // "Отчет": starts building the report of the period, kind and users chosen now and
    // returns; the grid shows it when reportBuilt() comes. Does nothing while a report
    // is being built.
    void buildReport();
    bool isBuilding() const { return m_job.isRunning(); }
    void setReportWork(ReportWork work) { m_work = std::move(work); }
    // The grid's print button: draws the page with its cuts and shows the preview.
    void renderPreview();
    // The preview's print button: prints the sheets, or writes them to a PDF file
    // where there is no printer.
    void printReport();

    // The report built last, if any.
    const ReportTable* report() const { return m_report ? &*m_report : nullptr; }
    // The page drawn last, with its cuts.
    const ReportPage& page() const { return m_page; }

Q_SIGNALS:
    // The window has written otchet.ini and closed its connection; it is deleted next.
    void closed();
    // A build has ended, with its report in the grid or its failure told.
    void reportBuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void applySettings(const ReportSettings& settings);
    ReportSettings currentSettings() const;
    bool openConnection();
    void fillUserList();
    void layOut();
    PageColours pageColours() const;
    QStringList chosenUsers() const;
    void showEmptyNote(const QStringList& users);
    void setBuilding(bool building);
    void takeBuiltReport();

    AppFolder m_folder;
    Platform& m_platform;
    Database m_connection;
    std::optional<ReportTable> m_report;
    ReportPage m_page;
    bool m_closed = false;

    ReportWork m_work = runReportJob;
    // The store the window's connection and its reports' own connections open.
    StoreLocation m_store;
    BackgroundJob m_job;
    // What the build under way was started with, for when it ends.
    struct PendingReport {
        std::shared_ptr<ReportTable> table;
        QStringList users;
        QString captionBefore;
    } m_pending;

    QGroupBox* m_frame;
    QLineEdit* m_fromDate;
    QLineEdit* m_toDate;
    QButtonGroup* m_kind;
    QCheckBox* m_byUsers;
    QPushButton* m_build;
    QListWidget* m_forOtchet;
    QListWidget* m_userList;
    ResultGrid* m_grid;
    ReportTableModel* m_model;
    // In the grid's place when the report built has no row, saying why.
    QLabel* m_emptyNote;
    QToolButton* m_preview;
    ReportPreview* m_printWin;
};

} // namespace virel
