#include "ToolBarFrame.h"

#include "LanguageTexts.h"
#include "ZVAppSetting.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>

#include <iterator>

namespace
{
constexpr int kButtonHeight = 38;
// Room for a label on two lines within the tab's body.
constexpr int kTwoLineHeight = 54;
constexpr int kButtonSpacing = 10;
// The spacings of a row short of room: between the page buttons, and
// between every two shown widgets.
constexpr int kCloseButtonSpacing = 4;
constexpr int kCloseSpacing = 2;
// The narrowest page button of any customer's row: a fixed-width button
// narrows to it (or to its label) in a row short of room.
constexpr int kNarrowestButton = 85;

using Request = void (ToolBarFrame::*)();

struct ButtonSpec
{
    TextId text;
    Request request;
};

// Per button, in PageButton order: its text (also its tool tip) and its request.
const ButtonSpec kButtons[ToolBarFrame::ButtonCount] = {
    { 10, &ToolBarFrame::SearchRequest },
    { 11, &ToolBarFrame::UpgradeRequest },
    { 83, &ToolBarFrame::ConfigRequest },
    { 95, &ToolBarFrame::DeviceInfoRequest },
    { 112, &ToolBarFrame::ImportExportRequest },
    { 169, &ToolBarFrame::ChangePasswordRequest },
    { 168, &ToolBarFrame::ExportExcelRequest },
    { 159, &ToolBarFrame::ExtranetSearchRequest },
    { 171, &ToolBarFrame::StreamConfigRequest },
    { 180, &ToolBarFrame::OSDConfigRequest },
    { 196, &ToolBarFrame::RecoveryDeviceRequest },
    { 199, &ToolBarFrame::InitialDeviceRequest },
    { 224, &ToolBarFrame::RebootDeviceRequest },
    { 229, &ToolBarFrame::ChangeDeviceRequest },
};

// The filter items by their item data 1, 2, 3: each shows the header text of
// the column it filters.
const TextId kFilterHeaders[] = { 32, 33, 34 };

} // namespace

QVector<ToolBarFrame::PageButton> ToolBarFrame::FurtherButtons(int companyCode)
{
    switch (companyCode) {
    case 0:
        return { ButtonStreamConfig, ButtonOSDConfig, ButtonRecoveryDevice, ButtonImportExport, ButtonRebootDevice,
            ButtonChangePassword };
    case 5:
    case 16: return { ButtonImportExport };
    case 13:
    case 22:
    case 36: return { ButtonDeviceInfo };
    case 20:
    case 42: return { ButtonExtranetSearch };
    case 34: return { ButtonChangePassword };
    case 37: return { ButtonExportExcel };
    case 38: return { ButtonExportExcel, ButtonStreamConfig, ButtonOSDConfig, ButtonChangePassword };
    // ExportExcel is offered to 39 as well; it takes its place after Config
    // as for 37 and 38 instead of floating outside the row.
    case 39: return { ButtonExportExcel, ButtonStreamConfig, ButtonOSDConfig, ButtonChangePassword };
    case 40: return { ButtonRecoveryDevice, ButtonChangeDevice };
    case 43:
    case 44:
        return { ButtonChangePassword, ButtonExportExcel, ButtonImportExport, ButtonOSDConfig, ButtonStreamConfig,
            ButtonInitialDevice, ButtonRebootDevice, ButtonExtranetSearch };
    case 45:
        return { ButtonStreamConfig, ButtonOSDConfig, ButtonRecoveryDevice, ButtonImportExport, ButtonChangePassword };
    default: return {};
    }
}

bool ToolBarFrame::ShowsProtocol(int companyCode)
{
    static const QVector<int> codes = { 13, 20, 26, 34, 36, 37, 38, 39, 42 };
    return codes.contains(companyCode);
}

