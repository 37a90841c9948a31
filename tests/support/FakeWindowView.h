// A main-window view for the model's tests: records what the model shows and
// asks, and keeps the tasks posted to the user-interface thread until Pump()
// runs them (the test's thread plays the user-interface thread).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/model/MainWindowModel.h"

namespace tv::test {

class FakeWindowView : public model::IMainWindowView {
public:
    void Refresh(const model::MainWindowState& state) override {
        states.push_back(state);
        if (onRefresh) onRefresh(state);
    }
    void AppendLog(const std::string& text) override { log += text; }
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
    // Pumps until the model's long command has ended.
    void PumpUntilIdle() {
        while (model && model->WorkRunning()) {
            std::unique_lock lock(mutex_);
            posted_cv_.wait(lock, [this] { return !posted_.empty(); });
            lock.unlock();
            Pump();
        }
    }

    const model::MainWindowState& Last() const { return states.back(); }

    model::MainWindowModel* model = nullptr;  // for the window's own reactions
    std::vector<model::MainWindowState> states;
    std::string log;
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

}  // namespace tv::test
