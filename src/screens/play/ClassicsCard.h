#pragma once

#include "model/CoupleDerivation.h"
#include "screens/play/PlayWidgets.h"

#include <QList>
#include <QWidget>

// One classic: its emoji, its text on one line, and how often the partner used it, coloured by how often.
class ClassicRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal emojiSize = 19;
    static constexpr qreal spacing = 8;

    explicit ClassicRow(QWidget* parent = nullptr);

    void setClassic(const ClassicDefinition& classic);
    const ClassicDefinition& classic() const { return m_classic; }
    QSize sizeHint() const override;
    // Where the use count is drawn.
    QRectF countRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClassicDefinition m_classic;
};

// The classics cabinet: the partner's four most used zuvmotions of the pair's own, with their counts.
class ClassicsCard : public CardFrame
{
    Q_OBJECT

public:
    explicit ClassicsCard(QWidget* parent = nullptr);

    // The model's classics, most used first; the card lists the first four.
    void setClassics(const QList<ClassicDefinition>& classics);
    QList<ClassicRow*> rows() const;

private:
    QList<ClassicRow*> m_rows;
};
