// The HTTP API customers' lists in the main window: every operation page lists
// the range search's devices, found by the wrapper's JSON search among fake
// HTTP devices. A Search click (no LAN search for these customers) and a range
// that cannot be searched leave every page's rows, ticks and statuses as they
// were; the refused range names its field.

#include "ExtranetsearchFrame.h"
#include "MainFrame.h"
#include "OperationPages.h"
#include "PageBench.h"
#include "PageIndex.h"
#include "SearchFrame.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>

using namespace PageTest;

namespace
{
constexpr int kCompany = 43;
const std::vector<std::string> kAddresses = { Loopback(90), Loopback(91), Loopback(92), Loopback(93) };
constexpr size_t kRefusing = 2; // holds another password than the pages log in with

// The main window of customer 43 after a range search of the fake devices,
// a reboot batch on the reboot page and two rows ticked on the
// change-password page.
struct ListedWindow
{
    ListedWindow()
        : fleet(true, kAddresses)
    {
    }
    ~ListedWindow()
    {
        window.reset();
        DeviceInfoMng::Instance()->ReplaceExtranetDevices({});
        ZVSdkSetRangeSearch(0, 0, 0);
    }

    bool Build()
    {
        if (!fleet.Listening() || ZVSdkSetRangeSearch(fleet.web.front()->Port(), 64, 1000) != 1)
            return false;
        for (const auto& api : fleet.web)
            api->Update([](fakedevice::HttpDeviceState& state) { state.rebootMs = 100; });
        fleet.Refuse(kRefusing);
        window = std::make_unique<MainFrame>(pages);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        QCoreApplication::processEvents(); // the first (empty) search ends
        bar = window->ToolBar();
        range = static_cast<ExtranetsearchFrame*>(window->Page(PageExtranetSearch));

        ClickPageButton(ToolBarFrame::ButtonExtranetSearch);
        TypeRange(QString::fromStdString(kAddresses.front()), QString::fromStdString(kAddresses.back()));
        QTest::mouseClick(RangeButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return RangeButton()->isEnabled() && ToolBarEnabled(*bar); }, 30000))
            return false;
        if (DeviceInfoMng::Instance()->m_extranetDevices.size() != int(kAddresses.size()))
            return false;

        ClickPageButton(ToolBarFrame::ButtonChangePassword);
        Table passwords(TableOf(PageChangePassword));
        passwords.ClickCheckBox(0);
        passwords.ClickCheckBox(2);

