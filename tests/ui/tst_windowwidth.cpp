// The main window on a 1366 x 768 screen, under every customer code in every
// language it offers: it needs no more width, and no text of the tool bar or
// of any page it opens is cut. Each row builds the whole window with the
// shipped texts, so this table has a program of its own.
#include "LanguageTexts.h"
#include "MainFrame.h"
#include "OperationPages.h"
#include "PageTabButton.h"
#include "TestSupport.h"
#include "ToolBarFrame.h"
#include "UiTestSupport.h"
#include "ZVAppSetting.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

class TestWindowWidth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowFitsSmallScreen_data();
    void windowFitsSmallScreen();
};

void TestWindowWidth::initTestCase()
{
    TestSupport::ApplyProgramStyle();
    TestSupport::LoadNumberedTexts();
}

void TestWindowWidth::windowFitsSmallScreen_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("language");

    // Every customer code in every language it offers, the shipped texts.
    for (int code = 0; code <= 45; ++code) {
        const QStringList offered = ZVAppSetting::OfferedLanguageFiles(code);
        for (int i = 0; i < offered.size(); ++i)
            QTest::addRow("%d %s", code, qPrintable(offered.at(i))) << code << i;
    }
}

void TestWindowWidth::windowFitsSmallScreen()
{
    QFETCH(int, code);
    QFETCH(int, language);
    const QSize smallScreen(1366, 768);

    ZVAppSetting* settings = ZVAppSetting::Instance();
    settings->m_company = code;
    settings->m_languageFiles = ZVAppSetting::OfferedLanguageFiles(code);
    settings->m_languageIndexes.clear();
    settings->m_languageTextIds.clear();
    for (int i = 0; i < settings->m_languageFiles.size(); ++i) {
        settings->m_languageIndexes << i;
        settings->m_languageTextIds << ZVAppSetting::LanguageMenuTextId(settings->m_languageFiles.at(i));
    }
    settings->m_currentLanguage = language;
    LanguageTexts::Reload(settings->LanguageFilePath(settings->CurrentLanguageFile()));
    QCOMPARE(LanguageText(10), TestSupport::ShippedTexts(settings->CurrentLanguageFile()).value(10));

    const OperationPages programPages;
    MainFrame window(programPages);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (window.IsMaximized())
        window.ToggleMaximized();
    // Measured without the limit of the test's own small screen.
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QCoreApplication::postEvent(&window, new QEvent(QEvent::LayoutRequest));
    QTRY_COMPARE(window.minimumWidth(), window.NeededWidth());
    QVERIFY2(window.NeededWidth() <= smallScreen.width(), qPrintable(QString::number(window.NeededWidth())));

    window.resize(smallScreen);
    QTRY_COMPARE(window.size(), smallScreen);
    QTRY_COMPARE(window.ToolBar()->width(), smallScreen.width() - 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(TestSupport::CutToolBarParts(window.ToolBar()), QStringList());
    // A row that fits on one line keeps every label on one.
    if (window.ToolBar()->sizeHint().width() <= window.ToolBar()->width()) {
        for (int b = 0; b < ToolBarFrame::ButtonCount; ++b)
            QVERIFY(!qobject_cast<PageTabButton*>(window.ToolBar()->Button(ToolBarFrame::PageButton(b)))->IsTwoLines());
    }
    // Each page the customer's tool bar opens, with the bar above it.
    for (int b = 0; b < ToolBarFrame::ButtonCount; ++b) {
        QPushButton* button = window.ToolBar()->Button(ToolBarFrame::PageButton(b));
        if (!button->isVisible())
            continue;
        button->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(window.StackedWidget()->currentWidget()->isVisible());
        QCOMPARE(TestSupport::CutTexts(window.StackedWidget()->currentWidget()), QStringList());
        QCOMPARE(TestSupport::CutToolBarParts(window.ToolBar()), QStringList());
    }
    TestSupport::LoadNumberedTexts();
}

QTEST_MAIN(TestWindowWidth)
#include "tst_windowwidth.moc"
