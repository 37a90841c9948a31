// A bundle folder in a temporary directory with the stack layout records
// filled for it, as the template and access routines use them.
#pragma once

#include <string>

#include "core/Context.h"
#include "support/Fakes.h"

namespace tv::test {

// A path as the expanded configuration shows it: with forward slashes (a
// temporary folder on Windows comes with backslashes).
inline std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

struct ServerConfigBundle {
    TempDir dir;

    const std::string& Root() const { return dir.Path(); }

    // Fills the records for the standard layout below the temporary folder.
    // proVersion: the professional edition's folder name, empty for none.
    void FillLayout(Context& ctx, const std::string& productId = "tarvo", const std::string& proVersion = "") const {
        const std::string location = Root();
        const std::string runner = location + "runner/";
        ctx.OsEnvironment.Location = location;
        ctx.OsEnvironment.RunnerLocation = runner;

        ctx.PhpConfig.IniFile = location + "php/php.ini";
        ctx.PhpConfig.IniTemplate = runner + "res/php/php.ini";

        ApacheConfigRecord& apache = ctx.ApacheConfig;
        apache.Exe = location + "apache/bin/httpd.exe";
        apache.HtpasswdExe = location + "apache/bin/htpasswd.exe";
        apache.PasswordFile = location + "apache/auth/.htaccess";
        apache.ConfFile = location + "apache/conf/httpd.conf";
        apache.ConfTemplate = runner + "res/apache/conf/httpd.conf";
        apache.AccessFileDir = runner + "res/tvaccess/";
        apache.AdminerDir = location + "adminer/";
        apache.HtdocsDir = location + "htdocs/";

        ctx.MysqlConfig.IniFile = location + "mysql/my.ini";
        ctx.MysqlConfig.IniTemplate = runner + "res/mysql/my.ini";

        ProductSystemConfigRecord& product = ctx.ProductSystemConfig;
        product.Id = productId;
        product.Dir = location + productId + "/";
        product.MyConfigFile = product.Dir + "config/my.php";
        product.ProVersion = proVersion;
        product.ProDir = proVersion.empty() ? "" : location + proVersion + "/";
        product.ProMyConfigFile = proVersion.empty() ? "" : product.ProDir + "config/my.php";
    }

    // The access templates, one line naming the folder then the placeholder
    // indented, and the folders the access files go to.
    void WriteAccessTemplates(const Context& ctx) const {
        for (const char* name : {"default", "adminer", "htdocs", "pro"})
            dir.Write("runner/res/tvaccess/" + std::string(name) + ".tvaccess",
                      "# " + std::string(name) + "\n  %AUTH_CONFIG%\n");
        const ProductSystemConfigRecord& product = ctx.ProductSystemConfig;
        dir.Write(product.Id + "/www/index.php", "");
        if (!product.ProVersion.empty()) dir.Write(product.ProVersion + "/www/index.php", "");
        dir.Write("adminer/index.php", "");
        dir.Write("htdocs/index.html", "");
        dir.Write("apache/auth/.keep", "");
    }
};

}  // namespace tv::test