        ClickPageButton(ToolBarFrame::ButtonRebootDevice);
        DevicePage* reboot = window->Page(PageRebootDevice);
        reboot->findChild<LineEdit*>(QStringLiteral("m_pEditUser"))->setText(QStringLiteral("admin"));
        reboot->findChild<LineEdit*>(QStringLiteral("m_pEditPwd"))->setText(QString::fromStdString(fleet.Password(0)));
        Table reboots(TableOf(PageRebootDevice));
        reboots.CheckAll();
        QTest::mouseClick(reboot->findChild<QPushButton*>(QStringLiteral("m_pBtnReboot")), Qt::LeftButton);
        if (!RowsEnd(reboots, kAddresses.size(), kRefusing, StatusRebootOk))
            return false;
        return QTest::qWaitFor(
            [&] {
                return reboot->findChild<QPushButton*>(QStringLiteral("m_pBtnReboot"))->isEnabled()
                    && ToolBarEnabled(*bar);
            },
            30000);
    }

    void ClickPageButton(ToolBarFrame::PageButton button) { QTest::mouseClick(bar->Button(button), Qt::LeftButton); }
    CheckBoxTableView* TableOf(PageIndex index) const
    {
        return window->Page(index)->findChild<CheckBoxTableView*>(QStringLiteral("m_pDeviceTableView"));
    }
    QPushButton* RangeButton() const { return range->findChild<QPushButton*>(QStringLiteral("m_pBtnQuery")); }
    QLineEdit* RangeEdit(const char* name) const { return range->findChild<QLineEdit*>(QLatin1String(name)); }
    void TypeRange(const QString& start, const QString& stop)
    {
        RangeEdit("m_pEditStaIP")->setText(start);
        RangeEdit("m_pEditEndIP")->setText(stop);
    }

    // What every device page's table shows, row by row: the tick, then each cell.
    QStringList Shown() const
    {
        QStringList shown;
        for (int index = 0; index < PageCount; ++index) {
            const DevicePage* page = window->Page(PageIndex(index));
            if (!page || index == PageSearch)
                continue;
            for (const CheckBoxTableView* view : page->findChildren<CheckBoxTableView*>()) {
                const QAbstractItemModel* model = view->model();
                // The box the view draws in a row's first cell, as its delegate reads it.
                const CheckBoxTableModel* table = CheckBoxTableModel::FromViewModel(model);
                shown << QStringLiteral("page %1 %2 header box: %3")
                             .arg(index)
                             .arg(view->objectName())
                             .arg(int(view->headCheckState()));
                for (int row = 0; row < model->rowCount(); ++row) {
                    QStringList cells = { QString::number(table->checkState(model->index(row, 0))) };
                    for (int column = 1; column < model->columnCount(); ++column)
                        cells << model->index(row, column).data().toString();
                    shown << QStringLiteral("page %1 %2 row %3: %4")
                                 .arg(index)
                                 .arg(view->objectName())
                                 .arg(row)
                                 .arg(cells.join(QLatin1Char('|')));
                }
            }
        }
        return shown;
    }
    // The rows of the page's table whose box the view draws ticked.
    QList<int> Ticks(PageIndex index) const
    {
        const CheckBoxTableView* view = TableOf(index);
        const CheckBoxTableModel* table = CheckBoxTableModel::FromViewModel(view->model());
        QList<int> ticked;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (table->checkState(view->model()->index(row, 0)) == Qt::Checked)
                ticked << row;
        }
        return ticked;
    }
    int RangeRequests() const
    {
        int requests = 0;
        for (const auto& api : fleet.web)
            requests += api->CountRequests("/API/Login/Range");
        return requests;
    }

    DefaultLogin login { QStringLiteral("admin"), QString() };
    PoolBench pool { false };
    FakeFleet fleet;
    OperationPages pages;
    std::unique_ptr<MainFrame> window;
    ToolBarFrame* bar = nullptr;
    ExtranetsearchFrame* range = nullptr;
};
} // namespace

class TestHttpApiLists : public PageTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void searchClickLeavesEveryList();
    void unsearchableRangeIsRefused_data();
    void unsearchableRangeIsRefused();

private:
    // Built by the first test that needs it; every passing test leaves it as
    // it found it.
    ListedWindow* Window();

    std::unique_ptr<ListedWindow> m_window;
};

void TestHttpApiLists::init()
{
    ZVAppSetting::Instance()->m_company = kCompany;
}

void TestHttpApiLists::cleanup()
{
    // A failed case may have left the lists changed: the next one starts anew.
    if (QTest::currentTestFailed())
        m_window.reset();
    PageTestCase::cleanup();
}

void TestHttpApiLists::cleanupTestCase()
{
    m_window.reset();
    PageTestCase::cleanupTestCase();
}

ListedWindow* TestHttpApiLists::Window()
{
    if (!m_window) {
        m_window = std::make_unique<ListedWindow>();
        if (!m_window->Build()) {
            m_window.reset();
            return nullptr;
        }
    }
    return m_window.get();
}

void TestHttpApiLists::searchClickLeavesEveryList()
{
    ListedWindow* w = Window();
    QVERIFY(w);
    const QStringList shown = w->Shown();
    // The batch's results and the ticks are there to keep.
    QVERIFY(shown.filter(StatusTextOf(StatusRebootOk)).size() >= 3);
    QVERIFY(shown.filter(StatusTextOf(StatusConnectFailed)).size() >= 1);
    const Table passwords(w->TableOf(PageChangePassword));
    QCOMPARE(passwords.Rows(), int(kAddresses.size()));
    QCOMPARE(w->Ticks(PageChangePassword), (QList<int> { 0, 2 }));
    QCOMPARE(w->Ticks(PageRebootDevice), (QList<int> { 0, 1, 2, 3 }));
    QList<QPointer<DeviceInfo>> listed;
    for (DeviceInfo* device : DeviceInfoMng::Instance()->m_extranetDevices)
        listed << device;
    const int requests = w->RangeRequests();

    w->ClickPageButton(ToolBarFrame::ButtonSearch);
    QCOMPARE(w->window->StackedWidget()->currentIndex(), int(PageSearch));
    // Nothing is searched: the bar comes back at once.
    QTRY_VERIFY(ToolBarEnabled(*w->bar));
    QVERIFY(!w->window->SearchPage()->IsSearching());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(w->Shown(), shown);
    QCOMPARE(w->RangeRequests(), requests);
    QCOMPARE(DeviceInfoMng::Instance()->m_extranetDevices.size(), listed.size());
    for (int i = 0; i < listed.size(); ++i)
        QCOMPARE(DeviceInfoMng::Instance()->m_extranetDevices.at(i), listed.at(i).data());

    // Back on the reboot page, its rows still show the batch's results.
    w->ClickPageButton(ToolBarFrame::ButtonRebootDevice);
    QCOMPARE(w->window->StackedWidget()->currentIndex(), int(PageRebootDevice));
    const Table reboots(w->TableOf(PageRebootDevice));
    QCOMPARE(reboots.Status(kRefusing), StatusTextOf(StatusConnectFailed));
    QCOMPARE(reboots.Status(0), StatusTextOf(StatusRebootOk));
}

