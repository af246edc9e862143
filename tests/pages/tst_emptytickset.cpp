// Every action of every page that works on the ticked rows, with no row to
// tick: the table is empty, or its filter hides every row (one of them
// ticked before it was hidden), and the header's check-all box is clicked
// through the header widget; or the header says checked over rows none of
// which is ticked. The action refuses with its "nothing ticked" message,
// queues nothing and leaves the page and the tool bar as they were; the
// header shows the visible rows' state.

#include "ChangeDevice.h"
#include "ChangePassword.h"
#include "DeviceInfoFrame.h"
#include "ExportExcel.h"
#include "ImportExportFrame.h"
#include "InitialDevice.h"
#include "OSDConfig.h"
#include "PageBench.h"
#include "RebootDevice.h"
#include "RecoveryDevice.h"
#include "StreamConfigFrame.h"
#include "UpgradeFrame.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSlider>

#include <functional>

using namespace PageTest;

namespace
{
// One action of one page: how the page is made, what its own checks need
// so that only the tick set is left to refuse, its button and the title of
// its refusal.
struct Action
{
    const char* name;
    int company;
    std::function<OperationPage*()> make;
    const char* button;
    int titleId;
    // Fills what the page checks before the ticked devices; gets a file that exists.
    std::function<void(OperationPage&, const QString& file)> prepare;
};

void SetEdit(OperationPage& page, const char* name, const QString& text)
{
    page.findChild<QLineEdit*>(QLatin1String(name))->setText(text);
}

const QList<Action>& Actions()
{
    static const QList<Action> actions = {
        { "upgrade", 0, [] { return new UpgradeFrame; }, "m_pBtnUpgrade", 6,
            [](OperationPage& page, const QString& file) { SetEdit(page, "m_pEditFilePath", file); } },
        { "upgrade default", 36, [] { return new UpgradeFrame; }, "m_pBtnDefault", 6, nullptr },
        { "version query", 13, [] { return new UpgradeFrame; }, "m_pBtnQuery", 110, nullptr },
        { "version match", 13, [] { return new UpgradeFrame; }, "m_pBtnMatch", 110,
            [](OperationPage& page, const QString&) { SetEdit(page, "m_pEditVersion", QStringLiteral("V1")); } },
        { "network change", 0, [] { return new DeviceInfoFrame; }, "m_pBtnModify", 110,
            [](OperationPage& page, const QString&) {
                SetEdit(page, "m_pEditStartIP", QStringLiteral("10.0.0.10"));
                SetEdit(page, "m_pEditMediaPort", QStringLiteral("9000"));
                SetEdit(page, "m_pEditGateway", QStringLiteral("10.0.0.254"));
                SetEdit(page, "m_pEditNetmask", QStringLiteral("255.255.255.0"));
            } },
        { "factory information", 0, [] { return new DeviceInfoFrame; }, "m_pBtnSet", 110,
            [](OperationPage& page, const QString&) {
                for (QCheckBox* box : page.findChildren<QCheckBox*>())
                    box->setChecked(box->objectName() == QLatin1String("m_pCheckProductType"));
                SetEdit(page, "m_pEditProductType", QStringLiteral("P-100"));
            } },
        { "factory default", 0, [] { return new DeviceInfoFrame; }, "m_pBtnDefault", 110, nullptr },
        { "PTZ default", 0, [] { return new DeviceInfoFrame; }, "m_pBtnPTZDefault", 110, nullptr },
        { "NTP", 22, [] { return new DeviceInfoFrame; }, "m_pBtnEnableNTP", 110, nullptr },
        { "parameter export", 0, [] { return new ImportExportFrame; }, "m_pBtnExport", 6, nullptr },
        // The import asks for its file first: the answer is one that exists.
        { "parameter import", 0, [] { return new ImportExportFrame; }, "m_pBtnImport", 6, nullptr },
        { "password change", 0, [] { return new ChangePassword; }, "m_pBtnModify", 6, nullptr },
        { "Excel export", 0, [] { return new ExportExcel; }, "m_pBtnExcel", 6, nullptr },
        { "stream query", 0, [] { return new StreamConfigFrame; }, "m_pBtnQuery", 6, nullptr },
        { "stream set", 0, [] { return new StreamConfigFrame; }, "m_pBtnSet", 6, nullptr },
        { "stream set, HTTP API", 43, [] { return new StreamConfigFrame; }, "m_pBtnSet", 6, nullptr },
        { "clock set", 0, [] { return new StreamConfigFrame; }, "m_pBtnSetTime", 6, nullptr },
        { "OSD query", 0, [] { return new OSDConfig; }, "m_pBtnQuery", 6, nullptr },
        { "OSD set", 0, [] { return new OSDConfig; }, "m_pBtnSet", 6, nullptr },
        { "restore defaults", 0, [] { return new RecoveryDevice; }, "m_pBtnRecover", 6, nullptr },
        { "initialise", 43, [] { return new InitialDevice; }, "m_pBtnInitialized", 6, nullptr },
        { "reboot", 0, [] { return new RebootDevice; }, "m_pBtnReboot", 6, nullptr },
        { "device change", 0, [] { return new ChangeDevice; }, "m_pBtnChange", 6,
            [](OperationPage& page, const QString&) {
                page.findChild<QCheckBox*>(QStringLiteral("m_pCheckDeviceName"))->setChecked(true);
                SetEdit(page, "m_pEditDeviceName", QStringLiteral("name"));
            } },
    };
    return actions;
}

// Which of the page's controls can be used, by object name (and position,
// for the unnamed ones).
QStringList EnabledControls(const OperationPage& page)
{
    QStringList enabled;
    int index = 0;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)
            || qobject_cast<QComboBox*>(widget) || qobject_cast<QSlider*>(widget);
        if (control && widget->isEnabled())
            enabled << QStringLiteral("%1#%2").arg(widget->objectName()).arg(index);
        ++index;
    }
    return enabled;
}
} // namespace

