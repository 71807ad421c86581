// The about page's items: the corner texts where they stand, the attachment's characteristics
// table, and the acknowledgements naming the public sources.
#include "app/about_content.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(AboutContent, CornerTextsStandWhereThePageSays)
{
    // The page is 800 by 600 and the last argument is an empty function object. The third test
    // passes one that returns its text unchanged.
    const std::vector<AboutItem> items = about::Items(800, 600, u"Corvanta 1.2.3", {});
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].text.ToUtf8(), "Пауза - левая кнопка мыши");
    EXPECT_TRUE(items[0].fixed);
    // Left text at x 10 and right text at 790, which is 800 − 10: both sit 10 from their edge of
    // the 800-wide page.
    EXPECT_EQ(items[0].x, 10);
    EXPECT_EQ(items[0].colour, 12632256);
    EXPECT_EQ(items[0].align, AboutItem::Align::Left);
    EXPECT_EQ(items[1].text.ToUtf8(), "Corvanta 1.2.3");
    EXPECT_EQ(items[1].x, 790);
    EXPECT_EQ(items[1].align, AboutItem::Align::Right);
    EXPECT_EQ(items[1].colour, 32768);
    // The third item's y is half the height, 600 / 2 = 300, less its font size of 120.
    EXPECT_EQ(items[2].y, 300 - 120);
    EXPECT_EQ(items[2].fontSize, 120);
}

TEST(AboutContent, TheCharacteristicsTableIsComplete)
{
    const std::vector<AboutItem> items = about::Items(800, 600, u"v", {});
    // Only TableRow items are kept, in order, as label and value pairs. Comparing the whole vector
    // checks order and also that there are no extra rows.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const AboutItem &item : items)
        if (item.kind == AboutItem::Kind::TableRow)
            rows.emplace_back(item.text.ToUtf8(), item.value.ToUtf8());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Регистрируемые отведения", "I, II, III, aVR, aVL, aVF"},
        {"Количество аппаратных каналов", "2"},
        {"Частота дискретизации (для каждого канала)", "3 кГц"},
        {"Разрядность АЦП", "10 бит"},
        {"Динамический диапазон", "-2 мВ ... +2 мВ"},
        {"Потребляемая мощность", "не более 500 мВт"}};
    EXPECT_EQ(rows, expected);
}

TEST(AboutContent, TheColumnRunsInOrderAndNamesItsSources)
{
    std::vector<std::string> column;
    for (const AboutItem &item : about::Items(800, 600, u"v", [](const MString &t) { return t; }))
        if (!item.fixed)
            column.push_back(item.kind == AboutItem::Kind::Picture ? "<" + item.text.ToUtf8() + ">" : item.text.ToUtf8());
    // rfind(start, 0) == 0 means the entry starts with start. The lambda returns the first such
    // index, or column.size() when there is none.
    const auto at = [&column](const std::string &start) {
        return std::find_if(column.begin(), column.end(), [&](const std::string &t) { return t.rfind(start, 0) == 0; }) -
               column.begin();
    };
    // The column must begin with the title, and the later checks require each heading to come
    // before the next.
    EXPECT_EQ(at("О программе Corvanta"), 0);
    EXPECT_LT(at("USB приставка"), at("<device.svg>"));
    EXPECT_LT(at("<device.svg>"), at("Технические характеристики приставки"));
    EXPECT_LT(at("Технические характеристики приставки"), at("Благодарности"));
    EXPECT_LT(at("Благодарности"), at("Искренне благодарим:"));
    EXPECT_LT(at("А также, за наличие ценной информации, ресурсы:"), at("Task Force"));
    // Less than column.size() only means the entry exists; its position is not checked.
    EXPECT_LT(at("PhysioNet"), static_cast<long>(column.size()));
    EXPECT_LT(at("European Data Format"), static_cast<long>(column.size()));
}

} // namespace
