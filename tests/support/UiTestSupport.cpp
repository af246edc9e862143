#include "UiTestSupport.h"

#include "BaseDialog.h"
#include "CheckBoxHeaderView.h"
#include "LanguageTexts.h"
#include "PageTabButton.h"
#include "TestSupport.h"
#include "TitleBarFrame.h"
#include "ToolBarFrame.h"
#include "WebBrowser.h"
#include "ZVMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>

namespace TestSupport
{
void ApplyProgramStyle()
{
    QFile styleFile(QStringLiteral(":/qss/Resource/DeviceSearch.qss"));
    if (styleFile.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QTextStream(&styleFile).readAll());
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    QApplication::setFont(font);
}

void LoadNumberedTexts()
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.xml"));
    QByteArray xml = NumberedLanguageFile(248);
    // A text that takes values keeps them, so that a test sees them too.
    xml.replace("<string>T241</string>", "<string>T241(%1|%2)</string>");
    WriteFile(path, xml);
    LanguageTexts::Create(path);
}

namespace
{
// The width of the widest line of a text.
int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

QString Cut(const QWidget* widget, const QString& text, int textWidth, int room)
{
    return QStringLiteral("%1 \"%2\" (%3 px in %4)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text)
        .arg(textWidth)
        .arg(room);
}

void CheckPushButton(const QPushButton* button, QStringList* cut)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->isChecked())
        option.state |= QStyle::State_On;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const auto* tab = qobject_cast<const PageTabButton*>(button);
    const QString shown = tab ? tab->ShownText() : button->text();
    const int width = TextWidth(button->fontMetrics(), shown);
    if (!shown.isEmpty() && width > contents.width())
        *cut << Cut(button, button->text(), width, contents.width());
    const int height = button->fontMetrics().size(0, shown).height();
    if (shown.contains(QLatin1Char('\n')) && height > contents.height())
        *cut << Cut(button, button->text(), height, contents.height()) + QStringLiteral(" high");
}

void CheckLineEdit(const QLineEdit* edit, QStringList* cut)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps two pixels of its own on either side of the text.
    const int room = contents.width() - margins.left() - margins.right() - 2 * 2;
    const int width = edit->fontMetrics().horizontalAdvance(edit->displayText());
    if (!edit->displayText().isEmpty() && width > room)
        *cut << Cut(edit, edit->displayText(), width, room);
}

void CheckComboBox(const QComboBox* combo, QStringList* cut)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = combo->currentText();
    option.subControls = QStyle::SC_All;
    const QRect field
        = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int width = combo->fontMetrics().horizontalAdvance(combo->currentText());
    if (!combo->currentText().isEmpty() && width > field.width())
        *cut << Cut(combo, combo->currentText(), width, field.width());
}

void CheckHeader(const CheckBoxHeaderView* header, QStringList* cut)
{
    const QAbstractItemModel* model = header->model();
    for (int section = 0; model && section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->sectionSize(section) == 0)
            continue;
        const QString text = model->headerData(section, Qt::Horizontal).toString();
        const int width = QFontMetrics(header->sectionFont()).horizontalAdvance(text);
        const QRect label = header->labelRect(section);
        if (!text.isEmpty() && width > label.width())
            *cut << Cut(header, text, width, label.width());
    }
}
} // namespace

QStringList CutTexts(const QWidget* root)
{
    QStringList cut;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const int room = label->contentsRect().width() - 2 * label->margin();
            const int width = label->fontMetrics().size(0, label->text()).width();
            if (!label->wordWrap() && !label->text().isEmpty() && width > room)
                cut << Cut(label, label->text(), width, room);
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            CheckPushButton(button, &cut);
        } else if (const auto* tool = qobject_cast<const QToolButton*>(widget)) {
            // The button's own frame and padding are what its size hint adds to the text.
            const int width = tool->fontMetrics().horizontalAdvance(tool->text());
            const int room = tool->width() - (tool->sizeHint().width() - width);
            if (!tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly && width > room)
                cut << Cut(tool, tool->text(), width, room);
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            CheckLineEdit(edit, &cut);
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            CheckComboBox(combo, &cut);
        } else if (const auto* header = qobject_cast<const CheckBoxHeaderView*>(widget)) {
            CheckHeader(header, &cut);
        }
    }
    return cut;
}

QStringList CutToolBarParts(const ToolBarFrame* bar)
{
    QStringList cut = CutTexts(bar);
    QList<const QWidget*> shown;
    for (const QWidget* widget : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (widget->isVisible())
            shown << widget;
    }
    auto name = [](const QWidget* widget) { return QString::fromLatin1(widget->metaObject()->className()); };
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            if (shown.at(i)->geometry().intersects(shown.at(j)->geometry()))
                cut << QStringLiteral("%1 over %2").arg(name(shown.at(i)), name(shown.at(j)));
        }
        if (!bar->rect().contains(shown.at(i)->geometry()))
            cut << QStringLiteral("%1 out of the bar").arg(name(shown.at(i)));
    }
    return cut;
}

void ClickCheckBox(QTableView* view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.widget = view;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

DialogAnswerer::DialogAnswerer(Answer answer)
    : m_answer(answer)
{
    BaseDialog::SetShownHook([this](BaseDialog* dialog) { OnShown(dialog); });
}

DialogAnswerer::~DialogAnswerer()
{
    BaseDialog::SetShownHook({});
}

void DialogAnswerer::OnShown(BaseDialog* dialog)
{
    Shown shown;
    shown.title = dialog->Title();
    auto* box = qobject_cast<ZVMessageBox*>(dialog->Content());
    if (box) {
        shown.text = box->Text();
        shown.buttonMode = box->ButtonMode();
        shown.iconMode = box->IconMode();
    }
    m_shown.append(shown);

    if (m_nextAction) {
        auto action = std::move(m_nextAction);
        m_nextAction = nullptr;
        action(dialog);
        return;
    }
    QAbstractButton* button = dialog->TitleBar()->CloseButton();
    if (box && m_answer == ClickOk && box->OkButton())
        button = box->OkButton();
    else if (box && m_answer == ClickCancel && box->CancelButton())
        button = box->CancelButton();
    QTest::mouseClick(button, Qt::LeftButton);
}

WebPageRecorder::WebPageRecorder()
{
    Platform::SetWebPageOpener([this](const QByteArray& address, const QString& verb) {
        m_pages.append({ address, verb });
    });
}

WebPageRecorder::~WebPageRecorder()
{
    Platform::SetWebPageOpener({});
}
} // namespace TestSupport
