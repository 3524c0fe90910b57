#include "browser/FilterPanel.h"

#include "core/MainSettings.h"
#include "widgets/Controls.h"
#include "widgets/Palette.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

#include <algorithm>

namespace virel {
namespace {

constexpr int kLowerRowTop = 40;

// An optional filter box: gaining the focus selects the whole text, so that typing
// replaces it, placeholder included; left empty, it shows the placeholder again. A blank
// is a text like any other and stays. Focus that only passes to a pop-up (a context menu,
// the drop-down) and back is neither gained nor lost.
class PlaceholderEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        if (event->reason() != Qt::PopupFocusReason)
            selectAll();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (event->reason() != Qt::PopupFocusReason && text().isEmpty())
            setText(MainSettings::anyValue());
    }
};

// An address box: a placeholder box whose drop-down holds the names that complete its
// text. A released key runs the completion, except the keys that only move the caret or
// delete backwards, so that Backspace can take away a completed tail.
class AddressBox : public QComboBox {
public:
    AddressBox(QWidget* parent, std::function<void()> complete)
        : QComboBox(parent)
        , m_complete(std::move(complete))
    {
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QComboBox::focusInEvent(event);
        if (event->reason() == Qt::PopupFocusReason)
            return;
        m_pressed.clear();
        lineEdit()->selectAll();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QComboBox::focusOutEvent(event);
        if (event->reason() != Qt::PopupFocusReason && currentText().isEmpty())
            setEditText(MainSettings::anyValue());
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        m_pressed.insert(event->key());
        QComboBox::keyPressEvent(event);
    }
    // A held key repeats its press, not its release. A key pressed in another box, such
    // as the Tab that brought the focus here, is not typing into this one: it would
    // otherwise undo the selection that focus gain made.
    void keyReleaseEvent(QKeyEvent* event) override
    {
        QComboBox::keyReleaseEvent(event);
        if (event->isAutoRepeat() || !m_pressed.remove(event->key()))
            return;
        const int key = event->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Backspace)
            m_complete();
    }

private:
    std::function<void()> m_complete;
    QSet<int> m_pressed;
};

// Where the caption of a box at `boxPlace` stands: above its left edge, at the top of the
// box's row.
QPoint captionPlace(QRect boxPlace)
{
    return { boxPlace.left(), boxPlace.top() < kLowerRowTop ? 0 : kLowerRowTop };
}

} // namespace

FilterPanel::FilterPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture2"));
    fillBackground(this, kStripGrey);
    resize(792, 89);

    m_fromDate = addTextBox("FromDate", QStringLiteral("С даты:"), { 3, 16, 65, 19 }, false, 0);
    m_fromDate->setText(QStringLiteral("26.06.2006"));
    m_toDate = addTextBox("ToDate", QStringLiteral("По дату:"), { 3, 56, 65, 19 }, false, 0);
    m_toDate->setText(QStringLiteral("27.06.2006"));
    m_fromTime = addTextBox("FromTime", QStringLiteral("С времени:"), { 72, 16, 65, 19 }, true, 0);
    m_fromTime->setText(QStringLiteral("00:00:00"));
    m_toTime = addTextBox("ToTime", QStringLiteral("По время:"), { 72, 56, 65, 19 }, true, 0);
    m_toTime->setText(QStringLiteral("23:59:59"));
    m_rule = addTextBox("Rule", QStringLiteral("Политика:"), { 144, 16, 73, 19 }, false, 0);
    m_ipSrc
        = addAddressBox("IPSrc", QStringLiteral("IP (имя) источника:"), { 224, 16, 177, 21 }, true);
    m_ipDes = addAddressBox(
        "IPDes", QStringLiteral("IP (имя) получателя:"), { 224, 56, 177, 21 }, false);
    const auto any = Placeholder::Any;
    m_interIn = addTextBox(
        "InterIN", QStringLiteral("Интерфейс вх:"), { 408, 16, 81, 19 }, true, 15, any);
    m_interOut = addTextBox(
        "InterOUT", QStringLiteral("Интерфейс исх:"), { 408, 56, 81, 19 }, true, 15, any);
    m_portSrc = addTextBox(
        "PortSrc", QStringLiteral("Порт источника:"), { 496, 16, 89, 19 }, true, 15, any);
    m_portDes = addTextBox(
        "PortDes", QStringLiteral("Порт получателя:"), { 496, 56, 89, 19 }, true, 15, any);
    for (QLineEdit* box : { m_interIn, m_interOut, m_portSrc, m_portDes })
        box->setText(MainSettings::anyValue());
    addDownMark({ 388, 77 });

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

    addLabel(this, QStringLiteral("Сортировка:"), { 592, 0 });
    m_sortList = placed(new QListWidget(this), "List1", { 592, 16, 113, 56 });

    m_sortEditor = addButton(this, "Command7", QStringLiteral("Set"), { 672, 0, 33, 17 });
    m_apply = addButton(this, "Command2", QStringLiteral("Применить"), { 712, 24, 73, 33 });
}

