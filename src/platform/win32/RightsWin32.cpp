// The rights on the bundle's tree on Windows: each object's owner and access
// list read in their text form for the walk and rules of AccessRights.h, the
// volume asked whether it keeps rights at all, and the protection set object
// by object on the user's yes.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/AccessRights.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

#include <memory>

namespace tv::platform {

using namespace win32;

namespace {

// The account's name as the system shows it ("BUILTIN\Users"), or its SID.
std::string NameOfAccount(const std::string& sidText) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(Wide(sidText).c_str(), &sid)) return sidText;
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    std::string shown = sidText;
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        shown = domainSize ? Narrow(std::wstring(domain) + L"\\" + name) : Narrow(std::wstring(name));
    ::LocalFree(sid);
    return shown;
}

// Whether the volume of the folder keeps access lists (FAT and exFAT do not).
bool VolumeKeepsRights(const std::wstring& folder) {
    wchar_t volume[MAX_PATH + 1];
    if (!::GetVolumePathNameW(folder.c_str(), volume, MAX_PATH + 1)) return true;  // not known: the list decides
    DWORD flags = 0;
    if (!::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// Taking the ownership of a folder that someone else owns and setting its
// list regardless of it need these rights of an administrator's token.
void EnablePrivileges() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    Handle tokenHandle(token);
    for (const wchar_t* name : {SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME}) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
            ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
}

std::string WithSeparator(std::string path) {
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path;
}

std::wstring Normalized(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (path.empty() || path.back() != L'\\') path += L'\\';
    ::CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

// The owner and the list the protection gives; nothing for a list the object
// inherits (an empty one of its own).
struct MendDescriptor {
    LocalDescriptor held;
    PSID owner = nullptr;
    PACL dacl = nullptr;
};

MendDescriptor Build(const char* sddl) {
    MendDescriptor built;
    built.held = DescriptorFromSddl(Wide(sddl), "Cannot build the bundle's access list");
    BOOL present = FALSE, defaulted = FALSE;
    ::GetSecurityDescriptorOwner(built.held.get(), &built.owner, &defaulted);
    ::GetSecurityDescriptorDacl(built.held.get(), &present, &built.dacl, &defaulted);
    return built;
}

class WindowsRightsTree : public IRightsTree {
public:
    WindowsRightsTree() {
        // A list on an object that another account owns and that shuts the
        // administrators out can only be replaced with these rights.
        EnablePrivileges();
        ::InitializeAcl(reinterpret_cast<PACL>(emptyAcl_), sizeof emptyAcl_, ACL_REVISION);
    }

    std::string WhyUnchecked() override {
        // Wine stores no access list: one that is set reports success, and the
        // one read back is made from the Unix mode bits. Neither the check
        // nor the protection could mean anything there.
        if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            return "Wine keeps no access lists; the bundle's rights were not checked";
        return {};
    }

    bool Exists(const std::string& folder) override {
        const DWORD attributes = ::GetFileAttributesW(Wide(folder).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool KeepsRights(const std::string& folder) override { return VolumeKeepsRights(Wide(folder)); }

    std::vector<TreeObject> List(const std::string& folder) override {
        const std::string prefix = WithSeparator(folder);
        WIN32_FIND_DATAW found;
        HANDLE search = ::FindFirstFileExW(Wide(prefix + "*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_NOT_FOUND) return {};
            throw MakeError("Cannot list the folder \"" + folder + "\"", code);
        }
        std::vector<TreeObject> objects;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            TreeObject object;
            object.path = prefix + Narrow(name);
            object.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // A junction, a symbolic link, or any other reparse point: where it
            // leads is not the bundle's.
            object.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            objects.push_back(std::move(object));
        } while (::FindNextFileW(search, &found));
        const DWORD code = ::GetLastError();
        ::FindClose(search);
        if (code != ERROR_NO_MORE_FILES) throw MakeError("Cannot list the folder \"" + folder + "\"", code);
        return objects;
    }

    std::string Descriptor(const TreeObject& object) override {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        const std::wstring path = Wide(object.path);
        DWORD code = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kWhat, nullptr, nullptr, nullptr,
                                             nullptr, &descriptor);
        if (code != ERROR_SUCCESS) throw MakeError("Cannot read the rights of \"" + object.path + "\"", code);
        LocalDescriptor held(descriptor);
        wchar_t* text = nullptr;
        if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kWhat, &text,
                                                                    nullptr))
            throw MakeError("Cannot read the rights of \"" + object.path + "\"", ::GetLastError());
        const std::string sddl = Narrow(std::wstring(text));
        ::LocalFree(text);
        return sddl;
    }

    std::string Parent(const std::string& folder) override {
        const std::wstring path = Wide(folder);
        wchar_t volume[MAX_PATH + 1];
        if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1)) return {};
        if (Normalized(path) == Normalized(volume)) return {};
        std::string text = folder;
        while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
        const std::size_t separator = text.find_last_of("\\/");
        if (separator == std::string::npos) return {};
        const std::string parent = text.substr(0, separator + 1);
        // Never above the volume's root (a drive letter, a share, a mounted folder).
        if (Wide(parent).size() < std::wstring(volume).size()) return Narrow(volume);
        return parent;
    }

    void Apply(const TreeObject& object, Mend mend) override {
        std::wstring path = Wide(object.path);
        SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION;
        PACL dacl = nullptr;
        switch (mend) {
            case Mend::Keep: return;
            case Mend::Owner: break;
            case Mend::Protected:
                what |= DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
                dacl = protected_.dacl;
                break;
            case Mend::Inherited:
                // No entries of its own: the system puts in what the folder
                // above passes down.
                what |= DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION;
                dacl = reinterpret_cast<PACL>(emptyAcl_);
                break;
            case Mend::Secret:
                what |= DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
                dacl = secret_.dacl;
                break;
        }
        const DWORD code =
            ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, what, protected_.owner, nullptr, dacl, nullptr);
        if (code != ERROR_SUCCESS) throw MakeError("Cannot protect \"" + object.path + "\"", code);
    }

    std::vector<std::string> Trusted() override { return AdministrativeSids(); }

    std::string AccountName(const std::string& sid) override { return NameOfAccount(sid); }

private:
    MendDescriptor protected_ = Build(kProtectedFolderSddl);
    MendDescriptor secret_ = Build((std::string("O:BA") + kServiceSecretSddl).c_str());
    alignas(ACL) unsigned char emptyAcl_[sizeof(ACL)] = {};
};

}  // namespace

std::string SystemFolder() { return Narrow(SystemDirectory()) + "\\"; }

std::unique_ptr<IRightsTree> SystemRightsTree() { return std::make_unique<WindowsRightsTree>(); }

}  // namespace tv::platform
