// The port settings dialog without a toolkit: what it shows at every show,
// and the confirmation (convert, store, save; an error keeps it open).
// Controls: Label1, Edit1 (+ UpDown1), Label2, Edit2 (+ UpDown2), CheckBox1, Button1.
#pragma once

#include <string>
#include <string_view>

#include "app/model/Controls.h"
#include "app/model/ErrorReporter.h"
#include "core/Context.h"

namespace tv::model {

struct PortDialogState {
    std::string caption;    // the dialog's title
    std::string label1;     // "apache " + port
    std::string label2;     // "mysql " + port
    std::string checkBox1;  // automatic port change
    std::string button1;    // confirm (Enter)
    std::string cancelButton;  // close without saving (Esc), beside Button1
    std::string edit1;      // the Apache default port
    std::string edit2;      // the MySQL default port
    bool autoChangePort = false;  // CheckBox1 ticked
    // How the labels and the check box show their access keys (below).
    AccessKeyForm accessKeys = AccessKeyForm::After;
};
// The access keys: a label's key moves the keyboard to its field.
inline constexpr char kLabel1Key = 'A', kLabel2Key = 'M', kCheckBox1Key = 'C';

// The arrows' limits: the Apache arrows reach every TCP port, the MySQL ones stop at 9999.
struct UpDownRange {
    int minimum, maximum, position;
};
inline constexpr UpDownRange kUpDown1{0, 65535, 80};
inline constexpr UpDownRange kUpDown2{1, 9999, 3306};

class PortDialogModel {
public:
    PortDialogModel(Context& ctx, IErrorReporter& errors) : ctx_(ctx), errors_(errors) {}

    // The design state, before the first show.
    static PortDialogState DesignState();
    // Whether Edit1 and Edit2 take text, as typed or pasted into them (the
    // text the field would then hold): digits only. The edits refuse input
    // that would leave anything else.
    static bool FieldAccepts(std::string_view text);
    // Every show the user asked for (a window system's own show events, such
    // as a restore from the tray, are no show of the dialog): the fields from
    // the default ports, the texts in the active language.
    PortDialogState OnShow();
    // Confirm with the fields as typed. True: stored and saved, close the
    // dialog. False: the error was shown and nothing stored; it stays open.
    bool OnConfirm(const std::string& edit1, const std::string& edit2, bool autoChangePort);

private:
    Context& ctx_;
    IErrorReporter& errors_;
};

// The standard decimal conversion of a field (leading zeros and a sign
// allowed); raises an error naming the text when it is no 32-bit integer.
int StrToInt(const std::string& text);

}  // namespace tv::model
