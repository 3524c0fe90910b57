#include "reports/OtchetFrm.h"

#include "core/AppError.h"
#include "core/DefaultSuffix.h"
#include "core/MessageQuote.h"
#include "core/Platform.h"
#include "reports/PrintButton.h"
#include "reports/ReportPeriod.h"
#include "reports/ReportPreview.h"
#include "reports/ReportSheets.h"
#include "reports/ReportTableModel.h"
#include "reports/ReportTexts.h"
#include "reports/UserNames.h"
#include "store/Schema.h"
#include "store/StoreLocation.h"
#include "store/StoreTexts.h"
#include "widgets/Controls.h"
#include "widgets/DialogFont.h"
#include "widgets/OuterSize.h"
#include "widgets/ResultGrid.h"
#include "widgets/WrappingCaption.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace virel {

OtchetFrm::OtchetFrm(AppFolder folder, Platform& platform, const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_folder(std::move(folder))
    , m_platform(platform)
{
    setObjectName(QStringLiteral("OtchetFrm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Отчет по интернет трафику для сетевого оборудования Virel"));
    // Laid out in pixels for the small dialog font of the main window.
    setFont(dialogFont(font()));
    new OuterSize(this, { 768, 571 });
    buildControls();

    try {
        applySettings(readReportSettingsFile(m_folder.reportSettingsFile(), clock));
    } catch (const std::exception& error) {
        m_platform.showMessage(
            QStringLiteral("Не удалось прочитать настройки отчета %1:\n%2")
                .arg(quoteForMessage(m_folder.reportSettingsFile()), reasonOf(error)));
    }
    if (openConnection())
        fillUserList();
}

OtchetFrm::~OtchetFrm()
{
    // The grid is deleted after the report it shows, with the other children.
    m_model->bind(nullptr);
}

void OtchetFrm::buildControls()
{
    auto* frame = m_frame = placed(
        new QGroupBox(QStringLiteral("Параметры очета"), this), "Frame1", { 8, 8, 145, 281 });
    addLabel(frame, QStringLiteral("С даты:"), { 8, 24 });
    m_fromDate = addTextBox(frame, "FromDate", { 8, 40, 65, 19 });
    addLabel(frame, QStringLiteral("По дату:"), { 72, 24 });
    m_toDate = addTextBox(frame, "ToDate", { 72, 40, 65, 19 });

    addLabel(frame, QStringLiteral("Пользовательский:"), { 8, 64 });
    addLabel(frame, QStringLiteral("Для Wan интерфейса:"), { 8, 120 });
    m_kind = new QButtonGroup(this);
    m_kind->setObjectName(QStringLiteral("Option1"));
    const struct {
        QString caption;
        QRect place;
    } kinds[] = {
        { reportKindCaption(0), { 8, 80, 121, 17 } },
        { reportKindCaption(1), { 8, 96, 121, 17 } },
        { reportKindCaption(2), { 8, 136, 121, 33 } },
        { reportKindCaption(3), { 8, 168, 121, 33 } },
    };
    for (int i = 0; i < 4; ++i) {
        // Only the two tall options have room for a second line.
        QRadioButton* option = kinds[i].place.height() > 17
            ? new WrappingOption(kinds[i].caption, frame)
            : new QRadioButton(kinds[i].caption, frame);
        option->setObjectName(QStringLiteral("Option1_%1").arg(i));
        option->setGeometry(kinds[i].place);
        m_kind->addButton(option, i);
    }
    m_byUsers = placed(
        new QCheckBox(QStringLiteral("По пользователям"), frame), "Check1", { 8, 216, 121, 17 });

    m_build = addButton(this, "Command1", QStringLiteral("Отчет"), { 32, 248, 81, 33 });
    connect(m_build, &QPushButton::clicked, this, &OtchetFrm::buildReport);
    connect(&m_job, &BackgroundJob::finished, this, &OtchetFrm::takeBuiltReport);

    m_forOtchet = placed(new QListWidget(this), "ForOtchet", { 8, 296, 145, 147 });
    connect(m_forOtchet, &QListWidget::itemDoubleClicked, this,
        [](QListWidgetItem* item) { delete item; });

    m_userList = placed(new QListWidget(this), "UserList", { 8, 448, 145, 95 });
    connect(m_userList, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem* item) { m_forOtchet->addItem(item->text()); });

    // The page is measured in the window's font directly; the label only keeps its place.
    auto* sizer = new QLabel(this);
    sizer->setObjectName(QStringLiteral("Sizer"));
    sizer->move(24, 552);
    sizer->hide();

    m_grid = placed(new ResultGrid(this), "DG", { 160, 8, 601, 553 });
    m_model = new ReportTableModel(this);
    m_grid->setModel(m_model);
    // Fitting a column to its texts reads every row, not only those in view and the
    // thousand after them.
    m_grid->horizontalHeader()->setResizeContentsPrecision(-1);

    m_emptyNote = new QLabel(m_grid->viewport());
    m_emptyNote->setObjectName(QStringLiteral("EmptyReport"));
    m_emptyNote->setTextFormat(Qt::PlainText);
    m_emptyNote->setWordWrap(true);
    m_emptyNote->setAlignment(Qt::AlignCenter);
    m_emptyNote->setMargin(16);
    auto* noteLayout = new QVBoxLayout(m_grid->viewport());
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->addWidget(m_emptyNote);
    m_emptyNote->hide();

    m_preview = addPrintButton(this, "Command2", { 160, 8, 25, 25 });
    m_preview->raise();
    connect(m_preview, &QToolButton::clicked, this, &OtchetFrm::renderPreview);

    m_printWin = new ReportPreview(this);
    m_printWin->setGeometry(0, 0, width(), height());
    connect(m_printWin, &ReportPreview::printRequested, this, &OtchetFrm::printReport);
}