ToolBarFrame::ToolBarFrame(QWidget* parent)
    : QFrame(parent)
    , m_pButtonGroup(new QButtonGroup(this))
    , m_pLabelFilter(new QLabel(this))
    , m_pEditFilter(new QLineEdit(this))
    , m_pComboFilter(new QComboBox(this))
    , m_pLabelProtocol(new QLabel(this))
    , m_pComboProtocol(new QComboBox(this))
{
    for (int i = 0; i < ButtonCount; ++i) {
        auto* button = new PageTabButton(this);
        button->setObjectName(QStringLiteral("PageTabButton"));
        button->setCheckable(true);
        m_pButtonGroup->addButton(button, i);
        m_pageButtons[i] = button;
    }
    m_pButtonGroup->setExclusive(true);
    m_pageButtons[ButtonSearch]->setChecked(true);

    m_pLabelFilter->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pEditFilter->setFixedSize(100, 25);
    m_pComboFilter->setFixedHeight(25);
    m_pComboFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pLabelProtocol->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pComboProtocol->setFixedHeight(25);
    m_pComboProtocol->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (Company() == 10) {
        m_pEditFilter->setObjectName(QStringLiteral("ToolBarEdit"));
        m_pComboFilter->setObjectName(QStringLiteral("ToolBarCombox"));
    }

    BuildRow();
    SetButtonSizes();

    for (int i = 0; i < ButtonCount; ++i)
        connect(m_pageButtons[i], &QPushButton::clicked, this, kButtons[i].request);
    connect(m_pComboFilter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ToolBarFrame::FilterIndexChangedRequest);
    connect(m_pEditFilter, &QLineEdit::textChanged, this, &ToolBarFrame::FilterTextChangedRequest);
    connect(m_pComboProtocol, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ToolBarFrame::ProtocolIndexChangedRequest);
    connect(m_pComboProtocol, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ToolBarFrame::FilterItemChangedRequest);

    RetranslateTexts();
    ZVAppSetting::Instance()->AddLanguageListener(this);
    // The row is arranged for the bar's width before its layout places it.
    installEventFilter(this);
}

ToolBarFrame::~ToolBarFrame()
{
    ZVAppSetting::Instance()->RemoveLanguageListener(this);
}

void ToolBarFrame::BuildRow()
{
    const CompanyCode code = Company();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 0);
    auto addSpacing = [&] {
        row->addSpacing(kButtonSpacing);
        m_spacings << row->itemAt(row->count() - 1)->spacerItem();
    };
    row->addWidget(m_pageButtons[ButtonSearch]);
    addSpacing();
    row->addWidget(m_pageButtons[ButtonUpgrade]);
    addSpacing();
    row->addWidget(m_pageButtons[ButtonConfig]);

    const QVector<PageButton> further = FurtherButtons(code);
    for (PageButton which : further) {
        // Customer 40 keeps its two buttons together, followed by the spacing.
        if (!(code == 40 && which == ButtonChangeDevice))
            addSpacing();
        row->addWidget(m_pageButtons[which]);
    }
    if (code == 40)
        addSpacing();
    for (int i = ButtonDeviceInfo; i < ButtonCount; ++i) {
        if (!further.contains(static_cast<PageButton>(i)))
            m_pageButtons[i]->hide();
    }

    row->addStretch();
    row->addWidget(m_pLabelProtocol);
    row->addWidget(m_pComboProtocol);
    row->addSpacing(10);
    row->addWidget(m_pLabelFilter);
    row->addWidget(m_pEditFilter);
    row->addWidget(m_pComboFilter);
    if (!ShowsProtocol(code)) {
        m_pLabelProtocol->hide();
        m_pComboProtocol->hide();
    }
}