QLineEdit* FilterPanel::addTextBox(const char* name, const QString& label, QRect place,
    bool centred, int maxLength, Placeholder placeholder)
{
    QLineEdit* box
        = placeholder == Placeholder::Any ? new PlaceholderEdit(this) : new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    if (centred)
        box->setAlignment(Qt::AlignHCenter);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    addLabel(this, label, captionPlace(place));
    m_captions.insert(box->objectName(), label);
    return box;
}

QComboBox* FilterPanel::addAddressBox(
    const char* name, const QString& label, QRect place, bool sourceBox)
{
    auto* box = new AddressBox(this, [this, sourceBox] { RefList(sourceBox); });
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // The completion is our own: the drop-down holds the names from the database.
    box->setCompleter(nullptr);
    box->setGeometry(place);
    addLabel(this, label, captionPlace(place));
    m_captions.insert(box->objectName(), label);
    // The separator entry can only be a name stored in the address-name table; choosing
    // it means no particular address.
    connect(box, &QComboBox::textActivated, box, [box](const QString& text) {
        if (text == QStringLiteral("------------"))
            box->setEditText(QString());
    });
    return box;
}

// The small red downward triangle under the right end of IPDes, which stays in view when
// the panel has slid away.
void FilterPanel::addDownMark(QPoint place)
{
    auto* mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("DownMark"));
    const QString symbols = QStringLiteral("Wingdings 3");
    if (QFontDatabase::hasFamily(symbols)) {
        mark->setFont(QFont(symbols, 8));
        setColour(mark, QPalette::WindowText, Qt::red);
        mark->setText(QStringLiteral("q"));
    } else {
        QPixmap triangle(11, 12);
        triangle.fill(Qt::transparent);
        QPainter painter(&triangle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        const QPointF corners[] = { { 1, 3 }, { 10, 3 }, { 5.5, 9 } };
        painter.drawPolygon(corners, 3);
        painter.end();
        mark->setPixmap(triangle);
    }
    mark->move(place);
    mark->adjustSize();
}

void FilterPanel::RefList(bool sourceBox)
{
    QComboBox* box = sourceBox ? m_ipSrc : m_ipDes;
    QLineEdit* edit = box->lineEdit();
    const QString typed = box->currentText();
    box->clear();
    // setEditText leaves the caret after the text with nothing selected.
    box->setEditText(QString());
    if (typed.contains(QLatin1Char('%'))) {
        // A pattern is the user's own: it is never completed.
        box->setEditText(typed);
        return;
    }
    if (typed.isEmpty())
        return;
    const QStringList names = m_names ? m_names(typed) : QStringList();
    if (names.isEmpty()) {
        box->setEditText(typed);
        return;
    }
    box->addItems(names);
    const QString& first = names.first();
    box->setEditText(first);
    edit->setSelection(int(typed.size()), std::max(0, int(first.size() - typed.size())));
}

QStringList FilterPanel::sortList() const
{
    QStringList entries;
    for (int i = 0; i < m_sortList->count(); ++i)
        entries << m_sortList->item(i)->text();
    return entries;
}

void FilterPanel::setSortList(const QStringList& entries)
{
    m_sortList->clear();
    m_sortList->addItems(entries);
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
    setSortList(s.sortList);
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
    s.sortList = sortList();
}

} // namespace virel

namespace virel {

QString FilterPanel::captionOf(const QString& box) const
{
    return m_captions.value(box, box);
}

void FilterPanel::setHeldBy(const QObject* holder, bool held)
{
    if (held)
        m_holders.insert(holder);
    else
        m_holders.remove(holder);
    setEnabled(m_holders.isEmpty());
}

} // namespace virel