void OtchetFrm::applySettings(const ReportSettings& settings)
{
    m_fromDate->setText(settings.fromDate);
    m_toDate->setText(settings.toDate);
    m_kind->button(settings.kind)->setChecked(true);
}

ReportSettings OtchetFrm::currentSettings() const
{
    return { m_fromDate->text(), m_toDate->text(), std::max(0, m_kind->checkedId()) };
}

bool OtchetFrm::openConnection()
{
    try {
        m_store = {};
        m_store = storeLocationOf(m_folder.serverAddressFile(), m_folder.databaseFile());
        m_connection = Database::connect(m_store);
        checkSchema(m_connection);
    } catch (const std::exception& error) {
        m_connection.close();
        const QString store = m_store.isServer() ? m_store.shownName() : m_folder.databaseFile();
        m_platform.showMessage(databaseNotOpenedText(store, reasonOf(error)));
        return false;
    }
    return true;
}

void OtchetFrm::fillUserList()
{
    try {
        m_userList->addItems(loadUserNames(m_connection));
    } catch (const std::exception& error) {
        m_platform.showMessage(
            QStringLiteral("Не удалось прочитать имена пользователей:\n%1").arg(reasonOf(error)));
    }
}

void OtchetFrm::showWindow()
{
    if (!isVisible()) {
        const QRect screen = this->screen()->availableGeometry();
        move(screen.center() - rect().center());
        showMaximized();
    } else if (isMinimized()) {
        showMaximized();
    }
    raise();
    activateWindow();
}

QStringList OtchetFrm::chosenUsers() const
{
    QStringList users;
    if (m_byUsers->isChecked())
        for (int i = 0; i < m_forOtchet->count(); ++i)
            users << m_forOtchet->item(i)->text();
    return users;
}

void OtchetFrm::buildReport()
{
    if (m_job.isRunning())
        return;
    const QString fromText = m_fromDate->text();
    const QString toText = m_toDate->text();
    const QString caption = windowTitle();
    setWindowTitle(
        QStringLiteral("Формирование отчета с ") + fromText + QStringLiteral(" по ") + toText);
    const std::optional<QDate> first = parseReportDate(fromText);
    const std::optional<QDate> last = parseReportDate(toText);
    for (const auto& [date, text] : { std::pair(first, fromText), std::pair(last, toText) }) {
        if (!date) {
            m_platform.showMessage(QStringLiteral("«%1» не дата вида день.месяц.год, например "
                                                  "26.06.2006. Отчет не сформирован.")
                                       .arg(quoteForMessage(text)));
            setWindowTitle(caption);
            return;
        }
    }
    const ReportParameters parameters { { *first, *last }, m_kind->checkedId(), chosenUsers() };
    auto table = std::make_shared<ReportTable>();
    m_pending = { table, parameters.users, caption };
    // The work holds only copies and the table it fills: it may outlive a closed window
    // by the moment it takes to stop.
    m_job.start([work = m_work, store = m_store, parameters, table](
                    JobControl& control) { *table = work(store, parameters, control); });
    setBuilding(true);
}

// On the window's thread, when the job has ended: the table goes into the grid, or the
// failure is told and the report shown before stays.
void OtchetFrm::takeBuiltReport()
{
    // A build stopped by closing the window has nothing to show, and nowhere.
    if (m_closed)
        return;
    setBuilding(false);
    const PendingReport pending = std::exchange(m_pending, {});
    if (!m_job.succeeded()) {
        if (!m_job.wasStopped())
            m_platform.showMessage(
                QStringLiteral("Не удалось сформировать отчет:\n%1").arg(m_job.failureReason()));
        setWindowTitle(pending.captionBefore);
        Q_EMIT reportBuilt();
        return;
    }
    m_model->bind(nullptr);
    m_report = std::move(*pending.table);
    m_model->bind(&*m_report);
    m_grid->resizeColumnToContents(ReportTable::kUserColumn);
    showEmptyNote(pending.users);
    setWindowTitle(QStringLiteral("Отчет сформирован"));
    Q_EMIT reportBuilt();
}

// While a report is built, nothing that would start another or change what it is built
// from can be pressed; the grid with the report before stays readable.
void OtchetFrm::setBuilding(bool building)
{
    for (QWidget* control :
        std::initializer_list<QWidget*> { m_frame, m_build, m_forOtchet, m_userList, m_preview })
        control->setEnabled(!building);
}

