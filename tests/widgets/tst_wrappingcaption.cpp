#include "widgets/DialogFont.h"
#include "widgets/WrappingCaption.h"

#include <QtTest>

#include <memory>
#include <optional>

using namespace virel;

namespace {

enum class Kind { Button, Option };

std::unique_ptr<QAbstractButton> makeButton(Kind kind, const QString& caption)
{
    std::unique_ptr<QAbstractButton> button;
    if (kind == Kind::Button)
        button = std::make_unique<WrappingButton>(caption);
    else
        button = std::make_unique<WrappingOption>(caption);
    button->setFont(dialogFont(button->font()));
    return button;
}

// The first and last rows of `image` that hold pixels of `ink`, a colour that nothing else
// of the control is drawn in; none when no pixel does.
std::optional<std::pair<int, int>> inkRows(const QImage& image, QColor ink)
{
    const auto isInk = [&](QColor pixel) {
        return std::abs(pixel.red() - ink.red()) < 40 && std::abs(pixel.green() - ink.green()) < 40
            && std::abs(pixel.blue() - ink.blue()) < 40;
    };
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixelColor(x, y))) {
                rows = { rows ? rows->first : y, y };
                break;
            }
        }
    }
    return rows;
}

} // namespace

// The command buttons and the report kinds whose captions are too long for one line.
class TestWrappingCaption : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // The caption takes a second line only where its width needs one, stays inside the
    // control and is written in the colour of the control's state.
    void wrapsWithinTheControl_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("wraps");
        const QString archiveLog = QStringLiteral("Архивация Log-файла");
        const QString received = QStringLiteral("Трафик, который поступил на Ваш IP");
        QTest::newRow("command button")
            << Kind::Button << archiveLog << QSize(73, 49) << true << true;
        QTest::newRow("command button, disabled")
            << Kind::Button << archiveLog << QSize(73, 49) << false << true;
        QTest::newRow("command button wide enough for one line")
            << Kind::Button << archiveLog << QSize(300, 49) << true << false;
        QTest::newRow("report kind") << Kind::Option << received << QSize(121, 33) << true << true;
        QTest::newRow("report kind, disabled")
            << Kind::Option << received << QSize(121, 33) << false << true;
        QTest::newRow("report kind wide enough for one line")
            << Kind::Option << received << QSize(400, 33) << true << false;
    }
    void wrapsWithinTheControl()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        QFETCH(bool, enabled);
        QFETCH(bool, wraps);
        const std::unique_ptr<QAbstractButton> button = makeButton(kind, caption);
        const QPalette::ColorRole role
            = kind == Kind::Button ? QPalette::ButtonText : QPalette::WindowText;
        const QColor enabledInk(0xFF, 0x00, 0x00);
        const QColor disabledInk(0x00, 0x00, 0xFF);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Active, role, enabledInk);
        palette.setColor(QPalette::Inactive, role, enabledInk);
        palette.setColor(QPalette::Disabled, role, disabledInk);
        button->setPalette(palette);
        button->resize(size);
        button->setEnabled(enabled);

        const QImage image = button->grab().toImage();
        const auto rows = inkRows(image, enabled ? enabledInk : disabledInk);
        QVERIFY(rows);
        QVERIFY(rows->first > 0);
        QVERIFY(rows->second < image.height() - 1);
        // Written on one line, the ink stands within one line's height.
        const int lineHeight = button->fontMetrics().height();
        QCOMPARE(rows->second - rows->first + 1 > lineHeight, wraps);
        QVERIFY(!inkRows(image, enabled ? disabledInk : enabledInk));
    }
};

QTEST_MAIN(TestWrappingCaption)
#include "tst_wrappingcaption.moc"
