/*
 * Checks who may change the bundle folder, reports what was found and offers to protect the
 * folder. The state that CheckTree returns picks the path: some states end the check at once,
 * while Checked goes on through the log, the prompt and possibly ProtectTree. Findings are split
 * into those that protection can mend (writable and unreadable objects) and those it cannot (links
 * and the folders above), and this split decides between a plain message and a question. A
 * SystemError from CheckTree becomes an unreadable finding on the root, so a failed check takes
 * the same path as a bad result.
 */
#include "app/BundleRights.h"

#include "app/Settings.h"
#include "core/Format.h"
#include "platform/AccessRights.h"
#include "platform/Platform.h"
#include "stack/Language.h"

namespace tv {

namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// How many findings were counted but not kept by name: a count of 8 with 5 in first gives 3. The
// subtraction is unsigned, so it relies on first never holding more than count.
long More(const platform::Findings& findings) { return static_cast<long>(findings.count - findings.first.size()); }

// Serves both unreadable objects in the tree and folders above whose rights could not be read.
std::string UnreadableText(Context& ctx, const platform::RightsFinding& finding) {
    return FormatText(Translate(ctx, "message/rightsUnreadable", "安全警告：无法读取 %s 的访问权限（%s），按不安全处理。"),
                      {finding.path, finding.reason});
}

// The lines about the tree itself, in the log.
void LogTreeFindings(Context& ctx, const platform::TreeRights& found) {
    for (const platform::RightsFinding& finding : found.writable.first) {
        const std::string pattern =
            finding.folder ? Translate(ctx, "message/folderWritableBy", "安全警告：文件夹 %s 可以被以下账户修改：%s")
                           : Translate(ctx, "message/fileWritableBy", "安全警告：文件 %s 可以被以下账户修改：%s");
        ctx.log.LogFormat(pattern, {finding.path, Joined(finding.accounts)});
    }
    // The accounts come from found.writers, which belongs to the tree as a whole, because the
    // objects summed up here have no finding of their own to name them.
    if (More(found.writable) > 0)
        ctx.log.LogFormat(Translate(ctx, "message/moreWritable",
                                    "安全警告：另有 %d 个文件或文件夹也可以被管理员以外的账户修改（涉及的账户：%s）。"),
                          {More(found.writable), Joined(found.writers)});
    for (const platform::RightsFinding& finding : found.unreadable.first) ctx.log.LogMessage(UnreadableText(ctx, finding));
    if (More(found.unreadable) > 0)
        ctx.log.LogFormat(Translate(ctx, "message/moreUnreadable", "安全警告：另有 %d 个文件或文件夹的访问权限无法读取。"),
                          {More(found.unreadable)});
}

std::string LinkText(Context& ctx, const platform::RightsFinding& finding) {
    return FormatText(Translate(ctx, "message/bundleLink",
                                "安全警告：%s 是联接点或符号链接，它指向的内容可能不在程序包中；"
                                "控制面板既不检查也不保护它指向的内容，请把它换成真正的文件或文件夹。"),
                      {finding.path});
}

// The faults that protecting the tree cannot mend, one paragraph each: the
// links in the tree and the folders above it, with the remedy.
std::vector<std::string> UnmendableTexts(Context& ctx, const platform::TreeRights& found) {
    // The texts are returned, not logged, because the caller uses the same list for the log and
    // for the prompt.
    std::vector<std::string> texts;
    for (const platform::RightsFinding& finding : found.links.first) texts.push_back(LinkText(ctx, finding));
    if (More(found.links) > 0)
        texts.push_back(FormatText(Translate(ctx, "message/moreLinks", "安全警告：另有 %d 个联接点或符号链接。"),
                                   {More(found.links)}));
    // The advice to move the bundle only helps against a folder above it, so links alone end here.
    if (found.parents.count == 0) return texts;
    // A finding without accounts stands for a folder whose rights could not be read, and its
    // reason is shown instead.
    for (const platform::RightsFinding& finding : found.parents.first)
        texts.push_back(finding.accounts.empty()
                            ? UnreadableText(ctx, finding)
                            : FormatText(Translate(ctx, "message/parentWritableBy",
                                                   "安全警告：上级文件夹 %s 允许以下账户重命名或替换程序包文件夹：%s"),
                                         {finding.path, Joined(finding.accounts)}));
    // Added once after all the folders, since one move answers for all of them.
    texts.push_back(FormatText(
        Translate(ctx, "message/bundleParentAdvice",
                  "只保护程序包文件夹不能消除此风险：能够重命名或替换程序包文件夹的用户，可以换上自己的程序，"
                  "由注册的服务以 SYSTEM 身份运行。请把整个文件夹移动到由管理员创建的文件夹中，例如 %s。"),
        {SuggestedBundleFolder(ctx.OsEnvironment.Location)}));
    return texts;
}

std::string Paragraphs(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& part : texts) text += (text.empty() ? "" : "\n\n") + part;
    return text;
}

}  // namespace

