#include "app/model/Worker.h"

#include <algorithm>
#include <condition_variable>
#include <exception>

#include "app/model/ErrorReporter.h"
#include "app/model/MainWindowModel.h"

namespace tv::model {

// A question from another thread, shared by the thread that waits for it and
// the task that shows it (which may run after the asker has given up).
struct Worker::Question {
    enum class Stage { Posted, Shown, Answered, Dropped };
    std::mutex mutex;
    std::condition_variable changed;
    Stage stage = Stage::Posted;  // guarded by mutex
    bool answer = false;
    std::exception_ptr error;
};

Worker::Worker() : uiThread_(std::this_thread::get_id()) {}

Worker::~Worker() {
    Close();
    Wait();
}

void Worker::Bind(IMainWindowView* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
    if (!view_) DropWaitingQuestions();
}

void Worker::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    DropWaitingQuestions();
}

void Worker::DropWaitingQuestions() {
    // A question already shown is answered by the user; one still waiting in
    // the view's queue never would be.
    for (const std::shared_ptr<Question>& question : waiting_) {
        std::lock_guard guard(question->mutex);
        if (question->stage != Question::Stage::Posted) continue;
        question->stage = Question::Stage::Dropped;
        question->changed.notify_all();
    }
}

bool Worker::Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!view_ || closed_) return false;
    view_->PostToUiThread(std::move(task));
    return true;
}

bool Worker::Ask(const std::function<bool()>& question) {
    if (OnUiThread()) return question();
    auto pending = std::make_shared<Question>();
    {
        std::lock_guard lock(mutex_);
        if (!view_ || closed_) return false;
        waiting_.push_back(pending);
        // question lives on this thread's stack: the task touches it only
        // while this thread still waits for the answer.
        view_->PostToUiThread([this, pending, question = &question] {
            // Dropped with the view or the worker: nothing of either is touched.
            if (!IsPosted(*pending)) return;
            ShowQuestion(pending, question);
        });
    }
    Question::Stage stage;
    {
        std::unique_lock guard(pending->mutex);
        pending->changed.wait(guard, [&] {
            return pending->stage == Question::Stage::Answered || pending->stage == Question::Stage::Dropped;
        });
        stage = pending->stage;
    }
    {
        std::lock_guard lock(mutex_);
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), pending));
    }
    if (stage == Question::Stage::Dropped) return false;
    if (pending->error) std::rethrow_exception(pending->error);
    return pending->answer;
}

bool Worker::IsPosted(Question& question) {
    std::lock_guard guard(question.mutex);
    return question.stage == Question::Stage::Posted;
}

void Worker::ShowQuestion(const std::shared_ptr<Question>& pending, const std::function<bool()>* question) {
    // One question at a time: this one waits for the one on screen (whose
    // box runs this task from its own loop).
    if (mayAsk_ && !mayAsk_()) {
        heldBack_.push_back([this, pending, question] {
            if (IsPosted(*pending)) ShowQuestion(pending, question);
        });
        return;
    }
    {
        std::lock_guard guard(pending->mutex);
        if (pending->stage != Question::Stage::Posted) return;
        pending->stage = Question::Stage::Shown;
    }
    bool answer = false;
    std::exception_ptr error;
    try {
        answer = (*question)();
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard guard(pending->mutex);
    pending->answer = answer;
    pending->error = error;
    pending->stage = Question::Stage::Answered;
    pending->changed.notify_all();
}

void Worker::ShowWaitingQuestions() {
    std::vector<std::function<void()>> held;
    held.swap(heldBack_);
    std::lock_guard lock(mutex_);
    for (std::function<void()>& task : held) {
        // Gone with the view: DropWaitingQuestions has answered them.
        if (!view_ || closed_) break;
        view_->PostToUiThread(std::move(task));
    }
}

void Worker::Start(std::function<void()> action, End end) {
    // The end of the previous command has run by now (the model starts one
    // command at a time); its thread may still be ending.
    if (thread_.joinable()) thread_.join();
    bool threaded;
    {
        std::lock_guard lock(mutex_);
        threaded = threaded_ && view_ && !closed_;
    }
    auto run = [action = std::move(action), errorText = errorText_](bool& ok, std::string& error) {
        try {
            action();
        } catch (...) {
            ok = false;
            error = errorText ? errorText() : CurrentExceptionText();
        }
    };
    if (!threaded) {
        bool ok = true;
        std::string error;
        run(ok, error);
        end(ok, error);
        return;
    }
    thread_ = std::thread([this, run = std::move(run), end = std::move(end)] {
        bool ok = true;
        std::string error;
        run(ok, error);
        std::lock_guard lock(mutex_);
        end_ = [end, ok, error] { end(ok, error); };
        // Not posted: Wait runs it.
        if (view_ && !closed_) view_->PostToUiThread([this] { RunEnd(); });
    });
}

void Worker::RunEnd() {
    std::function<void()> end;
    {
        std::lock_guard lock(mutex_);
        end.swap(end_);
    }
    if (!end) return;
    // The thread has handed over its end: it is about to finish.
    if (thread_.joinable()) thread_.join();
    end();
}

void Worker::Wait() {
    if (thread_.joinable()) thread_.join();
    RunEnd();
}

}  // namespace tv::model
