#pragma once

#include <QFrame>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace virel {

struct MainSettings;

// The panel of filter boxes above the traffic grid, with the sort list and the
// port-status choice. It holds what vl.ini saves between runs.
class FilterPanel : public QFrame {
    Q_OBJECT
public:
    explicit FilterPanel(QWidget* parent = nullptr);

    void applySettings(const MainSettings& settings);
    void storeSettings(MainSettings& settings) const;

    QPushButton* applyButton() const { return m_apply; }

private:
    QLineEdit* addTextBox(
        const char* name, const QString& label, QRect place, bool centred, int maxLength);
    QComboBox* addAddressBox(const char* name, const QString& label, QRect place);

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
};

} // namespace virel
