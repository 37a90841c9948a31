// Every language key the program uses, with the built-in Simplified Chinese
// default of its call sites: the one list the language-file checks read.
// (Keys written "UI/..." by some call sites are the same keys: lookups ignore
// letter case.) The product's own key, "product/" + id, is not listed: its
// default is the product title from config.ini.
#pragma once

#include <string>
#include <vector>

namespace tv::test {

struct LanguageKey {
    std::string key;
    // The defaults carried by the call sites; a few keys have two.
    std::vector<std::string> defaults;
};

inline const std::vector<LanguageKey>& LanguageKeys() {
    static const std::vector<LanguageKey> keys = {
        {"message/VCInstallFail", {"VC++运行环境安装失败。"}},
        {"message/accountAndPasswordRequired", {"用户名或密码不能为空。"}},
        {"message/accountAsciiOnly", {"用户名和密码只能包含英文字母、数字和英文标点（服务器无法验证其他字符），用户名中不能有冒号（:）。"}},
        {"message/applyServerConfig", {"已应用服务器配置。"}},
        {"message/backupCompleteTip", {"成功备份到%s目录, 是否进入该目录查看？"}},
        {"message/backupFailed", {"备份失败，详情参见面板输出信息。"}},
        {"message/backupWithServerNotRunning", {"备份失败，因为服务没有运行，请启动服务后进行备份。"}},
        {"message/bakupSuccess", {"备份成功。"}},
        {"message/bakuping", {"正在备份......"}},
        {"message/cannotGetServiceStatus", {"无法获取服务状态。"}},
        {"message/changeAuthAccount", {"Apache 访问密码"}},
        // the menu entry's default, then the dialog caption's
        {"message/changeMySqlPassword", {"数据库密码", "更改数据库密码"}},
        {"message/changeMySqlPasswordFail", {"更改数据库密码失败。"}},
        {"message/changeMySqlPasswordFailBeforeRunMysql", {"更改数据库密码失败，MySql 服务器没有运行，请先启动服务再试。"}},
        {"message/changeMySqlPasswordTip", {"当前数据库密码太弱，继续使用旧的密码存在安全风险，建议立即修改密码为:"}},
        {"message/commandComplete", {"命令执行完毕。"}},
        {"message/confirmMySqlPasswordTip", {"请输入新密码:"}},
        {"message/currentLocation", {"当前目录：%s"}},
        {"message/exitAppTip", {"退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。"}},
        {"message/waitForWork", {"有操作正在进行。是否等它完成后退出？"}},
        {"message/failed", {"失败。"}},
        {"message/htpasswdFailed", {"无法设置访问账号（htpasswd 退出码 %s），网站会拒绝所有登录。请检查 apache\\bin\\htpasswd.exe 后重新设置访问账号。"}},
        {"message/failedAndTry", {"启动失败，请稍后重试。"}},
        {"message/initBatSuccessfully", {"成功生成批处理文件，是否到%s目录下查看？"}},
        {"message/inputCommandTip", {"请输入要执行的命令(不支持IO重定向)，例如：cmd.exe /c \"echo Hello world!\""}},
        {"message/installFailed", {"安装失败。"}},
        {"message/installSuccess", {"成功安装服务。"}},
        {"message/installingSerivce", {"正在安装服务：%s..."}},
        {"message/isRunning", {"%s正在运行，点击“访问”按钮来使用。"}},
        {"message/mySqlPasswordCharacters", {"密码只能包含字母、数字和下划线。"}},
        {"message/needVC", {"检测当前系统缺少VC运行环境，请先安装VC运行环境。"}},
        {"message/nobackupfile", {"备份功能此版本不可用"}},
        // Apache's and MySQL's call sites carry different defaults
        {"message/portChanged", {"更换端口...", "已更换端口..."}},
        {"message/runCommands", {"执行命令"}},
        {"message/runFailed", {"执行失败。"}},
        {"message/serviceExistTip", {"服务已存在。如果需要重新安装，请先卸载。"}},
        {"message/serviceNotInstalled", {"服务没有安装。"}},
        {"message/serviceStopped", {"服务已停止。"}},
        {"message/startRunCommands", {"开始执行命令："}},
        {"message/startedService", {"成功启动服务，端口号为：%s"}},
        {"message/starting", {"正在启动......"}},
        {"message/startingService", {"正在启动服务：%s(P%s)..."}},
        {"message/startingServiceAgain", {"再次尝试启动服务：%s(P%s)..."}},
        {"message/stopServiceFailed", {"无法停止服务，当前状态为：%s..."}},
        {"message/stopSuccessfully", {"服务已经停止，点击“启动”按钮来启动服务。"}},
        {"message/stoping", {"正在停止......"}},
        {"message/stoppingService", {"正在停止服务：%s..."}},
        {"message/uninstallFailed", {"无法卸载服务，请重试。"}},
        {"message/uninstallSuccess", {"成功卸载。"}},
        {"message/uninstallingService", {"正在卸载服务：%s..."}},
        {"message/updateMySqlConfigFail", {"数据库密码已在服务器中更改，但未能写入配置文件："}},
        {"message/version", {"%s版本：%s"}},
        {"message/wrongAppLocationPath", {"无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。程序所在路径必须仅包含数字、大小写字母或下划线，请修改路径后重试。"}},
        {"message/wrongService", {"服务安装路径不正确。"}},
        {"message/wrongServiceTip", {"服务安装路径不正确。是否重新安装？"}},
        {"message/tarvoControl", {"控制面板 %s"}},
        {"menu/apacheLog", {"Apache 日志"}},
        {"menu/backup", {"备份"}},
        {"menu/configAuthAcount", {"配置访问验证账号"}},
        {"menu/configPort", {"配置端口"}},
        {"menu/database", {"数 据 库"}},
        {"menu/en", {"English"}},
        {"menu/exit", {"退出"}},
        {"menu/faq", {"常见问题"}},
        {"menu/flowChart", {"流 程 图"}},
        {"menu/forum", {"官方论坛"}},
        {"menu/help", {"帮助"}},
        {"menu/initBat", {"生成脚本"}},
        {"menu/lang", {"语言"}},
        {"menu/log", {"日志"}},
        {"menu/mysqlLog", {"Mysql 日志"}},
        {"menu/officialHelp", {"帮助文档"}},
        {"menu/officialSite", {"官方网站"}},
        {"menu/password", {"密码"}},
        {"menu/phpLog", {"PHP 日志"}},
        {"menu/productLog", {"%s日志"}},
        {"menu/productProLog", {"%s专业版日志"}},
        {"menu/runCommands", {"执行命令"}},
        {"menu/service", {"服务"}},
        {"menu/tool", {"工具"}},
        {"menu/uninstallService", {"卸载服务"}},
        {"menu/viewService", {"查看服务"}},
        {"menu/zhcn", {"中文简体"}},
        {"menu/zhtw", {"中文繁体"}},
        {"ui/account", {"用户名"}},
        {"ui/apacheInfoLabel", {"用户名:%s 密码:%s"}},
        {"ui/autoChangePort", {"自动更改端口号"}},
        {"ui/change", {"修改"}},
        {"ui/cancel", {"取消"}},
        {"ui/confirm", {"确定"}},
        {"ui/copied", {"已复制"}},
        {"ui/copyPassword", {"复制密码"}},
        {"ui/enableApacheAuth", {"启用 Apache 用户访问验证"}},
        {"ui/password", {"密码"}},
        {"ui/port", {"端口"}},
        {"ui/titleFormat", {"%s集成运行环境 %s"}},
        {"UI/isInstallVC", {"检查到没有安装VC++运行环境，将无法继续使用。是否立即安装？"}},
        {"UI/productOfficial", {"%s官网"}},
        // its call site's default is the button's caption, "正在运行" in the running state
        {"UI/runing", {"正在运行"}},
        {"UI/running", {"正在运行"}},
        {"UI/startTarvo", {"启动"}},
        {"UI/starting", {"正在启动"}},
        {"UI/stop", {"停止"}},
        {"UI/stopped", {"已停止"}},
        {"UI/stopping", {"正在停止"}},
        {"UI/visitProduct", {"访问%s"}},
    };
    return keys;
}

}  // namespace tv::test