void ToolBarFrame::SetButtonSizes()
{
    const CompanyCode code = Company();
    QVector<PageButton> bounded;
    int minimum = 120;
    int maximum = 120;
    switch (code) {
    case 0:
        bounded = { ButtonSearch, ButtonUpgrade, ButtonConfig, ButtonRecoveryDevice, ButtonImportExport,
            ButtonChangePassword, ButtonStreamConfig, ButtonOSDConfig, ButtonRebootDevice, ButtonChangeDevice };
        minimum = 85;
        maximum = 110;
        break;
    case 38:
        bounded = { ButtonSearch, ButtonUpgrade, ButtonConfig, ButtonChangePassword, ButtonStreamConfig,
            ButtonOSDConfig, ButtonExportExcel };
        minimum = 95;
        maximum = 122;
        break;
    case 43:
    case 44:
        for (int i = 0; i < ButtonCount; ++i) {
            if (i != ButtonRecoveryDevice && i != ButtonChangeDevice)
                bounded.append(static_cast<PageButton>(i));
        }
        minimum = 85;
        maximum = 100;
        break;
    case 45:
        bounded = { ButtonSearch, ButtonUpgrade, ButtonConfig, ButtonRecoveryDevice, ButtonImportExport,
            ButtonChangePassword, ButtonStreamConfig, ButtonOSDConfig };
        minimum = 108;
        maximum = 160;
        break;
    default:
        for (int i = 0; i < ButtonCount; ++i)
            bounded.append(static_cast<PageButton>(i));
        break;
    }
    for (int i = 0; i < ButtonCount; ++i)
        m_pageButtons[i]->setFixedHeight(kButtonHeight);
    for (PageButton which : qAsConst(bounded)) {
        m_pageButtons[which]->setMinimumWidth(minimum);
        m_pageButtons[which]->setMaximumWidth(maximum);
    }
    for (int i = 0; i < ButtonCount; ++i) {
        m_minimumWidths[i] = m_pageButtons[i]->minimumWidth();
        m_maximumWidths[i] = m_pageButtons[i]->maximumWidth();
        m_fitWidths[i] = m_maximumWidths[i];
    }
}

void ToolBarFrame::FitTexts()
{
    // No text is cut off: a button, or the protocol combo, too narrow for its
    // text in the current language grows to fit it.
    for (int i = 0; i < ButtonCount; ++i) {
        QPushButton* button = m_pageButtons[i];
        button->ensurePolished();
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 12;
        m_fitWidths[i] = qMax(m_maximumWidths[i], needed);
        if (!m_arrangement.compact[i])
            button->setMaximumWidth(m_fitWidths[i]);
    }
    const CompanyCode code = Company();
    if ((code == 20 || code == 42) && ZVAppSetting::Instance()->m_currentLanguage != 2) {
        m_pComboProtocol->ensurePolished();
        const QFontMetrics metrics = m_pComboProtocol->fontMetrics();
        const int text
            = qMax(metrics.horizontalAdvance(LanguageText(137)), metrics.horizontalAdvance(LanguageText(138)));
        // Padding, frame and the drop-down arrow beside the text.
        m_pComboProtocol->setFixedWidth(qMax(105, text + 2 * 4 + 2 + 20 + 6));
    }
}

int ToolBarFrame::NaturalWidth(int button) const
{
    // As the row's layout bounds the button's own width.
    return qBound(m_minimumWidths[button], m_pageButtons[button]->OneLineWidth(), m_fitWidths[button]);
}

int ToolBarFrame::CompactWidth(int button) const
{
    const PageTabButton* tab = m_pageButtons[button];
    const bool fixed = m_minimumWidths[button] == m_maximumWidths[button];
    const int narrowest = fixed ? qMin(m_minimumWidths[button], kNarrowestButton) : m_minimumWidths[button];
    const int oneLine = tab->OneLineWidth();
    const int width = oneLine <= narrowest ? narrowest : qMax(narrowest, qMin(oneLine, tab->TwoLineWidth()));
    return qMin(width, NaturalWidth(button));
}

int ToolBarFrame::RowWidth(const Arrangement& arrangement) const
{
    // What the row asks for as it is arranged now, with the parts an
    // arrangement sets replaced by the given one's.
    const QLayout* row = layout();
    const int spacing = arrangement.closeSpacing
        ? kCloseSpacing
        : style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
    const int buttonSpacing = arrangement.closeSpacing ? kCloseButtonSpacing : kButtonSpacing;
    int width = QFrame::sizeHint().width();
    int shown = 0;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (QSpacerItem* spacer = item->spacerItem()) {
            if (m_spacings.contains(spacer))
                width += buttonSpacing - spacer->sizeHint().width();
            continue;
        }
        if (item->isEmpty())
            continue;
        ++shown;
        const auto* tab = qobject_cast<const PageTabButton*>(item->widget());
        const int button = tab ? int(std::find(m_pageButtons.begin(), m_pageButtons.end(), tab) - m_pageButtons.begin())
                               : ButtonCount;
        if (button < ButtonCount) {
            const int wanted = arrangement.compact[button] ? CompactWidth(button) : NaturalWidth(button);
            width += wanted - item->sizeHint().width();
        }
    }
    if (shown > 1)
        width += (shown - 1) * (spacing - row->spacing());
    return width;
}

