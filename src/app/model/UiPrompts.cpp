/*
 * Wraps each prompt as a yes-or-no question and routes it through the attached model, or directly
 * to inner_ on the calling thread while none is attached.
 */
#include "app/model/UiPrompts.h"

#include "app/model/MainWindowModel.h"
#include "stack/Language.h"

namespace tv::model {

PromptButtons PromptButtonTexts(const Context& ctx) {
    const AccessKeyForm form = AccessKeyFormOf(ctx.Language.CurrentLanguage);
    return {Translate(ctx, "ui/confirm", "确定"), Translate(ctx, "ui/cancel", "取消"),
            WithAccessKey(Translate(ctx, "ui/yes", "是"), 'Y', form),
            WithAccessKey(Translate(ctx, "ui/no", "否"), 'N', form)};
}

template <typename Question>
bool UiPrompts::Ask(Question question) {
    // Read once, so the null test and the call use the same pointer even if Attach changes it
    // meanwhile.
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
    // Capturing by reference works because the caller waits in Ask, so value can be filled in from
    // the other thread.
    return Ask([&] { return inner_.InputQuery(caption, prompt, value, masked, check); });
}

}  // namespace tv::model
