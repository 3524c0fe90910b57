#pragma once

#include "core/TrafficFilter.h"

#include <QFrame>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <iterator>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace virel {

// The panel of filter boxes above the traffic grid, with the sort list and the
// port-status choice. It holds what vl.ini saves between runs. The six optional boxes
// show "--Любой--" when left empty; the two address boxes complete a typed beginning
// into a host name from the names the window gives the panel.
class FilterPanel : public QFrame {
    Q_OBJECT
public:
    // The names that begin with `prefix`, in the order to offer them. It must not throw:
    // the window reports a failure itself and returns no names.
    using NameSource = std::function<QStringList(const QString& prefix)>;

    explicit FilterPanel(QWidget* parent = nullptr);

    void applyFilter(const TrafficFilter& filter);
    // The filter as the boxes hold it now.
    TrafficFilter filter() const;

    void setNameSource(NameSource source) { m_names = std::move(source); }

    QStringList sortList() const;
    void setSortList(const QStringList& entries);

    QPushButton* applyButton() const { return m_apply; }
    QPushButton* sortEditorButton() const { return m_sortEditor; }

    // Refills the drop-down of IPSrc (`sourceBox` true) or IPDes from the names that begin
    // with its text and completes the text to the first of them, the completed tail
    // selected, so that the next typed character replaces it.
    void RefList(bool sourceBox);

    // Panels over the window (the sort editor, the address-name window, the archive
    // panel) each keep the filter panel disabled while they are open; it is enabled
    // again only when none of them holds it any more.
    void setHeldBy(const QObject* holder, bool held);

private:
    enum class Placeholder { None, Any };

    void addTextBox(FilterField field, const char* name, QRect place, bool centred, int maxLength,
        Placeholder placeholder = Placeholder::None);
    QComboBox* addAddressBox(FilterField field, const char* name, QRect place, bool sourceBox);
    void addDownMark(QPoint place);

    // The box of each field: the box itself, or an address box's line edit.
    std::array<QLineEdit*, std::size(kFilterFields)> m_boxes {};
    QComboBox* m_ipSrc;
    QComboBox* m_ipDes;
    QButtonGroup* m_portStatus;
    QListWidget* m_sortList;
    QPushButton* m_sortEditor;
    QPushButton* m_apply;
    NameSource m_names;
    // The panels that keep this one disabled now.
    QSet<const QObject*> m_holders;
};

} // namespace virel