class TestEmptyTickSet : public PageTestCase
{
    Q_OBJECT

private slots:
    void actionRefusesNoTickedRow_data();
    void actionRefusesNoTickedRow();
};

enum TableState
{
    EmptyTable,
    FilteredToNothing,
    HeaderCheckedOverNoTick,
};

void TestEmptyTickSet::actionRefusesNoTickedRow_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("state");
    for (int i = 0; i < Actions().size(); ++i) {
        const QByteArray name(Actions().at(i).name);
        QTest::newRow(name + ": empty table") << i << int(EmptyTable);
        QTest::newRow(name + ": filtered to nothing") << i << int(FilteredToNothing);
        QTest::newRow(name + ": header checked, nothing ticked") << i << int(HeaderCheckedOverNoTick);
    }
}

void TestEmptyTickSet::actionRefusesNoTickedRow()
{
    QFETCH(int, action);
    QFETCH(int, state);
    const Action& a = Actions().at(action);
    DefaultLogin login(QStringLiteral("admin"), QStringLiteral("Ab3#xy9K"));
    const QString file = m_dir.filePath(QStringLiteral("cam0.txt"));
    {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
    }
    FileAnswers files;
    files.answers << file;
    PoolBench pool(true);

    ZVAppSetting::Instance()->m_company = a.company;
    ToolBarFrame toolBar;
    std::unique_ptr<OperationPage> page(a.make());
    page->m_pToolBarFrame = &toolBar;
    page->resize(1500, 700);
    page->show();
    Table table(page->TableView());

    const QList<DeviceInfo*> devices = state == EmptyTable ? QList<DeviceInfo*>() : LoopbackDevices(2);
    // Never logged into, so that the initialise page lists them too.
    for (DeviceInfo* device : devices)
        device->m_searchRsp.isFirstLogin = 1;
    ListDevices(*page, devices);
    QCOMPARE(table.Rows(), devices.size());
    if (state == FilteredToNothing) {
        // A ticked row that the filter hides is not ticked as far as the page is concerned.
        table.ClickCheckBox(0);
        QCOMPARE(table.view->headCheckState(), int(Qt::PartiallyChecked));
        page->SetFilterHeader(32);
        page->SetFilterText(QStringLiteral("^no such device$"));
        QCOMPARE(table.Rows(), 0);
    }
    if (state == HeaderCheckedOverNoTick)
        table.view->updateHeadCheckStateToDelgate(Qt::Checked);
    else
        table.CheckAll();
    // After the row clicks, which fill some pages' edits.
    if (a.prepare)
        a.prepare(*page, file);
    QStringList statuses;
    for (const DeviceInfo* device : devices)
        statuses << device->StatusText();
    const QStringList enabled = EnabledControls(*page);
    QVERIFY(enabled.size() > 1);
    QVERIFY(ToolBarEnabled(toolBar));

    DialogAnswerer dialogs;
    auto* button = page->findChild<QPushButton*>(QLatin1String(a.button));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(ShowedRefusal(dialogs, 51, a.titleId),
        qPrintable(QStringLiteral("%1 dialogs, first: %2")
                       .arg(dialogs.Dialogs().size())
                       .arg(dialogs.Dialogs().isEmpty() ? QString() : dialogs.Dialogs().constFirst().text)));
    QVERIFY(NothingStarted(pool, *page));
    QVERIFY(!page->IsBatchRunning());
    QCOMPARE(EnabledControls(*page), enabled);
    QVERIFY(button->isEnabled());
    // The device information page's defaults, which an empty batch used to leave locked.
    if (qobject_cast<DeviceInfoFrame*>(page.get())) {
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("m_pBtnDefault"))->isEnabled());
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("m_pBtnPTZDefault"))->isEnabled());
    }
    QVERIFY(page->isEnabled());
    QVERIFY(ToolBarEnabled(toolBar));
    for (int i = 0; i < devices.size(); ++i)
        QCOMPARE(devices.at(i)->StatusText(), statuses.at(i));
    if (state != HeaderCheckedOverNoTick)
        QCOMPARE(table.view->headCheckState(), int(Qt::Unchecked));

    // The rows come back as they were: the hidden tick stays, nothing else was ticked.
    if (state == FilteredToNothing) {
        page->SetFilterText(QString());
        QCOMPARE(table.Rows(), 2);
        QCOMPARE(table.view->headCheckState(), int(Qt::PartiallyChecked));
        const int kind = page->Model()->kind();
        QCOMPARE(int(std::count_if(devices.cbegin(), devices.cend(),
                     [kind](const DeviceInfo* device) { return device->CheckState(kind) == Qt::Checked; })),
            1);
    }
    ClearDevices(*page);
}

QTEST_MAIN(TestEmptyTickSet)
#include "tst_emptytickset.moc"
