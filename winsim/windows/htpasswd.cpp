// htpasswd.exe of the Windows test bundle: Apache's password file tool in
// batch mode with its default hashing ($apr1$, MD5).
//   htpasswd.exe -b[c][m] FILE USER PASSWORD    add or update USER in FILE
//   htpasswd.exe -v -b FILE USER PASSWORD       verify USER's password
#include "common.h"

using namespace standin;

namespace {

// Adds or replaces one user's entry in a password file, or checks a password against it. The flags
// are parsed first and the file is read into lines. The verify branch then returns without
// writing, while the update branch rebuilds the whole text and replaces the file in one go. Exit
// codes separate the outcomes: 0 for success, 1 for usage or file trouble, 3 for a wrong password,
// 6 for a bad or unknown user.
int Usage() {
    Err("Usage:\n\thtpasswd [-cimB25dpsDv] [-C cost] [-r rounds] passwordfile username\n"
        "\thtpasswd -b[cmB25dpsDv] [-C cost] [-r rounds] passwordfile username password\n");
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));

    bool batch = false, create = false, verify = false;
    size_t i = 0;
    // Flags may be joined or apart: "-bc" and "-b -c" set the same two switches.
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        for (char flag : args[i].substr(1)) {
            if (flag == 'b') batch = true;
            else if (flag == 'c') create = true;
            else if (flag == 'v') verify = true;
            else if (flag == 'm') continue;
            else return Usage();
        }
    }
    if (!batch || args.size() - i != 3) return Usage();
    const std::string& file = args[i];
    const std::string& user = args[i + 1];
    const std::string& password = args[i + 2];
    // The first colon in a line ends the name, so a name holding one could not be found again.
    if (user.find(':') != std::string::npos) {
        Err("htpasswd: username contains illegal character ':'\n");
        return 6;
    }

    auto existing = ReadFile(file);
    if (!existing && !create) {
        Err("htpasswd: cannot modify file " + file + "; use '-c' to create it\n");
        return 1;
    }
    std::vector<std::string> lines = existing && !create ? SplitLines(*existing) : std::vector<std::string>();

    if (verify) {
        for (const std::string& line : lines) {
            size_t sep = line.find(':');
            if (sep == std::string::npos || line.substr(0, sep) != user) continue;
            if (Apr1Matches(password, line.substr(sep + 1))) {
                Err("Password for user " + user + " correct.\n");
                return 0;
            }
            Err("password verification failed\n");
            return 3;
        }
        Err("User " + user + " not found\n");
        return 6;
    }

    std::string salt;
    const char* alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The mask keeps six bits, one index into the 64 characters: byte 200 gives 8, which is '6'.
    for (unsigned char c : RandomBytes(8)) salt += alphabet[c & 63];
    const std::string entry = user + ":" + Apr1Hash(password, salt);

    bool updated = false;
    std::string text;
    for (const std::string& line : lines) {
        size_t sep = line.find(':');
        // Just the first matching line is replaced; later duplicates stay, and empty lines are
        // dropped.
        if (!updated && sep != std::string::npos && line.substr(0, sep) == user) {
            text += entry + "\r\n";
            updated = true;
        } else if (!line.empty()) {
            text += line + "\r\n";
        }
    }
    if (!updated) text += entry + "\r\n";
    if (!WriteFileAtomic(file, text)) {
        Err("htpasswd: unable to update file " + file + "\n");
        return 1;
    }
    Err((updated ? "Updating password for user " : "Adding password for user ") + user + "\n");
    return 0;
}
