// The tick-box drop-down list, offscreen, clicked as a user clicks it: the click that opens the list
// changes nothing, a click on an item ticks or unticks it, and a handler that sets the items anew
// from inside the change (as the marking-lead box's does) is safe.
#include "forms/checked_combo_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

std::vector<TCheckedComboBox::Item> Leads()
{
    return {{QStringLiteral("I"), true}, {QStringLiteral("II"), false}, {QStringLiteral("III"), false}};
}

QPoint RowCentre(TCheckedComboBox &box, int row)
{
    return box.view()->visualRect(box.model()->index(row, 0)).center();
}

void OpenByClick(TCheckedComboBox &box)
{
    QTest::mousePress(&box, Qt::LeftButton, {}, box.rect().center());
    ASSERT_TRUE(box.view()->isVisible()) << "the click did not open the list";
}

void ClickRow(TCheckedComboBox &box, int row)
{
    QWidget *viewport = box.view()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, RowCentre(box, row));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, RowCentre(box, row));
}

TEST(CheckedComboBox, OpeningTheListChangesNothingAndAClickOnAnItemTogglesIt)
{
    TCheckedComboBox box;
    box.SetItems(Leads());
    box.resize(120, 24);
    box.show();
    int told = 0;
    QObject::connect(&box, &TCheckedComboBox::CheckedChanged, [&] { ++told; });

    OpenByClick(box);
    // The opening click's release comes to the list, over whichever item lies under the mouse.
    for (int row : {0, 2})
        QTest::mouseRelease(box.view()->viewport(), Qt::LeftButton, {}, RowCentre(box, row));
    EXPECT_EQ(box.Ticks(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(told, 0);

    ClickRow(box, 2);
    EXPECT_EQ(box.Ticks(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(box.view()->isVisible()) << "the list stays open for the next tick";
    ClickRow(box, 0);
    EXPECT_EQ(box.Ticks(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(box.CheckedText(), QStringLiteral("III"));

    // A press on one item and a release on another is no click.
    QTest::mousePress(box.view()->viewport(), Qt::LeftButton, {}, RowCentre(box, 1));
    QTest::mouseRelease(box.view()->viewport(), Qt::LeftButton, {}, RowCentre(box, 0));
    EXPECT_EQ(box.Ticks(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(told, 2);
    box.hidePopup();
}

TEST(CheckedComboBox, AHandlerMaySetTheItemsAnewFromInsideTheChange)
{
    TCheckedComboBox box;
    box.SetItems(Leads());
    box.resize(120, 24);
    box.show();
    // Like the marking lead: one item ticked, the list rebuilt, and shorter each time.
    QObject::connect(&box, &TCheckedComboBox::CheckedChanged, [&] {
        std::vector<TCheckedComboBox::Item> items = box.Items();
        const std::vector<bool> ticks = box.Ticks();
        items.pop_back();
        for (size_t i = 0; i < items.size(); ++i)
            items[i].checked = ticks[i] && i != 0;
        box.SetItems(items);
    });
    OpenByClick(box);
    ClickRow(box, 1);
    QApplication::processEvents();
    EXPECT_EQ(box.Ticks(), (std::vector<bool>{false, true}));
    ClickRow(box, 0);
    QApplication::processEvents();
    EXPECT_EQ(box.Ticks(), (std::vector<bool>{false}));
    box.hidePopup();
}

} // namespace
