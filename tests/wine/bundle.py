"""The Windows test bundle, defined here once: winsim/windows/bundle (the
product's descriptor and the servers' templates), the language files, the
demo bundle's access templates and product files, and the bundle's tools as
our small Windows programs (winsim/windows: httpd.exe and mysqld.exe register
and run real services with Wine's service manager)."""

import hashlib
import json
import re
import shutil
from pathlib import Path

from harness import ROOT

TEMPLATE = ROOT / "winsim/windows/bundle"
SERVICES = ("apachetv", "mysqltv")
# The bundle's tools: where each stand-in goes.
TOOLS = {"httpd.exe": "apache/bin", "htpasswd.exe": "apache/bin", "mysqld.exe": "mysql/bin",
         "mysql.exe": "mysql/bin", "php.exe": "php"}
FOLDERS = ("apache/bin", "apache/conf", "apache/logs", "apache/auth", "mysql/bin", "mysql/data/mysql",
           "php/logs", "php/tmp", "htdocs", "adminer", "tarvo/www", "tarvo/config", "tarvo/bin", "tarvo/backup",
           "tarvo/tmp/log", "runner/languages", "runner/res")


def mysql_hash(password):
    """The account table's form of a password (MySQL's native password hash)."""
    return "*" + hashlib.sha1(hashlib.sha1(password.encode()).digest()).hexdigest().upper()


class Bundle:
    def __init__(self, prefix, path, apache_port, mysql_port):
        self.prefix = prefix
        self.path = Path(path)
        self.windows = prefix.windows_path(self.path) + "\\"  # C:\name\
        self.apache_port = apache_port
        self.mysql_port = mysql_port

    def file(self, relative):
        return self.path / relative

    def text(self, relative):
        return self.file(relative).read_text(encoding="utf-8")

    def exe(self, relative):
        """The Windows path of a program of the bundle ("mysql/bin/mysql.exe")."""
        return self.windows + relative.replace("/", "\\")

    def settings(self):
        return json.loads(self.text("runner/config.user.json"))

    def update_settings(self, **values):
        settings = self.settings()
        settings.update(values)
        self.file("runner/config.user.json").write_text(json.dumps(settings), encoding="utf-8")

    def database_password(self):
        """The product's database password (its my.php)."""
        found = re.search(r"^\$config->db->password\s*=\s*'(.*)';", self.text("tarvo/config/my.php"), re.M)
        return found.group(1) if found else None

    def mysql(self, user, password, query):
        """The bundle's MySQL client against its server."""
        return self.prefix.run(self.exe("mysql/bin/mysql.exe"), "--user=" + user, "--password=" + password,
                               "--port=%d" % self.mysql_port, "-e", query)

    def services_here(self):
        """The bundle's services that are registered for this folder."""
        return [name for name in SERVICES if self.exe("") in self.prefix.sc("qc", name)]

    def remove_services(self):
        """Stops and deletes the bundle's services; False when one stays."""
        return all([self.prefix.remove_service(name) for name in self.services_here()])


def make_bundle(prefix, name, standins, programs, apache_port, mysql_port, language=None):
    """A bundle in C:\\<name>\\ of the prefix with the given programs (the
    panel, the view test's program) in its root. The folder's name may hold
    only letters, digits and underscores, like any bundle's path."""
    path = prefix.drive_c / name
    shutil.rmtree(path, ignore_errors=True)
    for folder in FOLDERS:
        (path / folder).mkdir(parents=True, exist_ok=True)
    shutil.copytree(TEMPLATE, path, dirs_exist_ok=True)
    shutil.copytree(ROOT / "demo/runner/res/tvaccess", path / "runner/res/tvaccess", dirs_exist_ok=True)
    for language_file in (ROOT / "bundle/runner/languages").glob("*.ini"):
        shutil.copy(language_file, path / "runner/languages")
    shutil.copy(ROOT / "demo/tarvo/config/my.php", path / "tarvo/config/my.php")
    shutil.copy(ROOT / "demo/htdocs/index.html", path / "htdocs/index.html")
    for tool, folder in TOOLS.items():
        shutil.copy(Path(standins) / tool, path / folder / tool)
    for program in programs:
        shutil.copy(program, path / Path(program).name)

    bundle = Bundle(prefix, path, apache_port, mysql_port)
    # The accounts of a fresh bundle: root and tarvo with the product's password.
    weak = mysql_hash(bundle.database_password())
    (path / "mysql/data/mysql/user.txt").write_bytes(("root\t%s\r\ntarvo\t%s\r\n" % (weak, weak)).encode())
    settings = {"apache": {"port": apache_port}, "mysql": {"port": mysql_port}}
    if language:
        settings["language"] = language
    (path / "runner/config.user.json").write_text(json.dumps(settings), encoding="utf-8")
    return bundle
