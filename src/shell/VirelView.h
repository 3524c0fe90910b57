#pragma once

#include "core/AppFolder.h"
#include "core/Clock.h"
#include "shell/CommandLine.h"
#include "shell/MainSession.h"
#include "widgets/ColumnWidthList.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace virel {

class CompressWin;
class FilterPanel;
class IPWin;
class OtchetFrm;
class PanelMotion;
class ResultGrid;
class Platform;
class TipBox;

// The main window: the traffic grid under the filter panel, the command buttons at
// the left and the totals at the bottom. It wires its widgets to a MainSession, which
// does the work.
class VirelView : public QWidget {
    Q_OBJECT
public:
    enum class StartOutcome { Running, Quit };

    // The clock gives the period a vl.ini without one shows, and the report window's and
    // the archive panel's first dates.
    VirelView(AppFolder folder, Platform& platform, const Clock& clock = Clock::system(),
        QWidget* parent = nullptr);
    ~VirelView() override;

    // Runs once before the window is first shown. Quit means the application ends at
    // once without showing the window: after the first-run setup or a failure already
    // reported to the user.
    StartOutcome startUp();

    // Writes vl.ini from what the window shows now. Returns false after telling the
    // user why it could not.
    bool SaveConfig();

    MainSession& session() { return m_session; }
    MainState& state() { return m_session.state(); }
    const LogCommands& logCommands() const { return m_session.logCommands(); }

    // "Read LOG": starts taking the log's new lines into the database; false when it
    // cannot start now (an import or an archive run is going on).
    bool readLog();
    // "Архивация Log-файла": imports, then moves the log's content into an archive.
    void archiveLog();
    // Refills the grid and the totals from the filter panel as it stands.
    void RefTab();
    // "Имена IP": the address-name window over this one.
    void openNames();
    // "Отчеты": the report window, shown again when it is open already.
    void openReports();
    OtchetFrm* reportWindow() const;
    // "Архивация базы": the archive panel over this window.
    void openArchive();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* addCommand(const char* name, const QString& caption, QRect place);
    QStringList namesBeginningWith(const QString& typed);
    void keepColumnWidth(int column);
    void showRefreshed(int keptRow);
    std::optional<std::int64_t> currentKey() const;
    OtherDatabaseWork otherDatabaseWork() const;
    // The commands that write base.mdb rest while the import writes it.
    void setWritingCommandsEnabled(bool enabled);
    // False, after telling the user, where the folder's store is a server and `mode`'s
    // work does not run on one yet (see FolderStore.h): its panel stays closed.
    bool worksOnFolderStore(CommandMode mode);

    AppFolder m_folder;
    Platform& m_platform;
    const Clock& m_clock;
    MainSession m_session;
    ColumnWidthList m_columnWidths;

    ResultGrid* m_grid;
    FilterPanel* m_filters;
    QFrame* m_buttons;
    QPushButton* m_namesButton;
    QPushButton* m_readLogButton;
    QPushButton* m_archiveButton;
    QPushButton* m_archiveLogButton;
    QFrame* m_status;
    QLabel* m_inTraffic;
    QLabel* m_outTraffic;
    TipBox* m_tips;
    PanelMotion* m_motion;
    IPWin* m_names = nullptr;
    CompressWin* m_archive = nullptr;
    QPointer<OtchetFrm> m_reports;
};

} // namespace virel
