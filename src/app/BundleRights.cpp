#include "app/BundleRights.h"

#include <algorithm>

#include "core/Format.h"
#include "platform/Platform.h"
#include "stack/Language.h"

namespace tv {

namespace {

std::string FolderOf(const std::string& file) {
    const std::size_t separator = file.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

std::vector<std::string> BundleProgramFolders(const Context& ctx) {
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& folder) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    add(ctx.OsEnvironment.Location);
    add(ctx.OsEnvironment.RunnerLocation);
    add(FolderOf(ctx.ApacheConfig.Exe));
    add(FolderOf(ctx.MysqlConfig.Exe));
    add(FolderOf(ctx.PhpConfig.Exe));
    add(FolderOf(ctx.ProductSystemConfig.InitBat));
    add(FolderOf(ctx.ProductSystemConfig.BackFile));
    return folders;
}

void CheckBundleRights(Context& ctx) {
    if (!ctx.folderRights) return;
    IFolderRights& rights = *ctx.folderRights;
    const std::string& root = ctx.OsEnvironment.Location;
    ctx.console.ConsoleLog("> CheckBundleRights", root);

    std::vector<std::string> writable;
    for (const std::string& folder : BundleProgramFolders(ctx)) {
        platform::FolderRights found;
        try {
            found = rights.Check(folder);
        } catch (const platform::SystemError& error) {
            // The check only advises: a folder it cannot read does not stop the panel.
            ctx.console.ConsoleLog(std::string("   ") + error.what(), NoValue);
            continue;
        }
        if (found.state == platform::FolderRights::State::NoRights) {
            const std::string message =
                Translate(ctx, "message/bundleVolumeWithoutRights",
                          "安全警告：程序包所在的磁盘（例如 FAT 或 exFAT 格式的 U 盘）不保存访问权限，"
                          "任何用户都可以修改其中的程序，而控制面板以管理员身份运行它们。"
                          "控制面板无法保护此文件夹，请把程序包移到 NTFS 格式的磁盘上。");
            ctx.log.LogMessage(message);
            ctx.prompts.ShowMessage(message);
            return;
        }
        if (found.state != platform::FolderRights::State::Writable) continue;
        ctx.log.LogFormat(Translate(ctx, "message/folderWritableBy", "安全警告：文件夹 %s 可以被以下账户修改：%s"),
                          {folder, Joined(found.writers)});
        writable.push_back(folder);
    }
    if (writable.empty()) return;

    const std::string question = FormatText(
        Translate(ctx, "message/protectBundleTip",
                  "控制面板以管理员身份运行程序包中的程序，并把 Apache 和 MySQL 注册为以 SYSTEM 身份运行的服务；"
                  "程序包中有文件夹可以被管理员以外的用户修改（详见面板输出信息），这些用户因此可以取得管理员权限。"
                  "是否立即保护程序包文件夹 %s？保护后只有 SYSTEM 和 Administrators 可以修改其中的文件，"
                  "Users 只能读取和运行。"),
        {root});
    if (!ctx.prompts.Confirm(question)) {
        ctx.log.LogMessage(Translate(ctx, "message/bundleLeftWritable", "文件夹权限未更改。"));
        return;
    }
    // The root passes its list down; a folder below with entries of its own
    // gets the list too, which replaces them.
    std::vector<std::string> targets = {root};
    for (const std::string& folder : writable)
        if (folder != root) targets.push_back(folder);
    for (const std::string& folder : targets) {
        try {
            rights.Protect(folder);
            ctx.log.LogFormat(Translate(ctx, "message/folderProtected", "已保护文件夹 %s。"), {folder});
        } catch (const platform::SystemError& error) {
            const std::string message =
                FormatText(Translate(ctx, "message/protectFolderFailed", "无法保护文件夹 %s：%s"), {folder, error.what()});
            ctx.log.LogMessage(message);
            ctx.prompts.ShowMessage(message);
            return;
        }
    }
    // What the system made of it (a folder may still pass a right down from
    // above that the list of the root does not reach).
    for (const std::string& folder : writable) {
        const platform::FolderRights after = rights.Check(folder);
        if (after.state == platform::FolderRights::State::Writable)
            ctx.log.LogFormat(Translate(ctx, "message/folderWritableBy", "安全警告：文件夹 %s 可以被以下账户修改：%s"),
                              {folder, Joined(after.writers)});
    }
}

}  // namespace tv
