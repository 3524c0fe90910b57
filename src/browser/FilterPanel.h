#pragma once

#include <QFrame>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace virel {

struct MainSettings;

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

    void applySettings(const MainSettings& settings);
    void storeSettings(MainSettings& settings) const;

    void setNameSource(NameSource source) { m_names = std::move(source); }

    QStringList sortList() const;
    void setSortList(const QStringList& entries);

    QPushButton* applyButton() const { return m_apply; }
    QPushButton* sortEditorButton() const { return m_sortEditor; }

    // Refills the drop-down of IPSrc (`sourceBox` true) or IPDes from the names that begin
    // with its text and completes the text to the first of them, the completed tail
    // selected, so that the next typed character replaces it.
    void RefList(bool sourceBox);

    // The label above the box of that object name ("С даты:" for FromDate).
    QString captionOf(const QString& box) const;

    // Panels over the window (the sort editor, the address-name window, the archive
    // panel) each keep the filter panel disabled while they are open; it is enabled
    // again only when none of them holds it any more.
    void setHeldBy(const QObject* holder, bool held);

private:
    enum class Placeholder { None, Any };

    QLineEdit* addTextBox(const char* name, const QString& label, QRect place, bool centred,
        int maxLength, Placeholder placeholder = Placeholder::None);
    QComboBox* addAddressBox(const char* name, const QString& label, QRect place, bool sourceBox);
    void addDownMark(QPoint place);

    QLineEdit* m_fromDate;
    QLineEdit* m_toDate;
    QLineEdit* m_fromTime;
    QLineEdit* m_toTime;
    QLineEdit* m_rule;
    QComboBox* m_ipSrc;
    QComboBox* m_ipDes;
    QLineEdit* m_interIn;
    QLineEdit* m_interOut;
    QLineEdit* m_portSrc;
    QLineEdit* m_portDes;
    QButtonGroup* m_portStatus;
    QListWidget* m_sortList;
    QPushButton* m_sortEditor;
    QPushButton* m_apply;
    // The label above each box, by the box's object name.
    QHash<QString, QString> m_captions;
    NameSource m_names;
    // The panels that keep this one disabled now.
    QSet<const QObject*> m_holders;
};

} // namespace virel
