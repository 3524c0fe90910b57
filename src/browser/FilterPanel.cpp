#include "browser/FilterPanel.h"

#include "core/MainSettings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace virel {
namespace {

constexpr int kLowerRowTop = 40;

void addLabel(QWidget* panel, const QString& text, QRect boxPlace)
{
    auto* label = new QLabel(text, panel);
    label->setTextFormat(Qt::PlainText);
    label->move(boxPlace.left(), boxPlace.top() < kLowerRowTop ? 0 : kLowerRowTop);
    label->adjustSize();
}

} // namespace

FilterPanel::FilterPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture2"));
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(grey);
    resize(792, 89);

    const QString any = MainSettings::anyValue();
    m_fromDate = addTextBox("FromDate", QStringLiteral("С даты:"), { 3, 16, 65, 19 }, false, 0);
    m_fromDate->setText(QStringLiteral("26.06.2006"));
    m_toDate = addTextBox("ToDate", QStringLiteral("По дату:"), { 3, 56, 65, 19 }, false, 0);
    m_toDate->setText(QStringLiteral("27.06.2006"));
    m_fromTime = addTextBox("FromTime", QStringLiteral("С времени:"), { 72, 16, 65, 19 }, true, 0);
    m_fromTime->setText(QStringLiteral("00:00:00"));
    m_toTime = addTextBox("ToTime", QStringLiteral("По время:"), { 72, 56, 65, 19 }, true, 0);
    m_toTime->setText(QStringLiteral("23:59:59"));
    m_rule = addTextBox("Rule", QStringLiteral("Политика:"), { 144, 16, 73, 19 }, false, 0);
    m_ipSrc = addAddressBox("IPSrc", QStringLiteral("IP (имя) источника:"), { 224, 16, 177, 21 });
    m_ipDes = addAddressBox("IPDes", QStringLiteral("IP (имя) получателя:"), { 224, 56, 177, 21 });
    m_interIn
        = addTextBox("InterIN", QStringLiteral("Интерфейс вх:"), { 408, 16, 81, 19 }, true, 15);
    m_interOut
        = addTextBox("InterOUT", QStringLiteral("Интерфейс исх:"), { 408, 56, 81, 19 }, true, 15);
    m_portSrc
        = addTextBox("PortSrc", QStringLiteral("Порт источника:"), { 496, 16, 89, 19 }, true, 15);
    m_portDes
        = addTextBox("PortDes", QStringLiteral("Порт получателя:"), { 496, 56, 89, 19 }, true, 15);
    for (QLineEdit* box : { m_interIn, m_interOut, m_portSrc, m_portDes })
        box->setText(any);

    // The port-status choice comes only from vl.ini; its frame is never shown.
    auto* frame = new QGroupBox(QStringLiteral("Статус порта"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(568, 16, 89, 73);
    frame->hide();
    m_portStatus = new QButtonGroup(this);
    m_portStatus->setObjectName(QStringLiteral("Option2"));
    const QString captions[]
        = { QStringLiteral("Открытие"), QStringLiteral("Закрытие"), QStringLiteral("Оба") };
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(captions[i], frame);
        option->setObjectName(QStringLiteral("Option2_%1").arg(i));
        option->move(4, 16 + 18 * i);
        m_portStatus->addButton(option, i);
    }
    m_portStatus->button(2)->setChecked(true);

    auto* sortLabel = new QLabel(QStringLiteral("Сортировка:"), this);
    sortLabel->move(592, 0);
    m_sortList = new QListWidget(this);
    m_sortList->setObjectName(QStringLiteral("List1"));
    m_sortList->setGeometry(592, 16, 113, 56);

    m_sortEditor = new QPushButton(QStringLiteral("Set"), this);
    m_sortEditor->setObjectName(QStringLiteral("Command7"));
    m_sortEditor->setGeometry(672, 0, 33, 17);

    m_apply = new QPushButton(QStringLiteral("Применить"), this);
    m_apply->setObjectName(QStringLiteral("Command2"));
    m_apply->setGeometry(712, 24, 73, 33);
}

QLineEdit* FilterPanel::addTextBox(
    const char* name, const QString& label, QRect place, bool centred, int maxLength)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    if (centred)
        box->setAlignment(Qt::AlignHCenter);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    addLabel(this, label, place);
    return box;
}

QComboBox* FilterPanel::addAddressBox(const char* name, const QString& label, QRect place)
{
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setGeometry(place);
    addLabel(this, label, place);
    return box;
}

void FilterPanel::applySettings(const MainSettings& s)
{
    m_fromDate->setText(s.fromDate);
    m_toDate->setText(s.toDate);
    m_fromTime->setText(s.fromTime);
    m_toTime->setText(s.toTime);
    m_rule->setText(s.rule);
    m_ipDes->setEditText(s.ipDes);
    m_ipSrc->setEditText(s.ipSrc);
    m_portSrc->setText(s.portSrc);
    m_portDes->setText(s.portDes);
    m_interIn->setText(s.interIn);
    m_interOut->setText(s.interOut);
    m_portStatus->button(s.portStatus)->setChecked(true);
    m_sortList->clear();
    m_sortList->addItems(s.sortList);
}

void FilterPanel::storeSettings(MainSettings& s) const
{
    s.fromDate = m_fromDate->text();
    s.toDate = m_toDate->text();
    s.fromTime = m_fromTime->text();
    s.toTime = m_toTime->text();
    s.rule = m_rule->text();
    s.ipDes = m_ipDes->currentText();
    s.ipSrc = m_ipSrc->currentText();
    s.portSrc = m_portSrc->text();
    s.portDes = m_portDes->text();
    s.interIn = m_interIn->text();
    s.interOut = m_interOut->text();
    s.portStatus = m_portStatus->checkedId();
    s.sortList.clear();
    for (int i = 0; i < m_sortList->count(); ++i)
        s.sortList << m_sortList->item(i)->text();
}

} // namespace virel
