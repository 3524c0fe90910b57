#include "browser/FilterPanel.h"

#include "browser/FilterTexts.h"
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
            setText(TrafficFilter::anyValue());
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
            setEditText(TrafficFilter::anyValue());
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

    using F = FilterField;
    addTextBox(F::FromDate, "FromDate", { 3, 16, 65, 19 }, false, 0);
    addTextBox(F::ToDate, "ToDate", { 3, 56, 65, 19 }, false, 0);
    addTextBox(F::FromTime, "FromTime", { 72, 16, 65, 19 }, true, 0);
    addTextBox(F::ToTime, "ToTime", { 72, 56, 65, 19 }, true, 0);
    addTextBox(F::Rule, "Rule", { 144, 16, 73, 19 }, false, 0);
    m_ipSrc = addAddressBox(F::IpSrc, "IPSrc", { 224, 16, 177, 21 }, true);
    m_ipDes = addAddressBox(F::IpDes, "IPDes", { 224, 56, 177, 21 }, false);
    const auto any = Placeholder::Any;
    addTextBox(F::InterIn, "InterIN", { 408, 16, 81, 19 }, true, 15, any);
    addTextBox(F::InterOut, "InterOUT", { 408, 56, 81, 19 }, true, 15, any);
    addTextBox(F::PortSrc, "PortSrc", { 496, 16, 89, 19 }, true, 15, any);
    addTextBox(F::PortDes, "PortDes", { 496, 56, 89, 19 }, true, 15, any);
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

    addLabel(this, QStringLiteral("Сортировка:"), { 592, 0 });
    m_sortList = placed(new QListWidget(this), "List1", { 592, 16, 113, 56 });

    m_sortEditor = addButton(this, "Command7", QStringLiteral("Set"), { 672, 0, 33, 17 });
    m_apply = addButton(this, "Command2", QStringLiteral("Применить"), { 712, 24, 73, 33 });

    applyFilter(TrafficFilter());
}

void FilterPanel::addTextBox(FilterField field, const char* name, QRect place, bool centred,
    int maxLength, Placeholder placeholder)
{
    QLineEdit* box
        = placeholder == Placeholder::Any ? new PlaceholderEdit(this) : new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    if (centred)
        box->setAlignment(Qt::AlignHCenter);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    addLabel(this, filterCaption(field), captionPlace(place));
    m_boxes[std::size_t(field)] = box;
}

QComboBox* FilterPanel::addAddressBox(
    FilterField field, const char* name, QRect place, bool sourceBox)
{
    auto* box = new AddressBox(this, [this, sourceBox] { RefList(sourceBox); });
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // The completion is our own: the drop-down holds the names from the database.
    box->setCompleter(nullptr);
    box->setGeometry(place);
    addLabel(this, filterCaption(field), captionPlace(place));
    // The text of an editable box is that of its line edit.
    m_boxes[std::size_t(field)] = box->lineEdit();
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

void FilterPanel::applyFilter(const TrafficFilter& filter)
{
    for (const FilterField field : kFilterFields) {
        const QString& text = filter.text(field);
        if (field == FilterField::IpSrc)
            m_ipSrc->setEditText(text);
        else if (field == FilterField::IpDes)
            m_ipDes->setEditText(text);
        else
            m_boxes[std::size_t(field)]->setText(text);
    }
    m_portStatus->button(filter.portStatus)->setChecked(true);
    setSortList(filter.sortList);
}

TrafficFilter FilterPanel::filter() const
{
    TrafficFilter filter;
    for (const FilterField field : kFilterFields)
        filter.text(field) = m_boxes[std::size_t(field)]->text();
    filter.portStatus = m_portStatus->checkedId();
    filter.sortList = sortList();
    return filter;
}

} // namespace virel

namespace virel {

void FilterPanel::setHeldBy(const QObject* holder, bool held)
{
    if (held)
        m_holders.insert(holder);
    else
        m_holders.remove(holder);
    setEnabled(m_holders.isEmpty());
}

} // namespace virel
