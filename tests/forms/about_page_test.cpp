// The about page offscreen: the animation is made when the page shows, made again for a new size,
// paused by a click, started again by the interface refresh when it has ended, and gone when the
// page is left; its background has the two waves where they belong.
#include "forms/about_page.h"
#include "graph/about_player.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AboutPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        app = MakeTestApplication(dir.File("appdata"));
        program = std::make_unique<DesktopProgram>(*app, DesktopFormOptions(), NoAttachment());
        program->Form().show();
        program->Form().SetTabVisible(Page::AboutUsTS, true);
        program->Form().SetActivePage(Page::AboutUsTS);
        QApplication::processEvents();
        page = program->Form().findChild<TAboutPage *>(QStringLiteral("AboutPB"));
    }
    void TearDown() override { program.reset(); }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
    TAboutPage *page = nullptr;
};

TEST_F(AboutPageTest, ThePlayerFollowsThePage)
{
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->Player(), nullptr);
    EXPECT_TRUE(page->Player()->Playing());
    const double end = page->Player()->End();

    // A click pauses, another resumes.
    page->AnimationStep();
    const double before = page->Player()->Time();
    EXPECT_GT(before, 0);
    QTest::mouseClick(page, Qt::LeftButton);
    page->AnimationStep();
    EXPECT_EQ(page->Player()->Time(), before);
    QTest::mouseClick(page, Qt::LeftButton);
    page->AnimationStep();
    EXPECT_GT(page->Player()->Time(), before);

    // A taller paint box makes a longer run.
    page->resize(page->width(), page->height() + 200);
    ASSERT_NE(page->Player(), nullptr);
    EXPECT_GT(page->Player()->End(), end);

    // Leaving the page ends the animation.
    program->Form().SetActivePage(Page::ConnectTS);
    QApplication::processEvents();
    EXPECT_EQ(page->Player(), nullptr);
}

TEST_F(AboutPageTest, TheRefreshStartsAnEndedAnimationAgain)
{
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->Player(), nullptr);
    for (int i = 0; i < 100000 && page->Player()->Playing(); ++i)
        page->AnimationStep();
    EXPECT_FALSE(page->Player()->Playing());
    program->Windows().RefreshInterface();
    EXPECT_TRUE(page->Player()->Playing());
    EXPECT_EQ(page->Player()->Time(), 0);
}

TEST(AboutBackground, TwoWavesDriftApartOnCream)
{
    QImage frame(800, 400, QImage::Format_RGB32);
    for (double a : {0.0, 5000.0}) {
        QPainter painter(&frame);
        TAboutPage::PaintBackground(painter, frame.rect(), a);
        painter.end();
        const double phase = a * 3.14159265358979 * 0.0001;
        // Where each wave starts: 15 % and 85 % of the height, moved by its phase.
        const int upper = static_cast<int>(400 * 0.15 + 40 * std::sin(phase));
        const int lower = static_cast<int>(400 * 0.85 + 40 * std::sin(-phase));
        EXPECT_EQ(frame.pixelColor(2, upper), QColor(0xDC, 0xDC, 0xFF)) << a;
        EXPECT_EQ(frame.pixelColor(2, lower), QColor(0xDC, 0xFF, 0xDC)) << a;
        EXPECT_EQ(frame.pixelColor(400, 200), QColor(0xFA, 0xF5, 0xE6)) << a;
    }
}

} // namespace
