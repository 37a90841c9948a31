"""The texts a user sees, per language, as the view tests expect them (written
out here, so that a wrong key or a changed text shows), and the language
files' own texts for the steps that only need to recognise a message."""

import re

from harness import ROOT

LANGUAGES_DIR = ROOT / "bundle/runner/languages"

EXPECTED = {
    "zh_cn": {
        "title": "塔沃集成运行环境 {version}", "start": "启动", "visit": "访问塔沃", "stop": "停止", "stopped": "已停止",
        "running": "正在运行", "official": "塔沃官网", "toggle": "启用 Apache 用户访问验证", "service": "服务",
        "configPort": "配置端口", "exit": "退出", "portCaption": "配置端口", "portLabel1": "apache 端口",
        "confirm": "确定", "autoChange": "自动更改端口号", "authCaption": "配置访问验证账号", "account": "用户名",
        "password": "密码", "required": "用户名或密码不能为空。", "weakPasswordCaption": "更改数据库密码",
        "newPasswordTip": "请输入新密码:", "cancel": "取消", "startedFragment": "成功启动服务，端口号为：",
        "labelPrefix": "用户名:", "portRefused": "“mysql 端口”必须是 1 到 65535 之间的整数。",
    },
    "zh_tw": {
        "title": "塔沃整合執行環境 {version}", "start": "啟動", "visit": "前往塔沃", "stop": "停止", "stopped": "已停止",
        "running": "執行中", "official": "塔沃官方網站", "toggle": "啟用 Apache 使用者存取驗證", "service": "服務",
        "configPort": "設定連接埠", "exit": "結束", "portCaption": "設定連接埠", "portLabel1": "apache 連接埠",
        "confirm": "確定", "autoChange": "自動變更連接埠", "authCaption": "設定存取驗證帳號", "account": "使用者名稱",
        "password": "密碼", "required": "使用者名稱或密碼不能為空白。", "weakPasswordCaption": "變更資料庫密碼",
        "newPasswordTip": "請輸入新密碼：", "cancel": "取消", "startedFragment": "已成功啟動服務，連接埠為：",
        "labelPrefix": "使用者名稱：", "portRefused": "「mysql 連接埠」必須是 1 到 65535 之間的整數。",
    },
    "en": {
        "title": "Tarvo Web Server Environment {version}",
        "start": "Start\u00a0",  # the file's no-break space
        "visit": "Visit Tarvo", "stop": "Stop", "stopped": "Stopped", "running": "Running",
        "official": "Tarvo Website", "toggle": "Enable Apache login", "service": "Services",
        "configPort": "Port Settings\u2026", "exit": "Exit", "portCaption": "Port Settings",
        "portLabel1": "apache Port", "confirm": "OK", "autoChange": "Change ports automatically",
        "authCaption": "Apache Login Settings", "account": "User name", "password": "Password",
        "required": "Please enter both a user name and a password.", "weakPasswordCaption": "Change Database Password",
        "newPasswordTip": "Enter the new password:", "cancel": "Cancel", "startedFragment": "Service started on port",
        "labelPrefix": "User: ", "portRefused": "\u201cmysql Port\u201d must be a whole number from 1 to 65535.",
    },
}


def plain(shown):
    """A caption as the window shows it, without its access-key marks:
    "服务(&S)" -> "服务", "Sta&rt" -> "Start", "R&&D" -> "R&D"."""
    bracket = re.fullmatch(r"(.*)\(&[^&]\)(\u2026|\.\.\.)?", shown, re.S)
    if bracket:
        shown = bracket.group(1) + (bracket.group(2) or "")
    return re.sub(r"&(.)", r"\1", shown, flags=re.S)


def expected(language, version):
    texts = dict(EXPECTED[language])
    texts["title"] = texts["title"].format(version=version)
    return texts


def language_text(language, section, key):
    """The text of KEY in [SECTION] of a language file."""
    current = None
    for line in (LANGUAGES_DIR / ("%s.ini" % language)).read_text(encoding="utf-8-sig").splitlines():
        line = line.strip()
        header = re.fullmatch(r"\[(.+)\]", line)
        if header:
            current = header.group(1)
        elif current == section and "=" in line:
            name, _, value = line.partition("=")
            if name.strip() == key:
                return value.strip()
    raise KeyError("no %s/%s in %s.ini" % (section, key, language))
