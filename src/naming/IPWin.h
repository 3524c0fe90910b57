#pragma once

#include "browser/ResultModel.h"
#include "naming/AddressReplacement.h"
#include "naming/NameDiscovery.h"
#include "naming/RepeatSearch.h"

#include <QFrame>

class QAbstractItemModel;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace virel {

class ResultGrid;

class Database;
class Platform;
class ReverseResolver;

// The address-name window: a panel over the main window with the pair grid DG2 and
// the buttons of name discovery, address replacement and the mask search. It shows
// the progress of its runs in the title of the window it was opened over. The runs work
// off the window's thread on connections of their own and go on when the panel is
// closed; destroying the window stops them at their next safe point and waits.
class IPWin : public QFrame {
    Q_OBJECT
public:
    // The database, the platform and the resolver must outlive the window. The runs
    // open connections of their own to the database's file.
    IPWin(Database& database, Platform& platform, ReverseResolver& resolver,
        QWidget* parent = nullptr);
    ~IPWin() override;

    // "Имена IP": places the panel centred over `mainWindow` (becoming its child),
    // shows it and reads the pair list again, also when it is shown already.
    void openOver(QWidget* mainWindow);
    // "Закрыть": detaches and releases the list, hides the panel.
    void closeWindow();

    NameDiscovery& discovery() { return m_discovery; }
    AddressReplacement& replacement() { return m_replacement; }
    RepeatSearch& repeatSearch() { return m_repeatSearch; }

    // A discovery, a replacement or a mask search is going on, shown or not: nothing
    // may replace base.mdb meanwhile.
    bool runGoingOn() const;

Q_SIGNALS:
    // After the panel has been shown; the main window disables its filter panel.
    void opened();
    // After the panel has been hidden; the filter panel is usable again.
    void closed();
    // A run began or ended; runGoingOn() tells which.
    void runsChanged();

private:
    void startDiscovery();
    void startReplacement();
    void searchByMask();
    void showTitle(const QString& text);
    // The button of a run that has ended is usable again.
    void runEnded(QPushButton* button);
    // DG2 shows these pairs, in the lazy grid model the traffic grid uses too.
    void showPairs(ResultSet pairs);
    // Unbinds DG2 and lets go of the list.
    void releasePairs();

    Database& m_database;
    Platform& m_platform;
    NameDiscovery m_discovery;
    AddressReplacement m_replacement;
    RepeatSearch m_repeatSearch;

    ResultModel m_pairs;
    ResultGrid* m_grid;
    QPushButton* m_discover;
    QPushButton* m_replace;
    QGroupBox* m_searchFrame;
    QLineEdit* m_mask;
    QPushButton* m_search;
    QPushButton* m_close;
};

} // namespace virel
