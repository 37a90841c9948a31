#include "app/model/UiPrompts.h"

#include <exception>
#include <future>

#include "app/model/MainWindowModel.h"

namespace tv::model {

template <typename Question>
bool UiPrompts::Ask(Question question) {
    MainWindowModel* model = model_;
    if (!model) return question();
    auto here = [model, &question] {
        model->QuestionShown(true);
        bool answer;
        try {
            answer = question();
        } catch (...) {
            model->QuestionShown(false);
            throw;
        }
        model->QuestionShown(false);
        return answer;
    };
    if (model->OnUiThread()) return here();
    // From the worker: the user-interface thread asks, the worker waits.
    std::promise<bool> answer;
    std::future<bool> future = answer.get_future();
    model->PostOrRun([&answer, &here] {
        try {
            answer.set_value(here());
        } catch (...) {
            answer.set_exception(std::current_exception());
        }
    });
    return future.get();
}

void UiPrompts::ShowMessage(const std::string& text) {
    Ask([&] {
        inner_.ShowMessage(text);
        return true;
    });
}

bool UiPrompts::Confirm(const std::string& text) {
    return Ask([&] { return inner_.Confirm(text); });
}

bool UiPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                           const InputCheck& check) {
    return Ask([&] { return inner_.InputQuery(caption, prompt, value, masked, check); });
}

}  // namespace tv::model
