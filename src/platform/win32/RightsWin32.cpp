// The rights on the bundle's folders on Windows: the folder's owner and access
// list read in their text form and judged by the rule of AccessRights.h, the
// volume asked whether it keeps rights at all, and the protected list set on
// the user's yes.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/AccessRights.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using namespace win32;

namespace {

// The account's name as the system shows it ("BUILTIN\Users"), or its SID.
std::string AccountName(const std::string& sidText) {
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

}  // namespace

std::string SystemFolder() { return Narrow(SystemDirectory()) + "\\"; }

FolderRights CheckFolderRights(const std::string& folder) {
    FolderRights rights;
    const std::wstring path = Wide(folder);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return rights;
    if (!VolumeKeepsRights(path)) {
        rights.state = FolderRights::State::NoRights;
        return rights;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD code = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kWhat, nullptr, nullptr, nullptr, nullptr,
                                         &descriptor);
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
        rights.state = FolderRights::State::NoRights;
        return rights;
    }
    if (code != ERROR_SUCCESS) throw MakeError("Cannot read the rights of folder \"" + folder + "\"", code);
    LocalDescriptor held(descriptor);
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kWhat, &text, nullptr))
        throw MakeError("Cannot read the rights of folder \"" + folder + "\"", ::GetLastError());
    const std::string sddl = Narrow(std::wstring(text));
    ::LocalFree(text);
    std::optional<SecurityDescriptor> parsed = ParseSddl(sddl);
    if (!parsed)
        throw SystemError("Cannot read the rights of folder \"" + folder + "\": the system gave \"" + sddl + "\"", 0);

    // The user who started the panel as an administrator is trusted like one.
    std::vector<std::string> trusted = AdministrativeSids();
    trusted.push_back(Narrow(CurrentUserSid()));
    const std::vector<std::string> writers = UntrustedWriters(*parsed, trusted);
    rights.state = writers.empty() ? FolderRights::State::Safe : FolderRights::State::Writable;
    for (const std::string& sid : writers) rights.writers.push_back(AccountName(sid));
    return rights;
}

void ProtectFolder(const std::string& folder) {
    LocalDescriptor descriptor = DescriptorFromSddl(Wide(kProtectedFolderSddl), "Cannot build the folder's access list");
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    ::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted);
    ::GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted);
    EnablePrivileges();
    // The system passes the inheritable entries down to everything below.
    std::wstring path = Wide(folder);
    DWORD code = ::SetNamedSecurityInfoW(
        path.data(), SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, owner, nullptr,
        dacl, nullptr);
    if (code != ERROR_SUCCESS) throw MakeError("Cannot protect folder \"" + folder + "\"", code);
}

}  // namespace tv::platform