ToolBarFrame::Arrangement ToolBarFrame::Narrowest() const
{
    Arrangement arrangement;
    arrangement.closeSpacing = true;
    for (int i = 0; i < ButtonCount; ++i)
        arrangement.compact[i] = !m_pageButtons[i]->isHidden() && CompactWidth(i) < NaturalWidth(i);
    return arrangement;
}

QSize ToolBarFrame::sizeHint() const
{
    return QSize(RowWidth(Arrangement()), QFrame::sizeHint().height());
}

QSize ToolBarFrame::minimumSizeHint() const
{
    return QSize(RowWidth(Narrowest()), QFrame::minimumSizeHint().height());
}

void ToolBarFrame::ArrangeRow()
{
    if (!isVisible())
        return;
    Arrangement arrangement;
    if (RowWidth(arrangement) > width()) {
        // Closer spacings first; then the buttons that gain most narrow,
        // one by one, until the row fits.
        arrangement.closeSpacing = true;
        const Arrangement narrowest = Narrowest();
        QVector<int> order;
        for (int i = 0; i < ButtonCount; ++i) {
            if (narrowest.compact[i])
                order << i;
        }
        std::stable_sort(order.begin(), order.end(),
            [&](int a, int b) { return NaturalWidth(a) - CompactWidth(a) > NaturalWidth(b) - CompactWidth(b); });
        for (int button : qAsConst(order)) {
            if (RowWidth(arrangement) <= width())
                break;
            arrangement.compact[button] = true;
        }
    }
    Apply(arrangement);
}

