// Who may change a folder or read a file, decided from its security
// descriptor as pure functions: the Windows backend reads the real descriptor
// in the system's text form (SDDL), the POSIX backend builds one from the
// mode bits, and tests give made-up ones. The panel runs elevated and starts
// the bundle's programs as administrator and LocalSystem, so a folder that
// anyone else may write is a way to run code with those rights.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::platform {

// Well-known accounts, as SIDs.
inline constexpr const char* kSidSystem = "S-1-5-18";
inline constexpr const char* kSidAdministrators = "S-1-5-32-544";
inline constexpr const char* kSidUsers = "S-1-5-32-545";
inline constexpr const char* kSidEveryone = "S-1-1-0";
inline constexpr const char* kSidCreatorOwner = "S-1-3-0";
inline constexpr const char* kSidOwnerRights = "S-1-3-4";
inline constexpr const char* kSidTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The access list the panel puts on a bundle folder it is allowed to
// protect: SYSTEM and Administrators full control, Users read and execute,
// inherited by everything below, nothing inherited from above; owned by
// Administrators, since an owner may always rewrite the list.
inline constexpr const char* kProtectedFolderSddl =
    "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The access list of the files that hold the services' secrets (the database
// password, the login hashes): SYSTEM (the services run as LocalSystem) and
// Administrators (the panel) alone, nothing inherited from the folder.
inline constexpr const char* kServiceSecretSddl = "D:P(A;;FA;;;SY)(A;;FA;;;BA)";

struct AccessEntry {
    bool allow = true;          // an allowing entry; false: a denying one
    std::string sid;            // "S-1-..." (abbreviations of the text form resolved)
    std::uint32_t mask = 0;     // the rights
    bool inheritOnly = false;   // applies to what is below only, not to the object itself
    bool toChildren = false;    // inherited by files or folders created below
};

struct SecurityDescriptor {
    std::string owner;            // empty when not given
    bool hasDacl = false;         // false: no access list was given at all
    bool nullDacl = false;        // an access list that grants everything to everyone
    bool daclProtected = false;   // nothing inherited from the parent
    std::vector<AccessEntry> entries;
};

// Parses the owner ("O:") and the access list ("D:") of a descriptor's text
// form; the group and the audit list are skipped. Nothing when the text is
// malformed.
std::optional<SecurityDescriptor> ParseSddl(std::string_view text);

// The accounts, other than the trusted ones, that may change the folder or
// what lies in it: an allowing entry that gives a right to add, replace or
// delete files, to change the access list or to take ownership, on the folder
// itself or on what it passes down; and the owner, who may always rewrite
// the access list, unless an OWNER RIGHTS entry takes that away. Denying
// entries are not weighed against group memberships: a descriptor that needs
// them to be safe counts as writable. Each account is named once, in order.
std::vector<std::string> UntrustedWriters(const SecurityDescriptor& descriptor,
                                          const std::vector<std::string>& trusted);

// The accounts, other than the trusted ones, that the descriptor lets read
// the object's content (for the files that hold secrets).
std::vector<std::string> UntrustedReaders(const SecurityDescriptor& descriptor,
                                          const std::vector<std::string>& trusted);

// The accounts that count as administrators everywhere: SYSTEM, the
// Administrators group, TrustedInstaller (the system's own installer) and
// CREATOR OWNER (a placeholder for whoever creates an object, who already had
// to be allowed to).
std::vector<std::string> AdministrativeSids();

}  // namespace tv::platform
