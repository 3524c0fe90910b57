/*
 * Types, clicks and moves the focus in the filter panel as a user would, then reads back its
 * boxes, lists and filter. The local Window struct shows and activates a real window, because keys
 * and focus changes depend on it, and finds child widgets by object name. Names for completion
 * come from a list the test fills, and the prefixes the panel asked for are recorded, so a test
 * can tell a key that completes from one that does not. The last test follows the sort list from
 * the panel into the sort editor and back once it is accepted.
 */
#include "browser/FilterPanel.h"
#include "browser/NameCompletion.h"
#include "browser/SortWin.h"
#include "core/TrafficFilter.h"
#include "store/Database.h"
#include "store/Schema.h"

#include "TestFolder.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

#include <memory>

using namespace virel;

namespace {

// The main window's part that this test needs: the panel at its place, the sort editor
// over it, and names as the address-name table would give them.
struct Window {
    // Members are built in the order they are declared: the panel needs the window, and the sort
    // editor needs both. The window is the Qt parent of the two widgets and deletes them, so they
    // are plain pointers.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    FilterPanel* panel = new FilterPanel(window.get());
    SortWin* sortWin = new SortWin(panel, window.get());
    QStringList names;
    // The prefixes the panel has asked names for, in order. An unchanged size after a key means
    // that the key did not complete.
    QStringList asked;

    Window()
    {
        window->resize(814, 571);
        panel->move(8, 0);
        // The match ignores case and keeps the order of names, so the first match in that list is
        // the one the box completes to. The lambda captures this, so a Window must stay where it
        // was built.
        panel->setNameSource([this](const QString& prefix) {
            asked << prefix;
            QStringList found;
            for (const QString& name : names)
                if (name.startsWith(prefix, Qt::CaseInsensitive))
                    found << name;
            return found;
        });
        window->show();
        window->activateWindow();
        // A widget has keyboard focus only in the active window. Without this wait the focus
        // checks and the key tests could fail for reasons that have nothing to do with the panel.
        if (!QTest::qWaitForWindowActive(window.get()))
            throw std::runtime_error("the test window never became active");
    }

    // A wrong name or type ends the whole test program through qFatal, so callers can use the
    // result without checking it.
    template <class T> T* child(const char* name) const
    {
        auto* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }
    QComboBox* box(const char* name) const { return child<QComboBox>(name); }
    // Some boxes are combo boxes and others plain line edits. Looking for a combo box first lets a
    // test read and set the text of either kind by name.
    QLineEdit* edit(const char* name) const
    {
        if (auto* combo = window->findChild<QComboBox*>(QString::fromLatin1(name)))
            return combo->lineEdit();
        return child<QLineEdit>(name);
    }
    // For a combo box this is the box itself and not its inner line edit, because an editable
    // QComboBox takes the focus and passes the keys on to its edit.
    QWidget* focusTarget(const char* name) const
    {
        if (auto* combo = window->findChild<QComboBox*>(QString::fromLatin1(name)))
            return combo;
        return child<QLineEdit>(name);
    }
    // Reads the entries of either a combo box or a list widget, top to bottom; the name decides
    // which.
    QStringList entries(const char* name) const
    {
        QStringList texts;
        if (auto* combo = window->findChild<QComboBox*>(QString::fromLatin1(name))) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        } else {
            auto* list = child<QListWidget>(name);
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
        }
        return texts;
    }
    // Throws if the widget did not take the focus, for example because it is disabled. Otherwise
    // the keys that follow would go elsewhere and the test would fail far from the cause.
    void focus(const char* name) const
    {
        QWidget* target = focusTarget(name);
        target->setFocus(Qt::TabFocusReason);
        if (!target->hasFocus())
            throw std::runtime_error(std::string("no focus in ") + name);
    }
};

// Both names begin with "m" and part at the second letter, so one key matches two names and a
// second key leaves one or none.
QStringList mailNames()
{
    return { QStringLiteral("mailhost"), QStringLiteral("mxrelay") };
}

} // namespace

