#include "app/model/UiPrompts.h"

#include "app/model/MainWindowModel.h"

namespace tv::model {

template <typename Question>
bool UiPrompts::Ask(Question question) {
    MainWindowModel* model = model_;
    if (!model) return question();
    return model->Ask(question);
}

void UiPrompts::ShowMessage(const std::string& text) {
    Ask([&] {
        inner_.ShowMessage(text);
        return true;
    });
}

bool UiPrompts::Confirm(const std::string& text, DefaultAnswer preset) {
    return Ask([&] { return inner_.Confirm(text, preset); });
}

bool UiPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                           const InputCheck& check) {
    return Ask([&] { return inner_.InputQuery(caption, prompt, value, masked, check); });
}

}  // namespace tv::model
