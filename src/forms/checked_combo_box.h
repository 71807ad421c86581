#pragma once
// A drop-down list whose items carry tick boxes; the closed box shows the ticked items' names.
// Ticking by the user emits CheckedChanged; SetItems (the program's own change) does not.
// Kept free of the program's own headers so that moc reads Qt only.

#include <QComboBox>

#include <QStringList>

#include <vector>

class QStandardItemModel;

class TCheckedComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TCheckedComboBox(QWidget *parent = nullptr);

    struct Item {
        QString text;
        bool checked = false;
    };
    void SetItems(const std::vector<Item> &items);
    std::vector<Item> Items() const;
    std::vector<bool> Ticks() const;
    // Ticks exactly one item (or none for -1).
    void SetSingleTick(int index);
    QString CheckedText() const;

signals:
    void CheckedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The enabled row under a mouse event on the list, or -1.
    int RowAt(QEvent *event) const;
    void ToggleRow(int row);

    QStandardItemModel *model_;
    bool settingItems_ = false;
    int pressedRow_ = -1; // the row a press on the open list landed on
};
