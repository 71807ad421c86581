/*
 * Plays the about animation. Showing or resizing the visible page makes a new AboutPlayer for the
 * widget's size, fills it from about::Items and starts it. Hiding, StopAnimation or a closing
 * application drop the player. A task calls AnimationStep every kPeriodMs; the step advances the
 * player and asks for a repaint only when Tick returns true, and paintEvent then draws the
 * player's frame. Without a player, step and paint do nothing.
 */
#include "forms/about_page.h"

#include "app/about_content.h"
#include "app/app_version.h"
#include "forms/svg_picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// The int holds red in its low byte, green in the next and blue in bits 16 to 23, so 0x0000FF
// gives pure red.
QColor FromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

constexpr int kWavePen = 25;             // pixels
constexpr double kWaveSpan = 8 * std::numbers::pi; // four periods over the width
constexpr double kWaveStep = 0.2;        // radians between points
constexpr double kPhasePerUnit = std::numbers::pi * 0.0001;

} // namespace

TAboutPage::tAboutAnimation::tAboutAnimation(TAboutPage &page, MTaskManager manager)
    : MTaskBase(std::move(manager)), page_(page)
{
    TaskManager().AddTask(this, 0, kPeriodMs);
}

TAboutPage::TAboutPage(Application &app, QWidget *parent) : QWidget(parent), app_(app)
{
    setObjectName(QStringLiteral("AboutPB"));
    setMinimumSize(200, 200);
    task_ = std::make_unique<tAboutAnimation>(*this, app.TaskManager());
}

// The task holds a reference to the page, so it goes before anything else of the page is torn
// down.
TAboutPage::~TAboutPage() { task_.reset(); }

void TAboutPage::PaintBackground(QPainter &painter, const QRect &frame, double a)
{
    painter.fillRect(frame, FromBgr(about::kCream));
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = frame.width(), height = frame.height();
    // The upper wave is centred at 15 % of the height and the lower at 85 %, each swinging 10 % of
    // the height. Their phases have opposite signs, so they drift apart.
    const struct {
        int colour;
        double centre;
        double phase;
    } waves[] = {{about::kUpperWave, 0.15, a * kPhasePerUnit}, {about::kLowerWave, 0.85, -a * kPhasePerUnit}};
    for (const auto &wave : waves) {
        QPainterPath path;
        // The extra half step lets the last point pass the span's end. 8 pi is about 25.13, not a
        // multiple of 0.2, so the points run to t = 25.2 and the wave reaches just past the right
        // edge.
        for (double t = 0; t <= kWaveSpan + kWaveStep / 2; t += kWaveStep) {
            const QPointF point(frame.left() + t / kWaveSpan * width,
                                frame.top() + height * wave.centre + height * 0.1 * std::sin(t + wave.phase));
            if (t == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.setPen(QPen(FromBgr(wave.colour), kWavePen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
}

void TAboutPage::Rebuild()
{
    // The old player goes first, so a page that is closing, hidden or of no size is left with
    // none.
    player_.reset();
    if (app_.State().Closing || !isVisible() || width() <= 0 || height() <= 0)
        return;
    player_ = std::make_unique<AboutPlayer>(size(), &TAboutPage::PaintBackground);
    const auto translate = [this](const MString &text) { return app_.Translate(text); };
    for (const AboutItem &item : about::Items(width(), height(), AppVersionText(), translate)) {
        const auto align = static_cast<AboutPlayer::Align>(item.align);
        if (item.kind == AboutItem::Kind::Picture) {
            // Fixed pictures are rendered at 64 by 64 and go to the bottom; the others are
            // rendered at 320 by 180 and go into the scrolling column.
            const QImage picture = SvgPicture(app_, item.text, item.fixed ? QSize(64, 64) : QSize(320, 180));
            if (item.fixed)
                player_->AddBottomPicture(picture);
            else
                player_->AddColumnPicture(picture);
        } else if (item.kind == AboutItem::Kind::TableRow) {
            player_->AddColumnRow(item.text, item.value, item.fontSize);
        } else if (item.fixed) {
            player_->AddFixedText(item.text, QPoint(item.x, item.y), align, item.fontSize, FromBgr(item.colour), item.bold);
        } else {
            player_->AddColumnText(item.text, item.fontSize, FromBgr(item.colour), item.bold);
        }
    }
    player_->Play(0, player_->End(), kSpeed);
    update();
}

void TAboutPage::RefreshInterface()
{
    if (player_ && !player_->Playing())
        player_->Play(0, player_->End(), kSpeed);
}

void TAboutPage::AnimationStep()
{
    // Nothing moves while the application is closing or the page is hidden, even if a player is
    // left.
    if (player_ && !app_.State().Closing && isVisible() && player_->Tick(tAboutAnimation::kPeriodMs))
        update();
}

void TAboutPage::paintEvent(QPaintEvent *)
{
    if (!player_ || app_.State().Closing)
        return;
    QPainter painter(this);
    player_->Draw(painter);
}

void TAboutPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Rebuild();
}

void TAboutPage::StopAnimation()
{
    // update clears the last frame from the screen, since paintEvent draws nothing without a
    // player.
    player_.reset();
    update();
}

void TAboutPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    player_.reset();
}

void TAboutPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A hidden page builds its player in showEvent instead.
    if (isVisible())
        Rebuild();
}

void TAboutPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (player_ && event->button() == Qt::LeftButton)
        player_->TogglePause();
    QWidget::mouseReleaseEvent(event);
}
