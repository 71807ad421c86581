#pragma once
// The about page "О программе": the paint box AboutPB with its animation (drifting waves behind a
// scrolling column about the program and the attachment). The player is made for the box's size
// when the page shows or is resized and goes when the page is hidden; a click pauses it.

#include "app/application.h"
#include "foundation/mtaskmanager.h"
#include "graph/about_player.h"

#include <QWidget>

#include <memory>

class TAboutPage : public QWidget {
public:
    static constexpr double kSpeed = 20;

    TAboutPage(Application &app, QWidget *parent);
    ~TAboutPage() override;

    // The interface refresh: an animation that has ended starts again from its beginning.
    void RefreshInterface();
    const AboutPlayer *Player() const { return player_.get(); }
    // Closing: the animation stops and its player goes.
    void StopAnimation();
    // One 30 ms step of the animation (the task's).
    void AnimationStep();

    // The background of every frame: cream, and two waves drifting apart with the time value `a`.
    static void PaintBackground(QPainter &painter, const QRect &frame, double a);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class tAboutAnimation : public MTaskBase {
    public:
        static constexpr float kPeriodMs = 30;
        tAboutAnimation(TAboutPage &page, MTaskManager manager);
        void Run() override { page_.AnimationStep(); }

    private:
        TAboutPage &page_;
    };

    void Rebuild();

    Application &app_;
    std::unique_ptr<AboutPlayer> player_;
    std::unique_ptr<tAboutAnimation> task_;
};