void CheckBundleRights(Context& ctx) {
    if (!ctx.folderRights) return;
    platform::IRightsTree& tree = *ctx.folderRights;
    const std::string& root = ctx.OsEnvironment.Location;
    ctx.console.ConsoleLog("> CheckBundleRights", root);

    platform::TreeRights found;
    try {
        found = platform::CheckTree(tree, root);
    } catch (const platform::SystemError& error) {
        // Not known is not safe.
        found.state = platform::TreeRights::State::Checked;
        // The throw came before the assignment, so found is still as constructed and this is its
        // only finding. It makes the unreadable count nonzero, which leads on to the offer of
        // protection.
        found.unreadable.Add({root, true, {}, error.reason()});
    }
    switch (found.state) {
        case platform::TreeRights::State::Missing: return;
        case platform::TreeRights::State::Unchecked: ctx.console.ConsoleLog("   " + found.reason, NoValue); return;
        // Told in the log and in a prompt but without an offer, as a volume that stores no rights
        // has nothing for ProtectTree to set.
        case platform::TreeRights::State::NoRights: {
            const std::string message =
                Translate(ctx, "message/bundleVolumeWithoutRights",
                          "安全警告：程序包所在的磁盘（例如 FAT 或 exFAT 格式的 U 盘）不保存访问权限，"
                          "任何用户都可以修改其中的程序，而控制面板以管理员身份运行它们。"
                          "控制面板无法保护此文件夹，请把程序包移到 NTFS 格式的磁盘上。");
            ctx.log.LogMessage(message);
            ctx.prompts.ShowMessage(message);
            return;
        }
        case platform::TreeRights::State::Checked: break;
    }
    ctx.console.ConsoleLog("   objects read", std::to_string(found.objects));
    // Logging comes before Safe() is asked, so whatever was found reaches the log even when the
    // check ends there.
    LogTreeFindings(ctx, found);
    const std::vector<std::string> unmendable = UnmendableTexts(ctx, found);
    for (const std::string& text : unmendable) ctx.log.LogMessage(text);
    if (found.Safe()) return;

    // With two links and nothing writable or unreadable, for example, the user gets the message
    // and no question.
    if (found.writable.count == 0 && found.unreadable.count == 0) {
        // Protecting the tree would change nothing of what is wrong.
        ctx.prompts.ShowMessage(Paragraphs(unmendable));
        return;
    }
    std::vector<std::string> question = {FormatText(
        Translate(ctx, "message/protectBundleTip",
                  "控制面板以管理员身份运行程序包中的程序，并把 Apache 和 MySQL 注册为以 SYSTEM 身份运行的服务；"
                  "程序包中有文件夹可以被管理员以外的用户修改（详见面板输出信息），这些用户因此可以取得管理员权限。"
                  "是否立即保护程序包文件夹 %s？保护后只有 SYSTEM 和 Administrators 可以修改其中的文件，"
                  "Users 只能读取和运行。"),
        {root})};
    // The faults that remain after a yes stand below the question, so the user does not take
    // protection for a full remedy.
    question.insert(question.end(), unmendable.begin(), unmendable.end());
    if (!ctx.prompts.Confirm(Paragraphs(question))) {
        ctx.log.LogMessage(Translate(ctx, "message/bundleLeftWritable", "文件夹权限未更改。"));
        return;
    }
    // A failure is logged and shown, and ends the check without a second look at the tree.
    try {
        const std::size_t changed = platform::ProtectTree(tree, root);
        ctx.console.ConsoleLog("   objects protected", std::to_string(changed));
        ctx.log.LogFormat(Translate(ctx, "message/folderProtected", "已保护文件夹 %s。"), {root});
    } catch (const platform::SystemError& error) {
        const std::string message =
            FormatText(Translate(ctx, "message/protectFolderFailed", "无法保护文件夹 %s：%s"), {root, error.what()});
        ctx.log.LogMessage(message);
        ctx.prompts.ShowMessage(message);
        return;
    }
    // What the system made of it: anything still found is said again.
    platform::TreeRights after;
    try {
        after = platform::CheckTree(tree, root);
    } catch (const platform::SystemError& error) {
        // The state is not set here because nothing reads it after this point; LogTreeFindings
        // looks at the findings only.
        after.unreadable.Add({root, true, {}, error.reason()});
    }
    // Links and folders above are not repeated: they were logged before the question, and
    // protecting the tree does not change them. There is no second prompt.
    LogTreeFindings(ctx, after);
}

}  // namespace tv
