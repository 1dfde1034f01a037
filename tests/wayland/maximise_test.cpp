#include <gtest/gtest.h>

#include <QWindow>

#include "common/run_state.h"
#include "support/spin.h"
#include "ui/window_driver.h"
#include "wayland_skip.h"

namespace sondrel {
namespace {

constexpr Qt::WindowStates Enlarged = Qt::WindowMaximized | Qt::WindowFullScreen;

// The main window under weston, a ping test running: the states its title bar's maximise
// button or the compositor may ask for. weston checks each frame after a maximised configure
// against the maximised size and ends a client whose frame is smaller.
class WaylandWindowTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        if (!testing::WaylandSkipReason().isEmpty())
            GTEST_SKIP() << testing::WaylandSkipReason().toStdString();
    }
    bool shown() const { return window->isVisible() && window->windowHandle()->isExposed(); }
};

TEST_F(WaylandWindowTest, MaximisedOrFullScreenLeavesTheWindowAndTheRunAsTheyAre) {
    open(QStringLiteral("127.0.0.1;1000;32;500;Continually;1"));
    ASSERT_TRUE(testing::spinUntil([this] { return shown(); }));
    window->ApplyCommandLine();
    ASSERT_TRUE(window->runState().activityBusy());
    const QSize size = window->size();
    for (const Qt::WindowState state :
         {Qt::WindowMaximized, Qt::WindowFullScreen, Qt::WindowMaximized}) {
        const auto sent = echo.sent.size();
        window->windowHandle()->setWindowStates(state);
        // Time for weston's answer and the frames after it, one of which ended the program.
        testing::spinUntil([] { return false; }, 500);
        EXPECT_TRUE(testing::spinUntil([this] { return shown(); })) << state;
        EXPECT_FALSE(window->windowState() & Enlarged) << state;
        EXPECT_EQ(window->size(), size) << state;
        clock.advance(3000);
        testing::spinUntil([] { return false; }, 300);
        EXPECT_TRUE(window->runState().activityBusy()) << state;
        EXPECT_GE(echo.sent.size(), sent + 3) << state;
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join("|").toStdString();
}

}  // namespace
}  // namespace sondrel
