// The window model's worker: runs one long command at a time on its own
// thread, and carries to the user-interface thread what other threads (the
// worker's, the service watch's) have for it, through the bound view's post
// function.
//
// It can be closed, and posting is locked against unbinding: once the view is
// unbound or the worker closed, nothing more is posted; a question from
// another thread then fails at once (answered as No or Cancel), also one that
// was already waiting to be shown; and the end of a command that could not be
// posted runs when the user-interface thread waits for the work.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv::model {

class IMainWindowView;

class Worker {
public:
    // Made on the user-interface thread: the thread it posts to.
    Worker();
    // Closes, then waits for a command that still runs.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

    // User-interface thread. The view whose post function carries the tasks;
    // nullptr unbinds it: nothing reaches it any more, and the questions that
    // wait to be shown fail.
    void Bind(IMainWindowView* view);
    // User-interface thread: nothing is posted any more (the window's end),
    // whatever view is bound; questions from other threads fail from now on.
    void Close();

    // Any thread: runs task on the user-interface thread soon. False: it was
    // dropped (no view bound, or closed).
    bool Post(std::function<void()> task);

    // Any thread: question runs on the user-interface thread (at once when
    // called there) and its answer, or the error it raised, comes back.
    // False without asking when no view can show it, or when the view goes
    // before it is shown.
    bool Ask(const std::function<bool()>& question);
    // User-interface thread. Whether a question from another thread may be
    // shown now (none on screen); one that may not waits until
    // ShowWaitingQuestions. Unset: always.
    void SetMayAsk(std::function<bool()> mayAsk) { mayAsk_ = std::move(mayAsk); }
    // User-interface thread: the questions held back are shown, in order.
    void ShowWaitingQuestions();

    // Long commands run on the worker thread when this is on, else where
    // they are started (tests of single steps).
    void SetThreaded(bool on) { threaded_ = on; }
    // How a command's error becomes the text its end gets (called inside the
    // catch block, on the thread the command ran on); by default its own text.
    void SetErrorText(std::function<std::string()> text) { errorText_ = std::move(text); }
    // User-interface thread, one command at a time. Runs action (on the
    // worker thread when threaded and a view is bound, else at once), then
    // end(ok, error) on the user-interface thread; error: the text of what
    // action raised.
    using End = std::function<void(bool ok, const std::string& error)>;
    void Start(std::function<void()> action, End end);
    // User-interface thread: waits until the command's thread has ended, then
    // runs its end when that could not be posted.
    void Wait();

private:
    struct Question;
    void RunEnd();
    static bool IsPosted(Question& question);
    // The task that shows a posted question (user-interface thread).
    void ShowQuestion(const std::shared_ptr<Question>& pending, const std::function<bool()>* question);
    void DropWaitingQuestions();  // with mutex_ held

    const std::thread::id uiThread_;
    bool threaded_ = false;
    std::function<std::string()> errorText_;
    std::function<bool()> mayAsk_;                      // user-interface thread only
    std::vector<std::function<void()>> heldBack_;       // user-interface thread only
    std::mutex mutex_;
    IMainWindowView* view_ = nullptr;                   // guarded by mutex_
    bool closed_ = false;                               // guarded by mutex_
    std::vector<std::shared_ptr<Question>> waiting_;    // guarded by mutex_
    std::function<void()> end_;                         // guarded by mutex_: the end that has not run
    std::thread thread_;                                // user-interface thread only
};

}  // namespace tv::model