void ToolBarFrame::Apply(const Arrangement& arrangement)
{
    bool twoLines = false;
    for (int i = 0; i < ButtonCount; ++i) {
        PageTabButton* button = m_pageButtons[i];
        if (arrangement.compact[i]) {
            const int width = CompactWidth(i);
            button->setFixedWidth(width);
            button->SetTwoLines(width < button->OneLineWidth());
            twoLines = twoLines || button->IsTwoLines();
        } else {
            button->setMinimumWidth(m_minimumWidths[i]);
            button->setMaximumWidth(m_fitWidths[i]);
            button->SetTwoLines(false);
        }
    }
    // Every tab of the row is as tall as one with two lines; the style sheet
    // keeps the labels within the tabs' bodies.
    for (PageTabButton* button : m_pageButtons) {
        button->setFixedHeight(twoLines ? kTwoLineHeight : kButtonHeight);
        if (button->property("twoLines").toBool() != twoLines) {
            button->setProperty("twoLines", twoLines);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    const int buttonSpacing = arrangement.closeSpacing ? kCloseButtonSpacing : kButtonSpacing;
    bool changed = false;
    for (QSpacerItem* spacer : qAsConst(m_spacings)) {
        if (spacer->sizeHint().width() != buttonSpacing) {
            spacer->changeSize(buttonSpacing, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            changed = true;
        }
    }
    if (arrangement.closeSpacing != m_arrangement.closeSpacing) {
        layout()->setSpacing(arrangement.closeSpacing ? kCloseSpacing : -1);
        changed = true;
    }
    m_arrangement = arrangement;
    if (changed)
        layout()->invalidate();
}

void ToolBarFrame::RetranslateTexts()
{
    const CompanyCode code = Company();
    for (int i = 0; i < ButtonCount; ++i) {
        m_pageButtons[i]->setText(LanguageText(kButtons[i].text));
        m_pageButtons[i]->setToolTip(LanguageText(kButtons[i].text));
    }
    if (code == 40) {
        for (PageButton which : { ButtonSearch, ButtonUpgrade, ButtonConfig, ButtonRecoveryDevice, ButtonChangeDevice })
            m_pageButtons[which]->setStyleSheet(QStringLiteral("QPushButton{ font: bold;}"));
    }
    m_pLabelFilter->setText(LanguageText(14));

    // The selection survives, and a language change is no filter change.
    const int filterIndex = m_pComboFilter->currentIndex();
    if (filterIndex < 0) {
        FilterItemChangedRequest();
        m_pComboFilter->setCurrentIndex(0);
    } else {
        const QSignalBlocker blocker(m_pComboFilter);
        FilterItemChangedRequest();
        m_pComboFilter->setCurrentIndex(qMin(filterIndex, m_pComboFilter->count() - 1));
    }

    if (code == 20 || code == 42) {
        if (ZVAppSetting::Instance()->m_currentLanguage == 2) {
            m_pComboProtocol->setMinimumWidth(120);
            m_pComboProtocol->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            m_pComboProtocol->setFixedWidth(105);
        }
    }
    m_pLabelProtocol->setText(LanguageText(136));
    FitTexts();

    const int protocolIndex = m_pComboProtocol->currentIndex();
    {
        const QSignalBlocker blocker(protocolIndex >= 0 ? m_pComboProtocol : nullptr);
        m_pComboProtocol->clear();
        m_pComboProtocol->addItem(LanguageText(137));
        m_pComboProtocol->addItem(LanguageText(138));
        m_pComboProtocol->setCurrentIndex(protocolIndex < 0 ? 0 : protocolIndex);
    }
}

void ToolBarFrame::FilterItemChangedRequest()
{
    const CompanyCode code = Company();
    m_pComboFilter->clear();
    AddFilterItem(1);
    if (m_pComboProtocol->currentIndex() == 0) {
        if (!IsHttpApiCompany(code))
            AddFilterItem(2);
        if (code != 40)
            AddFilterItem(3);
    }
}

void ToolBarFrame::RefillFilterCombo(bool streamMode)
{
    if (!streamMode) {
        FilterItemChangedRequest();
        return;
    }
    m_pComboFilter->clear();
    AddFilterItem(1);
    if (m_pComboProtocol->currentIndex() == 0)
        AddFilterItem(3);
}

void ToolBarFrame::AddFilterItem(int data)
{
    m_pComboFilter->addItem(LanguageText(kFilterHeaders[data - 1]), data);
}

TextId ToolBarFrame::GetFilterHeader() const
{
    // Tables differ by page and customer: the item names its column by its
    // header, not by a position.
    const int data = m_pComboFilter->currentData().toInt();
    if (data < 1 || data > int(std::size(kFilterHeaders)))
        return 0;
    return kFilterHeaders[data - 1];
}

void ToolBarFrame::SetControlsEnabled(bool enabled)
{
    for (QPushButton* button : m_pageButtons)
        button->setEnabled(enabled);
    m_pEditFilter->setEnabled(enabled);
    m_pComboFilter->setEnabled(enabled);
    m_pComboProtocol->setEnabled(enabled);
}

void ToolBarFrame::HoldLock(const QObject* page, bool held)
{
    if (held)
        m_lockHolders.insert(page);
    else
        m_lockHolders.remove(page);
}

bool ToolBarFrame::IsLockedByOther(const QObject* page) const
{
    for (const QObject* holder : m_lockHolders) {
        if (holder != page)
            return true;
    }
    return false;
}

void ToolBarFrame::SetPageButtonsVisible(bool visible)
{
    m_pageButtons[ButtonUpgrade]->setVisible(visible);
    m_pageButtons[ButtonConfig]->setVisible(visible);
    for (PageButton which : FurtherButtons(Company())) {
        if (which != ButtonExtranetSearch)
            m_pageButtons[which]->setVisible(visible);
    }
}

bool ToolBarFrame::IsShownAndChecked(PageButton which) const
{
    const QPushButton* button = m_pageButtons[which];
    return button->isVisibleTo(this) && button->isChecked();
}

QString ToolBarFrame::FilterText() const
{
    return m_pEditFilter->text();
}

bool ToolBarFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Ahead of the layout, which places the row on a resize or a request.
    if (watched == this && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        ArrangeRow();
    return QFrame::eventFilter(watched, event);
}

void ToolBarFrame::customEvent(QEvent* event)
{
    if (event->type() == LanguageChangedEvent::EventType)
        RetranslateTexts();
}
