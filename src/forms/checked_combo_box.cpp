#include "forms/checked_combo_box.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

TCheckedComboBox::TCheckedComboBox(QWidget *parent) : QComboBox(parent), model_(new QStandardItemModel(this))
{
    setModel(model_);
    view()->viewport()->installEventFilter(this);
    connect(model_, &QStandardItemModel::itemChanged, this, [this] {
        if (!settingItems_)
            emit CheckedChanged();
    });
}

void TCheckedComboBox::SetItems(const std::vector<Item> &items)
{
    settingItems_ = true;
    model_->clear();
    for (const Item &item : items) {
        auto *row = new QStandardItem(item.text);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(item.checked ? Qt::Checked : Qt::Unchecked);
        model_->appendRow(row);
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

bool TCheckedComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // A click toggles the item and keeps the list open, so several items can be ticked in turn.
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (QStandardItem *row = model_->itemFromIndex(index); row && row->isEnabled()) {
            row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            update();
        }
        return true;
    }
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
