// The tool bar's filter through the main window to the table of each page:
// for every customer code, every page the customer reaches and every item of
// the filter combo, the column the view's proxy filters is the one whose
// header shows the item's text; a table without that column filters nothing.

#include "CheckBoxTableModel.h"
#include "CheckBoxTableView.h"
#include "DeviceInfo.h"
#include "LanguageTexts.h"
#include "MainFrame.h"
#include "OperationPages.h"
#include "TestSupport.h"
#include "ToolBarFrame.h"
#include "UiTestSupport.h"
#include "ZVAppSetting.h"

#include <QComboBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace
{
constexpr int kLastCode = 46; // past the last code with rules of its own

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// What decides the filter of a customer: the pages shown, the filter items
// offered and every table's columns. Codes alike in all of it behave alike.
QString FilterProfile(int code)
{
    ZVAppSetting::Instance()->m_company = code;
    QStringList parts;
    for (ToolBarFrame::PageButton button : ToolBarFrame::FurtherButtons(code))
        parts << QString::number(button);
    parts << QString::number(ToolBarFrame::ShowsProtocol(code));
    ToolBarFrame bar;
    for (int protocol : { 0, 1 }) {
        bar.ProtocolCombo()->setCurrentIndex(protocol);
        for (bool streamMode : { false, true }) {
            bar.RefillFilterCombo(streamMode);
            parts << Items(bar.FilterCombo()).join(QLatin1Char(','));
        }
    }
    for (int kind = 0; kind < TableKindCount; ++kind) {
        QStringList ids;
        for (TextId id : CheckBoxTableModel::HeaderTextIds(kind, code))
            ids << QString::number(id);
        parts << ids.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char('|'));
}
} // namespace

class TestFilterColumns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void itemsFilterTheirOwnColumn_data();
    void itemsFilterTheirOwnColumn();

private:
    TestSupport::TemporarySettings m_settings;
};

void TestFilterColumns::initTestCase()
{
    TestSupport::LoadNumberedTexts();
}

void TestFilterColumns::itemsFilterTheirOwnColumn_data()
{
    QTest::addColumn<int>("code");
    // One window per profile: a code whose profile an earlier code has is
    // named in that code's row.
    QMap<QString, QList<int>> codesOf;
    QList<QString> profiles;
    for (int code = 0; code <= kLastCode; ++code) {
        const QString profile = FilterProfile(code);
        if (!codesOf.contains(profile))
            profiles << profile;
        codesOf[profile] << code;
    }
    for (const QString& profile : profiles) {
        QStringList codes;
        for (int code : codesOf.value(profile))
            codes << QString::number(code);
        QTest::newRow(qPrintable(QStringLiteral("codes %1").arg(codes.join(QLatin1Char(' ')))))
            << codesOf.value(profile).first();
    }
}

void TestFilterColumns::itemsFilterTheirOwnColumn()
{
    QFETCH(int, code);
    ZVAppSetting::Instance()->m_company = code;
    const OperationPages programPages;
    auto window = std::make_unique<MainFrame>(programPages);
    ToolBarFrame* bar = window->ToolBar();
    // The IP address column has two header texts.
    const QMap<QString, QStringList> headersOf = { { LanguageText(32), { LanguageText(32), LanguageText(191) } },
        { LanguageText(33), { LanguageText(33) } }, { LanguageText(34), { LanguageText(34) } } };

    // Each wrong pairing, all of them, as "page, item: what it filters".
    QStringList faults;
    auto checkItems = [&](const QString& where) {
        QWidget* page = window->StackedWidget()->currentWidget();
        const CheckBoxTableView* view = nullptr;
        for (const CheckBoxTableView* candidate : page->findChildren<CheckBoxTableView*>()) {
            if (candidate->isVisibleTo(page))
                view = candidate;
        }
        const auto* proxy = view ? qobject_cast<const QSortFilterProxyModel*>(view->model()) : nullptr;
        QComboBox* combo = bar->FilterCombo();
        if (!proxy || combo->count() == 0) {
            faults << where + QStringLiteral(": no table or no filter item");
            return;
        }
        QStringList headers;
        for (int column = 0; column < proxy->columnCount(); ++column)
            headers << proxy->headerData(column, Qt::Horizontal).toString();
        for (int item = 0; item < combo->count(); ++item) {
            combo->setCurrentIndex(item);
            const QString text = combo->itemText(item);
            const QStringList wanted = headersOf.value(text);
            const int column = proxy->filterKeyColumn();
            const bool present = std::any_of(
                headers.cbegin(), headers.cend(), [&](const QString& header) { return wanted.contains(header); });
            // A column past the last one has no cell: the proxy keeps every row.
            const bool right = present ? column >= 0 && column < headers.size() && wanted.contains(headers.at(column))
                                       : column >= headers.size();
            if (wanted.isEmpty() || !right) {
                faults << QStringLiteral("%1, %2: column %3 \"%4\"")
                              .arg(where, text)
                              .arg(column)
                              .arg(column >= 0 && column < headers.size() ? headers.at(column) : QString());
            }
        }
    };

    QVector<ToolBarFrame::PageButton> buttons = { ToolBarFrame::ButtonSearch, ToolBarFrame::ButtonUpgrade };
    buttons += ToolBarFrame::FurtherButtons(code);
    for (ToolBarFrame::PageButton button : buttons) {
        QTRY_VERIFY(bar->Button(button)->isEnabled()); // a search has ended
        bar->Button(button)->click();
        QTRY_VERIFY(bar->Button(button)->isEnabled());
        QVERIFY(bar->IsShownAndChecked(button));
        checkItems(bar->Button(button)->text());
    }
    if (ToolBarFrame::ShowsProtocol(code)) {
        bar->Button(ToolBarFrame::ButtonSearch)->click();
        QTRY_VERIFY(bar->ProtocolCombo()->isEnabled());
        bar->ProtocolCombo()->setCurrentIndex(1);
        QTRY_VERIFY(bar->ProtocolCombo()->isEnabled());
        checkItems(QStringLiteral("ONVIF search"));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestFilterColumns)
#include "tst_filtercolumns.moc"
