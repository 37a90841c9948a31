// php.exe of the Windows test bundle: the PHP command line's version output
// and its message for a missing script. It interprets no PHP: any other use
// ends with an error on standard error, so a flow that relies on a script
// fails visibly instead of passing by accident.
#include "common.h"

using namespace standin;

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    if (!args.empty() && (args[0] == "-v" || args[0] == "--version")) {
        // A "hang-version" file beside it: a php.exe that never answers (one
        // waiting on a dialog or a dead share), for the panel's time limit.
        wchar_t self[MAX_PATH];
        std::wstring beside(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
        beside = beside.substr(0, beside.find_last_of(L'\\') + 1) + L"hang-version";
        if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(INFINITE);
        Out("PHP 7.4.27 (cli) (built: Dec 14 2021 19:52:13) ( ZTS Visual C++ 2017 x64 )\n"
            "Copyright (c) The PHP Group\n"
            "Zend Engine v3.4.0, Copyright (c) Zend Technologies\n");
        return 0;
    }
    size_t i = 0;
    while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') i += (args[i] == "-c" || args[i] == "-d") ? 2 : 1;
    if (i >= args.size()) {
        Err("php.exe (test stand-in): no script given\n");
        return 1;
    }
    if (GetFileAttributesW(Wide(args[i]).c_str()) == INVALID_FILE_ATTRIBUTES) {
        Out("Could not open input file: " + args[i] + "\n");
        return 1;
    }
    Err("php.exe (test stand-in): interprets no PHP: " + args[i] + "\n");
    return 255;
}
