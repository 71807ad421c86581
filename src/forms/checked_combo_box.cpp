#include "forms/checked_combo_box.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

TCheckedComboBox::TCheckedComboBox(QWidget *parent) : QComboBox(parent), model_(new QStandardItemModel(this))
{
    setModel(model_);
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    // A tick changed from the keyboard is told once the model is done with it.
    connect(model_, &QStandardItemModel::itemChanged, this, [this] {
        if (!settingItems_)
            QMetaObject::invokeMethod(this, [this] { emit CheckedChanged(); }, Qt::QueuedConnection);
    });
}

void TCheckedComboBox::SetItems(const std::vector<Item> &items)
{
    settingItems_ = true;
    // The rows are kept where they can be: the list may be open, its view pointing at them.
    while (model_->rowCount() > static_cast<int>(items.size()))
        model_->removeRow(model_->rowCount() - 1);
    for (size_t i = 0; i < items.size(); ++i) {
        QStandardItem *row = model_->item(static_cast<int>(i));
        if (!row) {
            row = new QStandardItem;
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            model_->appendRow(row);
        }
        if (row->text() != items[i].text)
            row->setText(items[i].text);
        row->setCheckState(items[i].checked ? Qt::Checked : Qt::Unchecked);
    }
    settingItems_ = false;
    update();
}

std::vector<TCheckedComboBox::Item> TCheckedComboBox::Items() const
{
    std::vector<Item> items;
    for (int i = 0; i < model_->rowCount(); ++i) {
        const QStandardItem *row = model_->item(i);
        items.push_back({row->text(), row->checkState() == Qt::Checked});
    }
    return items;
}

std::vector<bool> TCheckedComboBox::Ticks() const
{
    std::vector<bool> ticks;
    for (int i = 0; i < model_->rowCount(); ++i)
        ticks.push_back(model_->item(i)->checkState() == Qt::Checked);
    return ticks;
}

void TCheckedComboBox::SetSingleTick(int index)
{
    settingItems_ = true;
    for (int i = 0; i < model_->rowCount(); ++i)
        model_->item(i)->setCheckState(i == index ? Qt::Checked : Qt::Unchecked);
    settingItems_ = false;
    update();
}

QString TCheckedComboBox::CheckedText() const
{
    QStringList names;
    for (int i = 0; i < model_->rowCount(); ++i) {
        if (model_->item(i)->checkState() == Qt::Checked)
            names << model_->item(i)->text();
    }
    return names.join(QStringLiteral(", "));
}

int TCheckedComboBox::RowAt(QEvent *event) const
{
    const QModelIndex index = view()->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
    const QStandardItem *row = model_->itemFromIndex(index);
    return row && row->isEnabled() ? index.row() : -1;
}

void TCheckedComboBox::ToggleRow(int row)
{
    QStandardItem *item = model_->item(row);
    if (!item)
        return;
    settingItems_ = true;
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    settingItems_ = false;
    update();
    // Told once the model is done with the change: the handler may set the items anew.
    emit CheckedChanged();
}

bool TCheckedComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // A click on an item toggles it and keeps the list open, so several items can be ticked in
    // turn. Only a press and its release on the same item count: the release of the click that
    // opened the list lands on the list too, and changes nothing.
    if (watched == view()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            pressedRow_ = RowAt(event);
            return true;
        case QEvent::MouseButtonRelease: {
            const int row = RowAt(event);
            const bool click = row >= 0 && row == pressedRow_;
            pressedRow_ = -1;
            if (click)
                ToggleRow(row);
            return true;
        }
        default:
            break;
        }
    }
    if (watched == view() && event->type() == QEvent::Hide)
        pressedRow_ = -1;
    return QComboBox::eventFilter(watched, event);
}

void TCheckedComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = CheckedText();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