// The tests work on widgets of their own and share no state, so they can run alone or in another
// order.
class TestFilterPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each test function or data row. A window that outlived its test
    // fails here instead of taking the focus from the next one.
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // Each field goes to its own box and comes back from it: the panel starts with the
    // filter built in code, shows a saved one box by box and gives it back unchanged.
    void everyFieldHasItsOwnBox()
    {
        Window w;
        QCOMPARE(w.panel->filter(), TrafficFilter());
        QCOMPARE(w.edit("FromDate")->text(), QStringLiteral("26.06.2006"));
        QCOMPARE(w.edit("PortDes")->text(), TrafficFilter::anyValue());

        TrafficFilter saved;
        // Indexed by int(field), so the names must stand in the order of the FilterField values.
        // The size check below catches a field that was added without a box.
        const char* const boxes[] = { "FromDate", "ToDate", "FromTime", "ToTime", "Rule", "IPDes",
            "IPSrc", "PortSrc", "PortDes", "InterIN", "InterOUT" };
        QCOMPARE(std::size(boxes), std::size(kFilterFields));
        // Each field gets a text with its own number, such as "box 0" for value 0, so two boxes
        // that were swapped cannot pass.
        for (const FilterField field : kFilterFields)
            saved.text(field) = QStringLiteral("box %1").arg(int(field));
        saved.portStatus = 1;
        saved.sortList = QStringList { QStringLiteral("rule") };
        w.panel->applyFilter(saved);
        for (const FilterField field : kFilterFields)
            QCOMPARE(w.edit(boxes[int(field)])->text(), saved.text(field));
        QCOMPARE(w.entries("List1"), saved.sortList);
        // The round trip also covers portStatus, which has no entry in the table of boxes.
        QCOMPARE(w.panel->filter(), saved);
    }

    void typingCompletesAName()
    {
        Window w;
        w.names = mailNames();
        w.focus("IPSrc");
        QLineEdit* edit = w.edit("IPSrc");
        QTest::keyClick(w.box("IPSrc"), Qt::Key_M);
        QCOMPARE(edit->text(), QStringLiteral("mailhost"));
        // The typed "m" stays unselected and the added tail is selected, so the next key
        // overwrites the tail. For "mailhost" the selection starts at 1 and is seven characters
        // long.
        QCOMPARE(edit->selectedText(), QStringLiteral("ailhost"));
        QCOMPARE(edit->selectionStart(), 1);
        QCOMPARE(w.entries("IPSrc"), mailNames());
        QVERIFY(!w.box("IPSrc")->view()->isVisible());

        // The next character replaces the completed tail and completes again.
        QTest::keyClick(w.box("IPSrc"), Qt::Key_X);
        QCOMPARE(edit->text(), QStringLiteral("mxrelay"));
        QCOMPARE(edit->selectedText(), QStringLiteral("relay"));
        QCOMPARE(w.entries("IPSrc"), QStringList { QStringLiteral("mxrelay") });

        // The other box completes from its own text into its own list.
        w.focus("IPDes");
        // Typed in capitals to show that the match ignores case and that the box takes over the
        // name's own spelling: "MA" becomes "mailhost".
        QTest::keyClicks(w.box("IPDes"), QStringLiteral("MA"));
        QCOMPARE(w.edit("IPDes")->text(), QStringLiteral("mailhost"));
        QCOMPARE(w.edit("IPDes")->selectedText(), QStringLiteral("ilhost"));
        QCOMPARE(w.entries("IPSrc"), QStringList { QStringLiteral("mxrelay") });
    }

    // As the main window wires it: the names come from the address-name table.
    void completesFromTheAddressNameTable()
    {
        test::TestFolder folder;
        Database db = openWorkingDatabase(
            folder.file(QStringLiteral("base.mdb")), folder.file(QStringLiteral("empty.mdb")));
        // Two names begin with "ми" when case is ignored and the Latin one does not. They go in
        // with "мирный" first, while the list checked below has "Мир.рф" first, so its order is
        // not that of insertion.
        for (const QString& name :
            { QStringLiteral("мирный"), QStringLiteral("Мир.рф"), QStringLiteral("mailhost") })
            db.execute(
                "INSERT INTO IPandDomain (RealIP, DomainName) VALUES ('10.0.0.1', ?)", { name });
        // Declared after db, so the window and the name source that refers to db are destroyed
        // before the database is.
        Window w;
        w.panel->setNameSource(
            [&db](const QString& prefix) { return NameCompletion(db).namesBeginningWith(prefix); });
        w.focus("IPDes");
        // A Cyrillic letter key reports its capital's code point, as Qt does on X11.
        for (const QChar letter : QStringLiteral("мИ")) {
            const int key = letter.toUpper().unicode();
            // The press enters the letter, but the release has to be sent as well, because
            // completion may wait for it, as it does for Delete.
            for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
                QKeyEvent event(type, key, Qt::NoModifier, QString(letter));
                QApplication::sendEvent(w.box("IPDes"), &event);
            }
        }
        QCOMPARE(w.edit("IPDes")->text(), QStringLiteral("Мир.рф"));
        QCOMPARE(w.edit("IPDes")->selectedText(), QStringLiteral("р.рф"));
        // Two letters were typed, so the caret part ends at 2 and the remaining four characters of
        // the name are selected.
        QCOMPARE(w.edit("IPDes")->selectionStart(), 2);
        QCOMPARE(w.entries("IPDes"),
            (QStringList { QStringLiteral("Мир.рф"), QStringLiteral("мирный") }));
    }

    void keysThatDoNotComplete_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("entries");
        // The "m" first completes to "mailhost", then "z" replaces the selected tail. No name
        // begins with "mz", so the text stays as typed and the list is emptied.
        QTest::newRow("no name begins so")
            << mailNames() << QStringLiteral("mz") << QStringLiteral("mz") << 0;
        QTest::newRow("percent sign")
            << mailNames() << QStringLiteral("m%") << QStringLiteral("m%") << 0;
        // A name that does begin with the sign is on offer, and still nothing is completed: a text
        // with a percent sign is not even passed to the name source.
        QTest::newRow("percent sign first") << QStringList { QStringLiteral("%weird") }
                                            << QStringLiteral("%") << QStringLiteral("%") << 0;
    }
    void keysThatDoNotComplete()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, entries);
        Window w;
        w.names = names;
        w.focus("IPSrc");
        QTest::keyClicks(w.box("IPSrc"), typed);
        QLineEdit* edit = w.edit("IPSrc");
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->hasSelectedText());
        // With nothing completed, the caret stands at the end of what was typed, ready for the
        // next key.
        QCOMPARE(edit->cursorPosition(), text.size());
        QCOMPARE(w.box("IPSrc")->count(), entries);
        QVERIFY(!w.asked.contains(QStringLiteral("m%")));
        QVERIFY(!w.asked.contains(QStringLiteral("%")));
    }

    void editingKeys()
    {
        Window w;
        w.names = mailNames();
        w.focus("IPSrc");
        QComboBox* box = w.box("IPSrc");
        QLineEdit* edit = w.edit("IPSrc");
        QTest::keyClick(box, Qt::Key_M);
        // The count after the first completion. The keys below that must not complete are checked
        // against it.
        const qsizetype asked = w.asked.size();

        // Backspace takes the completed tail away and leaves it away.
        QTest::keyClick(box, Qt::Key_Backspace);
        // The selected tail "ailhost" is what Backspace deletes. Completing again at once would
        // bring it back and make it impossible to get rid of.
        QCOMPARE(edit->text(), QStringLiteral("m"));
        QCOMPARE(w.asked.size(), asked);

        // Left and Right move the caret and nothing else.
        QTest::keyClick(box, Qt::Key_Left);
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(edit->text(), QStringLiteral("m"));
        QCOMPARE(edit->cursorPosition(), 1);
        QCOMPARE(w.asked.size(), asked);

        // Delete does complete on its release.
        QTest::keyClick(box, Qt::Key_Delete);
        // The caret stood at the end, so Delete had nothing to remove; the text was still "m" and
        // completed to the first name once more.
        QCOMPARE(edit->text(), QStringLiteral("mailhost"));
        QCOMPARE(edit->selectedText(), QStringLiteral("ailhost"));

        // With everything deleted, the next completion empties the list too.
        QTest::keyClick(box, Qt::Key_Backspace);
        // The first Backspace removes the selected tail and this one the "m" itself.
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        // Backspace does not complete, so the list still holds the two names from before. It is
        // Delete, on an empty text, that clears it.
        QCOMPARE(box->count(), 2);
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(box->count(), 0);
    }

    void upAndDownStepThroughTheNames()
    {
        Window w;
        // The first name is the beginning of the second. That makes the step below visible, since
        // "mailhost" matches fewer names than "mail" does.
        w.names = { QStringLiteral("mail"), QStringLiteral("mailhost"), QStringLiteral("mxrelay") };
        w.focus("IPSrc");
        QComboBox* box = w.box("IPSrc");
        QTest::keyClick(box, Qt::Key_M);
        QCOMPARE(w.edit("IPSrc")->text(), QStringLiteral("mail"));
        QCOMPARE(box->count(), 3);

        // The entry stepped to completes again, which narrows the list to its own names.
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(w.edit("IPSrc")->text(), QStringLiteral("mailhost"));
        QCOMPARE(w.entries("IPSrc"), QStringList { QStringLiteral("mailhost") });
        QTest::keyClick(box, Qt::Key_Up);
        // "mail" has left the narrowed list, so Up has no entry to go to and the text stays.
        QCOMPARE(w.edit("IPSrc")->text(), QStringLiteral("mailhost"));
    }

    void separatorEntryEmptiesTheBox()
    {
        Window w;
        // Both entries begin with a minus, so one key brings both into the list: "-lan" at row 0
        // and the row of dashes at row 1.
        w.names = { QStringLiteral("-lan"), QStringLiteral("------------") };
        w.focus("IPDes");
        QComboBox* box = w.box("IPDes");
        QTest::keyClick(box, Qt::Key_Minus);
        QCOMPARE(w.edit("IPDes")->text(), QStringLiteral("-lan"));

        box->showPopup();
        QAbstractItemView* view = box->view();
        // The popup may take some time to appear and to go, so both states are waited for.
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(w.edit("IPDes")->text(), QString());

        // The box is empty after the choice, and leaving it brings the placeholder back as it does
        // for any empty box.
        w.focus("Rule");
        QCOMPARE(w.edit("IPDes")->text(), TrafficFilter::anyValue());
    }

    void focusGainedSelectsTheWholeText_data()
    {
        QTest::addColumn<QByteArray>("box");
        for (const char* name : { "IPSrc", "IPDes", "InterIN", "InterOUT", "PortSrc", "PortDes" })
            QTest::newRow(name) << QByteArray(name);
    }
    void focusGainedSelectsTheWholeText()
    {
        QFETCH(QByteArray, box);
        Window w;
        QLineEdit* edit = w.edit(box.constData());
        // The focus goes to Rule before it comes to the box, so that entering the box is a real
        // change of focus even if the box had it already.
        edit->setText(TrafficFilter::anyValue());
        w.focus("Rule");
        w.focus(box.constData());
        QCOMPARE(edit->selectionStart(), 0);
        // The placeholder has nine characters, so a selection of nine from position 0 is the whole
        // text.
        QCOMPARE(edit->selectedText().size(), 9);

        // Typing replaces the placeholder.
        QTest::keyClicks(w.focusTarget(box.constData()), QStringLiteral("80"));
        QCOMPARE(edit->text(), QStringLiteral("80"));
    }

    // The release of the Tab that moved the focus into an address box reaches that box;
    // it must not undo the selection.
    void tabbingIntoAnAddressBoxKeepsTheSelection()
    {
        Window w;
        // This name begins with the placeholder's text, so a completion started by the Tab release
        // would find it and change both the text and the selection.
        w.names = { QStringLiteral("--Любой--x") };
        w.edit("IPSrc")->setText(TrafficFilter::anyValue());
        w.focus("Rule");
        // Press and release are sent apart because they reach different widgets: the press moves
        // the focus on from Rule, and the release goes to the box that has it by then.
        QTest::keyPress(w.focusTarget("Rule"), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.focusTarget("IPSrc"));
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(w.edit("IPSrc")->text(), TrafficFilter::anyValue());
        QCOMPARE(w.edit("IPSrc")->selectedText(), TrafficFilter::anyValue());
        QVERIFY(w.asked.isEmpty());
    }

    void focusLostPutsThePlaceholderBack_data()
    {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("shown");
        const QString any = TrafficFilter::anyValue();
        QTest::newRow("InterIN empty") << QByteArray("InterIN") << QString() << any;
        // Only an empty box gets the placeholder back. A single space counts as text and is kept.
        QTest::newRow("InterIN blank")
            << QByteArray("InterIN") << QStringLiteral(" ") << QStringLiteral(" ");
        QTest::newRow("PortDes empty") << QByteArray("PortDes") << QString() << any;
        QTest::newRow("IPSrc empty") << QByteArray("IPSrc") << QString() << any;
        QTest::newRow("IPDes name")
            << QByteArray("IPDes") << QStringLiteral("mail") << QStringLiteral("mail");
    }
    void focusLostPutsThePlaceholderBack()
    {
        QFETCH(QByteArray, box);
        QFETCH(QString, left);
        QFETCH(QString, shown);
        Window w;
        w.focus(box.constData());
        // Set directly and not typed, so no key is involved and completion cannot alter the text
        // before the focus leaves.
        w.edit(box.constData())->setText(left);
        w.focus("Rule");
        QCOMPARE(w.edit(box.constData())->text(), shown);
    }

    void sortEditorEditsTheSortList()
    {
        Window w;
        w.panel->setSortList({ QStringLiteral("date"), QStringLiteral("connsrcip") });
        auto* sortWin = w.child<QWidget>("SortWin");
        QVERIFY(!sortWin->isVisible());

        w.child<QPushButton>("Command7")->click();
        QVERIFY(sortWin->isVisible());
        // While the editor is open the panel's controls are disabled, so the filter cannot be
        // changed behind it.
        QVERIFY(!w.child<QWidget>("Picture2")->isEnabled());
        QVERIFY(!w.child<QPushButton>("Command7")->isEnabled());
        QVERIFY(!w.edit("IPSrc")->isEnabled());
        const QSize outer = w.window->frameGeometry().size();
        // The editor is centred on the window's frame, with both halves rounded down. For a frame
        // of 814 by 571 this is 407 - 176 = 231 and 285 - 100 = 185.
        QCOMPARE(sortWin->pos(), QPoint(outer.width() / 2 - 353 / 2, outer.height() / 2 - 201 / 2));
        QCOMPARE(w.entries("CurSort"),
            (QStringList { QStringLiteral("date"), QStringLiteral("connsrcip") }));
        // AllSort holds just the names that are not in use: ten here beside the two in CurSort,
        // twelve together.
        QCOMPARE(w.entries("AllSort").size(), 10);

        auto* all = w.child<QListWidget>("AllSort");
        auto* current = w.child<QListWidget>("CurSort");
        all->setCurrentRow(int(w.entries("AllSort").indexOf(QStringLiteral("rule"))));
        w.child<QPushButton>("Command10")->click();
        QCOMPARE(w.entries("CurSort").last(), QStringLiteral("rule"));

        // A double-click moves out of the current sort, to the end of the other list.
        const QRect date = current->visualItemRect(current->item(0));
        // The click comes first because an item view accepts a double-click only on the item that
        // was pressed just before. visualItemRect is in viewport coordinates, so the events are
        // sent to the viewport.
        QTest::mouseClick(current->viewport(), Qt::LeftButton, {}, date.center());
        QTest::mouseDClick(current->viewport(), Qt::LeftButton, {}, date.center());
        QCOMPARE(w.entries("CurSort"),
            (QStringList { QStringLiteral("connsrcip"), QStringLiteral("rule") }));
        QCOMPARE(w.entries("AllSort").last(), QStringLiteral("date"));

        current->setCurrentRow(1);
        // Command13 moves the selected entry up one row. The selection has to move with it, so
        // that pressing again carries the same entry further.
        w.child<QAbstractButton>("Command13")->click();
        QCOMPARE(w.entries("CurSort"),
            (QStringList { QStringLiteral("rule"), QStringLiteral("connsrcip") }));
        QCOMPARE(current->currentRow(), 0);
        // The entry is at the top already, so another press changes nothing.
        w.child<QAbstractButton>("Command13")->click();
        QCOMPARE(w.entries("CurSort").first(), QStringLiteral("rule"));
        w.child<QAbstractButton>("Command12")->click();
        // The first press of Command12 took "rule" down to row 1, the last one; this second press
        // must leave it there.
        w.child<QAbstractButton>("Command12")->click();
        QCOMPARE(w.entries("CurSort"),
            (QStringList { QStringLiteral("connsrcip"), QStringLiteral("rule") }));
        QCOMPARE(current->currentRow(), 1);
        // The panel keeps its list until the editor is accepted.
        QCOMPARE(w.entries("List1"),
            (QStringList { QStringLiteral("date"), QStringLiteral("connsrcip") }));

        w.child<QPushButton>("Command9")->click();
        QVERIFY(!sortWin->isVisible());
        QVERIFY(w.child<QWidget>("Picture2")->isEnabled());
        QCOMPARE(w.entries("List1"),
            (QStringList { QStringLiteral("connsrcip"), QStringLiteral("rule") }));
        // The filter reads the same list, so the accepted order is in what the panel gives out.
        QCOMPARE(w.panel->filter().sortList, w.entries("List1"));

        // Opened again, the editor starts from the accepted list.
        w.child<QPushButton>("Command7")->click();
        QCOMPARE(w.entries("CurSort"), w.entries("List1"));
        // "rule" went out of this list and "date" came into it, so the size is ten again.
        QCOMPARE(w.entries("AllSort").size(), 10);
        QVERIFY(w.entries("AllSort").contains(QStringLiteral("date")));
    }
};

// The tests use widgets, keys and focus, so they need the full QApplication that this macro sets
// up.
QTEST_MAIN(TestFilterPanel)
#include "tst_filterpanel.moc"