void TestHttpApiLists::unsearchableRangeIsRefused_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const QString first = QString::fromStdString(kAddresses.front());
    const QString last = QString::fromStdString(kAddresses.back());
    const QString start = QStringLiteral("m_pEditStaIP");
    const QString stop = QStringLiteral("m_pEditEndIP");
    QTest::newRow("start after end") << last << first << "T160: T243" << stop;
    QTest::newRow("one address more than a /16") << "10.1.0.0"
                                                 << "10.2.0.0"
                                                 << "T160: T244" << stop;
    QTest::newRow("the whole address space") << "0.0.0.0"
                                             << "255.255.255.255"
                                             << "T160: T244" << stop;
    QTest::newRow("octet 300 in the start") << "10.0.0.300" << last << "T45: T238" << start;
    QTest::newRow("octet 300 in the end") << first << "10.0.0.300"
                                          << "T160: T238" << stop;
    QTest::newRow("empty start") << "" << last << "T45: T238" << start;
    QTest::newRow("empty end") << first << ""
                               << "T160: T238" << stop;
    QTest::newRow("both empty: the start is named") << ""
                                                    << ""
                                                    << "T45: T238" << start;
    QTest::newRow("letters in the start") << "camera" << last << "T45: T238" << start;
    QTest::newRow("three parts in the end") << first << "10.0.0"
                                            << "T160: T238" << stop;
    QTest::newRow("leading zero in the end") << first << "10.0.0.09"
                                             << "T160: T238" << stop;
    QTest::newRow("space before the start") << " " + first << last << "T45: T238" << start;
}

void TestHttpApiLists::unsearchableRangeIsRefused()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    ListedWindow* w = Window();
    QVERIFY(w);
    w->ClickPageButton(ToolBarFrame::ButtonExtranetSearch);
    QCOMPARE(w->window->StackedWidget()->currentIndex(), int(PageExtranetSearch));
    const QStringList shown = w->Shown();
    QCOMPARE(Table(w->TableOf(PageExtranetSearch)).Rows(), int(kAddresses.size()));
    const QList<DeviceInfo*> listed = DeviceInfoMng::Instance()->m_extranetDevices;
    const int requests = w->RangeRequests();

    w->TypeRange(start, stop);
    DialogAnswerer dialogs;
    QTest::mouseClick(w->RangeButton(), Qt::LeftButton);

    // One message names the field, which takes the focus.
    QCOMPARE(dialogs.Dialogs().size(), 1);
    QCOMPARE(dialogs.Dialogs().at(0).text, message);
    QCOMPARE(dialogs.Dialogs().at(0).title, QStringLiteral("T110"));
    QCOMPARE(dialogs.Dialogs().at(0).buttonMode, 0);
    QCOMPARE(dialogs.Dialogs().at(0).iconMode, 2);
    QCOMPARE(w->range->focusWidget(), w->RangeEdit(focus.toLatin1().constData()));
    // Nothing was searched, nothing is locked, every list is as it was.
    QVERIFY(!w->range->IsSearching());
    QVERIFY(w->RangeButton()->isEnabled());
    QVERIFY(!w->range->findChild<QProgressBar*>(QStringLiteral("m_pProgress"))->isVisible());
    QCoreApplication::sendPostedEvents();
    QVERIFY(ToolBarEnabled(*w->bar));
    QCOMPARE(w->RangeRequests(), requests);
    QCOMPARE(DeviceInfoMng::Instance()->m_extranetDevices, listed);
    QCOMPARE(w->Shown(), shown);
}

QTEST_MAIN(TestHttpApiLists)
#include "tst_httpapilists.moc"
