// The window model's worker: a long command on its own thread, its questions
// asked through the user-interface thread, its log lines handed over a burst
// at a time, its end reported; and the end of the window while it runs:
// unbound or closed, nothing more reaches the view, and a question fails at
// once instead of waiting for a window that is gone.
#include "app/model/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/model/LogFeed.h"
#include "app/model/MainWindowModel.h"
#include "app/model/UiPrompts.h"
#include "support/FakeWindowView.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using model::Control;
using test::FakeWindowView;

// Ends the program with a failure when the scope it guards has not been left
// within the limit: a test that hangs reports nothing.
class Watchdog {
public:
    Watchdog(const char* what, std::chrono::seconds limit)
        : thread_([this, what, limit] {
              std::unique_lock lock(mutex_);
              if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
              std::fprintf(stderr, "FAILED: %s did not end within %d s\n", what, static_cast<int>(limit.count()));
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// The model over a context whose prompts are its UiPrompts around scripted
// ones, bound to a fake view, long commands on the worker (as the program runs).
struct WorkerWorld {
    test::FakeWorld world;
    model::UiPrompts prompts{world.prompts};
    Context ctx{world.spawner, world.clock, prompts, world.shell, world.probe, world.console};
    StartupProgress progress = test::WindowHarness::CompletedStartup();
    FakeWindowView view;
    model::MainWindowModel model{ctx, progress, &prompts};

    WorkerWorld() {
        view.model = &model;
        model.Bind(&view);
        model.SetRunWorkOnWorker(true);
    }
    // Waits until the worker has posted something to the user-interface thread.
    bool WaitForPosted() {
        return view.WaitForPosted(std::chrono::steady_clock::now() + FakeWindowView::kWaitLimit);
    }
};

TEST(Worker, AQuestionThatWaitsWhenTheWindowGoesFailsAtOnce) {
    enum class Going { Unbound, WorkClosed };
    for (Going going : {Going::Unbound, Going::WorkClosed}) {
        const char* name = going == Going::Unbound ? "unbound" : "work closed";
        WorkerWorld w;
        w.world.prompts.confirmAnswers = {true};  // what the user would have said
        std::atomic<int> answer = -1;
        w.model.RunLong([&] {
            answer = w.ctx.prompts.Confirm("是否继续？") ? 1 : 0;
            w.ctx.log.LogMessage("after the question");
        });
        // The question waits for the user-interface thread, which does not take it.
        ASSERT_TRUE(w.WaitForPosted()) << name;
        const std::size_t refreshes = w.view.states.size();
        {
            Watchdog watchdog(name, FakeWindowView::kWaitLimit);
            if (going == Going::Unbound) {
                w.model.Bind(nullptr);
                w.model.WaitForWork();
            } else {
                // The program's end: the view stays bound until the work is done.
                w.model.CloseWork();
            }
        }
        EXPECT_EQ(answer, 0) << name << ": answered as No";
        EXPECT_FALSE(w.model.WorkRunning()) << name;
        // The command's end ran on this thread; nothing else reached the view.
        EXPECT_EQ(w.view.states.size(), refreshes + (going == Going::Unbound ? 0u : 1u)) << name;
        w.view.Pump();  // the question's task, left in the view's queue, asks nothing
        EXPECT_TRUE(w.world.prompts.confirms.empty()) << name;
        EXPECT_EQ(w.view.log.find("after the question"), std::string::npos) << name;
        EXPECT_TRUE(w.view.errors.empty()) << name;
    }
}

TEST(Worker, AfterTheWindowHasGoneQuestionsFailAndNothingIsPosted) {
    WorkerWorld w;
    w.model.Bind(nullptr);
    std::atomic<bool> asked = true;
    std::thread([&] {
        asked = w.ctx.prompts.Confirm("是否继续？");
        w.ctx.log.LogMessage("from another thread");
        w.model.OnServiceState("apachetv", platform::WatchedServiceState::Running);
        w.model.OnSettingsChanged();
    }).join();
    EXPECT_FALSE(asked);
    EXPECT_EQ(w.view.Pump(), 0);
    EXPECT_TRUE(w.world.prompts.confirms.empty());
}

TEST(Worker, AnErrorOfTheEndStepIsReportedAndTheWindowStaysUsable) {
    struct Case {
        const char* name;
        bool onWorker;
        bool commandFails;
        std::vector<std::string> errors;
    } cases[] = {
        {"inline", false, false, {"the end state cannot be shown"}},
        {"on the worker", true, false, {"the end state cannot be shown"}},
        {"both fail", true, true, {"the command failed", "the end state cannot be shown"}},
    };
    for (const Case& c : cases) {
        WorkerWorld w;
        w.model.SetRunWorkOnWorker(c.onWorker);
        w.model.RunLong(
            [&] {
                if (c.commandFails) throw std::runtime_error("the command failed");
            },
            {}, [](bool) { throw std::runtime_error("the end state cannot be shown"); });
        EXPECT_TRUE(w.view.PumpUntilIdle()) << c.name;
        EXPECT_EQ(w.view.errors, c.errors) << c.name;
        const model::MainWindowState& shown = w.view.Last();
        EXPECT_FALSE(shown.busy) << c.name;
        EXPECT_FALSE(shown.workRunning) << c.name;
        EXPECT_TRUE(shown[Control::ButtonRun].enabled) << c.name;
        // The next command runs.
        bool ran = false;
        w.model.RunLong([&] { ran = true; });
        EXPECT_TRUE(w.view.PumpUntilIdle()) << c.name;
        EXPECT_TRUE(ran) << c.name;
    }
}

TEST(Worker, TheLinesOfACommandReachTheViewInOrderAsOneText) {
    WorkerWorld w;
    const int appendsBefore = w.view.logAppends;
    std::mutex mutex;
    std::condition_variable cv;
    bool written = false;
    w.model.RunLong([&] {
        for (int i = 0; i < 1000; ++i) w.ctx.log.LogMessage("line " + std::to_string(i));
        std::unique_lock lock(mutex);
        written = true;
        cv.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, FakeWindowView::kWaitLimit, [&] { return written; }));
    }
    EXPECT_TRUE(w.view.PumpUntilIdle());
    EXPECT_EQ(w.view.log, w.ctx.log.Text());
    EXPECT_EQ(w.view.logAppends, appendsBefore + 1);
}

TEST(LogFeed, LineBreaksReachTheViewAsItsMemoWantsThem) {
    struct Case {
        const char* name;
        std::vector<const char*> appends;
        const char* lineBreak;
        const char* shown;
    } cases[] = {
        {"CR LF", {"\r\nA", "B", "\r\nC"}, "\n", "\nAB\nC"},
        // A CR that ends one append meets its LF at the start of the next.
        {"CR LF split", {"A\r", "\nB"}, "\n", "A\nB"},
        {"lone CR and LF", {"x\ry\nz\r\n"}, "\n", "x\ny\nz\n"},
        {"a CR, then no LF", {"A\r", "B"}, "\n", "A\nB"},
        {"two breaks split", {"A\r", "\n\r", "\nB"}, "\n", "A\n\nB"},
        {"edit control", {"A\r", "\nB\nC\r"}, "\r\n", "A\r\nB\r\nC\r\n"},
    };
    for (const Case& c : cases) {
        bool carry = false;
        std::string shown;
        for (const char* text : c.appends) shown += model::ConvertLineBreaks(text, c.lineBreak, carry);
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

}  // namespace
}  // namespace tv