// An empty report is most often one without chosen users before any address has a
// name: such a report counts only the named addresses.
void OtchetFrm::showEmptyNote(const QStringList& users)
{
    if (m_report->rowCount() > 0) {
        m_emptyNote->hide();
        return;
    }
    QString note;
    if (!users.isEmpty()) {
        note = QStringLiteral("У выбранных пользователей нет трафика этого вида с %1 по %2.")
                   .arg(m_fromDate->text(), m_toDate->text());
    } else if (m_userList->count() == 0) {
        note = QStringLiteral(
            "Отчет пуст: в базе еще нет имен пользователей, а без выбранных пользователей "
            "отчет считает только адреса, которым даны имена.\n\nНажмите «Имена IP» в "
            "главном окне, затем «Поиск имен для IP» и «Заменить IP в базе».");
    } else {
        note = QStringLiteral(
            "Отчет пуст: без выбранных пользователей отчет считает только адреса, которым "
            "даны имена, а у них нет трафика этого вида с %1 по %2.\n\nДайте имена другим "
            "адресам через «Имена IP» в главном окне или выберите пользователей: двойной "
            "щелчок по имени в нижнем списке и флажок «По пользователям».")
                   .arg(m_fromDate->text(), m_toDate->text());
    }
    m_emptyNote->setText(note);
    m_emptyNote->show();
}

PageColours OtchetFrm::pageColours() const
{
    PageColours colours;
    colours.background = palette().color(QPalette::Base);
    colours.ink = palette().color(QPalette::Text);
    return colours;
}

void OtchetFrm::renderPreview()
{
    if (!m_report) {
        m_platform.showMessage(QStringLiteral("Отчет еще не сформирован: нажмите «Отчет»."));
        return;
    }
    if (m_report->rowCount() == 0) {
        m_platform.showMessage(
            QStringLiteral("В отчете нет ни одного пользователя: печатать нечего."));
        return;
    }
    // The page the command line's --pdf draws of the same report.
    ReportPage page = renderReportPage(
        pageTexts(*m_report), reportPageFont(QGuiApplication::font()), pageColours());
    if (page.image.isNull()) {
        m_platform.showMessage(reportTooBigMessage(m_report->rowCount()));
        return;
    }
    m_page = std::move(page);
    m_printWin->page()->setImage(m_page.image);
    m_printWin->show();
    m_printWin->raise();
}

void OtchetFrm::printReport()
{
    if (m_platform.hasPrinter()) {
        // The printer gets the page image's pixels, sheet by sheet; the PDF below gets
        // the same sheets painted as text and lines.
        const QString failure = m_platform.printSheets(cutSheets(m_page, pageColours().background));
        if (!failure.isEmpty()) {
            m_platform.showMessage(QStringLiteral("Печать не удалась: %1").arg(failure));
            return;
        }
        m_platform.showMessage(QStringLiteral("Печать завершена!"));
    } else {
        const QString path = withDefaultSuffix(
            m_platform.saveFileName(QStringLiteral("Принтер не найден. Сохранить отчет в файл PDF"),
                { QStringLiteral("Документ PDF"), QStringLiteral("*.pdf") }),
            QStringLiteral("pdf"));
        if (path.isEmpty())
            return;
        try {
            writeReportPdf(path, m_page);
        } catch (const std::exception& error) {
            m_platform.showMessage(
                QStringLiteral("Не удалось записать файл PDF:\n%1").arg(reasonOf(error)));
            return;
        }
        // The chosen name may have got its extension here: say which file holds the sheets.
        m_platform.showMessage(QStringLiteral("Печать завершена! Отчет записан в файл PDF:\n%1")
                                   .arg(QDir::toNativeSeparators(path)));
    }
    m_printWin->hide();
}

void OtchetFrm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// Each size is set on its own, and one that would be negative in a tiny window is
// left as it was.
void OtchetFrm::layOut()
{
    const QSize outer = frameGeometry().size();
    const auto apply = [](int value, const auto& set) {
        if (value >= 0)
            set(value);
    };
    apply(outer.width() - m_grid->x() - 15, [this](int w) { m_grid->resize(w, m_grid->height()); });
    apply(outer.height() - m_grid->y() - 40, [this](int h) { m_grid->resize(m_grid->width(), h); });
    apply(outer.width(), [this](int w) { m_printWin->resize(w, m_printWin->height()); });
    apply(outer.height(), [this](int h) { m_printWin->resize(m_printWin->width(), h); });
    apply(outer.height() - m_userList->y() - 40,
        [this](int h) { m_userList->resize(m_userList->width(), h); });
}

void OtchetFrm::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        // A report being built is of no use any more: its query stops at once.
        m_job.requestStop();
        m_job.wait();
        try {
            saveReportSettingsFile(m_folder.reportSettingsFile(), currentSettings());
        } catch (const std::exception& error) {
            m_platform.showMessage(
                QStringLiteral("Не удалось сохранить настройки отчета:\n%1").arg(reasonOf(error)));
        }
        m_model->bind(nullptr);
        m_report.reset();
        m_connection.close();
        Q_EMIT closed();
    }
    event->accept();
}

} // namespace virel
