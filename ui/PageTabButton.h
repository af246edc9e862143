#pragma once

#include <QPushButton>

// A page button of the tool bar. Where the row is short of room, its label
// may be drawn on two lines, broken where the wider line is narrowest; the
// text itself (and the tool tip) stays whole.
class PageTabButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PageTabButton(QWidget* parent = nullptr);

    void SetTwoLines(bool twoLines);
    bool IsTwoLines() const { return m_twoLines; }
    // The label as drawn: the text, or its two lines joined by a line feed
    // (the text alone when it has no place to break).
    QString ShownText() const;
    // The widths the button asks for with its label on one line and broken
    // onto two.
    int OneLineWidth() const;
    int TwoLineWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize HintFor(const QString& shown) const;

    bool m_twoLines = false;
};
