#include "PageTabButton.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBoundaryFinder>

namespace
{
// The text on two lines, broken at the opportunity that leaves the wider of
// them narrowest; the text as it is where it cannot break.
QString BreakInTwo(const QString& text, const QFontMetrics& metrics)
{
    QString best = text;
    int bestWidth = metrics.horizontalAdvance(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (int at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary()) {
        const QString first = text.left(at).trimmed();
        const QString second = text.mid(at).trimmed();
        if (first.isEmpty() || second.isEmpty())
            continue;
        const int width = qMax(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (width < bestWidth) {
            bestWidth = width;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}
} // namespace

PageTabButton::PageTabButton(QWidget* parent)
    : QPushButton(parent)
{
}

void PageTabButton::SetTwoLines(bool twoLines)
{
    if (twoLines == m_twoLines)
        return;
    m_twoLines = twoLines;
    updateGeometry();
    update();
}

QString PageTabButton::ShownText() const
{
    return m_twoLines ? BreakInTwo(text(), fontMetrics()) : text();
}

int PageTabButton::OneLineWidth() const
{
    return HintFor(text()).width();
}

int PageTabButton::TwoLineWidth() const
{
    return HintFor(BreakInTwo(text(), fontMetrics())).width();
}

QSize PageTabButton::sizeHint() const
{
    return m_twoLines ? HintFor(ShownText()) : QPushButton::sizeHint();
}

// As QPushButton measures its text (these buttons have no icon or menu).
QSize PageTabButton::HintFor(const QString& shown) const
{
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, shown);
    option.rect.setSize(text);
    return style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, text, this)
        .expandedTo(QApplication::globalStrut());
}

void PageTabButton::paintEvent(QPaintEvent* event)
{
    if (!m_twoLines) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = ShownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}
