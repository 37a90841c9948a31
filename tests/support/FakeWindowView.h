// A main-window view for the model's tests: records what the model shows and
// asks, and keeps the tasks posted to the user-interface thread until Pump()
// runs them (the test's thread plays the user-interface thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/MainWindowModel.h"

namespace tv::test {

class FakeWindowView : public model::IMainWindowView {
public:
    void Refresh(const model::MainWindowState& state) override {
        states.push_back(state);
        if (onRefresh) onRefresh(state);
    }
    void AppendLog(const std::string& text) override {
        log += text;
        ++logAppends;
    }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    void ShowPortDialog() override {
        ++portDialogs;
        if (onPortDialog) onPortDialog();
    }
    void ShowAuthDialog() override {
        ++authDialogs;
        if (onAuthDialog) onAuthDialog();
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void RestoreFromTray() override {
        ++restores;
        if (model) model->OnWindowStateChange(false);  // the window leaves the minimised state
    }
    void CloseWindow() override {
        ++closeRequests;
        if (model && model->OnCloseQuery()) closed = true;
    }
    void PostToUiThread(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
        posted_cv_.notify_all();
    }

    // Runs the posted tasks (and those they post) on this thread.
    int Pump() {
        int ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (posted_.empty()) return ran;
                task = std::move(posted_.front());
                posted_.pop_front();
            }
            task();
            ++ran;
        }
    }
    // Pumps until the model's long command has ended. A command that has not
    // ended within the limit fails the test (false) rather than hang it.
    bool PumpUntilIdle(std::chrono::seconds limit = kWaitLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (model && model->WorkRunning()) {
            if (!WaitForPosted(deadline)) {
                ADD_FAILURE() << "the long command did not end within " << limit.count() << " s";
                return false;
            }
            Pump();
        }
        return true;
    }
    // Waits until a task is posted; false when none came by deadline.
    bool WaitForPosted(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return posted_cv_.wait_until(lock, deadline, [this] { return !posted_.empty(); });
    }
    static constexpr std::chrono::seconds kWaitLimit{30};

    const model::MainWindowState& Last() const { return states.back(); }

    model::MainWindowModel* model = nullptr;  // for the window's own reactions
    std::vector<model::MainWindowState> states;
    std::string log;
    int logAppends = 0;
    std::string clipboard;
    std::vector<std::string> errors;
    int portDialogs = 0, authDialogs = 0, restores = 0, closeRequests = 0;
    bool closed = false;
    std::function<void()> onPortDialog, onAuthDialog;
    std::function<void(const model::MainWindowState&)> onRefresh;

private:
    std::mutex mutex_;
    std::condition_variable posted_cv_;
    std::deque<std::function<void()>> posted_;
};

// The main window's model over a context, as after a complete startup, bound
// to a FakeWindowView: what tests of the flows click and read.
struct WindowHarness {
    explicit WindowHarness(Context& ctx) : model(ctx, CompletedStartup()) {
        view.model = &model;
        model.Bind(&view);
    }
    static StartupProgress CompletedStartup() {
        StartupProgress progress;
        progress.settingsLoaded = progress.languageLoaded = progress.completed = true;
        return progress;
    }
    void Click(model::Control control) { model.OnClick(control); }
    const model::MainWindowState& Shown() const { return view.Last(); }
    // The stack as the buttons show it: running (Start off, Stop and Visit on)
    // or stopped (Start on, Stop and Visit off).
    bool ShowsRunning() const {
        const auto& s = Shown();
        return !s[model::Control::ButtonRun].enabled && s[model::Control::ButtonStop].enabled &&
               s[model::Control::ButtonVisit].enabled;
    }
    bool ShowsStopped() const {
        const auto& s = Shown();
        return s[model::Control::ButtonRun].enabled && !s[model::Control::ButtonStop].enabled &&
               !s[model::Control::ButtonVisit].enabled;
    }
    // One server of this bundle runs: Start (again) and Stop on, Visit off.
    bool ShowsPartlyRunning() const {
        const auto& s = Shown();
        return s[model::Control::ButtonRun].enabled && s[model::Control::ButtonStop].enabled &&
               !s[model::Control::ButtonVisit].enabled;
    }
    // The hourglass's changes after the binding, e.g. {true, false}.
    std::vector<bool> BusyChanges() const {
        std::vector<bool> changes;
        bool last = view.states.empty() ? false : view.states.front().busy;
        for (const auto& state : view.states)
            if (state.busy != last) changes.push_back(last = state.busy);
        return changes;
    }

    FakeWindowView view;
    model::MainWindowModel model;
};

}  // namespace tv::test
